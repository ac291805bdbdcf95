/*
 * Turns tone and sequence files, already loaded as bytes, into stereo audio and saves it as WAV.
 * The readers produce tones and a step grid; the two render functions rebuild a tone's messages
 * with ToneMessages, feed them to an engine of their own and collect its output in an Audio.
 * Because each render starts its own engine, no voice state passes between calls. Within a render,
 * the order of MIDI events and rendered blocks is the timing: an event takes its place between the
 * frames rendered before and after it.
 */
#include "render.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace zephyra::render {

using namespace synth::jx8p;

namespace {

// The byte at offset 3, the channel, is not compared, so messages for any channel match.
bool headerIs(const std::vector<std::uint8_t>& f, std::size_t at, std::uint8_t op, std::uint8_t level) {
  if (at + HeaderSize > f.size()) return false;
  return f[at] == SysexStart && f[at + 1] == Roland && f[at + 2] == op && f[at + 4] == FormatJX8P &&
         f[at + 5] == level && f[at + 6] == Group;
}

// Bytes outside printable ASCII become spaces before trimming; inner spaces stay, and an all-blank
// name comes back empty.
std::string trimmedName(const std::array<std::uint8_t, ToneSize>& v) {
  std::string s;
  for (int i = 0; i < ToneNameLength; ++i) {
    const unsigned char c = v[static_cast<std::size_t>(i)] & 0x7F;
    s.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : ' ');
  }
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Appends to both channels. The pointers are taken after the resize, which may move the buffers.
// 600 frames go out as 256, 256 and 88.
void renderInto(synth::Engine& e, Audio& a, std::size_t frames) {
  const std::size_t at = a.left.size();
  a.left.resize(at + frames);
  a.right.resize(at + frames);
  // In blocks of the size an audio device would ask for.
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min<std::size_t>(256, frames - done);
    e.render(a.left.data() + at + done, a.right.data() + at + done, n);
    done += n;
  }
}

std::size_t framesOf(double seconds, int rate) {
  // Written as a negation so that NaN also gives 0 frames.
  if (!(seconds > 0)) return 0;
  return static_cast<std::size_t>(std::llround(std::min(seconds, 3600.0) * rate));
}

}  // namespace

std::vector<ToneEntry> ReadTones(const std::vector<std::uint8_t>& f) {
  std::vector<ToneEntry> tones;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] != SysexStart) continue;
    if (headerIs(f, i, OpWholeTone, LevelTone)) {
      if (i + HeaderSize + ToneSize > f.size()) break;  // cut off
      ToneEntry t;
      std::copy_n(f.begin() + static_cast<std::ptrdiff_t>(i + HeaderSize), ToneSize, t.values.begin());
      t.name = trimmedName(t.values);
      tones.push_back(t);
      // One less than the message's length up to its last value, since the loop's own ++i adds the
      // rest.
      i += HeaderSize + ToneSize - 1;
    } else if (headerIs(f, i, OpParams, LevelPatch) && !tones.empty()) {
      if (i + HeaderSize + 14 > f.size()) break;
      std::array<std::uint8_t, 7> p{};
      // Values sit at the odd offsets 1, 3 .. 13 and are taken by position. A second patch message
      // after the same tone replaces the first.
      for (std::size_t k = 0; k < 7; ++k) p[k] = f[i + HeaderSize + 2 * k + 1];
      tones.back().patch = p;
      i += HeaderSize + 14 - 1;
    }
  }
  return tones;
}

std::optional<Sequence> ReadSequence(const std::vector<std::uint8_t>& f, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return std::optional<Sequence>{};
  };
  // 110 is 6 leading bytes plus 104 cells (8 steps of 13 rows); longer input is accepted and the
  // excess ignored.
  if (f.size() < 110 || f[0] != 'S' || f[1] != 'E' || f[2] != 'Q') return fail("not a sequence file (110 bytes starting \"SEQ\")");
  if (f[4] == 0) return fail("the sequence file has tempo 0");
  Sequence s;
  s.tempo = std::min<int>(f[4], 120);
  s.baseNote = f[5];
  std::copy_n(f.begin() + 6, 104, s.cells.begin());
  return s;
}

// Tempo must not be 0, which ReadSequence ensures. Tempo 30 gives 250 ms; tempo 120 gives 62.5,
// which becomes 62.
int StepIntervalMs(int tempo) {
  const double ms = 1000.0 / ((8.0 * tempo) / 60.0);
  return static_cast<int>(std::nearbyint(ms));  // the default rounding mode: halves to even
}

std::vector<std::uint8_t> ToneMessages(const ToneEntry& t) {
  std::vector<std::uint8_t> m{SysexStart, Roland, OpWholeTone, 0x00, FormatJX8P, LevelTone, Group};
  // The mask keeps a value from being taken for a status byte, which would end the message early.
  for (std::uint8_t v : t.values) m.push_back(v & 0x7F);
  m.push_back(SysexEnd);
  if (t.patch) {
    m.insert(m.end(), {SysexStart, Roland, OpParams, 0x00, FormatJX8P, LevelPatch, Group});
    for (std::size_t k = 0; k < 7; ++k) {
      m.push_back(static_cast<std::uint8_t>(k));
      m.push_back((*t.patch)[k] & 0x7F);
    }
    m.push_back(SysexEnd);
  }
  return m;
}

Audio RenderNote(const ToneEntry& tone, const NoteRender& n, int rate) {
  synth::Engine e(rate);
  const auto msg = ToneMessages(tone);
  e.midi(msg.data(), msg.size());
  Audio a;
  a.sampleRate = rate;
  // Velocity is held to at least 1 because a note on with velocity 0 means note off in MIDI.
  const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>(n.note & 0x7F), static_cast<std::uint8_t>(std::clamp(n.velocity, 1, 127))};
  e.midi(on, 3);
  renderInto(e, a, framesOf(n.length, rate));
  const std::uint8_t off[3] = {0x80, on[1], 64};
  e.midi(off, 3);
  renderInto(e, a, framesOf(n.release, rate));
  return a;
}

Audio RenderSequence(const ToneEntry& tone, const Sequence& seq, double length, double release, int rate) {
  synth::Engine e(rate);
  const auto msg = ToneMessages(tone);
  e.midi(msg.data(), msg.size());
  Audio a;
  a.sampleRate = rate;
  const std::size_t total = framesOf(length, rate);
  const double stepFrames = StepIntervalMs(seq.tempo) * 0.001 * rate;
  std::size_t done = 0;
  for (int tick = 0; done < total; ++tick) {
    const int step = tick % 8;
    for (int r = 0; r < 13; ++r) {
      // Row 0 is an octave above the base note and row 12 the base note itself: base 48 spans 60
      // down to 48. With base 120, rows 0 to 4 pass 127 and are skipped.
      const int note = seq.baseNote + 12 - r;
      if (note < 0 || note > 127) continue;
      const int vel = std::min<int>(seq.cells[static_cast<std::size_t>(step * 13 + r)], 127);
      const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(vel)};
      e.midi(on, 3);
    }
    // Each step's end is computed from the start, so rounding does not add up: 62 ms at 44100 Hz
    // is 2734.2 frames, and steps end at 2734, 5468 and 8203. The last step is cut at the total.
    const auto next = std::min(total, static_cast<std::size_t>(std::llround((tick + 1) * stepFrames)));
    renderInto(e, a, next - done);
    done = next;
  }
  const std::uint8_t allOff[3] = {0xB0, 123, 0};
  e.midi(allOff, 3);
  renderInto(e, a, framesOf(release, rate));
  return a;
}

bool WriteWav(const std::string& path, const Audio& a, std::string* error) {
  SF_INFO info{};
  info.samplerate = a.sampleRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) {
    // With no handle after a failed open, the library's global error is read instead.
    if (error) *error = sf_strerror(nullptr);
    return false;
  }
  // Both channels must have the same length, as the left one's size drives the loop.
  std::vector<float> inter(a.left.size() * 2);
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    inter[2 * i] = a.left[i];
    inter[2 * i + 1] = a.right[i];
  }
  const sf_count_t frames = static_cast<sf_count_t>(a.left.size());
  const bool ok = sf_writef_float(f, inter.data(), frames) == frames;
  // Read before sf_close, which invalidates the handle.
  if (!ok && error) *error = sf_strerror(f);
  // The file is closed even after a failed write, but then the write's error is the one kept.
  if (sf_close(f) != 0 && ok) {
    if (error) *error = "could not close the file";
    return false;
  }
  return ok;
}

}  // namespace zephyra::render
