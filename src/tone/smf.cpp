#include "tone/smf.h"

#include <cstdint>

namespace zephyra {

namespace {

std::uint32_t be32(const Bytes& d, std::size_t at) {
  return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (std::uint32_t{d[at + 2]} << 8) | d[at + 3];
}

bool chunkIs(const Bytes& d, std::size_t at, const char* id) {
  return at + 8 <= d.size() && d[at] == id[0] && d[at + 1] == id[1] && d[at + 2] == id[2] && d[at + 3] == id[3];
}

// A variable-length quantity (at most four bytes); false when it runs past `end`.
bool readVlq(const Bytes& d, std::size_t& i, std::size_t end, std::uint32_t& out) {
  out = 0;
  for (int k = 0; k < 4; ++k) {
    if (i >= end) return false;
    const std::uint8_t b = d[i++];
    out = (out << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

void writeVlq(Bytes& out, std::uint32_t v) {
  std::uint8_t buf[5];
  int n = 0;
  buf[n++] = static_cast<std::uint8_t>(v & 0x7F);
  while ((v >>= 7) != 0) buf[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
  while (n > 0) out.push_back(buf[--n]);
}

void put32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// The SysEx messages of one track's events [i, end) appended to `out`.
void readTrack(const Bytes& d, std::size_t i, std::size_t end, Bytes& out) {
  std::uint8_t running = 0;
  Bytes pending;  // a message begun by F0 and not ended yet
  bool open = false;
  while (i < end) {
    std::uint32_t delta = 0;
    if (!readVlq(d, i, end, delta) || i >= end) return;
    std::uint8_t status = d[i];
    if (status == 0xFF) {  // meta event: type, length, data
      if (end - i < 2) return;
      const std::uint8_t type = d[i + 1];
      i += 2;
      std::uint32_t len = 0;
      if (!readVlq(d, i, end, len) || len > end - i) return;
      i += len;
      if (type == 0x2F) return;  // end of track
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      ++i;
      std::uint32_t len = 0;
      if (!readVlq(d, i, end, len) || len > end - i) return;
      if (status == 0xF0) {
        pending.assign({0xF0});
        open = true;
      }
      if (open) {
        pending.insert(pending.end(), d.begin() + static_cast<std::ptrdiff_t>(i),
                       d.begin() + static_cast<std::ptrdiff_t>(i + len));
        if (!pending.empty() && pending.back() == 0xF7) {
          out.insert(out.end(), pending.begin(), pending.end());
          pending.clear();
          open = false;
        }
      }
      // An F7 packet without an open message is an escape (raw bytes): not SysEx of ours.
      i += len;
      running = 0;
      continue;
    }
    // A channel message, with or without running status.
    if (status & 0x80) {
      running = status;
      ++i;
    } else if (running == 0) {
      return;  // data without a status: the track is damaged
    }
    const std::uint8_t type = running & 0xF0;
    const std::size_t dataBytes = (type == 0xC0 || type == 0xD0) ? 1 : 2;
    if (dataBytes > end - i) return;
    i += dataBytes;
  }
}

}  // namespace

bool LooksLikeSmf(const Bytes& d) { return chunkIs(d, 0, "MThd"); }

std::optional<Bytes> SysexOfSmf(const Bytes& d) {
  if (!LooksLikeSmf(d)) return std::nullopt;
  const std::uint32_t headerLen = be32(d, 4);
  if (headerLen < 6 || headerLen > d.size() - 8) return std::nullopt;
  Bytes out;
  std::size_t at = 8 + headerLen;
  while (at + 8 <= d.size()) {
    const std::uint32_t len = be32(d, at + 4);
    const std::size_t begin = at + 8;
    const std::size_t end = len > d.size() - begin ? d.size() : begin + len;
    if (chunkIs(d, at, "MTrk")) readTrack(d, begin, end, out);
    if (end >= d.size()) break;
    at = end;
  }
  return out;
}

Bytes ComposeSmf(const Bytes& sysex, int gapTicks) {
  Bytes track;
  bool first = true;
  for (std::size_t i = 0; i < sysex.size(); ++i) {
    if (sysex[i] != 0xF0) continue;
    std::size_t e = i + 1;
    while (e < sysex.size() && sysex[e] != 0xF7) ++e;
    if (e >= sysex.size()) break;  // not ended: left out
    writeVlq(track, first ? 0u : static_cast<std::uint32_t>(gapTicks < 0 ? 0 : gapTicks));
    first = false;
    track.push_back(0xF0);
    writeVlq(track, static_cast<std::uint32_t>(e - i));  // the bytes after F0, F7 included
    track.insert(track.end(), sysex.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                 sysex.begin() + static_cast<std::ptrdiff_t>(e) + 1);
    i = e;
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});  // end of track
  Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  put32(out, static_cast<std::uint32_t>(track.size()));
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

bool IsMidiFilePath(std::string_view path) {
  if (path.size() < 4) return false;
  std::string_view ext = path.substr(path.size() - 4);
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  std::string e;
  for (char c : ext) e.push_back(lower(c));
  return e == ".mid" || e == ".smf";
}

}  // namespace zephyra
