/*
 * Turns tone dumps, step sequences and timed MIDI messages into stereo audio by driving the synth
 * engine offline, and writes the result as a WAV file. The readers turn raw bytes or text into
 * plain structs. RenderNote and RenderSequence then build a Player, which sends the tone to a
 * fresh engine and appends audio to one growing buffer. The length of that buffer is the clock:
 * step starts, note offs and message times are all compared with it, so MIDI has to be sent before
 * the frames it should affect are rendered.
 */
#include "render.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zephyra::render {

using namespace synth::jx8p;

namespace {

// The byte at offset 3, the channel, is not compared, so a message on any channel matches.
bool headerIs(const std::vector<std::uint8_t>& f, std::size_t at, std::uint8_t op, std::uint8_t level) {
  if (at + HeaderSize > f.size()) return false;
  return f[at] == SysexStart && f[at + 1] == Roland && f[at + 2] == op && f[at + 4] == FormatJX8P &&
         f[at + 5] == level && f[at + 6] == Group;
}

std::string trimmedName(const std::array<std::uint8_t, ToneSize>& v) {
  std::string s;
  // Bytes outside printable ASCII become spaces, so they are trimmed at the ends like real blanks;
  // a name of blanks alone gives an empty string.
  for (int i = 0; i < ToneNameLength; ++i) {
    const unsigned char c = v[static_cast<std::size_t>(i)] & 0x7F;
    s.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : ' ');
  }
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

void renderInto(synth::Engine& e, Audio& a, std::size_t frames) {
  // Appends to what is already there. Both resizes come before the data() calls because growing a
  // vector may move its storage.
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
  // Written as a negated test so that NaN gives 0 frames too, as zero and negative times do.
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
      // Stops on the last value byte, and the loop's ++i moves past it. Skipping the values keeps
      // a data byte equal to SysexStart from being tried as a new message.
      i += HeaderSize + ToneSize - 1;
    } else if (headerIs(f, i, OpParams, LevelPatch) && !tones.empty()) {
      if (i + HeaderSize + 14 > f.size()) break;
      std::array<std::uint8_t, 7> p{};
      // The data is seven pairs of index and value. Only the values, at offsets 1, 3 .. 13, are
      // kept; the index bytes are not checked.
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
  if (f.size() < 110 || f[0] != 'S' || f[1] != 'E' || f[2] != 'Q') return fail("not a sequence file (110 bytes starting \"SEQ\")");
  if (f[4] == 0) return fail("the sequence file has tempo 0");
  Sequence s;
  s.tempo = std::min<int>(f[4], 120);
  s.baseNote = f[5];
  std::copy_n(f.begin() + 6, 104, s.cells.begin());
  return s;
}

int StepIntervalMs(int tempo) {
  // Eight steps for each tempo beat: tempo 30 gives 4 steps a second, so 250 ms; tempo 120 gives
  // 16, so 62.5 ms, which rounds to 62. The tempo must not be 0, which ReadSequence ensures for
  // files.
  const double ms = 1000.0 / ((8.0 * tempo) / 60.0);
  return static_cast<int>(std::nearbyint(ms));  // the default rounding mode: halves to even
}

std::vector<std::uint8_t> ToneMessages(const ToneEntry& t) {
  std::vector<std::uint8_t> m{SysexStart, Roland, OpWholeTone, 0x00, FormatJX8P, LevelTone, Group};
  // The mask keeps the top bit clear, so no value can be taken for a MIDI status byte inside the
  // SysEx.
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

namespace {

// The engine with the tone, the key mode asked for and the messages due, rendered in pieces up
// to each message's time.
struct Player {
  synth::Engine e;
  Audio a;
  std::vector<TimedMessage> due;
  // Index of the first message not yet sent. It only moves forward, so the messages must be sorted
  // by time, as ReadMessages returns them.
  std::size_t next = 0;
  int rate;

  Player(const ToneEntry& tone, const NoteRender& n, int r) : e(r), due(n.messages), rate(r) {
    a.sampleRate = r;
    const auto msg = ToneMessages(tone);
    e.midi(msg.data(), msg.size());
    // Sent after the tone, so that it replaces a key mode carried by the tone's own patch values.
    if (n.keyMode >= 0) {
      const std::uint8_t km[] = {SysexStart, Roland, OpParams, 0x00, FormatJX8P, LevelPatch, Group,
                                 static_cast<std::uint8_t>(synth::jx8p::pp::KeyMode), static_cast<std::uint8_t>(n.keyMode & 0x7F), SysexEnd};
      e.midi(km, sizeof km);
    }
    // Messages at time 0 go out here, after the tone but before the first note on.
    sendDue();
  }
  std::size_t at() const { return a.left.size(); }
  void sendDue() {
    while (next < due.size() && framesOf(due[next].seconds, rate) <= at()) {
      e.midi(due[next].bytes.data(), due[next].bytes.size());
      ++next;
    }
  }
  void send(std::initializer_list<std::uint8_t> bytes) {
    const std::vector<std::uint8_t> b(bytes);
    e.midi(b.data(), b.size());
  }
  // Renders `frames` more, sending each message at its frame.
  void run(std::size_t frames) {
    const std::size_t end = at() + frames;
    while (at() < end) {
      std::size_t until = end;
      // Stops at the next message or at the end, whichever is sooner. The at() + 1 makes each pass
      // render at least one frame, so the loop always advances. A message that falls exactly on
      // the end is still sent by this call, ahead of whatever the caller sends next.
      if (next < due.size()) until = std::min(until, std::max(framesOf(due[next].seconds, rate), at() + 1));
      renderInto(e, a, until - at());
      sendDue();
    }
  }
  // The release: a fixed time, or until a tenth of a second stays below -90 dBFS (capped).
  void release(double seconds) {
    if (seconds >= 0) {
      run(framesOf(seconds, rate));
      return;
    }
    const std::size_t piece = static_cast<std::size_t>(rate / 10), cap = framesOf(AutoReleaseCap, rate);
    constexpr float Quiet = 3.1623e-5f;  // -90 dBFS
    // At 48000 Hz a piece is 4800 frames, so the cap allows 600 of them. The quiet piece that ends
    // the loop stays in the audio, and messages due after it are not sent.
    for (std::size_t done = 0; done < cap; done += piece) {
      const std::size_t from = at();
      run(piece);
      float peak = 0;
      for (std::size_t i = from; i < at(); ++i) peak = std::max({peak, std::fabs(a.left[i]), std::fabs(a.right[i])});
      if (peak < Quiet) break;
    }
  }
};

}  // namespace

Audio RenderNote(const ToneEntry& tone, const NoteRender& n, int rate) {
  Player pl(tone, n, rate);
  // The lower limit is 1 because a note on with velocity 0 means note off in MIDI.
  const int vel = std::clamp(n.velocity, 1, 127);
  for (int note : n.notes) pl.send({0x90, static_cast<std::uint8_t>(note & 0x7F), static_cast<std::uint8_t>(vel)});
  pl.run(framesOf(n.length, rate));
  for (int note : n.notes) pl.send({0x80, static_cast<std::uint8_t>(note & 0x7F), 64});
  pl.release(n.release);
  // A member of a local object is not moved implicitly; without std::move the sample buffers would
  // be copied.
  return std::move(pl.a);
}

Audio RenderSequence(const ToneEntry& tone, const Sequence& seq, const NoteRender& n, int rate) {
  Player pl(tone, n, rate);
  const std::size_t total = framesOf(n.length, rate);
  const double stepFrames = StepIntervalMs(seq.tempo) * 0.001 * rate;
  for (int tick = 0; pl.at() < total; ++tick) {
    const int step = tick % 8;
    for (int r = 0; r < 13; ++r) {
      // Row 0 is the base note plus 12 and row 12 the base note itself: base 48 covers 60 down to
      // 48. Rows outside the MIDI range are skipped.
      const int note = seq.baseNote + 12 - r;
      if (note < 0 || note > 127) continue;
      const int vel = std::min<int>(seq.cells[static_cast<std::size_t>(step * 13 + r)], 127);
      pl.send({0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(vel)});
    }
    // Each step's end is computed from the start of the render, so rounding errors do not add up.
    // At 44100 Hz and 62 ms a step is 2734.2 frames, and the steps end at 2734, 5468 and 8203. The
    // last step is cut at the total.
    const auto next = std::min(total, static_cast<std::size_t>(std::llround((tick + 1) * stepFrames)));
    pl.run(next - pl.at());
  }
  pl.send({0xB0, 123, 0});
  pl.release(n.release);
  return std::move(pl.a);
}

std::optional<std::vector<TimedMessage>> ReadMessages(const std::string& text, std::string* error) {
  std::vector<TimedMessage> out;
  std::size_t lineNo = 0, pos = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return std::optional<std::vector<TimedMessage>>{};
  };
  while (pos < text.size()) {
    const std::size_t eol = std::min(text.find('\n', pos), text.size());
    std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const char* p = line.c_str() + first;
    char* end = nullptr;
    errno = 0;
    const double t = std::strtod(p, &end);
    // errno is cleared beforehand because strtod sets it only on a range error. The negated range
    // test also rejects NaN.
    if (end == p || errno != 0 || !(t >= 0 && t <= 3600)) return fail("a time in seconds (0..3600) comes first");
    TimedMessage m;
    m.seconds = t;
    p = end;
    while (*p) {
      if (*p == ' ' || *p == '\t') {
        ++p;
        continue;
      }
      char* e2 = nullptr;
      const long v = std::strtol(p, &e2, 16);
      // One or two digits must be followed by a blank or the end of the line, so "F0 41" passes
      // and "F041" fails.
      if (e2 == p || e2 - p > 2 || v < 0 || v > 255 || (*e2 && *e2 != ' ' && *e2 != '\t'))
        return fail("bytes are written in hexadecimal, 00 to FF, apart");
      m.bytes.push_back(static_cast<std::uint8_t>(v));
      p = e2;
    }
    if (m.bytes.empty()) return fail("no bytes after the time");
    out.push_back(std::move(m));
  }
  std::stable_sort(out.begin(), out.end(), [](const TimedMessage& x, const TimedMessage& y) { return x.seconds < y.seconds; });
  return out;
}

bool WriteWav(const std::string& path, const Audio& a, std::string* error) {
  SF_INFO info{};
  info.samplerate = a.sampleRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) {
    // There is no handle to ask after a failed open, so the library's general error is read.
    if (error) *error = sf_strerror(nullptr);
    return false;
  }
  std::vector<float> inter(a.left.size() * 2);
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    inter[2 * i] = a.left[i];
    inter[2 * i + 1] = a.right[i];
  }
  const sf_count_t frames = static_cast<sf_count_t>(a.left.size());
  // libsndfile counts frames here, not samples: one left and right pair is one frame.
  const bool ok = sf_writef_float(f, inter.data(), frames) == frames;
  // The text is fetched before sf_close, which frees the handle. A later close failure does not
  // replace this error.
  if (!ok && error) *error = sf_strerror(f);
  if (sf_close(f) != 0 && ok) {
    if (error) *error = "could not close the file";
    return false;
  }
  return ok;
}

}  // namespace zephyra::render
