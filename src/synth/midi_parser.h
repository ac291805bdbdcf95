#pragma once
// A MIDI byte-stream parser for the built-in voice: takes bytes in pieces of any size (a message
// may be split across calls), keeps running status, lets real-time bytes through anywhere (they
// are dropped), and hands complete channel messages and complete system-exclusive messages to a
// sink. A SysEx message cut short by another status byte, or longer than the buffer, is dropped
// whole; data bytes without a status are dropped. No allocation: the SysEx buffer is a member.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zephyra::synth {

class MidiSink {
 public:
  virtual ~MidiSink() = default;
  // A channel message: status (80..EF), its data bytes (d2 = 0 for one-byte messages).
  virtual void channelMessage(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) = 0;
  // A complete system-exclusive message, F0 .. F7 included.
  virtual void sysex(const std::uint8_t* data, std::size_t size) = 0;
};

class MidiParser {
 public:
  // Longer than any message the voice takes (the whole tone is 67 bytes, a tone given as
  // parameter pairs 7 + 2 x 59 + 1 = 126).
  static constexpr std::size_t SysexCapacity = 160;

  void feed(const std::uint8_t* data, std::size_t size, MidiSink& sink);
  void reset();

  // SysEx messages dropped because they were cut short or too long (for tests and statistics).
  std::uint32_t droppedSysex() const { return droppedSysex_; }

 private:
  void byte(std::uint8_t b, MidiSink& sink);

  std::uint8_t status_ = 0;  // running status (0: none)
  std::uint8_t d1_ = 0;
  int have_ = 0;             // data bytes collected for status_
  int skip_ = 0;             // data bytes of a system common message still to pass over
  bool inSysex_ = false;
  bool overflow_ = false;
  std::size_t sysexLen_ = 0;
  std::array<std::uint8_t, SysexCapacity> sysex_{};
  std::uint32_t droppedSysex_ = 0;
};

}  // namespace zephyra::synth
