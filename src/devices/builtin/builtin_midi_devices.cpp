#include "devices/builtin/builtin_midi_devices.h"

#include "devices/builtin/builtin_memories.h"

#include "platform/host.h"

namespace zephyra::platform {

namespace {

// The bytes of a packed short message, by its status (running status is not used: the packed
// message always carries its status byte).
std::size_t shortLength(std::uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
  switch (status) {
    case 0xF1:
    case 0xF3:
      return 2;
    case 0xF2:
      return 3;
    case 0xF0:
    case 0xF7:
      return 0;  // not a short message
    default:
      return 1;
  }
}

// A short message that only silences: note off, and the controllers 120..127 (all sound off,
// reset, all notes off and the mode messages). With no audio running there is nothing to silence:
// the All Notes Off of a shut-down or a setup does not start the audio output for nothing.
bool onlySilences(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > 3) return false;
  const std::uint8_t kind = data[0] & 0xF0;
  return kind == 0x80 || (kind == 0x90 && data[2] == 0) || (kind == 0xB0 && data[1] >= 120);
}

}  // namespace

bool BuiltinMidiDevices::toVoice(const std::uint8_t* data, std::size_t size) {
  if (startAudioOnSound_ && !onlySilences(data, size)) {
    startAudioOnSound_ = false;  // one try per open: a failure is not tried again per message
    if (voice_.audioState() != BuiltinVoice::AudioState::Running) voice_.startAudio();
  }
  return voice_.send(data, size);
}

BuiltinMidiDevices::BuiltinMidiDevices(Host* host, std::unique_ptr<MidiDevices> real, AudioChoice audio)
    : host_(host), real_(std::move(real)), voice_(host), alive_(std::make_shared<bool>(true)) {
  voice_.setAudioChoice(audio);
}

// The memories of the last run (or of a first start), read when the voice is first used (the
// host knows where its settings are only once it is made), written again whenever they change.
void BuiltinMidiDevices::loadMemories() {
  if (memoriesLoaded_ || !host_) return;
  memoriesLoaded_ = true;
  const std::string path = BuiltinMemoriesPath(*host_);
  voice_.setMemories(LoadBuiltinMemories(path));
  voice_.setMemoriesChangedHandler([this, path] { SaveBuiltinMemories(path, voice_.memories()); });
}

BuiltinMidiDevices::~BuiltinMidiDevices() { alive_.reset(); }

// ---- output ------------------------------------------------------------------------------------

int BuiltinMidiDevices::outNumDevs() {
  realOuts_ = real_ ? std::max(0, real_->outNumDevs()) : 0;
  counted_ = true;
  return realOuts_ + 1;
}

int BuiltinMidiDevices::outGetName(int id, std::string& name) {
  if (!counted_) outNumDevs();
  if (id >= 0 && id < realOuts_) return real_->outGetName(id, name);
  if (id != realOuts_) return mmsys::BadDeviceId;
  name = DeviceName;
  return mmsys::NoError;
}

int BuiltinMidiDevices::outOpen(int id, MidiHandle& handle) {
  if (!counted_) outNumDevs();
  if (id == MidiMapper && realOuts_ == 0) id = realOuts_;
  if (id != realOuts_) {
    if (!real_ || id >= realOuts_ || id < MidiMapper) return mmsys::BadDeviceId;
    return real_->outOpen(id, handle);
  }
  if (outHandle_ != -1) return mmsys::Allocated;
  loadMemories();
  // The audio output starts with the first message after the open that can sound (see
  // toVoice); when it cannot, the voice reports that and the device still opens (its messages
  // are kept in the tone the voice holds).
  startAudioOnSound_ = voice_.audioState() != BuiltinVoice::AudioState::Running;
  outHandle_ = nextHandle_++;
  handle = outHandle_;
  return mmsys::NoError;
}

int BuiltinMidiDevices::outShortMsg(MidiHandle h, std::uint32_t msg) {
  if (!isBuiltin(h)) return real_ ? real_->outShortMsg(h, msg) : mmsys::InvalHandle;
  if (h != outHandle_) return mmsys::InvalHandle;
  const std::uint8_t b[3] = {static_cast<std::uint8_t>(msg & 0xFF), static_cast<std::uint8_t>((msg >> 8) & 0x7F),
                             static_cast<std::uint8_t>((msg >> 16) & 0x7F)};
  const std::size_t n = shortLength(b[0]);
  if (n == 0) return mmsys::NoError;  // not a message: nothing reaches the voice
  return toVoice(b, n) ? mmsys::NoError : mmsys::NotReady;
}

int BuiltinMidiDevices::outLongMsg(MidiHandle h, std::span<const std::uint8_t> bytes, std::int64_t dueUs) {
  if (!isBuiltin(h)) return real_ ? real_->outLongMsg(h, bytes, dueUs) : mmsys::InvalHandle;
  if (h != outHandle_) return mmsys::InvalHandle;
  if (bytes.empty()) return mmsys::InvalParam;
  return toVoice(bytes.data(), bytes.size()) ? mmsys::NoError : mmsys::NotReady;
}

int BuiltinMidiDevices::outClose(MidiHandle h) {
  if (!isBuiltin(h)) return real_ ? real_->outClose(h) : mmsys::InvalHandle;
  if (h != outHandle_) return mmsys::InvalHandle;
  outHandle_ = -1;  // the audio keeps running: what was played rings out
  return mmsys::NoError;
}

bool BuiltinMidiDevices::outErrorText(int code, std::string& text) {
  if (real_ && real_->outErrorText(code, text)) return true;
  return classicMidiErrorText(code, text);
}

// ---- input -------------------------------------------------------------------------------------

int BuiltinMidiDevices::inNumDevs() {
  realIns_ = real_ ? std::max(0, real_->inNumDevs()) : 0;
  countedIn_ = true;
  return realIns_ + 1;
}

int BuiltinMidiDevices::inGetName(int id, std::string& name) {
  if (!countedIn_) inNumDevs();
  if (id >= 0 && id < realIns_) return real_->inGetName(id, name);
  if (id != realIns_) return mmsys::BadDeviceId;
  name = DeviceName;
  return mmsys::NoError;
}

int BuiltinMidiDevices::inOpen(int id, MidiHandle& handle, MidiInCallback callback) {
  if (!countedIn_) inNumDevs();
  if (id != realIns_) {
    if (!real_ || id < 0 || id >= realIns_) return mmsys::BadDeviceId;
    return real_->inOpen(id, handle, std::move(callback));
  }
  if (in_) return mmsys::Allocated;
  loadMemories();
  in_ = std::make_unique<InPort>();
  in_->handle = nextHandle_++;
  in_->callback = std::move(callback);
  handle = in_->handle;
  return mmsys::NoError;
}

int BuiltinMidiDevices::inPrepareHeader(MidiHandle h, MidiInBuffer& buf) {
  if (!isBuiltin(h)) return real_ ? real_->inPrepareHeader(h, buf) : mmsys::InvalHandle;
  if (!in_ || h != in_->handle) return mmsys::InvalHandle;
  buf.prepared = true;
  return mmsys::NoError;
}

int BuiltinMidiDevices::inUnprepareHeader(MidiHandle h, MidiInBuffer& buf) {
  if (!isBuiltin(h)) return real_ ? real_->inUnprepareHeader(h, buf) : mmsys::InvalHandle;
  if (!in_ || h != in_->handle) return mmsys::InvalHandle;
  if (buf.queued) return mmsys::StillPlaying;
  buf.prepared = false;
  return mmsys::NoError;
}

int BuiltinMidiDevices::inAddBuffer(MidiHandle h, MidiInBuffer& buf) {
  if (!isBuiltin(h)) return real_ ? real_->inAddBuffer(h, buf) : mmsys::InvalHandle;
  if (!in_ || h != in_->handle) return mmsys::InvalHandle;
  if (!buf.prepared) return mmsys::Unprepared;
  if (buf.queued) return mmsys::StillPlaying;
  if (buf.data.empty()) return mmsys::InvalParam;
  buf.bytesRecorded = 0;
  buf.queued = true;
  in_->queue.push_back(&buf);
  return mmsys::NoError;
}

int BuiltinMidiDevices::inStart(MidiHandle h) {
  if (!isBuiltin(h)) return real_ ? real_->inStart(h) : mmsys::InvalHandle;
  if (!in_ || h != in_->handle) return mmsys::InvalHandle;
  in_->started = true;
  return mmsys::NoError;
}

int BuiltinMidiDevices::inStop(MidiHandle h) {
  if (!isBuiltin(h)) return real_ ? real_->inStop(h) : mmsys::InvalHandle;
  if (!in_ || h != in_->handle) return mmsys::InvalHandle;
  in_->started = false;
  return mmsys::NoError;
}

int BuiltinMidiDevices::inReset(MidiHandle h) {
  if (!isBuiltin(h)) return real_ ? real_->inReset(h) : mmsys::InvalHandle;
  if (!in_ || h != in_->handle) return mmsys::InvalHandle;
  in_->started = false;
  std::deque<MidiInBuffer*> returned;
  returned.swap(in_->queue);
  std::weak_ptr<bool> alive = alive_;
  for (MidiInBuffer* buf : returned) {
    buf->queued = false;
    buf->bytesRecorded = 0;
    MidiInCallback cb = in_->callback;
    host_->post([alive, cb, buf] {
      if (!alive.expired() && cb) cb(MidiInMsg::LongData, 0, buf);
    });
  }
  return mmsys::NoError;
}

int BuiltinMidiDevices::inClose(MidiHandle h) {
  if (!isBuiltin(h)) return real_ ? real_->inClose(h) : mmsys::InvalHandle;
  if (!in_ || h != in_->handle) return mmsys::InvalHandle;
  if (!in_->queue.empty()) return mmsys::StillPlaying;
  in_.reset();
  return mmsys::NoError;
}

bool BuiltinMidiDevices::inErrorText(int code, std::string& text) {
  if (real_ && real_->inErrorText(code, text)) return true;
  return classicMidiErrorText(code, text);
}

// ---- the audio output --------------------------------------------------------------------------

void BuiltinMidiDevices::setAudioOutput(const std::string& system, const std::string& device) {
  AudioChoice choice = voice_.audioChoice();
  if (choice.api == system && choice.device == device) return;  // nothing restarts
  choice.api = system;
  choice.device = device;
  voice_.setAudioChoice(choice);
}

// ---- the tone button ---------------------------------------------------------------------------

bool BuiltinMidiDevices::pressToneButton() {
  if (!in_ || !in_->started || !host_) return false;
  loadMemories();
  const auto m = voice_.pressSelectedToneButton();
  deliver(Bytes(m.begin(), m.end()));
  return true;
}

std::vector<std::uint8_t> BuiltinMidiDevices::selectedMemoryTone() {
  loadMemories();
  const auto& mem = voice_.memories();
  const auto& t = mem.tones[static_cast<std::size_t>(mem.selected)];
  return {t.begin(), t.end()};
}

// As a driver: the bytes fill the queued buffers in order, a buffer goes back when it is full or
// the message ends; what finds no buffer is lost. Posted, so it arrives like any input.
void BuiltinMidiDevices::deliver(const Bytes& message) {
  std::weak_ptr<bool> alive = alive_;
  const MidiHandle handle = in_->handle;
  host_->post([this, alive, handle, message] {
    if (alive.expired() || !in_ || in_->handle != handle || !in_->started) return;
    for (std::uint8_t b : message) {
      if (!in_ || in_->handle != handle || !in_->started) return;  // closed or stopped by a handler
      if (in_->queue.empty()) continue;
      MidiInBuffer* buf = in_->queue.front();
      buf->data[buf->bytesRecorded++] = b;
      if (b == 0xF7 || buf->bytesRecorded >= buf->data.size()) {
        in_->queue.pop_front();
        buf->queued = false;
        MidiInCallback cb = in_->callback;
        if (cb) cb(MidiInMsg::LongData, 0, buf);
      }
    }
  });
}

}  // namespace zephyra::platform
