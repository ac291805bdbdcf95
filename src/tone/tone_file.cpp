#include "tone/tone_file.h"

#include <algorithm>

#include "tone/sysex.h"
#include "tone/tone_context.h"

namespace zephyra {

namespace {


// The JX-8P message layouts inside a tone file.
constexpr std::uint8_t kSysEx = 0xF0, kEox = 0xF7, kRoland = 0x41;
constexpr std::uint8_t kOpAllParams = 0x35, kOpIndividual = 0x36;
constexpr std::uint8_t kFormatJx8p = 0x21, kLevelTone = 0x20, kLevelPatch = 0x30, kGroup = 0x01;
constexpr std::size_t kHeaderSize = 7;
constexpr std::size_t kToneValues = 59;
constexpr std::size_t kPatchPairs = 7;
// The patch message's values sit behind their parameter numbers: header + 1, + 3, ..., + 13.
constexpr std::size_t kPatchLastValue = kHeaderSize + 2 * (kPatchPairs - 1) + 1;

bool isHeader(const Bytes& d, std::size_t at, std::uint8_t op, std::uint8_t level) {
  // The channel byte (at + 3) may be anything.
  return d[at + 1] == kRoland && d[at + 2] == op && d[at + 4] == kFormatJx8p && d[at + 5] == level &&
         d[at + 6] == kGroup;
}

}  // namespace

// ---- the reader -------------------------------------------------------------------------------

std::vector<ToneFileMessage> ReadToneFileMessages(const Bytes& d) {
  std::vector<ToneFileMessage> out;
  const std::size_t n = d.size();
  bool toneAtStart = false;  // the tone read last started the file
  std::size_t i = 0;
  while (i < n) {
    if (d[i] != kSysEx) {
      ++i;
      continue;
    }
    ToneFileMessage m;
    m.offset = i;
    if (n - i < kHeaderSize) {
      // Too short for a JX-8P header: a complete short message when its end byte is there.
      if (std::find(d.begin() + static_cast<std::ptrdiff_t>(i) + 1, d.end(), kEox) == d.end()) {
        m.kind = ToneFileItem::Truncated;
        out.push_back(m);
        return out;
      }
      m.kind = ToneFileItem::Other;
      out.push_back(m);
      ++i;
      continue;
    }
    if (isHeader(d, i, kOpAllParams, kLevelTone)) {
      toneAtStart = (i == 0);
      if (n - i < kHeaderSize + kToneValues) {
        m.kind = ToneFileItem::Truncated;
        out.push_back(m);
        return out;
      }
      m.kind = ToneFileItem::Tone;
      std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(i + kHeaderSize), kToneValues, m.tone.begin());
      out.push_back(m);
      i += kHeaderSize + kToneValues;  // the end byte, passed over below
      continue;
    }
    if (toneAtStart && isHeader(d, i, kOpIndividual, kLevelPatch)) {
      if (n - i <= kPatchLastValue) {
        m.kind = ToneFileItem::Truncated;
        out.push_back(m);
        return out;
      }
      m.kind = ToneFileItem::Patch;
      for (std::size_t k = 0; k < kPatchPairs; ++k) m.patch[k] = d[i + kHeaderSize + 2 * k + 1];
      out.push_back(m);
      i += kPatchLastValue + 1;  // the end byte
      continue;
    }
    // Any other message is passed over; the scan goes on right behind its F0, so a message that
    // follows a short one is still found.
    m.kind = ToneFileItem::Other;
    out.push_back(m);
    ++i;
  }
  return out;
}

// ---- writing ----------------------------------------------------------------------------------

Bytes ComposeToneFile(ToneContext& p) {
  const auto ch = static_cast<std::uint8_t>((p.midi.MidiChannel - 1) & 0x0F);
  Bytes b;
  b.reserve(ToneFileSizeJx8p);
  b.insert(b.end(), {kSysEx, kRoland, kOpAllParams, ch, kFormatJx8p, kLevelTone, kGroup});
  b.insert(b.end(), p.tone.ToneData.begin(), p.tone.ToneData.end());
  b.push_back(kEox);
  if (!IsMks70(p)) {
    b.insert(b.end(), {kSysEx, kRoland, kOpIndividual, ch, kFormatJx8p, kLevelPatch, kGroup});
    for (std::size_t k = 0; k < kPatchPairs; ++k) {
      b.push_back(static_cast<std::uint8_t>(k));
      b.push_back(p.tone.PatchData[k]);
    }
    b.push_back(kEox);
  }
  return b;
}

}  // namespace zephyra
