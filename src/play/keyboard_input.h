#pragma once
// Playing: the keyboard input (a MIDI keyboard or controller on the input named "Keyboard Input"
// in MIDI Setup) and the Keyboard window pass notes, velocity, pitch bend, modulation, sustain
// and after-touch to the MIDI output, on the channel of the tone being edited, through the same
// output (and its pacing) as every message: the built-in voice or the synthesizer.
#include <cstdint>
#include <string>

#include "play/play_context.h"

namespace zephyra {

// The channel (1..16) the played messages go to: the JX-8P's MIDI channel; for the MKS-70 the
// channel of the tone being edited (Channel A for tone A, Channel B for tone B).
int PlayChannel(const PlayContext& p);

// Opens the keyboard input named p.play.KeyboardInput (a device of p.midi.InDevices) when MIDI is
// on; closes the one open before. Nothing when no name is set. A device that is not there or
// does not open is told in a message box. Returns the device's result (0 also for nothing to do).
int KeyboardInput_Open(PlayContext& p);
void KeyboardInput_Close(PlayContext& p);
// The index of the keyboard input in p.midi.InDevices (-1 when not there).
int KeyboardInputDevice(const PlayContext& p);

// A channel message from the keyboard input (packed: status, data 1, data 2). Learned
// controllers edit their parameter (and an armed learn takes the controller); every other
// channel message goes to the output on PlayChannel.
void KeyboardInput_Message(PlayContext& p, std::uint32_t packed);

// A note played on a keyboard: on with a velocity 1..127, off with 0. Goes out on PlayChannel
// (the output is opened as needed; nothing while MIDI is off).
void Play_Note(PlayContext& p, int note, int velocity);
// The sustain pedal down or up (controller 64, 127 / 0).
void Play_Sustain(PlayContext& p, bool down);
// The notes sounding from the keyboards: down, or held by the pedal.
int SoundingNotes(const PlayContext& p);
bool NoteSounds(const PlayContext& p, int note);
// Every note of the keyboards off and the pedal up (note offs for them only).
void Play_ReleaseAll(PlayContext& p);

}  // namespace zephyra
