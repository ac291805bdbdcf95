#pragma once
// The JX-8P / MKS-70 system-exclusive messages, composed as bytes from the protocol's bytes
// (tone/jx8p_protocol.h). The headers SetupHeaders builds are kept as their bytes; a message
// begins with its header.
//
// Data bytes that go to the synthesizer are sent as their low seven bits: a stored value of
// 0x80 or more (real tone files hold such bytes) would otherwise end or corrupt the message on
// the wire. The model and the tone files keep the stored value (DataBytes::Raw).
#include <string>
#include <string_view>

#include "platform/types.h"
#include "tone/jx8p_protocol.h"

namespace zephyra {

class ToneContext;

enum class DataBytes {
  Wire,  // every data byte AND 7F: what the synthesizer receives
  Raw,   // the stored values as they are: what a tone file holds
};

enum class PatchSynth { JX8P, MKS70 };

inline constexpr const char* SynthJX8P = "Roland JX-8P";
inline constexpr const char* SynthMKS70 = "Roland MKS-70";
// True when the MKS-70 is the selected synthesizer (anything else counts as the JX-8P).
bool IsMks70(const ToneContext& p);

// Upper-case hexadecimal digits without leading zeros and without a blank ("2D", "5", "0").
std::string Hex(unsigned value);

// Rebuilds ToneAprHeader, ToneIprHeader and PatchIprHeader from SynthType, the channels and
// MksTone, and shows the Send menu entries that fit the synthesizer (with the main window
// loaded; for the MKS-70 MksTone then follows the check mark of "Send Tone A").
void SetupHeaders(ToneContext& p);

// Hex text -> bytes: two characters at a time, each read as a hex number up to its first
// non-hex character (no digit reads as 0), then one blank skipped.
Bytes HexToBytes(std::string_view text);
// The value of one hex digit (either case), -1 for any other character.
int HexDigitValue(char c);

// The whole tone (ToneAprHeader, ToneData 0..58, F7); for the JX-8P followed directly by the
// patch pairs message (PatchIprHeader, 00 p0 .. 06 p6, F7): 89 bytes, or 67 for the MKS-70.
Bytes ComposeToneMessage(const ToneContext& p, DataBytes mode = DataBytes::Wire);
// The single tone parameter message: ToneIprHeader, index, ToneData[index], F7 (10 bytes).
Bytes ComposeToneParamMessage(const ToneContext& p, int index);
// The tone name message: ToneIprHeader, 00 c0 01 c1 .. 09 c9, F7 (28 bytes).
Bytes ComposeToneNameMessage(const ToneContext& p);
// One individual parameter behind a header: the header's bytes, number, value (each as its low
// seven bits), F7.
Bytes ComposeParamMessage(const jx8p::Header& header, int number, int value);
// A single patch parameter: F0 41 36, MidiChannel - 1, 21 (JX-8P) or 24 (MKS-70), 30 01,
// index, value, F7 (10 bytes).
Bytes ComposePatchParamMessage(const ToneContext& p, PatchSynth synth, int index, int value);

// The whole tone (and the JX-8P patch values) when MIDI is on; AutoSend is the caller's matter.
void SendTone(ToneContext& p);
// The tone name message when MIDI is on and AutoSend = 1.
void SendToneName(ToneContext& p);
// True for a JX-8P's whole tone: F0 41 35 0n 21 20 01, the 59 values, F7 (67 bytes).
bool IsWholeToneMessage(const Bytes& bytes);
// Received data: a whole tone (IsWholeToneMessage) becomes ToneData 0..58, is shown and ends
// Receive when it is active; other exclusive data is ignored (Receive goes on waiting); data
// that is no exclusive message changes nothing but ends Receive.
void ParseToneDump(ToneContext& p, const Bytes& bytes);

}  // namespace zephyra
