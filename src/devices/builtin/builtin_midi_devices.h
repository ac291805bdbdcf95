#pragma once
// The MIDI devices with Zephyra's own JX-8P among them: the real devices (any MidiDevices, e.g.
// the RtMidi backend) wrapped unchanged, plus an output and an input device named
// "Zephyra JX-8P (built-in)" after the real ones in each list. Nothing above the platform layer
// can tell the built-in device from a port to a real JX-8P.
//
// Output: every message goes to the built-in voice (BuiltinVoice), which plays it through the
// audio device; the audio output opens with the first message after an open of the built-in
// output that can sound (not a note off or an All Notes Off: they have nothing to silence yet),
// once per open, and keeps running after a close, so the last notes ring out. A failed audio output does not fail the
// MIDI open: the voice reports it (audio state, the problem handler) and the program works on.
//
// Input: the built-in input delivers what a JX-8P sends when one of its tone buttons is pressed:
// the whole tone the voice holds, as one 67-byte message (pressToneButton()). Notifications are
// posted through Host::post and arrive on the UI thread, as with every device.
//
// Device numbers follow the lists of the last count (outNumDevs / inNumDevs), as with the real
// devices; the MIDI mapper (-1) is the first real output, or the built-in one when there is none.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "devices/builtin/builtin_voice.h"
#include "platform/midi_device.h"

namespace zephyra::platform {

class Host;

class BuiltinMidiDevices : public MidiDevices, public BuiltinSynth {
 public:
  static constexpr const char* DeviceName = "Zephyra JX-8P (built-in)";

  // real: the real devices (may be null: the built-in ones alone).
  BuiltinMidiDevices(Host* host, std::unique_ptr<MidiDevices> real, AudioChoice audio = {});
  ~BuiltinMidiDevices() override;
  BuiltinMidiDevices(const BuiltinMidiDevices&) = delete;
  BuiltinMidiDevices& operator=(const BuiltinMidiDevices&) = delete;

  BuiltinVoice& voice() { return voice_; }

  bool answersAtOnce() override { return !real_ || real_->answersAtOnce(); }
  void whenAnswering(std::function<void()> ready) override {
    if (real_) real_->whenAnswering(std::move(ready));
    else if (ready) ready();
  }
  void releaseCountMemory() override {
    if (real_) real_->releaseCountMemory();
  }
  MidiDevices* real() { return real_.get(); }

  // The device numbers of the built-in output / input in the lists of the last count.
  int builtinOutId() const { return realOuts_; }
  int builtinInId() const { return realIns_; }
  bool builtinOutputOpen() const { return outHandle_ != -1; }
  bool builtinInputOpen() const { return in_ != nullptr; }

  // ---- BuiltinSynth -----------------------------------------------------------------------
  std::string builtinName() const override { return DeviceName; }
  std::vector<std::string> audioSystems() override { return BuiltinVoice::audioApis(); }
  std::vector<std::string> audioDevices(const std::string& system) override {
    return BuiltinVoice::audioDevices(system);
  }
  // Keeps the rest of the choice (block size, JACK client name, connecting its ports).
  void setAudioOutput(const std::string& system, const std::string& device) override;
  void stopAudio() override { voice_.stopAudio(); }
  void setAudioProblemHandler(std::function<void(const std::string&)> handler) override {
    voice_.setAudioProblemHandler(std::move(handler));
  }
  // The press of the selected memory's tone button on the built-in JX-8P: while its input is open
  // and started, the voice takes that memory's tone again and its whole-tone message is delivered
  // into the queued input buffers (posted). False when the input is not open and started (nothing
  // is sent then).
  bool pressToneButton() override;
  std::vector<std::uint8_t> selectedMemoryTone() override;
  bool playClip(std::shared_ptr<const std::vector<float>> clip, unsigned rate) override {
    if (clip) loadMemories();
    return voice_.playClip(std::move(clip), rate);
  }
  unsigned audioRate() override {
    return voice_.audioState() == BuiltinVoice::AudioState::Running ? voice_.sampleRate() : 0;
  }

  // ---- MidiDevices ------------------------------------------------------------------------
  int outNumDevs() override;
  int outGetName(int id, std::string& name) override;
  int outOpen(int id, MidiHandle& handle) override;
  int outShortMsg(MidiHandle h, std::uint32_t msg) override;
  // Due times go to the real devices; the built-in voice plays what it gets at once.
  int outLongMsg(MidiHandle h, std::span<const std::uint8_t> bytes, std::int64_t dueUs) override;
  int outClose(MidiHandle h) override;
  bool outErrorText(int code, std::string& text) override;
  // Pacing and due times go to the real devices; the built-in voice plays what it gets at once.
  void setOutPacing(OutPacing pacing) override {
    if (real_) real_->setOutPacing(pacing);
  }
  std::int64_t outClockUs() override { return real_ ? real_->outClockUs() : MidiDevices::outClockUs(); }
  int outShortMsgAt(MidiHandle h, std::uint32_t msg, std::int64_t dueUs) override {
    if (!isBuiltin(h) && real_) return real_->outShortMsgAt(h, msg, dueUs);
    return outShortMsg(h, msg);
  }

  int inNumDevs() override;
  int inGetName(int id, std::string& name) override;
  int inOpen(int id, MidiHandle& handle, MidiInCallback callback) override;
  int inPrepareHeader(MidiHandle h, MidiInBuffer& buf) override;
  int inUnprepareHeader(MidiHandle h, MidiInBuffer& buf) override;
  int inAddBuffer(MidiHandle h, MidiInBuffer& buf) override;
  int inStart(MidiHandle h) override;
  int inStop(MidiHandle h) override;
  int inReset(MidiHandle h) override;
  int inClose(MidiHandle h) override;
  bool inErrorText(int code, std::string& text) override;
  // The keyboard input is a real device's: the built-in JX-8P has no keys.
  int kbdOpen(int id, MidiHandle& handle, MidiShortCallback callback) override {
    if (!countedIn_) inNumDevs();
    if (!real_ || id < 0 || id >= realIns_) return mmsys::BadDeviceId;
    return real_->kbdOpen(id, handle, std::move(callback));
  }
  int kbdClose(MidiHandle h) override { return real_ && !isBuiltin(h) ? real_->kbdClose(h) : mmsys::InvalHandle; }
  BuiltinSynth* builtinSynth() override { return this; }

 private:
  // Handles of the built-in devices lie far above those of the real devices.
  static constexpr MidiHandle HandleBase = 0x40000000;
  bool isBuiltin(MidiHandle h) const { return h >= HandleBase; }

  struct InPort {
    MidiHandle handle = -1;
    MidiInCallback callback;
    std::deque<MidiInBuffer*> queue;
    bool started = false;
  };
  void loadMemories();
  bool memoriesLoaded_ = false;
  void deliver(const Bytes& message);
  // A message for the voice; the audio output starts first when it is due.
  bool toVoice(const std::uint8_t* data, std::size_t size);

  Host* host_;
  std::unique_ptr<MidiDevices> real_;
  BuiltinVoice voice_;
  int realOuts_ = 0, realIns_ = 0;
  bool counted_ = false, countedIn_ = false;
  MidiHandle nextHandle_ = HandleBase;
  MidiHandle outHandle_ = -1;
  bool startAudioOnSound_ = false;
  std::unique_ptr<InPort> in_;
  std::shared_ptr<bool> alive_;
};

}  // namespace zephyra::platform
