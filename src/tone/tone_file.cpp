#include "tone/tone_file.h"

#include <algorithm>

#include "platform/fs.h"
#include "platform/host.h"
#include "tone/jx8p_protocol.h"
#include "tone/sysex.h"
#include "tone/tone_context.h"

namespace zephyra {

namespace {


namespace j = jx8p;

constexpr std::size_t kToneValues = static_cast<std::size_t>(ToneSize);
// The patch message's values sit behind their parameter numbers: header + 1, + 3, ..., + 13.
constexpr std::size_t kPatchLastValue = j::PatchMessageSize - 2;

bool isHeader(const Bytes& d, std::size_t at, std::uint8_t op, std::uint8_t level) {
  // The channel byte may be anything.
  return d[at + 1] == j::Roland && d[at + j::AtOp] == op && d[at + j::AtFormat] == j::FormatJx8p &&
         d[at + j::AtLevel] == level && d[at + j::AtGroup] == j::Group;
}

}  // namespace

// ---- the reader -------------------------------------------------------------------------------

std::vector<ToneFileMessage> ReadToneFileMessages(const Bytes& d) {
  std::vector<ToneFileMessage> out;
  const std::size_t n = d.size();
  bool toneAtStart = false;  // the tone read last started the file
  std::size_t i = 0;
  while (i < n) {
    if (d[i] != j::SysEx) {
      ++i;
      continue;
    }
    ToneFileMessage m;
    m.offset = i;
    if (n - i < j::HeaderSize) {
      // Too short for a JX-8P header: a complete short message when its end byte is there.
      if (std::find(d.begin() + static_cast<std::ptrdiff_t>(i) + 1, d.end(), j::Eox) == d.end()) {
        m.kind = ToneFileItem::Truncated;
        out.push_back(m);
        return out;
      }
      m.kind = ToneFileItem::Other;
      out.push_back(m);
      ++i;
      continue;
    }
    if (isHeader(d, i, j::OpAllParams, j::LevelTone)) {
      toneAtStart = (i == 0);
      if (n - i < j::HeaderSize + kToneValues) {
        m.kind = ToneFileItem::Truncated;
        out.push_back(m);
        return out;
      }
      m.kind = ToneFileItem::Tone;
      std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(i + j::HeaderSize), kToneValues, m.tone.begin());
      out.push_back(m);
      i += j::HeaderSize + kToneValues;  // the end byte, passed over below
      continue;
    }
    if (toneAtStart && isHeader(d, i, j::OpIndividual, j::LevelPatch)) {
      if (n - i <= kPatchLastValue) {
        m.kind = ToneFileItem::Truncated;
        out.push_back(m);
        return out;
      }
      m.kind = ToneFileItem::Patch;
      for (std::size_t k = 0; k < j::PatchPairs; ++k) m.patch[k] = d[i + j::HeaderSize + 2 * k + 1];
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
  const j::Header tone = j::MakeHeader(j::OpAllParams, ch, j::FormatJx8p, j::LevelTone, j::Group);
  b.insert(b.end(), tone.begin(), tone.end());
  b.insert(b.end(), p.tone.ToneData.begin(), p.tone.ToneData.end());
  b.push_back(j::Eox);
  if (!IsMks70(p)) {
    const j::Header patch = j::MakeHeader(j::OpIndividual, ch, j::FormatJx8p, j::LevelPatch, j::Group);
    b.insert(b.end(), patch.begin(), patch.end());
    for (std::size_t k = 0; k < j::PatchPairs; ++k) {
      b.push_back(static_cast<std::uint8_t>(k));
      b.push_back(p.tone.PatchData[k]);
    }
    b.push_back(j::Eox);
  }
  return b;
}

}  // namespace zephyra
