#include "synth/midi_parser.h"

namespace zephyra::synth {

namespace {
int dataBytesOf(std::uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    default:
      return 2;
  }
}
}  // namespace

void MidiParser::reset() {
  status_ = 0;
  have_ = 0;
  skip_ = 0;
  inSysex_ = false;
  overflow_ = false;
  sysexLen_ = 0;
}

void MidiParser::feed(const std::uint8_t* data, std::size_t size, MidiSink& sink) {
  if (data == nullptr) return;
  for (std::size_t i = 0; i < size; ++i) byte(data[i], sink);
}

void MidiParser::byte(std::uint8_t b, MidiSink& sink) {
  if (b >= 0xF8) return;  // real-time: clock, start, stop, active sensing, reset - not for a voice

  if (b == 0xF0) {
    if (inSysex_) ++droppedSysex_;  // an unterminated message before this one
    inSysex_ = true;
    overflow_ = false;
    sysex_[0] = b;
    sysexLen_ = 1;
    status_ = 0;
    skip_ = 0;
    return;
  }
  if (b == 0xF7) {
    if (inSysex_) {
      if (!overflow_ && sysexLen_ < SysexCapacity) {
        sysex_[sysexLen_++] = b;
        sink.sysex(sysex_.data(), sysexLen_);
      } else {
        ++droppedSysex_;
      }
    }
    inSysex_ = false;
    sysexLen_ = 0;
    status_ = 0;
    return;
  }
  if (b & 0x80) {
    // Any other status byte ends an unterminated SysEx message (dropped) and running status.
    if (inSysex_) {
      ++droppedSysex_;
      inSysex_ = false;
      sysexLen_ = 0;
    }
    have_ = 0;
    if (b < 0xF0) {
      status_ = b;
      skip_ = 0;
    } else {
      // System common: F1 and F3 carry one data byte, F2 two; F4 F5 F6 none.
      status_ = 0;
      skip_ = b == 0xF2 ? 2 : (b == 0xF1 || b == 0xF3) ? 1 : 0;
    }
    return;
  }

  // A data byte.
  if (inSysex_) {
    if (sysexLen_ + 1 < SysexCapacity) {  // room left for the F7
      sysex_[sysexLen_++] = b;
    } else {
      overflow_ = true;
    }
    return;
  }
  if (skip_ > 0) {
    --skip_;
    return;
  }
  if (status_ == 0) return;  // no status to run on
  if (have_ == 0) {
    d1_ = b;
    have_ = 1;
    if (dataBytesOf(status_) == 1) {
      sink.channelMessage(status_, d1_, 0);
      have_ = 0;
    }
    return;
  }
  sink.channelMessage(status_, d1_, b);
  have_ = 0;
}

}  // namespace zephyra::synth
