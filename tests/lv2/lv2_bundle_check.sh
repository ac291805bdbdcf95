#!/usr/bin/env bash
# The plug-in's bundle (and a preset bundle made from a bank) validate against the LV2
# specifications, and lv2info reads the plug-in with its ports.
#   lv2_bundle_check.sh BUNDLE PRESETS_TOOL BANK.syx WORK_DIR [BUILD_DIR]
# With BUILD_DIR, the plug-in's part of `cmake --install` into a private prefix is listed by lv2ls.
set -euo pipefail
bundle="$(realpath "$1")" tool="$2" bank="$3" work="$(realpath "$4")/lv2-check"
specs=()
for dir in /usr/lib/lv2 /usr/lib/x86_64-linux-gnu/lv2 /usr/local/lib/lv2; do
  [[ -d "$dir" ]] || continue
  while IFS= read -r f; do specs+=("$f"); done < <(find "$dir" -path '*zephyra*' -prune -o -name '*.ttl' -print)
done
((${#specs[@]})) || { echo "no LV2 core bundles found (Debian package lv2-dev)"; exit 1; }
presets="$work/check-presets.lv2"
rm -rf "$work"
mkdir -p "$work"
"$tool" -o "$presets" "$bank" >/dev/null
out="$(sord_validate "${specs[@]}" "$bundle"/*.ttl "$presets"/*.ttl 2>&1)" || { echo "$out"; exit 1; }
if grep -qE '^(error|warning)' <<<"$out" || ! grep -q 'Found 0 errors' <<<"$out"; then echo "$out"; exit 1; fi
info="$(LV2_PATH="$(dirname "$bundle"):$(dirname "$presets"):/usr/lib/lv2" lv2info urn:zephyra:jx8p)"
grep -q 'Instrument Plugin' <<<"$info" || { echo "$info"; exit 1; }
grep -q 'Symbol: *vcf_cutoff$' <<<"$info" || { echo "lv2info lists no vcf_cutoff port"; exit 1; }
n="$(grep -c '^	Port [0-9]*:' <<<"$info")"
[[ "$n" == 105 ]] || { echo "lv2info lists $n ports, expected 105"; exit 1; }
label="$(sed -n 's/^  rdfs:label "\(.*\)" ;$/\1/p' "$presets"/01-*.ttl)"
[[ -n "$label" ]] && grep -qF "$label" <<<"$info" || { echo "lv2info does not list the preset '$label'"; exit 1; }
if [[ -n "${5:-}" ]]; then
  cmake --install "$5" --prefix "$work/prefix" --component lv2 >/dev/null
  LV2_PATH="$work/prefix/lib/lv2" lv2ls | grep -qx 'urn:zephyra:jx8p' ||
    { echo "lv2ls does not list urn:zephyra:jx8p after cmake --install"; exit 1; }
fi
echo "LV2 bundle valid: $n ports"
