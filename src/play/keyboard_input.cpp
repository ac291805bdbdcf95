#include "play/keyboard_input.h"

#include <algorithm>

#include "midi/midi_out.h"
#include "play/keyboard_window.h"
#include "play/midi_learn.h"

namespace zephyra {

namespace {

constexpr int SustainController = 64;

int channelOf(int channel) { return std::clamp(channel, 1, 16); }

// The output takes what is played while MIDI is on and no close is under way (the close lets
// window events run, and a note then would open the output again).
bool canPlay(const PlayContext& p) { return p.midi.MidiEnabled == 1 && !p.midiOut.closingOutput; }

void send(PlayContext& p, int kind, int d1, int d2) {
  if (!canPlay(p)) return;
  const int status = (kind & 0xF0) | (PlayChannel(p) - 1);
  MIDI_Put(p.midiOut, Bytes{static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(d1 & 0x7F),
                            static_cast<std::uint8_t>(d2 & 0x7F)});
}

void notesChanged(PlayContext& p) { if (p.playLinks.notesChanged) p.playLinks.notesChanged(); }

}  // namespace

PlayContext::PlayContext(platform::Host& h) : MidiContext(h), ToneContext(h) {}
PlayContext::~PlayContext() {
  playAlive.reset();
  if (play.hKbdIn != -1) devices().kbdClose(play.hKbdIn);  // nothing more is delivered to a program gone
}

int PlayChannel(const PlayContext& p) {
  if (p.midi.SynthType == "Roland MKS-70") return channelOf(p.tone.MksTone == "Tone B" ? p.midi.ChannelB : p.midi.ChannelA);
  return channelOf(p.midi.MidiChannel);
}

int KeyboardInputDevice(const PlayContext& p) {
  if (p.play.KeyboardInput.empty()) return -1;
  for (std::size_t i = 0; i < p.midi.InDevices.size(); ++i)
    if (p.midi.InDevices[i] == p.play.KeyboardInput) return static_cast<int>(i);
  return -1;
}

void KeyboardInput_Close(PlayContext& p) {
  if (p.play.hKbdIn == -1) return;
  p.devices().kbdClose(p.play.hKbdIn);
  p.play.hKbdIn = -1;
  // What the keyboard held would hang: its notes end here.
  Play_ReleaseAll(p);
}

int KeyboardInput_Open(PlayContext& p) {
  KeyboardInput_Close(p);
  if (p.play.KeyboardInput.empty() || p.midi.MidiEnabled != 1) return 0;
  const int device = KeyboardInputDevice(p);
  platform::MidiHandle h = -1;
  auto serial = std::make_shared<platform::MidiHandle>(-1);
  const std::weak_ptr<bool> alive = p.playAlive;
  const int r = device < 0 ? platform::mmsys::BadDeviceId
                           : p.devices().kbdOpen(device, h, [&p, serial, alive](std::uint32_t m) {
                               // Messages of a keyboard input that was closed meanwhile (posted
                               // before the close) are dropped.
                               if (alive.expired()) return;
                               if (*serial != -1 && *serial == p.play.hKbdIn) KeyboardInput_Message(p, m);
                             });
  if (r != 0) {
    std::string text;
    if (!p.devices().inErrorText(r, text)) text = "Unknown error";
    p.host.messageBox("Keyboard Input (" + p.play.KeyboardInput + "): " + text, platform::MsgButtons::OK,
                      platform::MsgIcon::Exclamation);
    return r;
  }
  *serial = h;
  p.play.hKbdIn = h;
  return 0;
}

void KeyboardInput_Message(PlayContext& p, std::uint32_t packed) {
  const int status = static_cast<int>(packed & 0xFF);
  const int d1 = static_cast<int>((packed >> 8) & 0x7F);
  const int d2 = static_cast<int>((packed >> 16) & 0x7F);
  switch (status & 0xF0) {
    case 0x90:
      Play_Note(p, d1, d2);
      break;
    case 0x80:
      Play_Note(p, d1, 0);
      break;
    case 0xB0:
      if (d1 == SustainController) {
        Play_Sustain(p, d2 >= 64);
        break;
      }
      if (Learn_Controller(p, d1, d2)) break;
      send(p, 0xB0, d1, d2);  // modulation and every other controller
      break;
    case 0xA0:  // polyphonic after-touch
    case 0xD0:  // channel after-touch
    case 0xE0:  // pitch bend
      send(p, status, d1, d2);
      break;
    default:
      break;  // program changes: the tone is the editor's
  }
}

void Play_Note(PlayContext& p, int note, int velocity) {
  if (note < 0 || note > 127 || !canPlay(p)) return;
  const auto n = static_cast<std::size_t>(note);
  velocity = std::clamp(velocity, 0, 127);
  if (velocity > 0) {
    p.play.down[n] = true;
    p.play.sustained[n] = false;
    send(p, 0x90, note, velocity);
  } else {
    if (!p.play.down[n] && !p.play.sustained[n]) {
      send(p, 0x80, note, 64);  // a note that another source started: its off goes on as well
      return;
    }
    p.play.down[n] = false;
    p.play.sustained[n] = p.play.pedal;
    send(p, 0x80, note, 64);
  }
  notesChanged(p);
}

void Play_Sustain(PlayContext& p, bool down) {
  p.play.pedal = down;
  if (!down) p.play.sustained.fill(false);
  send(p, 0xB0, SustainController, down ? 127 : 0);
  notesChanged(p);
}

int SoundingNotes(const PlayContext& p) {
  int n = 0;
  for (std::size_t i = 0; i < 128; ++i) n += (p.play.down[i] || p.play.sustained[i]) ? 1 : 0;
  return n;
}

bool NoteSounds(const PlayContext& p, int note) {
  if (note < 0 || note > 127) return false;
  const auto n = static_cast<std::size_t>(note);
  return p.play.down[n] || p.play.sustained[n];
}

void Play_ReleaseAll(PlayContext& p) {
  const bool pedal = p.play.pedal;
  p.play.pedal = false;
  for (int i = 0; i < 128; ++i) {
    const auto n = static_cast<std::size_t>(i);
    if (p.play.down[n] || p.play.sustained[n]) send(p, 0x80, i, 64);
    p.play.down[n] = p.play.sustained[n] = false;
  }
  if (pedal) send(p, 0xB0, SustainController, 0);
  notesChanged(p);
}

}  // namespace zephyra
