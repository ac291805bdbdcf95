#pragma once
// What a later start of Zephyra hands to the one that runs (hosts/qt/single_instance.h carries it
// over a local socket): the files of its command line and what the launcher gave it to finish its
// start-up feedback (the X11 start-up notification's id, the Wayland activation token).
//
// The frame: the magic "ZEPHYRA" 02, the payload's length (4 bytes, big-endian), the payload: one
// entry after the other, each a kind byte ('F' a file's path in the file system's encoding, 'S'
// the start-up id, 'A' the activation token) followed by its bytes and ended by a NUL byte. The
// running program answers HandOverAck once it took them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zephyra::platform {

struct HandOver {
  std::vector<std::string> files;
  std::string startupId;        // DESKTOP_STARTUP_ID of the later start
  std::string activationToken;  // XDG_ACTIVATION_TOKEN of the later start
  bool operator==(const HandOver&) const = default;
};

inline constexpr std::string_view HandOverMagic{"ZEPHYRA\x02", 8};
inline constexpr std::size_t HandOverHeaderSize = HandOverMagic.size() + 4;
// Far more than any list of paths a file manager passes; a longer claim is refused unread.
inline constexpr std::size_t HandOverMaxPayload = 1u << 20;
inline constexpr std::string_view HandOverAck{"OK\n"};

// The frame of a hand-over (entries with a NUL byte inside are left out: no path holds one).
std::string EncodeHandOver(const HandOver& h);

enum class HandOverFrame {
  Incomplete,  // a valid beginning: read on
  Complete,    // out holds the hand-over; *used = the frame's size
  Invalid,     // not a hand-over (wrong magic, too long, an unknown entry): drop the connection
};
// Reads the frame at the start of bytes.
HandOverFrame DecodeHandOver(std::string_view bytes, HandOver& out, std::size_t* used = nullptr);

}  // namespace zephyra::platform
