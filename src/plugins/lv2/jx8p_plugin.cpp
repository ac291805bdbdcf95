// The built-in JX-8P voice as an LV2 instrument: the JX-8P's own MIDI (notes, bend, controllers,
// whole-tone and parameter SysEx, program changes for its 64 memories) on one atom input, stereo audio out, a control
// port for each panel element and patch value, and the tone kept in the host's session through
// the State extension.
//
// Real-time safety: run() allocates nothing, takes no lock and calls the system for nothing; the
// voice allocated everything it needs in instantiate(). state save() may run beside run(): it
// reads a copy of the tone that run() publishes under a sequence counter.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "jx8p_ports.h"
#include "synth/engine.h"
#include "synth/memories.h"

namespace zephyra::lv2 {
namespace {

namespace jx = synth::jx8p;

// The 64 memories as the state keeps them: 64 x 59 values, then the selected memory.
constexpr std::size_t MemoriesSize = synth::ToneMemories::Count * jx::ToneSize + 1;

struct Snapshot {
  std::uint8_t tone[jx::ToneSize];
  std::uint8_t patch[jx::PatchSize];
  std::uint8_t memories[MemoriesSize];
};

struct Plugin {
  explicit Plugin(double rate) : engine(rate) {}

  synth::Engine engine;
  const LV2_Atom_Sequence* midiIn = nullptr;
  float* left = nullptr;
  float* right = nullptr;
  const float* controls[ControlPortCount] = {};
  float* outputs[ControlPortCount] = {};
  float last[ControlPortCount] = {};
  bool primed = false;    // the control inputs' values have been looked at once
  bool restored = false;  // a state was restored: the ports' first values do not override it

  LV2_URID midiEvent = 0, atomChunk = 0, keyTone = 0, keyPatch = 0, keyMemories = 0;

  // The tone as run() last left it, for save() on another thread.
  std::atomic<std::uint32_t> snapSeq{0};
  Snapshot snap{};

  void publish() {
    const synth::ToneState& s = engine.state();
    snapSeq.fetch_add(1, std::memory_order_acq_rel);  // odd: being written
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < jx::ToneSize; ++i) snap.tone[i] = s.tone[static_cast<std::size_t>(i)];
    for (int i = 0; i < jx::PatchSize; ++i) snap.patch[i] = s.patch[static_cast<std::size_t>(i)];
    const synth::ToneMemories& m = engine.memories();
    for (int k = 0; k < synth::ToneMemories::Count; ++k)
      std::memcpy(snap.memories + k * jx::ToneSize, m.tones[static_cast<std::size_t>(k)].data(), jx::ToneSize);
    snap.memories[MemoriesSize - 1] = static_cast<std::uint8_t>(m.selected);
    std::atomic_thread_fence(std::memory_order_release);
    snapSeq.fetch_add(1, std::memory_order_acq_rel);
  }
  Snapshot read() const {
    Snapshot out{};
    for (;;) {
      const std::uint32_t a = snapSeq.load(std::memory_order_acquire);
      if (a & 1u) continue;
      std::atomic_thread_fence(std::memory_order_acquire);
      std::memcpy(&out, &snap, sizeof out);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (snapSeq.load(std::memory_order_acquire) == a) return out;
    }
  }

  int voiceByte(const ControlPort& p) const {
    const synth::ToneState& s = engine.state();
    return p.patch ? s.patch[static_cast<std::size_t>(p.number)] : s.tone[static_cast<std::size_t>(p.number)];
  }

  // F0 41 36 00 21 20|30 01 pp vv F7: one tone or patch parameter.
  void sendParam(const ControlPort& p, int byte) {
    const std::uint8_t msg[] = {jx::SysexStart, jx::Roland, jx::OpParams, 0, jx::FormatJX8P,
                                p.patch ? jx::LevelPatch : jx::LevelTone, jx::Group,
                                static_cast<std::uint8_t>(p.number), static_cast<std::uint8_t>(byte & 0x7F), jx::SysexEnd};
    engine.midi(msg, sizeof msg);
  }

  void readControls() {
    for (int i = 0; i < ControlPortCount; ++i) {
      if (controls[i] == nullptr) continue;
      const float v = *controls[i];
      const ControlPort& p = ControlPorts[static_cast<std::size_t>(i)];
      if (!primed) {
        last[i] = v;
        // Without a restored state the host's values are the tone; after a restore the state is.
        if (!restored && ByteOfPortValue(p, v) != ByteOfPortValue(p, static_cast<float>(PortValueOfByte(p, voiceByte(p)))))
          sendParam(p, ByteOfPortValue(p, v));
      } else if (v != last[i]) {
        last[i] = v;
        sendParam(p, ByteOfPortValue(p, v));
      }
    }
    primed = true;
  }

  // The voice renders in whole blocks of its own (Engine::ControlBlock frames) on a grid counted
  // from activation, whatever size the host's blocks are; an event takes effect at the first grid
  // frame at or after its own. The sound is then the same for every host block size, and an event
  // is at most one block (0.7 ms at 48 kHz) late. Events wait in a fixed arena until their frame.
  static constexpr int Block = synth::Engine::ControlBlock;
  float blockL[Block] = {}, blockR[Block] = {};
  std::uint64_t outFrame = 0;  // the next frame handed to the host
  std::uint64_t rendered = 0;  // the frame the voice has rendered up to (a multiple of Block)
  struct Pending {
    std::uint64_t at;
    std::uint32_t size;
  };
  static constexpr std::size_t ArenaSize = 32768;
  alignas(8) std::uint8_t arena[ArenaSize] = {};
  std::size_t arenaHead = 0, arenaTail = 0;  // bytes in use: [head, tail); emptied when drained

  bool queue(std::uint64_t at, const std::uint8_t* data, std::uint32_t size) {
    const std::size_t need = (sizeof(Pending) + size + 7) & ~std::size_t{7};
    if (arenaTail + need > ArenaSize) return false;
    Pending head{at, size};
    std::memcpy(arena + arenaTail, &head, sizeof head);
    std::memcpy(arena + arenaTail + sizeof head, data, size);
    arenaTail += need;
    return true;
  }
  void applyDue(std::uint64_t upTo) {
    while (arenaHead < arenaTail) {
      Pending head;
      std::memcpy(&head, arena + arenaHead, sizeof head);
      if (head.at > upTo) break;
      engine.midi(arena + arenaHead + sizeof head, head.size);
      arenaHead += (sizeof(Pending) + head.size + 7) & ~std::size_t{7};
    }
    if (arenaHead == arenaTail) arenaHead = arenaTail = 0;
  }

  void run(std::uint32_t frames) {
    readControls();
    const std::uint64_t start = outFrame;
    if (midiIn != nullptr) {
      LV2_ATOM_SEQUENCE_FOREACH(midiIn, ev) {
        if (ev->body.type != midiEvent) continue;
        const std::int64_t f = ev->time.frames;
        const std::uint64_t at = start + static_cast<std::uint64_t>(f < 0 ? 0 : f > frames ? frames : f);
        const auto* data = reinterpret_cast<const std::uint8_t*>(ev + 1);
        // A full arena (thousands of events in one block): the event takes effect at once.
        if (!queue(at, data, ev->body.size)) engine.midi(data, ev->body.size);
      }
    }
    std::uint32_t done = 0;
    while (done < frames) {
      if (outFrame == rendered) {
        applyDue(rendered);
        engine.render(blockL, blockR, Block);
        rendered += Block;
      }
      const auto offset = static_cast<std::uint32_t>(outFrame % Block);
      const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(rendered - outFrame), frames - done);
      std::memcpy(left + done, blockL + offset, n * sizeof(float));
      std::memcpy(right + done, blockR + offset, n * sizeof(float));
      done += n;
      outFrame += n;
    }
    for (int i = 0; i < ControlPortCount; ++i)
      if (outputs[i] != nullptr)
        *outputs[i] = static_cast<float>(PortValueOfByte(ControlPorts[static_cast<std::size_t>(i)],
                                                         voiceByte(ControlPorts[static_cast<std::size_t>(i)])));
    publish();
  }

  // Takes saved memories as they were (the tone held is restored after them).
  void restoreMemories(const std::uint8_t* bytes) {
    synth::ToneMemories m = engine.memories();
    for (int k = 0; k < synth::ToneMemories::Count; ++k)
      for (int i = 0; i < jx::ToneSize; ++i)
        m.tones[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = bytes[k * jx::ToneSize + i] & 0x7F;
    m.selected = bytes[MemoriesSize - 1] < synth::ToneMemories::Count ? bytes[MemoriesSize - 1] : 0;
    engine.setMemories(m);
  }

  // Takes a saved tone (and patch values) as the JX-8P would take them from the editor.
  void restore(const std::uint8_t* tone, const std::uint8_t* patch) {
    if (tone != nullptr) {
      std::uint8_t msg[jx::WholeToneMessageSize];
      const std::uint8_t head[jx::HeaderSize] = {jx::SysexStart, jx::Roland, jx::OpWholeTone, 0,
                                                 jx::FormatJX8P, jx::LevelTone, jx::Group};
      std::memcpy(msg, head, sizeof head);
      for (int i = 0; i < jx::ToneSize; ++i) msg[jx::HeaderSize + i] = tone[i] & 0x7F;
      msg[jx::WholeToneMessageSize - 1] = jx::SysexEnd;
      engine.midi(msg, sizeof msg);
    }
    if (patch != nullptr) {
      std::uint8_t msg[jx::HeaderSize + 2 * jx::PatchSize + 1];
      const std::uint8_t head[jx::HeaderSize] = {jx::SysexStart, jx::Roland, jx::OpParams, 0,
                                                 jx::FormatJX8P, jx::LevelPatch, jx::Group};
      std::memcpy(msg, head, sizeof head);
      for (int i = 0; i < jx::PatchSize; ++i) {
        msg[jx::HeaderSize + 2 * i] = static_cast<std::uint8_t>(i);
        msg[jx::HeaderSize + 2 * i + 1] = patch[i] & 0x7F;
      }
      msg[sizeof msg - 1] = jx::SysexEnd;
      engine.midi(msg, sizeof msg);
    }
    restored = true;
    primed = false;
    publish();
  }
};

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
  const LV2_URID_Map* map = nullptr;
  for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
    if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) map = static_cast<const LV2_URID_Map*>(features[i]->data);
  if (map == nullptr) return nullptr;  // a required feature
  auto* p = new (std::nothrow) Plugin(rate);
  if (p == nullptr) return nullptr;
  p->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
  p->atomChunk = map->map(map->handle, LV2_ATOM__Chunk);
  // The URIs are literals: their views end in a NUL.
  p->keyTone = map->map(map->handle, StateToneUri.data());
  p->keyPatch = map->map(map->handle, StatePatchUri.data());
  p->keyMemories = map->map(map->handle, StateMemoriesUri.data());
  p->publish();
  return p;
}

void connectPort(LV2_Handle h, std::uint32_t port, void* data) {
  auto* p = static_cast<Plugin*>(h);
  if (port == PortMidiIn) p->midiIn = static_cast<const LV2_Atom_Sequence*>(data);
  else if (port == PortLeft) p->left = static_cast<float*>(data);
  else if (port == PortRight) p->right = static_cast<float*>(data);
  else if (port >= PortFirstControl && port < PortFirstOutput) p->controls[port - PortFirstControl] = static_cast<const float*>(data);
  else if (port >= PortFirstOutput && port < PortCount) p->outputs[port - PortFirstOutput] = static_cast<float*>(data);
}

void activate(LV2_Handle h) {
  auto* p = static_cast<Plugin*>(h);
  // Notes held when the host stopped the plug-in do not sound on.
  const std::uint8_t allSoundOff[] = {0xB0, 120, 0, 0xB0, 123, 0};
  p->engine.midi(allSoundOff, sizeof allSoundOff);
}

void run(LV2_Handle h, std::uint32_t frames) {
  auto* p = static_cast<Plugin*>(h);
  if (p->left == nullptr || p->right == nullptr) return;
  p->run(frames);
}

void cleanup(LV2_Handle h) { delete static_cast<Plugin*>(h); }

LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle sh, std::uint32_t,
                      const LV2_Feature* const*) {
  auto* p = static_cast<Plugin*>(h);
  const Snapshot s = p->read();
  const std::uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  LV2_State_Status st = store(sh, p->keyTone, s.tone, sizeof s.tone, p->atomChunk, flags);
  if (st == LV2_STATE_SUCCESS) st = store(sh, p->keyPatch, s.patch, sizeof s.patch, p->atomChunk, flags);
  if (st == LV2_STATE_SUCCESS) st = store(sh, p->keyMemories, s.memories, sizeof s.memories, p->atomChunk, flags);
  return st;
}

LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle sh, std::uint32_t,
                         const LV2_Feature* const*) {
  auto* p = static_cast<Plugin*>(h);
  std::size_t size = 0;
  std::uint32_t type = 0, flags = 0;
  const void* tone = retrieve(sh, p->keyTone, &size, &type, &flags);
  const bool toneOk = tone != nullptr && size == static_cast<std::size_t>(jx::ToneSize) && type == p->atomChunk;
  const void* patch = retrieve(sh, p->keyPatch, &size, &type, &flags);
  const bool patchOk = patch != nullptr && size == static_cast<std::size_t>(jx::PatchSize) && type == p->atomChunk;
  const void* memories = retrieve(sh, p->keyMemories, &size, &type, &flags);
  const bool memoriesOk = memories != nullptr && size == MemoriesSize && type == p->atomChunk;
  if (!toneOk && !patchOk && !memoriesOk) return LV2_STATE_ERR_NO_PROPERTY;
  if (memoriesOk) p->restoreMemories(static_cast<const std::uint8_t*>(memories));
  p->restore(toneOk ? static_cast<const std::uint8_t*>(tone) : nullptr,
             patchOk ? static_cast<const std::uint8_t*>(patch) : nullptr);
  return LV2_STATE_SUCCESS;
}

const void* extensionData(const char* uri) {
  static const LV2_State_Interface state = {save, restore};
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
  return nullptr;
}

const LV2_Descriptor Descriptor = {PluginUri.data(), instantiate, connectPort, activate, run, nullptr,
                                   cleanup, extensionData};

}  // namespace
}  // namespace zephyra::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
  return index == 0 ? &zephyra::lv2::Descriptor : nullptr;
}
