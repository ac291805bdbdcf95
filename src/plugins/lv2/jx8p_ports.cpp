/*
 * Converts between the 7-bit byte the voice holds and the number a control port shows, by the
 * port's kind. Several bytes can share one shown value, so the way back picks a single
 * representative and need not return the byte it started from.
 */
#include "jx8p_ports.h"

#include <algorithm>
#include <cmath>

namespace zephyra::lv2 {

using namespace synth::jx8p;

int PortValueOfByte(const ControlPort& p, int byte) {
  const int v = byte & 0x7F;
  switch (p.kind) {
    case PortKind::Level: return v;
    case PortKind::Switch4: return switch4(v);
    case PortKind::Switch3: return switch3(v);
    case PortKind::Toggle2: return toggle2(v);
    case PortKind::Tune: return tuneSemitones(v);
    case PortKind::FineTune: return fineTuneCents(v);
    case PortKind::Lamps: return v;
  }
  return v;
}

int ByteOfPortValue(const ControlPort& p, float value) {
  // Clamped first, then rounded: 9.0 on a four-position lever becomes 3 and sends 96.
  const int n = static_cast<int>(std::lround(std::clamp(value, PortMinimum(p), PortMaximum(p))));
  switch (p.kind) {
    case PortKind::Level: return n;
    case PortKind::Switch4:
    case PortKind::Switch3: return n * 32;  // the lowest value of the lever's range
    case PortKind::Toggle2: return n * 64;
    case PortKind::Tune:
    // The search relies on PortValueOfByte not falling as the byte rises.
    case PortKind::FineTune:
      // The lowest value that gives the semitones (or cents).
      for (int v = 0; v < 128; ++v)
        if (PortValueOfByte(p, v) >= n) return v;
      return 127;
    case PortKind::Lamps: {
      // The lamp nearest the value.
      int best = p.lampValues[0];
      for (int i = 0; i < PositionCount(p); ++i) {
        const int lv = p.lampValues[static_cast<std::size_t>(i)];
        // A tie keeps the earlier lamp: for KEY MODE, 3 lies between 2 and 4 and gives 2.
        if (std::abs(lv - n) < std::abs(best - n)) best = lv;
      }
      return best;
    }
  }
  return n;
}

}  // namespace zephyra::lv2
