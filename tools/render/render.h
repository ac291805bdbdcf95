#pragma once
// zephyra-render's parts: reading tone files and sequence files (a small reader of its own, so
// the tool needs only the voice), rendering with the built-in voice, writing WAV files.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "synth/engine.h"
#include "synth/jx8p_format.h"

namespace zephyra::render {

struct ToneEntry {
  std::array<std::uint8_t, synth::jx8p::ToneSize> values{};
  std::optional<std::array<std::uint8_t, 7>> patch;  // the patch values that followed the tone
  std::string name;                                  // trimmed
};

// Every whole-tone message of a file (F0 41 35 ch 21 20 01 + 59 values), in file order; a patch
// pairs message (F0 41 36 ch 21 30 01 00 p0 .. 06 p6 F7) belongs to the tone before it. A tone
// cut off by the end of the file is not taken.
std::vector<ToneEntry> ReadTones(const std::vector<std::uint8_t>& file);

struct Sequence {
  int tempo = 30;  // 1..120
  int baseNote = 48;
  std::array<std::uint8_t, 104> cells{};  // step x 13 + row; row 0 = highest note
};
// The 110-byte sequence file: "SEQ" + any fourth byte, tempo (0 is not a tempo; above 120 reads
// as 120), base note, 104 cells. Nullopt with *error set when the file is not one.
std::optional<Sequence> ReadSequence(const std::vector<std::uint8_t>& file, std::string* error);
// The step interval of the sequencer in milliseconds (rounded, halves to even).
int StepIntervalMs(int tempo);

// The bytes the editor sends for a tone: the whole-tone message and, when known, the patch pairs
// (every data byte as its low seven bits).
std::vector<std::uint8_t> ToneMessages(const ToneEntry& tone);

// A MIDI message (any bytes, SysEx included) at a time from the start of the render.
struct TimedMessage {
  double seconds = 0;
  std::vector<std::uint8_t> bytes;
};
// The --messages file: one message per line, "SECONDS HEX BYTES" (e.g. "0.5 F0 41 36 00 21 20
// 01 22 40 F7" or "1.25 B0 01 7F"); blank lines and lines starting with '#' are skipped. Sorted by
// time (lines of the same time keep their order). Nullopt with *error set on a bad line.
std::optional<std::vector<TimedMessage>> ReadMessages(const std::string& text, std::string* error);

// The render's release: a fixed time, or until the tail is below -90 dBFS (AutoReleaseCap
// seconds at most).
inline constexpr double ReleaseAuto = -1.0;
inline constexpr double AutoReleaseCap = 60.0;

struct NoteRender {
  std::vector<int> notes{60};  // a chord when several
  int velocity = 100;
  double length = 2.0;   // seconds held
  double release = 1.0;  // seconds after the note off, or ReleaseAuto
  int keyMode = -1;      // the KEY MODE patch value sent after the tone; -1 = the file's (or the voice's)
  std::vector<TimedMessage> messages;
};

struct Audio {
  int sampleRate = 48000;
  std::vector<float> left, right;
};

// Renders the notes (a chord) of a tone on a fresh engine: held for n.length, then released;
// n.messages reach the voice at their times.
Audio RenderNote(const ToneEntry& tone, const NoteRender& n, int sampleRate);
// Plays a sequence as the sequencer does (each step sends a note on for every row with the
// cell's velocity, 0 = note off) for n.length seconds, then All Notes Off and the release
// (n.notes and n.velocity are not used).
Audio RenderSequence(const ToneEntry& tone, const Sequence& seq, const NoteRender& n, int sampleRate);

// Writes a 24-bit stereo WAV file; false with *error set on failure.
bool WriteWav(const std::string& path, const Audio& audio, std::string* error);

}  // namespace zephyra::render
