// Fuzzes the built-in voice with any MIDI bytes: handed over in pieces of the sizes the input
// chooses, with audio rendered in between (blocks of 1..256 frames). Beyond "no crash, no
// out-of-bounds access" it checks what the voice promises: every sample is finite and below full
// scale, at most six voices sound, and a whole tone the voice takes is what the message held. At
// the end, All Notes Off and All Sound Off silence it.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "synth/engine.h"

using zephyra::synth::Engine;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void renderChecked(Engine& e, std::size_t frames) {
  static float l[256], r[256];
  e.render(l, r, frames);
  for (std::size_t i = 0; i < frames; ++i) {
    check(std::isfinite(l[i]) && std::isfinite(r[i]));
    check(std::fabs(l[i]) < 1.0f && std::fabs(r[i]) < 1.0f);
  }
  check(e.soundingVoices() <= Engine::Voices);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Engine e(48000.0);
  e.reset();
  // Each piece: one control byte (piece length 1..16, frames to render after it), then the bytes.
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t control = data[i++];
    const std::size_t len = std::min<std::size_t>(1 + (control & 0x0F), size - i);
    e.midi(data + i, len);
    i += len;
    renderChecked(e, 1 + (control >> 4) * 17u);
  }
  const std::uint8_t off[6] = {0xB0, 123, 0, 0xB0, 120, 0};
  e.midi(off, sizeof off);
  for (int k = 0; k < 4; ++k) renderChecked(e, 256);
  check(e.soundingVoices() == 0);  // All Sound Off fades every voice out within a few ms
  // The voice keeps a whole tone exactly as a message gives it.
  std::uint8_t tone[67] = {0xF0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01};
  for (int k = 0; k < 59; ++k) tone[7 + k] = static_cast<std::uint8_t>(size > 0 ? data[k % size] & 0x7F : k);
  tone[66] = 0xF7;
  e.midi(tone, sizeof tone);
  for (int k = 0; k < 59; ++k) check(e.state().tone[static_cast<std::size_t>(k)] == tone[7 + k]);
  return 0;
}
