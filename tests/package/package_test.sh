#!/usr/bin/env bash
# The desktop files and the Debian package, checked with Debian's own tools:
#   - the desktop entry (desktop-file-validate), the AppStream metainfo (appstreamcli), the MIME
#     types (update-mime-database on a private database), the manual pages (groff warnings);
#   - `cpack -G DEB` builds zephyra_<version>_amd64.deb whose control fields, dependencies and
#     file list are the expected ones, and whose program answers --version.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR VERSION HAS_RENDER(0|1) HAS_LV2(0|1)
# Exits 77 (skipped) when a tool is missing (./scripts/deps.sh installs them).
set -euo pipefail
SRC="$1" BUILD="$2" VERSION="$3" HAS_RENDER="$4" HAS_LV2="${5:-0}"

for tool in desktop-file-validate appstreamcli update-mime-database dpkg-deb dpkg-shlibdeps cpack groff; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (./scripts/deps.sh installs it)"
    exit 77
  fi
done

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zephyra-package-test.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Runs a check; any output counts as a failure too (warnings included).
quiet() {
  local what="$1"
  shift
  local out
  if ! out="$("$@" 2>&1)" || [[ -n "$out" ]]; then fail "$what"$'\n'"$out"; fi
}

# ---- the files in the source tree -------------------------------------------------------------
quiet "desktop entry" desktop-file-validate "$SRC/packaging/zephyra.desktop"
METAINFO="$BUILD/packaging/zephyra.metainfo.xml"  # configured with the home page
APPSTREAM_ID="$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$METAINFO")"
[[ -n "$APPSTREAM_ID" ]] || fail "the metainfo has no id"
out="$(appstreamcli validate --no-net --pedantic "$METAINFO" 2>&1)" || fail "metainfo"$'\n'"$out"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$METAINFO" ||
  fail "the metainfo names no GPL-3.0-or-later licence"
grep -q '<url type="homepage">https://' "$METAINFO" || fail "the metainfo has no home page"
# Each screenshot is a window that the render tests draw (build/<dir>/renders/<name>.png): the
# test that writes it exists, and where the render is there, it is large enough for a store.
shots="$(sed -n 's|.*<image>.*/screenshots/\([^<]*\)</image>.*|\1|p' "$METAINFO")"
[[ -n "$shots" ]] || fail "the metainfo has no screenshots"
for shot in $shots; do
  grep -rqF "\"/$shot\"" "$SRC/tests/e2e" || fail "no render test draws the screenshot $shot"
  png="$BUILD/renders/$shot"
  if [[ -f "$png" ]]; then
    dims=($(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4, $7*256+$8}'))
    ((dims[0] >= 500 && dims[1] >= 350)) || fail "the screenshot $shot is only ${dims[0]}x${dims[1]}"
  fi
done
for page in "$BUILD"/packaging/man/*.1; do  # as configured (the bug-report address filled in)
  quiet "manual page $(basename "$page")" groff -man -ww -z -t "$page"
done

# The MIME types in a private database: the globs and the magic of tone and sequence files.
mkdir -p "$WORK/mime/packages"
cp "$SRC/packaging/zephyra-mime.xml" "$WORK/mime/packages/zephyra.xml"
# (The private database is named in XDG_DATA_DIRS: otherwise the tool warns that nothing finds it.)
quiet "MIME database" env XDG_DATA_HOME="$WORK" XDG_DATA_DIRS="$WORK" update-mime-database "$WORK/mime"
# *.syx is any system exclusive data; the JX-8P type (a kind of it) and the sequence are known by
# their content alone, so that another instrument's dump or another program's .seq is not
# claimed.
globs="$(cat "$WORK/mime/globs2")"
grep -qx '50:application/x-sysex:\*\.syx' <<<"$globs" || fail "no *.syx glob for SysEx data"$'\n'"$globs"
! grep -q 'x-jx8p-tone\|x-zephyra-sequence' <<<"$globs" || fail "a name claims JX-8P tones or sequences"$'\n'"$globs"
grep -qx 'application/x-jx8p-tone application/x-sysex' "$WORK/mime/subclasses" || fail "a JX-8P tone is no kind of SysEx data"
magic="$(strings "$WORK/mime/magic")"
for type in application/x-sysex application/x-jx8p-tone application/x-zephyra-sequence; do
  grep -q "$type" <<<"$magic" || fail "no magic for $type"
done

# ---- the package ------------------------------------------------------------------------------
if ! out="$(cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/deb" 2>&1)"; then
  fail "cpack"$'\n'"$out"
  exit 1
fi
deb="$WORK/deb/zephyra_${VERSION}_amd64.deb"
if [[ ! -f "$deb" ]]; then
  fail "no $(basename "$deb"); cpack made: $(ls "$WORK/deb")"
  exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == zephyra ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == "$VERSION" ]] || fail "Version: $(field Version)"
[[ "$(field Architecture)" == amd64 ]] || fail "Architecture: $(field Architecture)"
depends="$(field Depends)"
# The package names of the field, without versions and alternatives' bars.
names="$(tr ',|' '\n\n' <<<"$depends" | awk 'NF {print $1}')"
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 librtmidi6 libjack-jackd2-0; do
  grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
# The single-instance hand-over is a plain Unix socket: nothing of Qt's network module.
! grep -qxF libqt6network6 <<<"$names" || fail "Depends names libqt6network6: $depends"

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$WORK/files"
expected=(
  /usr/bin/zephyra
  /usr/lib/x86_64-linux-gnu/zephyra/zephyra-audio.so
  /usr/share/applications/zephyra.desktop
  /usr/share/doc/zephyra/changelog.gz
  /usr/share/doc/zephyra/copyright
  /usr/share/icons/hicolor/128x128/apps/zephyra.png
  /usr/share/icons/hicolor/256x256/apps/zephyra.png
  /usr/share/icons/hicolor/48x48/apps/zephyra.png
  /usr/share/icons/hicolor/scalable/apps/zephyra.svg
  /usr/share/man/man1/zephyra.1.gz
  /usr/bin/zephyra-library
  /usr/share/man/man1/zephyra-library.1.gz
  "/usr/share/metainfo/$APPSTREAM_ID.metainfo.xml"
  /usr/share/mime/packages/zephyra.xml
)
if [[ "$HAS_RENDER" == 1 ]]; then
  expected+=(/usr/bin/zephyra-render /usr/share/man/man1/zephyra-render.1.gz)
fi
if [[ "$HAS_LV2" == 1 ]]; then
  expected+=(/usr/bin/zephyra-lv2-presets /usr/share/man/man1/zephyra-lv2-presets.1.gz
    /usr/lib/lv2/zephyra-jx8p.lv2/manifest.ttl /usr/lib/lv2/zephyra-jx8p.lv2/zephyra-jx8p.so
    /usr/lib/lv2/zephyra-jx8p.lv2/zephyra-jx8p.ttl)
fi
printf '%s\n' "${expected[@]}" | sort >"$WORK/expected"
if ! diff -u "$WORK/expected" "$WORK/files" >"$WORK/files.diff"; then
  fail "file list (- expected, + in the package):"$'\n'"$(cat "$WORK/files.diff")"
fi

# What the package installs: the entry as installed, the icons' sizes, the program itself.
dpkg-deb -x "$deb" "$WORK/root"
quiet "installed desktop entry" desktop-file-validate "$WORK/root/usr/share/applications/zephyra.desktop"
grep -qx 'Exec=zephyra %F' "$WORK/root/usr/share/applications/zephyra.desktop" || fail "Exec is not 'zephyra %F'"
grep -qx 'MimeType=application/x-jx8p-tone;application/x-zephyra-sequence;' \
  "$WORK/root/usr/share/applications/zephyra.desktop" || fail "the desktop entry names other MIME types"
for size in 48 128 256; do
  png="$WORK/root/usr/share/icons/hicolor/${size}x${size}/apps/zephyra.png"
  [[ -f "$png" ]] || continue
  # The PNG header's width and height (big-endian at bytes 16..23).
  dims="$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')"
  [[ "$dims" == "${size}x${size}" ]] || fail "the ${size} px icon is $dims"
done
version="$("$WORK/root/usr/bin/zephyra" --version)" || fail "zephyra --version failed"
[[ "$(head -1 <<<"$version")" == "zephyra $VERSION" ]] || fail "zephyra --version says '$version'"
grep -q '^Copyright (C) ' <<<"$version" || fail "zephyra --version has no copyright line"
grep -q '^License GPLv3+' <<<"$version" || fail "zephyra --version has no licence line"
help="$("$WORK/root/usr/bin/zephyra" --help)" || fail "zephyra --help failed"
grep -q '^Usage: zephyra ' <<<"$help" || fail "zephyra --help shows no usage"
grep -q '^Report bugs to: ' <<<"$help" || fail "zephyra --help has no bug-report line"
# An unknown option is refused before anything needs a display (no abort).
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$WORK/root/usr/bin/zephyra" --bogus >/dev/null 2>"$WORK/bogus.err"
status=$?
set -e
[[ $status -eq 2 ]] || fail "zephyra --bogus without a display ended with status $status: $(cat "$WORK/bogus.err")"
grep -q "unknown option '--bogus'" "$WORK/bogus.err" || fail "zephyra --bogus says: $(cat "$WORK/bogus.err")"

# Hardened as Debian's own programs are: the stack protector and BIND_NOW in every binary.
# (The tools' output is read whole: grep -q would end the pipe early under pipefail.)
while read -r elf; do
  dynamic="$(readelf -d "$elf")"
  grep -q 'BIND_NOW' <<<"$dynamic" || fail "${elf#"$WORK/root"} is not linked with -z now"
  grep -q GNU_RELRO <<<"$(readelf -lW "$elf")" || fail "${elf#"$WORK/root"} has no RELRO"
done < <(find "$WORK/root" -type f \( -perm -u+x -o -name '*.so' \) -exec sh -c 'file -b "$1" | grep -q ELF' _ {} \; -print)
grep -q __stack_chk_fail <<<"$(nm -D "$WORK/root/usr/bin/zephyra")" || fail "zephyra is built without the stack protector"

# Lintian: no error and no warning (information tags are not counted).
if command -v lintian >/dev/null 2>&1; then
  tags="$(lintian --no-tag-display-limit "$deb" 2>&1 | grep -E '^[EW]: ' || true)"
  [[ -z "$tags" ]] || fail "lintian"$'\n'"$tags"
else
  fail "lintian is not installed (./scripts/deps.sh installs it)"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package $(basename "$deb"): $(wc -l <"$WORK/files") files, Depends: $depends"
