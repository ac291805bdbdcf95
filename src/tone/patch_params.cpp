/*
 * Stops the build when a row in either patch table has an index other than its position.
 */
#include "tone/patch_params.h"

namespace zephyra {

namespace {

template <std::size_t N>
constexpr bool indexedByNumber(const std::array<PatchParam, N>& table) {
  // A row left out fails too, since the zero-filled last row has index 0.
  for (std::size_t i = 0; i < N; ++i)
    if (table[i].index != static_cast<int>(i)) return false;
  return true;
}

}  // namespace

static_assert(indexedByNumber(PatchParams), "the patch table is indexed by element number");
static_assert(indexedByNumber(MksPatchParams), "the MKS-70 patch table is indexed by element number");

}  // namespace zephyra
