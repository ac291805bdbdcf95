/*
 * Gives tones an identity that does not depend on their names, and gets tones out of file bytes.
 * FingerprintOf reduces a tone to its masked sound bytes and ToneOf builds a tone from them again,
 * so a round trip keeps the sound but not the old name or any top bits. ReadCollectionFile brings
 * both kinds of file to one SysEx stream before it looks for tones.
 */
#include "collection/tone_key.h"

#include "tone/smf.h"
#include "tone/tone_file.h"

namespace zephyra::collection {

// A stored 200 becomes 72 here, and so equals a stored 72.
Fingerprint FingerprintOf(const ToneBytes& tone) {
  Fingerprint fp{};
  for (int i = 0; i < FingerprintSize; ++i)
    fp[static_cast<std::size_t>(i)] = tone[static_cast<std::size_t>(FingerprintFirst + i)] & 0x7F;
  return fp;
}

std::string FingerprintHex(const Fingerprint& fp) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(2 * fp.size());
  for (std::uint8_t b : fp) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

ToneBytes ToneOf(const Fingerprint& fp, const std::string& name) {
  ToneBytes t{};
  for (int i = 0; i < ToneNameLength; ++i) {
    // A longer name is cut at ToneNameLength, a shorter one filled with blanks.
    char c = static_cast<std::size_t>(i) < name.size() ? name[static_cast<std::size_t>(i)] : ' ';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c);
  }
  for (int i = 0; i < FingerprintSize; ++i)
    t[static_cast<std::size_t>(FingerprintFirst + i)] = fp[static_cast<std::size_t>(i)];
  return t;
}

std::string ToneName(const ToneBytes& tone) {
  std::string s;
  for (int i = 0; i < ToneNameLength; ++i) {
    char c = static_cast<char>(tone[static_cast<std::size_t>(i)]);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The range is tested on the unsigned byte, as char may be signed. A zero byte becomes '?' and
    // is therefore not trimmed below.
    s.push_back(tone[static_cast<std::size_t>(i)] >= 32 && tone[static_cast<std::size_t>(i)] < 127 ? c : '?');
  }
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

FileTones ReadCollectionFile(const Bytes& data) {
  FileTones out;
  const Bytes* stream = &data;
  // Declared outside the branch because stream points into it until the loop ends.
  std::optional<Bytes> unwrapped;
  if (LooksLikeSmf(data)) {
    unwrapped = SysexOfSmf(data);
    if (!unwrapped) {
      out.error = "not a complete MIDI file";
      return out;
    }
    out.smf = true;
    stream = &*unwrapped;
  }
  for (const ToneFileMessage& m : ReadToneFileMessages(*stream)) {
    if (m.kind == ToneFileItem::Tone) out.tones.push_back(m.tone);
    if (m.kind == ToneFileItem::Truncated) out.error = "the file ends inside a message";
  }
  // A truncation already noted is kept as the more exact reason.
  if (out.tones.empty() && out.error.empty()) out.error = "no JX-8P tone in this file";
  return out;
}

std::uint64_t ContentHash(const Bytes& data) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : data) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

bool IsToneFileName(const std::string& name) {
  const std::size_t slash = name.rfind('/'), dot = name.rfind('.');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  // Rejects ".syx" as well as "a.syx/tone", whose dot belongs to the folder.
  if (dot == std::string::npos || dot <= start) return false;  // none, or a hidden file's name
  std::string e = name.substr(dot);
  for (char& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return e == ".syx" || e == ".mid" || e == ".smf";
}

}  // namespace zephyra::collection
