#pragma once
// The MIDI input: open only while the program waits for a tone dump (receive mode). Whatever
// the device delivers is collected as byte strings in ShortInText (short messages) and
// LongInText (system-exclusive data) and handed, on the UI thread, to the dump reader.
//
// The device's callback runs MIDI_In_Message for each input message; MIDI_In_Message then posts
// one hand-over (MIDI_In_Deliver) through Host::post.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/midi_device.h"
#include "platform/types.h"

namespace zephyra {

class MidiContext;
struct MidiState;

// Each of the four input buffers holds this many bytes; a longer dump arrives over several.
inline constexpr std::size_t MidiInBufferSize = 10000;
// ShortInText / LongInText never grow beyond this: an append to ShortInText that would pass it
// empties the text first; LongInText keeps its first bytes (see MIDI_In_AppendLong).
inline constexpr std::size_t MidiInTextLimit = 32000;

// Opens and starts the input device MidiInDevice when the input is closed.
void MIDI_In_Open(MidiContext& p);
// Opens `device`, prepares and queues the four buffers. Returns the handle, or -1 after a
// failure (reported under "vbMidiInOpen"); a failure after the open releases the buffers and
// closes the device again.
int vbMidiInOpen(MidiContext& p, int device);
// The callback the device is opened with: each input message runs MIDI_In_Message.
// `handle` holds the device's handle once the open has returned (-1 until then).
platform::MidiInCallback MIDI_In_Hook(MidiContext& p, std::shared_ptr<const platform::MidiHandle> handle);
// Allocates and prepares the four buffers of `size` bytes; stops at the first failure, which is
// reported under "vbMidiInPrepareHeader". Returns the last result.
int vbMidiInPrepareHeader(MidiContext& p, platform::MidiHandle h, std::size_t size);
// Gives a buffer to the device; a failure is reported under "vbMidiInAddBuffer".
int vbMidiInAddBuffer(MidiContext& p, platform::MidiHandle h, platform::MidiInBuffer& buffer);
// Closes the input when it is open; hMidiIn = -1. What it collected and has not handed over yet
// is dropped.
void MIDI_In_Close(MidiContext& p);
// Reset, release of the buffers and close, each failure reported under "vbMidiInClose".
int vbMidiInClose(MidiContext& p, platform::MidiHandle h);
// Unprepares and frees every allocated buffer. Returns the result of the last one handled
// (0 when none; -1 after a failed unprepare, reported under "midiInUnPrepareHeader").
int MIDI_In_ReleaseBuffers(MidiContext& p, platform::MidiHandle h);

// One input message from the device with handle `from` (messages of a device that is no longer
// the open input are dropped). Clock (F8) and active sensing (FE) are never buffered. Every
// message of the open input posts one hand-over.
void MIDI_In_Message(MidiContext& p, platform::MidiHandle from, platform::MidiInMsg msg, std::uint32_t param,
                     platform::MidiInBuffer* buffer);
// A packed short message: appends its 1..3 bytes by status (nothing for program change,
// channel pressure, F0, F4..F7, F9, FD and data bytes) to ShortInText.
void MIDI_In_ShortData(MidiContext& p, std::uint32_t packed);
// The bytes of the short message as they are buffered (empty when the status is dropped).
Bytes MIDI_In_ShortBytes(std::uint32_t packed);
// A returned buffer: appends its bytes (a 0-byte buffer gives the single byte F0) to
// LongInText through MIDI_In_AppendLong and gives the buffer back to the device. A buffer that is not one of the four
// allocated input buffers adds nothing.
void MIDI_In_LongData(MidiContext& p, platform::MidiInBuffer* buffer);
// The hand-over: ShortInText and LongInText are taken and emptied; then each that is not empty
// goes to the dump reader, the short messages first.
void MIDI_In_Deliver(MidiContext& p);
// name + ": " + the system's text for the code (or "Unknown error"); nothing for code 0.
void MIDI_In_Error(MidiContext& p, int code, const std::string& name);

// The capped append of ShortInText.
void MIDI_In_AppendCapped(std::string& text, const std::string& add);
// Received system-exclusive bytes, as a buffer brings them, into LongInText; the dump reader
// reads the text from its first byte, so the text holds one message from its F0:
// - real-time bytes (F8..FF) are never data, wherever they arrive (MIDI allows them anywhere,
//   and bridges put them between the pieces of a dump);
// - F0 starts a message; an unfinished one before it is dropped;
// - F7 or any other status byte (a note, a program change) ends the message; the status byte is
//   no data of it;
// - bytes outside a message, and everything after the end of the message until the text is
//   taken by the hand-over, are dropped (as if the hand-over had run at the end of the message);
// - the text keeps its first MidiInTextLimit bytes.
void MIDI_In_AppendLong(MidiState& m, const std::uint8_t* data, std::size_t n);

}  // namespace zephyra
