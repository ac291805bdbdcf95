# Source checks that the include roots cannot make on their own. Run as
#   cmake -DROOT=<source dir> -DCHECK=<includes|tone-writes> -P check_sources.cmake
# and fail (with every offending line) when a check does not hold.
#
#   includes     no include path climbs with "..", and none is absolute: a quoted include is looked
#                for beside the including file first, so "../shell/x.h" in src/tone/ would reach a
#                layer above past the include roots ("tone/../../shell/..." likewise).
#   tone-writes  ToneData, the current tone's values, is written only inside src/tone/ (the tone
#                layer's procedures: SetToneParam, ApplyWholeTone, ParseToneDump...).

if(NOT ROOT OR NOT CHECK)
  message(FATAL_ERROR "check_sources.cmake needs -DROOT=... and -DCHECK=...")
endif()

function(scan_files files regex what)
  set(found "")
  foreach(f ${files})
    file(STRINGS "${f}" lines REGEX "${regex}")
    foreach(l ${lines})
      file(RELATIVE_PATH rel "${ROOT}" "${f}")
      string(STRIP "${l}" l)
      string(APPEND found "  ${rel}: ${l}\n")
    endforeach()
  endforeach()
  if(found)
    message(FATAL_ERROR "${what}:\n${found}")
  endif()
endfunction()

if(CHECK STREQUAL "includes")
  file(GLOB_RECURSE files
    "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/app/*.h" "${ROOT}/app/*.cpp"
    "${ROOT}/tools/*.h" "${ROOT}/tools/*.cpp" "${ROOT}/tests/*.h" "${ROOT}/tests/*.cpp"
    "${ROOT}/bench/*.h" "${ROOT}/bench/*.cpp" "${ROOT}/fuzz/*.h" "${ROOT}/fuzz/*.cpp")
  scan_files("${files}" "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*\\.\\.|/)"
    "An include climbs with \"..\" or is absolute (include a layer's header as \"<folder>/<file>.h\"; the layers below are the only ones reachable)")
elseif(CHECK STREQUAL "tone-writes")
  file(GLOB_RECURSE files "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/app/*.cpp" "${ROOT}/tools/*.cpp")
  list(FILTER files EXCLUDE REGEX "^${ROOT}/src/(tone|synth)/")
  # An assignment to ToneData or one of its values, a fill/swap, or ToneData as the target of a
  # copy or a pointer to its bytes.
  scan_files("${files}"
    "ToneData[ \t]*(\\[[^]]*\\])?[ \t]*([-+*/|&^]?=[^=]|\\+\\+|--)|ToneData\\.(fill|swap)[ \t]*\\(|(\\+\\+|--)[ \t]*[A-Za-z_.]*ToneData"
    "ToneData is written outside src/tone/ (apply a whole tone with ApplyWholeTone, a value with SetToneParam or StoreToneValue)")
else()
  message(FATAL_ERROR "check_sources.cmake: unknown check ${CHECK}")
endif()
