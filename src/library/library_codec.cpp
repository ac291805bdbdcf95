#include "library/library_codec.h"

#include <algorithm>

#include "tone/smf.h"
#include "tone/tone_file.h"
#include "tone/tone_name.h"
#include "tone/tone_state.h"

namespace zephyra {

namespace {

constexpr std::uint8_t kSysEx = 0xF0, kEox = 0xF7, kRoland = 0x41;
constexpr std::uint8_t kOpAllParams = 0x35, kOpIndividual = 0x36, kOpProgram = 0x34;
constexpr std::uint8_t kFormatJx8p = 0x21, kLevelTone = 0x20, kLevelPatch = 0x30, kGroup = 0x01;
constexpr std::size_t kNameLength = 10;

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Returns a view into the caller's characters, not a copy. Text of blanks alone gives an empty
// view; without that early return substr would throw. "  AB " gives b = 2, e = 3 and a length of
// 2.
std::string_view trimBlanks(std::string_view s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

std::uint8_t nibble(int channel) { return static_cast<std::uint8_t>(channel & 0x0F); }

// On the wire a byte of 0x80 or above would be read as a status byte, so Wire turns 0xC1 into
// 0x41.
std::uint8_t value(std::uint8_t v, ValueBytes mode) {
  return mode == ValueBytes::Wire ? static_cast<std::uint8_t>(v & 0x7F) : v;
}

}  // namespace

std::string ToneNameOf(const ToneValues& tone) {
  std::string s(tone.begin(), tone.begin() + kNameLength);
  s = std::string(trimBlanks(s));
  std::transform(s.begin(), s.end(), s.begin(), upperAscii);
  return s;
}

void StoreToneNameInto(ToneValues& tone, std::string_view name) {
  const std::string plain = Jx8pNameText(name);  // the synthesizer's 7-bit characters
  std::string s(trimBlanks(plain));
  s.resize(kNameLength, ' ');
  for (std::size_t i = 0; i < kNameLength; ++i) tone[i] = static_cast<std::uint8_t>(s[i]);
}

Bytes ComposeWholeToneMessage(const ToneValues& tone, int channel, ValueBytes mode) {
  Bytes b;
  b.reserve(WholeToneMessageSize);
  b.insert(b.end(), {kSysEx, kRoland, kOpAllParams, nibble(channel), kFormatJx8p, kLevelTone, kGroup});
  for (std::uint8_t v : tone) b.push_back(value(v, mode));
  b.push_back(kEox);
  return b;
}

Bytes ComposeProgramMessage(int channel, int program) {
  const auto pp = static_cast<std::uint8_t>(std::clamp(program, 0, 127));
  return {kSysEx, kRoland, kOpProgram, nibble(channel), kFormatJx8p, kLevelTone, kGroup, 0x00, pp, 0x02, kEox};
}

Bytes ComposeSingleToneFile(const LibrarySlot& slot, int channel) {
  Bytes b = ComposeWholeToneMessage(slot.tone, channel, ValueBytes::Raw);
  PatchValues patch{};
  if (slot.patch)
    patch = *slot.patch;
  else
    std::copy_n(NewPatchValues.begin(), patch.size(), patch.begin());
  // Seven header bytes, seven index and value pairs and the end byte make 22; with the 67 of the
  // tone that is 89.
  b.insert(b.end(), {kSysEx, kRoland, kOpIndividual, nibble(channel), kFormatJx8p, kLevelPatch, kGroup});
  for (std::size_t k = 0; k < patch.size(); ++k) {
    b.push_back(static_cast<std::uint8_t>(k));
    b.push_back(patch[k]);
  }
  b.push_back(kEox);
  return b;
}

namespace {

Bytes patchMessage(const PatchValues& patch, int channel) {
  Bytes b{kSysEx, kRoland, kOpIndividual, nibble(channel), kFormatJx8p, kLevelPatch, kGroup};
  for (std::size_t k = 0; k < patch.size(); ++k) {
    b.push_back(static_cast<std::uint8_t>(k));
    b.push_back(patch[k]);
  }
  b.push_back(kEox);
  return b;
}

// The program message F0 41 34 0n 21 20 01 00 pp 02 F7 at `at` (its pp), or -1.
int programAt(const Bytes& d, std::size_t at) {
  if (d.size() - at < ProgramMessageSize) return -1;
  const std::uint8_t* m = d.data() + at;
  if (m[1] != kRoland || m[2] != kOpProgram || m[4] != kFormatJx8p || m[5] != kLevelTone || m[6] != kGroup ||
      m[7] != 0x00 || m[9] != 0x02 || m[10] != kEox)
    return -1;
  return m[8];
}

// The patch values of a patch message at `at` (F0 41 36 0n 21 30 01, then 7 pairs 00..06), if it is one.
std::optional<PatchValues> patchAt(const Bytes& d, std::size_t at) {
  constexpr std::size_t size = 7 + 2 * 7 + 1;
  if (d.size() - at < size) return std::nullopt;
  const std::uint8_t* m = d.data() + at;
  if (m[1] != kRoland || m[2] != kOpIndividual || m[4] != kFormatJx8p || m[5] != kLevelPatch || m[6] != kGroup ||
      m[size - 1] != kEox)
    return std::nullopt;
  PatchValues p{};
  for (std::size_t k = 0; k < p.size(); ++k) {
    if (m[7 + 2 * k] != k) return std::nullopt;
    p[k] = m[8 + 2 * k];
  }
  return p;
}

}  // namespace

Bytes ComposeToneMessages(const std::vector<LibrarySlot>& slots, int channel) {
  Bytes b;
  for (const LibrarySlot& s : slots) {
    const Bytes t = ComposeWholeToneMessage(s.tone, channel, ValueBytes::Raw);
    b.insert(b.end(), t.begin(), t.end());
    if (s.patch) {
      const Bytes pm = patchMessage(*s.patch, channel);
      b.insert(b.end(), pm.begin(), pm.end());
    }
  }
  return b;
}

Bytes ComposeBanks(const std::vector<LibrarySlot>& slots, std::size_t first, std::size_t count, int channel) {
  Bytes b;
  b.reserve(count * BankFileSize);
  // k runs through all the banks, i is the slot: with first = 32, k = 33 reads slot 65 and gets
  // program 1.
  for (std::size_t k = 0; k < count * LibraryBankSize; ++k) {
    const std::size_t i = first + k;
    const ToneValues& tone = i < slots.size() ? slots[i].tone : NewToneValues;
    const Bytes t = ComposeWholeToneMessage(tone, channel, ValueBytes::Raw);
    const Bytes pr = ComposeProgramMessage(channel, static_cast<int>(k % LibraryBankSize));
    b.insert(b.end(), t.begin(), t.end());
    b.insert(b.end(), pr.begin(), pr.end());
  }
  return b;
}

LibraryRead ReadLibraryBytes(const Bytes& data, const std::string& name) {
  LibraryRead r;
  // The reader lists every F0 it meets; a huge file of anything would make that list huge.
  if (data.size() > LibraryMaxFileSize) {
    r.status = {LibraryError::TooLarge, TooLargeText(name)};
    return r;
  }
  // A Standard MIDI File: the SysEx messages of its tracks.
  std::optional<Bytes> smf;
  if (LooksLikeSmf(data)) {
    smf = SysexOfSmf(data);
    if (!smf) {
      r.status = {LibraryError::Truncated, TruncatedText(name)};
      return r;
    }
  }
  const Bytes& stream = smf ? *smf : data;
  const std::vector<ToneFileMessage> messages = ReadToneFileMessages(stream);
  if (!messages.empty() && messages.back().kind == ToneFileItem::Truncated) {
    r.status = {LibraryError::Truncated, TruncatedText(name)};
    return r;
  }
  const auto tones = static_cast<std::size_t>(std::count_if(
      messages.begin(), messages.end(), [](const ToneFileMessage& m) { return m.kind == ToneFileItem::Tone; }));
  if (tones == 0) {
    r.status = {LibraryError::NoTone, NoToneText(name)};
    return r;
  }
  if (tones > LibraryMaxSlots) {
    r.status = {LibraryError::TooManyTones, TooManyText(name, tones)};
    return r;
  }
  r.slots.reserve(tones);
  // What follows each tone: its patch message (a file of single tones) or its program message
  // (a bank). Anything else, or either of them out of place, is passed over and counted.
  enum class Last { None, Tone, Patch, Program, Damaged } last = Last::None;
  std::size_t programs = 0, patches = 0;
  bool bankOrder = true;  // every tone is followed by the program message of its memory
  for (const ToneFileMessage& m : messages) {
    if (m.kind == ToneFileItem::Tone) {
      if (r.slots.empty()) r.channel = stream[m.offset + 3] & 0x0F;
      if (last == Last::Tone) bankOrder = false;
      LibrarySlot s;
      s.tone = m.tone;
      r.slots.push_back(std::move(s));
      last = Last::Tone;
      continue;
    }
    const std::optional<PatchValues> patch =
        m.kind == ToneFileItem::Patch ? std::optional<PatchValues>(PatchValues{}) : patchAt(stream, m.offset);
    if (last == Last::Tone && patch) {
      if (m.kind == ToneFileItem::Patch)
        std::copy_n(m.patch.begin(), PatchValues{}.size(), r.slots.back().patch.emplace().begin());
      else
        r.slots.back().patch = *patch;
      ++patches;
      last = Last::Patch;
      continue;
    }
    const int pp = programAt(stream, m.offset);
    if (last == Last::Tone && pp >= 0) {
      if (static_cast<std::size_t>(pp) != (r.slots.size() - 1) % LibraryBankSize) bankOrder = false;
      ++programs;
      last = Last::Program;
      continue;
    }
    bankOrder = false;
    // The program message of a damaged tone goes with it: one damaged part.
    if (last == Last::Damaged && pp >= 0) {
      last = Last::None;
      continue;
    }
    ++r.damaged;
    last = Last::Damaged;
  }
  if (last == Last::Tone && programs > 0) bankOrder = false;  // the last tone has no program message
  const std::size_t n = r.slots.size();
  if (programs == 0) {
    r.layout = LibraryLayout::Tones;
    r.exact = r.damaged == 0;
  } else {
    // Program messages: a bank or a cartridge, whole only with every tone in its memory order.
    r.layout = n <= LibraryBankSize ? LibraryLayout::Bank : LibraryLayout::Cartridge;
    r.exact = r.damaged == 0 && patches == 0 && programs == n && bankOrder &&
              n == (r.layout == LibraryLayout::Bank ? LibraryBankSize : LibraryMaxSlots);
  }
  // Exact only when the slots written back in this layout are the very bytes read: a message
  // longer than its form, bytes between the messages or tones on other channels would be lost.
  if (r.exact) {
    const Bytes back =
        r.layout == LibraryLayout::Tones
            ? ComposeToneMessages(r.slots, r.channel)
            : ComposeBanks(r.slots, 0, r.layout == LibraryLayout::Bank ? 1 : LibraryMaxSlots / LibraryBankSize,
                           r.channel);
    r.exact = back == stream;
  }
  return r;
}

std::string NoToneText(const std::string& name) { return name + " holds no JX-8P tone."; }

std::string TruncatedText(const std::string& name) {
  return name + " ends inside a message: the file is incomplete or damaged. Nothing was opened.";
}

std::string TooManyText(const std::string& name, std::size_t count) {
  return name + " holds " + std::to_string(count) + " tones; a library holds at most 256.";
}

std::string TooLargeText(const std::string& name) { return name + " is too large to be a JX-8P tone file."; }

std::string FullText() { return "A library holds at most 256 tones."; }

}  // namespace zephyra
