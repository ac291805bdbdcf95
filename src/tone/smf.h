#pragma once
// SysEx inside a Standard MIDI File (.mid, type 0 or 1): the reader takes every complete SysEx
// message of every track, in track order (a message split over F0 and F7 packets is joined);
// the writer puts SysEx messages into a type-0 file, one after another with a short pause
// between them (a synthesizer writing a tone into its memory needs that time on playback).
// Plain functions over bytes; the reader takes any bytes without reading out of bounds.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace zephyra {

// True when the bytes start with an "MThd" chunk.
bool LooksLikeSmf(const Bytes& data);

// The SysEx messages of the file, each F0 ... F7, concatenated; nullopt when the bytes are no
// Standard MIDI File (or its header chunk is cut short). A track cut short keeps the messages
// that were complete before the cut.
std::optional<Bytes> SysexOfSmf(const Bytes& data);

// A type-0 file (division 96, 120 BPM) holding the SysEx messages of `sysex` (a stream of
// F0 ... F7 messages; anything between them is left out), `gapTicks` ticks apart (24 = 125 ms).
Bytes ComposeSmf(const Bytes& sysex, int gapTicks = 24);

// True for a path ending in ".mid" or ".smf" (any case).
bool IsMidiFilePath(std::string_view path);

}  // namespace zephyra
