#pragma once
// How a made tone reaches the Editor and the synthesizer: taken for good (the tone before it is
// kept for Undo, the history has it, the whole tone is sent), only listened to
// (an audition: shown and sent, nothing else changes), or followed value by value while a morph
// slider is dragged (paced: at most one round of parameter messages per period).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/host.h"
#include "tone/tone_context.h"
#include "tone/tone_generate.h"

namespace zephyra {

// The current tone and patch values with the saved state: what an audition puts back.
struct ToneSnapshot {
  ToneArray tone{};
  std::array<std::uint8_t, PatchSize> patch{};
  bool saved = true;
};
ToneSnapshot SnapshotOf(const ToneContext& p);

// The made tone becomes the current tone: the tone before it is kept as the backup (Edit > Undo
// gives it back, as after the Library's Take), the tone is shown and sent (when MIDI is on) and
// enters the history as `what`; the tone counts as changed. The patch values stay.
void TakeMadeTone(ToneContext& p, const ToneArray& tone, const std::string& what);
// Shown in the Editor and sent, for listening: the saved state, the backup and the history stay.
void ListenToTone(ToneContext& p, const ToneArray& tone);
// Shown again without sending (the end of a listening that is not taken).
void PutBack(ToneContext& p, const ToneSnapshot& s, bool send);

// A seed for an operation the user starts: drawn from the host's random source and the clock.
std::uint64_t FreshSeed(platform::Host& host);

// Sends the values of the current tone that differ from what was sent last, as parameter
// messages, at most once per period (40 ms): the JX-8P and the built-in voice follow a dragged
// slider without a backlog of whole tones.
class PacedToneFollower {
 public:
  PacedToneFollower(ToneContext& p, const ToneArray& sent);
  ~PacedToneFollower();
  static constexpr int PeriodMs = 40;
  // The current tone changed: its differences go out with the next period (at once when the
  // last send is a period ago).
  void changed();
  // Sends what is still pending now.
  void flush();
  int messagesSent() const { return sent_; }

 private:
  void sendDifferences();
  ToneContext& p_;
  ToneArray last_{};
  std::unique_ptr<platform::Timer> timer_;
  std::int64_t lastSendMs_ = -1000000;
  bool pending_ = false;
  int sent_ = 0;
};

}  // namespace zephyra
