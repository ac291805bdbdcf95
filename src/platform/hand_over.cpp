/*
 * Packs a hand-over into one length-prefixed frame and reads it back from a byte stream. The
 * decoder keeps no state between calls: after Incomplete it needs the same bytes again, with the
 * later ones appended. Bytes beyond the frame are ignored.
 */
#include "platform/hand_over.h"

#include <algorithm>
#include <cstdint>

namespace zephyra::platform {

namespace {

void entry(std::string& payload, char kind, const std::string& value) {
  // The NUL ends an entry, so one inside would split the value and make its next byte a kind.
  if (value.find('\0') != std::string::npos) return;
  payload += kind;
  payload += value;
  payload += '\0';
}

}  // namespace

std::string EncodeHandOver(const HandOver& h) {
  std::string payload;
  for (const std::string& f : h.files)
    if (!f.empty()) entry(payload, 'F', f);
  if (!h.startupId.empty()) entry(payload, 'S', h.startupId);
  if (!h.activationToken.empty()) entry(payload, 'A', h.activationToken);
  std::string frame(HandOverMagic);
  const auto n = static_cast<std::uint32_t>(payload.size());
  // Highest byte first: a payload of 300 bytes gives 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((n >> shift) & 0xFF);
  return frame + payload;
}

HandOverFrame DecodeHandOver(std::string_view bytes, HandOver& out, std::size_t* used) {
  // Compares only what has arrived: "ZEP" goes on to Incomplete, "ZEX" is Invalid at once.
  const std::size_t magic = std::min(bytes.size(), HandOverMagic.size());
  if (bytes.substr(0, magic) != HandOverMagic.substr(0, magic)) return HandOverFrame::Invalid;
  if (bytes.size() < HandOverHeaderSize) return HandOverFrame::Incomplete;
  std::uint32_t n = 0;
  // Without the cast, a byte from 0x80 up could sign-extend over the higher ones.
  for (std::size_t i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(bytes[HandOverMagic.size() + i]);
  if (n > HandOverMaxPayload) return HandOverFrame::Invalid;
  if (bytes.size() - HandOverHeaderSize < n) return HandOverFrame::Incomplete;
  std::string_view payload = bytes.substr(HandOverHeaderSize, n);
  HandOver h;
  while (!payload.empty()) {
    const std::size_t end = payload.find('\0');
    if (end == std::string_view::npos || end == 0) return HandOverFrame::Invalid;
    const std::string value(payload.substr(1, end - 1));
    switch (payload[0]) {
      case 'F':
        if (!value.empty()) h.files.push_back(value);
        break;
      case 'S': h.startupId = value; break;
      case 'A': h.activationToken = value; break;
      default: return HandOverFrame::Invalid;
    }
    payload.remove_prefix(end + 1);
  }
  // Assigned only here, so an Invalid or Incomplete frame leaves out untouched.
  out = std::move(h);
  if (used) *used = HandOverHeaderSize + n;
  return HandOverFrame::Complete;
}

}  // namespace zephyra::platform
