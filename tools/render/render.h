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

struct NoteRender {
  int note = 60;
  int velocity = 100;
  double length = 2.0;   // seconds held
  double release = 1.0;  // seconds after the note off
};

struct Audio {
  int sampleRate = 48000;
  std::vector<float> left, right;
};

// Renders one note of a tone on a fresh engine.
Audio RenderNote(const ToneEntry& tone, const NoteRender& n, int sampleRate);
// Plays a sequence as the sequencer does (each step sends a note on for every row with the
// cell's velocity, 0 = note off) for `length` seconds, then All Notes Off and `release` seconds.
Audio RenderSequence(const ToneEntry& tone, const Sequence& seq, double length, double release, int sampleRate);

// Writes a 24-bit stereo WAV file; false with *error set on failure.
bool WriteWav(const std::string& path, const Audio& audio, std::string* error);

}  // namespace zephyra::render
