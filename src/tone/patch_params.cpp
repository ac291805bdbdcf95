/*
 * Finds a patch table row by its element number for either synthesizer and returns a pointer into
 * the constant table, or nullptr for a number outside it.
 */
#include "tone/patch_params.h"

namespace zephyra {

namespace {

template <std::size_t N>
constexpr bool indexedByNumber(const std::array<PatchParam, N>& table) {
  for (std::size_t i = 0; i < N; ++i)
    if (table[i].index != static_cast<int>(i)) return false;
  return true;
}

template <std::size_t N>
const PatchParam* rowAt(const std::array<PatchParam, N>& table, int index) {
  if (index < 0 || index >= static_cast<int>(N)) return nullptr;
  return &table[static_cast<std::size_t>(index)];
}

}  // namespace

// The lookup uses the element number as the array position, so a misplaced row has to stop the
// build here.
static_assert(indexedByNumber(PatchParams), "the patch table is indexed by element number");
static_assert(indexedByNumber(MksPatchParams), "the MKS-70 patch table is indexed by element number");

const PatchParam* PatchParamAt(int index) { return rowAt(PatchParams, index); }
const PatchParam* MksPatchParamAt(int index) { return rowAt(MksPatchParams, index); }

}  // namespace zephyra
