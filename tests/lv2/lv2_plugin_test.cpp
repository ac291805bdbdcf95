// The JX-8P plug-in as a host sees it: lilv loads the bundle from the build tree by its URI,
// its ports are checked, and instances are run with MIDI (notes, a tone message, parameter
// edits), their sound measured, their state saved and restored, at several block sizes and rates.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "jx8p_ports.h"
#include "render.h"
#include "sound.h"
#include "tone/patch_params.h"
#include "tone/tone_params.h"

// Every allocation of the test process is counted while `g_countAllocations` is set: run() must
// make none.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
namespace {
// Thread-local, so allocations made by other threads while a block runs do not disturb the count;
// Instance::run() switches it on and off on the thread that calls the plug-in.
thread_local bool g_countAllocations = false;
// Nothing here resets it: a test sets it to zero before the part it measures and reads it
// afterwards.
thread_local int g_allocations = 0;
}  // namespace
// Defined in the test program, this takes the place of the C library's malloc for the plug-in's
// shared object too. It must forward to the glibc entry point; a call to malloc here would recurse
// without end. The blocks still come from glibc's heap, so the ordinary free releases them.
extern "C" void* malloc(std::size_t n) {
  if (g_countAllocations) ++g_allocations;
  return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t m) {
  if (g_countAllocations) ++g_allocations;
  return __libc_calloc(n, m);
}
// Counts one even when the block shrinks or stays where it is, because a real-time run() must not
// enter the allocator at all.
extern "C" void* realloc(void* p, std::size_t n) {
  if (g_countAllocations) ++g_allocations;
  return __libc_realloc(p, n);
}

namespace zephyra::lv2 {
namespace {

using synth::test::Bytes;
using synth::test::Samples;
namespace jx = synth::jx8p;

// ---- a minimal host: URID map, lilv world, atom sequences --------------------------------------

struct UridMap {
  // Numbers start at 1, since LV2 reserves 0 for "no URID".
  std::map<std::string, LV2_URID> ids;
  std::vector<std::string> names;
  // The next number is worked out before the insertion, and emplace drops it when the URI is
  // already known: the first URI gets 1, the second 2, and the first asked again still gets 1. New
  // names are appended in the same order, which keeps names[id - 1] the inverse. The handle is
  // this object's address, so a UridMap must stay where it was built.
  LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                     auto* self = static_cast<UridMap*>(h);
                     auto [it, fresh] = self->ids.emplace(uri, static_cast<LV2_URID>(self->ids.size() + 1));
                     if (fresh) self->names.emplace_back(uri);
                     return it->second;
                   }};
  // The reverse lookup: id 1 is names[0]. Zero and numbers not yet given out return null.
  LV2_URID_Unmap unmap{this, [](LV2_URID_Unmap_Handle h, LV2_URID id) -> const char* {
                         auto* self = static_cast<UridMap*>(h);
                         return id >= 1 && id <= self->names.size() ? self->names[id - 1].c_str() : nullptr;
                       }};
  LV2_Feature mapFeature{LV2_URID__map, &map};
  LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
  // LV2 wants the feature list to end with a null pointer. The entries point into this object, so
  // it has to outlive the instances created with it.
  const LV2_Feature* features[3] = {&mapFeature, &unmapFeature, nullptr};
};

// Owns the lilv world. The plug-in pointer belongs to that world and is not freed separately; it
// is null when the bundle does not hold the URI.
class World {
 public:
  World() {
    world_ = lilv_world_new();
    lilv_world_load_all(world_);  // the LV2 specifications
    // lilv expects a bundle URI to name a directory, hence the closing slash.
    LilvNode* bundle = lilv_new_file_uri(world_, nullptr, ZEPHYRA_LV2_BUNDLE "/");
    lilv_world_load_bundle(world_, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(world_, std::string(PluginUri).c_str());
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    lilv_node_free(uri);
  }
  ~World() { lilv_world_free(world_); }
  LilvWorld* world() const { return world_; }
  const LilvPlugin* plugin() const { return plugin_; }

 private:
  LilvWorld* world_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
};

// Built on first use and kept until the process ends, so the tests share one loading of the
// bundles and their local instances are gone before the world is freed.
World& TheWorld() {
  static World w;
  return w;
}

// One event at a frame.
struct Event {
  // Counted from the start of one run() call, not from the start of a block; run() converts it.
  std::uint32_t frame;
  Bytes bytes;
};

// One running plug-in with its port buffers. The plug-in keeps raw pointers to the members below,
// so an Instance must not move after construction. Set-up goes from instantiation through the
// default values and port connections to activation; the destructor goes back through deactivation
// and freeing.
class Instance {
 public:
  Instance(double rate, UridMap& urids) : urids_(urids), rate_(rate) {
    // Null when the plug-in cannot be created at this rate or with these features. The constructor
    // then stops before connecting ports, and ok() tells the test.
    inst_ = lilv_plugin_instantiate(TheWorld().plugin(), rate, urids.features);
    midiEvent_ = urids.map.map(urids.map.handle, LV2_MIDI__MidiEvent);
    seqType_ = urids.map.map(urids.map.handle, LV2_ATOM__Sequence);
    // The input ports start at the defaults the bundle declares, as a host would set them, so the
    // first run() does not present a row of zeros as if a user had moved the controls.
    for (int i = 0; i < ControlPortCount; ++i) {
      const ControlPort& p = ControlPorts[static_cast<std::size_t>(i)];
      LilvNode* sym = lilv_new_string(TheWorld().world(), std::string(p.symbol).c_str());
      const LilvPort* port = lilv_plugin_get_port_by_symbol(TheWorld().plugin(), sym);
      lilv_node_free(sym);
      LilvNode* def = nullptr;
      lilv_port_get_range(TheWorld().plugin(), port, &def, nullptr, nullptr);
      controls_[static_cast<std::size_t>(i)] = def ? lilv_node_as_float(def) : 0.0f;
      lilv_node_free(def);
    }
    if (inst_ == nullptr) return;
    // The event buffer and the control floats keep their addresses for life, so one connection is
    // enough; the audio buffers are connected anew in run().
    lilv_instance_connect_port(inst_, PortMidiIn, seq());
    for (int i = 0; i < ControlPortCount; ++i) {
      lilv_instance_connect_port(inst_, PortFirstControl + static_cast<std::uint32_t>(i), &controls_[static_cast<std::size_t>(i)]);
      lilv_instance_connect_port(inst_, PortFirstOutput + static_cast<std::uint32_t>(i), &outputs_[static_cast<std::size_t>(i)]);
    }
    lilv_instance_activate(inst_);
  }
  ~Instance() {
    if (inst_ == nullptr) return;
    lilv_instance_deactivate(inst_);
    lilv_instance_free(inst_);
  }
  bool ok() const { return inst_ != nullptr; }
  LilvInstance* get() const { return inst_; }

  // Gives the very float the plug-in reads: writing to it moves the control at the next run(). An
  // unknown symbol fails the test and falls back to the first port.
  float& control(std::string_view symbol) { return controls_[index(symbol)]; }
  // The voice's port of a control: "<symbol>_voice".
  float output(const std::string& symbol) const {
    const std::string suffix = "_voice";
    EXPECT_TRUE(symbol.size() > suffix.size() && symbol.ends_with(suffix)) << symbol;
    // The mirror outputs have the same order as the inputs, so the name without its suffix finds
    // both: "vcf_cutoff_voice" loses 6 of its 16 characters and looks up "vcf_cutoff".
    return outputs_[index(symbol.substr(0, symbol.size() - suffix.size()))];
  }

  // Runs `frames` frames in blocks of `block`, with the events at their frames; left channel.
  Samples run(std::size_t frames, std::size_t block, const std::vector<Event>& events = {}) {
    Samples out;
    std::vector<float> l(block), r(block);
    // Carried over from block to block and never moved back, so the events must be listed in order
    // of frame: one with a late frame holds up those behind it.
    std::size_t next = 0;
    // The last block may be shorter: 20000 frames in blocks of 8192 run as 8192, 8192 and 3616.
    for (std::size_t at = 0; at < frames; at += block) {
      const std::size_t n = std::min(block, frames - at);
      // Without this the plug-in would receive the previous block's events a second time.
      clearSeq();
      while (next < events.size() && events[next].frame < at + n) {
        // The sequence wants frames relative to the block: an event at 9000 in the block that
        // starts at 8192 goes in at 808. The min keeps an event listed too late from wrapping
        // below zero; it lands on the block's first frame.
        addEvent(static_cast<std::uint32_t>(events[next].frame - std::min<std::size_t>(events[next].frame, at)), events[next].bytes);
        ++next;
      }
      // The two vectors live for this call alone, so the audio ports must be connected again
      // before the plug-in runs in a later call.
      lilv_instance_connect_port(inst_, PortLeft, l.data());
      lilv_instance_connect_port(inst_, PortRight, r.data());
      // The count covers the plug-in's run() and nothing else; growing the result vector below
      // would otherwise be counted as well.
      g_countAllocations = countAllocations;
      lilv_instance_run(inst_, static_cast<std::uint32_t>(n));
      g_countAllocations = false;
      out.insert(out.end(), l.begin(), l.begin() + static_cast<long>(n));
    }
    return out;
  }
  double rate() const { return rate_; }
  bool countAllocations = false;  // count what run() allocates (the harness's own buffers are not)

 private:
  static std::size_t index(std::string_view symbol) {
    for (std::size_t i = 0; i < ControlPorts.size(); ++i)
      if (ControlPorts[i].symbol == symbol) return i;
    // A wrong name is reported as a failure but the test goes on, so later results in it may
    // belong to port 0.
    ADD_FAILURE() << "no port " << symbol;
    return 0;
  }
  LV2_Atom_Sequence* seq() { return reinterpret_cast<LV2_Atom_Sequence*>(seqBuf_.data()); }
  void clearSeq() {
    seq()->atom.type = seqType_;
    // An atom's size leaves out its own header: an empty sequence holds just the body's unit and
    // padding fields, 8 bytes.
    seq()->atom.size = sizeof(LV2_Atom_Sequence_Body);
    // Unit 0 means that the time stamps are audio frames.
    seq()->body.unit = 0;
    seq()->body.pad = 0;
  }
  void addEvent(std::uint32_t frame, const Bytes& bytes) {
    // The current size gives the place just behind the last event, so the size must be raised
    // after each event or the next would overwrite it.
    LV2_Atom_Event* ev = lv2_atom_sequence_end(&seq()->body, seq()->atom.size);
    ev->time.frames = frame;
    ev->body.type = midiEvent_;
    // The true message length, without padding, so the plug-in does not take the fill bytes for
    // MIDI.
    ev->body.size = static_cast<std::uint32_t>(bytes.size());
    std::memcpy(ev + 1, bytes.data(), bytes.size());
    // Events start on 8-byte boundaries: a note of 3 bytes with its 16-byte header makes 19 and
    // takes up 24.
    seq()->atom.size += lv2_atom_pad_size(static_cast<std::uint32_t>(sizeof(LV2_Atom_Event) + bytes.size()));
  }

  UridMap& urids_;
  double rate_;
  LilvInstance* inst_ = nullptr;
  LV2_URID midiEvent_ = 0, seqType_ = 0;
  // The alignment is what atoms and their 64-bit time stamps need. All events of one block,
  // headers and padding included, have to fit in here; addEvent() does not check.
  alignas(8) std::array<std::uint8_t, 65536> seqBuf_{};
  // Index i is the port PortFirstControl + i here and PortFirstOutput + i in the array below.
  std::array<float, ControlPortCount> controls_{};
  std::array<float, ControlPortCount> outputs_{};
};

// DCO-1 saw 8' alone, the filter open: the plain test tone of the voice's own sound tests.
Bytes PlainToneMessage() { return synth::test::wholeTone(synth::test::plainTone()); }

// ---- the bundle and its ports ----------------------------------------------------------------

TEST(Lv2Plugin, TheBundleDescribesAnInstrumentWithItsPorts) {
  const LilvPlugin* plugin = TheWorld().plugin();
  ASSERT_NE(plugin, nullptr) << "urn:zephyra:jx8p not found in " ZEPHYRA_LV2_BUNDLE;
  LilvNode* name = lilv_plugin_get_name(plugin);
  EXPECT_STREQ(lilv_node_as_string(name), "Zephyra JX-8P");
  lilv_node_free(name);
  // The class and its label belong to the world, unlike the name above, which the caller has to
  // free.
  EXPECT_STREQ(lilv_node_as_string(lilv_plugin_class_get_label(lilv_plugin_get_class(plugin))), "Instrument Plugin");
  ASSERT_EQ(lilv_plugin_get_num_ports(plugin), PortCount);

  LilvWorld* w = TheWorld().world();
  LilvNode* audio = lilv_new_uri(w, LV2_CORE__AudioPort);
  LilvNode* atom = lilv_new_uri(w, LV2_ATOM__AtomPort);
  LilvNode* control = lilv_new_uri(w, LV2_CORE__ControlPort);
  LilvNode* input = lilv_new_uri(w, LV2_CORE__InputPort);
  LilvNode* output = lilv_new_uri(w, LV2_CORE__OutputPort);
  LilvNode* midi = lilv_new_uri(w, LV2_MIDI__MidiEvent);
  const LilvPort* in = lilv_plugin_get_port_by_index(plugin, PortMidiIn);
  EXPECT_TRUE(lilv_port_is_a(plugin, in, atom) && lilv_port_is_a(plugin, in, input));
  EXPECT_TRUE(lilv_port_supports_event(plugin, in, midi));
  for (std::uint32_t p : {PortLeft, PortRight}) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
    EXPECT_TRUE(lilv_port_is_a(plugin, port, audio) && lilv_port_is_a(plugin, port, output));
  }
  // Each control: its range, its default (the voice's initial tone), its legends.
  const synth::ToneState initial = synth::ToneState::initial();
  for (int i = 0; i < ControlPortCount; ++i) {
    const ControlPort& cp = ControlPorts[static_cast<std::size_t>(i)];
    SCOPED_TRACE(std::string(cp.symbol));
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, PortFirstControl + static_cast<std::uint32_t>(i));
    EXPECT_TRUE(lilv_port_is_a(plugin, port, control) && lilv_port_is_a(plugin, port, input));
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), std::string(cp.symbol).c_str());
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range(plugin, port, &def, &min, &max);
    ASSERT_TRUE(def && min && max);
    EXPECT_EQ(lilv_node_as_float(min), PortMinimum(cp));
    EXPECT_EQ(lilv_node_as_float(max), PortMaximum(cp));
    // Tone and patch parameters are numbered separately, so the same number may mean a byte in
    // either table; cp.patch chooses which.
    const int byte = cp.patch ? initial.patch[static_cast<std::size_t>(cp.number)] : initial.tone[static_cast<std::size_t>(cp.number)];
    // The comparison goes through the port's own scale, because a port need not show the raw byte:
    // a lever shows its position.
    EXPECT_EQ(lilv_node_as_float(def), static_cast<float>(PortValueOfByte(cp, byte)));
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);
    LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
    // lilv gives null for a port without scale points; that counts as 0 and must agree with a
    // control that has no positions.
    EXPECT_EQ(points ? static_cast<int>(lilv_scale_points_size(points)) : 0, PositionCount(cp));
    lilv_scale_points_free(points);
    const LilvPort* mirror = lilv_plugin_get_port_by_index(plugin, PortFirstOutput + static_cast<std::uint32_t>(i));
    EXPECT_TRUE(lilv_port_is_a(plugin, mirror, control) && lilv_port_is_a(plugin, mirror, output));
  }
  for (LilvNode* n : {audio, atom, control, input, output, midi}) lilv_node_free(n);
}

// The plug-in carries its own copy of the parameter numbers and names; they must be the editor's.
TEST(Lv2Plugin, EveryPanelElementAndPatchValueHasItsPortWithTheEditorsNumberAndKind) {
  auto kindOf = [](ParamKind k) {
    switch (k) {
      case ParamKind::Level: return PortKind::Level;
      case ParamKind::Switch4: return PortKind::Switch4;
      case ParamKind::Switch3: return PortKind::Switch3;
      case ParamKind::Toggle2: return PortKind::Toggle2;
      case ParamKind::Tune: return PortKind::Tune;
      case ParamKind::FineTune: return PortKind::FineTune;
      default: return PortKind::Lamps;
    }
  };
  int tonePorts = 0, patchPorts = 0;
  for (const ControlPort& p : ControlPorts) {
    SCOPED_TRACE(std::string(p.symbol));
    if (p.patch) {
      ++patchPorts;
      // Must stop the test here, as the next line indexes the table with this number.
      ASSERT_LT(p.number, static_cast<int>(PatchParams.size()));
      EXPECT_EQ(kindOf(PatchParams[static_cast<std::size_t>(p.number)].kind), p.kind);
    } else {
      ++tonePorts;
      const ToneParam* row = ToneParamAt(p.number);
      ASSERT_NE(row, nullptr);
      EXPECT_NE(row->panel.look, PanelLook::None);
      EXPECT_EQ(kindOf(row->kind), p.kind);
      // The names a host shows are the editor's: its caption and its levers' legends.
      EXPECT_EQ(p.name, row->caption);
      for (std::size_t k = 0; k < row->positions.size(); ++k) EXPECT_EQ(p.legends[k], row->positions[k]) << k;
    }
  }
  // The loop walks the plug-in's ports and so cannot notice an element that has none; the totals
  // do.
  EXPECT_EQ(tonePorts, PanelElementCount);
  EXPECT_EQ(patchPorts, 7);
}

// ---- sound --------------------------------------------------------------------------------------

TEST(Lv2Plugin, ATonePlaysAtItsPitchAndLevelAtEveryRate) {
  for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
    SCOPED_TRACE(rate);
    UridMap urids;
    Instance inst(rate, urids);
    ASSERT_TRUE(inst.ok());
    const auto frames = static_cast<std::size_t>(rate * 0.6);
    // The tone arrives 64 frames before the note, so the note starts with the tone already in
    // place.
    Samples out = inst.run(frames, 512, {{0, PlainToneMessage()}, {64, synth::test::noteOn(69, 100)}});
    // Leaves out the first 0.2 s, the note's onset: at 44100 Hz the measure covers frames 8820 to
    // 26460.
    Samples tail(out.begin() + static_cast<long>(rate * 0.2), out.end());
    EXPECT_NEAR(synth::test::pitchHz(tail, rate), 440.0, 0.5);
    const double level = synth::test::db(synth::test::rms(tail, 0, tail.size()));
    EXPECT_GT(level, -30.0);
    EXPECT_LT(level, -1.0);
  }
}

TEST(Lv2Plugin, BlockSizesFromOneToEightThousandGiveTheSameSound) {
  // The frames fall at different places in the blocks of each size: the cutoff edit at 9000 is
  // frame 808 of a block of 8192 but frame 9 of a block of 333. A plug-in that applied events at
  // block starts would sound different.
  const std::vector<Event> events = {{0, PlainToneMessage()},
                                     {100, synth::test::noteOn(57, 110)},
                                     {4000, synth::test::noteOn(64, 90)},
                                     {9000, synth::test::toneParam(jx::tp::VCF_Cutoff, 60)},
                                     {14000, synth::test::noteOff(57)},
                                     {14000, synth::test::noteOff(64)}};
  const std::size_t frames = 20000;
  UridMap u0;
  Instance ref(48000, u0);
  ASSERT_TRUE(ref.ok());
  const Samples a = ref.run(frames, 8192, events);
  for (std::size_t block : {1u, 7u, 64u, 333u, 4096u}) {
    SCOPED_TRACE(block);
    UridMap u;
    Instance inst(48000, u);
    const Samples b = inst.run(frames, block, events);
    double diff = 0, total = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      diff += (a[i] - b[i]) * (a[i] - b[i]);
      total += a[i] * a[i];
    }
    // Two silent renders would agree without proving anything, and the ratio below would be zero
    // divided by zero.
    EXPECT_GT(total, 1.0);
    // The energy of the difference is set against that of the reference, so the limit does not
    // depend on how loud the render is.
    EXPECT_LT(synth::test::db(std::sqrt(diff / total)), -60.0) << "difference to the 8192-frame render";
  }
}

TEST(Lv2Plugin, RunAllocatesNothingWhateverItIsSent) {
  UridMap urids;
  Instance inst(48000, urids);
  ASSERT_TRUE(inst.ok());
  std::vector<Event> events = {{0, PlainToneMessage()}, {3, synth::test::patchParam(jx::pp::KeyMode, 2)}};
  for (int n = 0; n < 12; ++n) events.push_back({static_cast<std::uint32_t>(100 + n * 50), synth::test::noteOn(48 + n, 100)});
  events.push_back({900, synth::test::toneParam(jx::tp::Chorus_Mode, 64)});
  // Four MIDI messages in one event: pitch bend, modulation wheel, hold pedal down and channel
  // pressure. The plug-in has to take them apart, also without allocating.
  events.push_back({950, {0xE0, 0x00, 0x50, 0xB0, 0x01, 0x40, 0xB0, 0x40, 0x7F, 0xD0, 0x60}});
  events.push_back({1000, synth::test::allNotesOff()});
  // Warm-up outside the count (the host's own buffers), then every block counted.
  inst.run(256, 256);
  // Moved after the warm-up, so the plug-in's answer to a changed port falls inside the counted
  // blocks.
  inst.control("vcf_cutoff") = 40;
  // The counter is shared by the whole thread; this drops whatever it held before the 32 blocks
  // that matter.
  g_allocations = 0;
  inst.countAllocations = true;
  const Samples s = inst.run(4096, 128, events);
  EXPECT_EQ(g_allocations, 0);
  EXPECT_EQ(s.size(), 4096u);
}

// ---- control ports both ways --------------------------------------------------------------------

TEST(Lv2Plugin, AControlPortMovesTheVoiceAndASysexEditMovesTheVoicePortOut) {
  UridMap urids;
  Instance inst(48000, urids);
  ASSERT_TRUE(inst.ok());
  inst.run(256, 256, {{0, PlainToneMessage()}});
  EXPECT_EQ(inst.output("vcf_cutoff_voice"), 127.0f);
  EXPECT_EQ(inst.output("dco1_waveform_voice"), 3.0f);  // saw

  // A SysEx edit: the voice's port follows; the input port (the host's) is left as it is.
  const float hostCutoff = inst.control("vcf_cutoff");
  // The second edit shows the scaling: the byte 100 for the range lever comes out as position 3.
  inst.run(256, 256, {{10, synth::test::toneParam(jx::tp::VCF_Cutoff, 50)}, {20, synth::test::toneParam(jx::tp::DCO1_Range, 100)}});
  EXPECT_EQ(inst.output("vcf_cutoff_voice"), 50.0f);
  EXPECT_EQ(inst.output("dco1_range_voice"), 3.0f);  // 2'
  EXPECT_EQ(inst.control("vcf_cutoff"), hostCutoff);
  inst.run(256, 256);
  EXPECT_EQ(inst.output("vcf_cutoff_voice"), 50.0f) << "an unchanged input port does not undo the edit";

  // The host moves ports: the voice takes them (levers by position, knobs in semitones).
  inst.control("dco1_range") = 0;  // 16'
  inst.control("dco1_tune") = 7;
  inst.control("key_mode") = 4;  // UNISON 2
  inst.run(256, 256);
  EXPECT_EQ(inst.output("dco1_range_voice"), 0.0f);
  EXPECT_EQ(inst.output("dco1_tune_voice"), 7.0f);
  EXPECT_EQ(inst.output("key_mode_voice"), 4.0f);
  const Samples s = inst.run(24000, 256, {{0, synth::test::noteOn(69, 100)}});
  // 440 Hz at 16' is 220 Hz; seven semitones up: 329.6 Hz.
  EXPECT_NEAR(synth::test::pitchHz(Samples(s.begin() + 8000, s.end())), 220.0 * std::pow(2.0, 7.0 / 12.0), 1.0);

  // VCA LEVEL to 0 silences the voice.
  inst.control("vca_level") = 0;
  // Lets the sound die away before the measure. The note from above is still held, so the silence
  // that follows comes from the level control and not from a release.
  inst.run(4800, 256);
  const Samples quiet = inst.run(4800, 256);
  EXPECT_LT(synth::test::db(synth::test::rms(quiet, 0, quiet.size())), -70.0);
}

// ---- state ----------------------------------------------------------------------------------------

TEST(Lv2Plugin, StateSavedAndRestoredGivesTheSameToneAndTheSameBytes) {
  LilvWorld* w = TheWorld().world();
  UridMap urids;
  Instance a(48000, urids);
  ASSERT_TRUE(a.ok());
  auto tone = synth::test::plainTone();
  const char name[] = "SAVED TONE";
  // The name fills the first ten bytes of the tone; the string's closing zero is left out.
  std::memcpy(tone.data(), name, 10);
  tone[jx::tp::VCF_Res] = 99;
  // A tone written into memory 5 (the bank program message after it), then the saved tone held.
  auto stored = synth::test::plainTone();
  std::memcpy(stored.data(), "MEMORY 5  ", 10);
  stored[jx::tp::VCF_Cutoff] = 33;
  const Bytes program5 = {0xF0, 0x41, 0x34, 0x00, 0x21, 0x20, 0x01, 0x00, 0x04, 0x02, 0xF7};
  // Events on the same frame are taken in the order listed, so the program message follows the
  // tone it stores. The frame 1 events then replace the held tone, and the state must carry two
  // different tones: resonance 99 held, cutoff 33 in the memory.
  a.run(256, 256, {{0, synth::test::wholeTone(stored)}, {0, program5}, {1, synth::test::wholeTone(tone)},
                   {1, synth::test::patchParam(jx::pp::KeyMode, 5)}});

  // Tells lilv that no port has a value to save. What the second instance gets back can then come
  // from the plug-in's own state alone.
  auto portValue = [](const char*, void*, std::uint32_t* size, std::uint32_t* type) -> const void* {
    *size = 0;
    *type = 0;
    return nullptr;
  };
  LilvState* saved = lilv_state_new_from_instance(TheWorld().plugin(), a.get(), &urids.map, nullptr, nullptr, nullptr,
                                                  nullptr, portValue, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
  ASSERT_NE(saved, nullptr);
  char* text = lilv_state_to_string(w, &urids.map, &urids.unmap, saved, "urn:zephyra:test:state", nullptr);
  ASSERT_NE(text, nullptr);

  // A second instance, as a host reopening its session: the same tone, the same state text.
  UridMap urids2;
  // A fresh map may give the same URIs other numbers, so a state that kept raw URIDs from the
  // first instance would not survive the trip through text.
  Instance b(48000, urids2);
  LilvState* loaded = lilv_state_new_from_string(w, &urids2.map, text);
  ASSERT_NE(loaded, nullptr);
  // No port setter is passed, so the input ports of b stay at their defaults; the checks below
  // also show that these defaults do not override the restored tone.
  lilv_state_restore(loaded, b.get(), nullptr, nullptr, 0, nullptr);
  // The voice's output ports are written while the plug-in runs, so a restored value can be read
  // after a block has passed.
  b.run(256, 256);
  EXPECT_EQ(b.output("vcf_res_voice"), 99.0f);
  EXPECT_EQ(b.output("key_mode_voice"), 5.0f);
  LilvState* again = lilv_state_new_from_instance(TheWorld().plugin(), b.get(), &urids2.map, nullptr, nullptr, nullptr,
                                                  nullptr, portValue, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
  char* text2 = lilv_state_to_string(w, &urids2.map, &urids2.unmap, again, "urn:zephyra:test:state", nullptr);
  // Compared before b is played further, as the program change below alters the tone it holds.
  // Both saves use the same state URI, which would otherwise make the texts differ.
  EXPECT_STREQ(text, text2);
  EXPECT_NE(std::string(text).find("urn:zephyra:jx8p#tone"), std::string::npos);
  EXPECT_NE(std::string(text).find("urn:zephyra:jx8p#memories"), std::string::npos);
  // The memories came back too: a program change to memory 5 plays the tone stored there.
  b.run(256, 256, {{0, {0xC0, 0x04}}});
  EXPECT_EQ(b.output("vcf_cutoff_voice"), 33.0f);
  b.run(256, 256, {{0, synth::test::wholeTone(tone)}});  // the saved tone again, for the comparison below

  // The restored voice sounds like the saved one.
  const std::vector<Event> note = {{0, synth::test::noteOn(60, 100)}};
  const Samples sa = a.run(9600, 512, note), sb = b.run(9600, 512, note);
  // Compares loudness from frame 2400 on, which skips the first 50 ms, and not sample by sample.
  EXPECT_NEAR(synth::test::db(synth::test::rms(sa, 2400, 9600)), synth::test::db(synth::test::rms(sb, 2400, 9600)), 0.5);

  lilv_free(text);
  lilv_free(text2);
  lilv_state_free(saved);
  lilv_state_free(loaded);
  lilv_state_free(again);
}

// ---- presets from a bank ----------------------------------------------------------------------------

TEST(Lv2Plugin, ABankBecomesAPresetBundleWhosePresetsRestoreTheirTones) {
  const std::string dir = std::string(ZEPHYRA_TEST_TMP) + "/bank-presets.lv2";
  std::error_code ec;
  // Clears what an earlier run left, so the presets counted below are those made now.
  std::filesystem::remove_all(dir, ec);
  const std::string cmd = std::string(ZEPHYRA_LV2_PRESETS_BIN) + " -o '" + dir + "' " ZEPHYRA_FIXTURES "/tones/bank-rom0.syx > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // system() returns a wait status, not the exit code: an exit with 1 arrives as 256. The tool
  // answers 1 for an input it cannot read and 2 for an unknown option.
  EXPECT_EQ(WEXITSTATUS(std::system((std::string(ZEPHYRA_LV2_PRESETS_BIN) + " -o /tmp/x.lv2 /nonexistent 2>/dev/null").c_str())), 1);
  EXPECT_EQ(WEXITSTATUS(std::system((std::string(ZEPHYRA_LV2_PRESETS_BIN) + " --bogus 2>/dev/null").c_str())), 2);

  // A world of its own, so the generated presets do not stay in the one the other tests share.
  LilvWorld* w = lilv_world_new();
  lilv_world_load_all(w);
  LilvNode* bundle = lilv_new_file_uri(w, nullptr, (std::string(ZEPHYRA_LV2_BUNDLE) + "/").c_str());
  lilv_world_load_bundle(w, bundle);
  LilvNode* presetBundle = lilv_new_file_uri(w, nullptr, (dir + "/").c_str());
  lilv_world_load_bundle(w, presetBundle);
  LilvNode* uri = lilv_new_uri(w, std::string(PluginUri).c_str());
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w), uri);
  ASSERT_NE(plugin, nullptr);
  LilvNode* presetClass = lilv_new_uri(w, LV2_PRESETS__Preset);
  LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(lilv_nodes_size(presets), 32u);

  // The first preset restores the bank's first tone: its name as the label, its values in the voice.
  std::vector<std::uint8_t> file;
  {
    std::FILE* f = std::fopen(ZEPHYRA_FIXTURES "/tones/bank-rom0.syx", "rb");
    ASSERT_NE(f, nullptr);
    // An int, because EOF has to stay distinct from the byte 0xFF.
    int c;
    while ((c = std::fgetc(f)) != EOF) file.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
  }
  const auto tones = render::ReadTones(file);
  ASSERT_EQ(tones.size(), 32u);
  const LilvNode* first = nullptr;
  LILV_FOREACH(nodes, i, presets) {
    const LilvNode* p = lilv_nodes_get(presets, i);
    // Picks the preset by its number in the URI, so the test does not lean on the order in which
    // lilv lists them.
    if (std::string(lilv_node_as_uri(p)).find("/01-") != std::string::npos) first = p;
  }
  ASSERT_NE(first, nullptr);
  // The bundle's manifest need not hold the preset's contents; this reads the data it refers to,
  // which the state is built from.
  lilv_world_load_resource(w, first);
  UridMap urids;
  // Uses the same map as the instance below, so the types in the state carry the numbers that the
  // plug-in was given.
  LilvState* state = lilv_state_new_from_world(w, &urids.map, first);
  ASSERT_NE(state, nullptr);
  ASSERT_NE(lilv_state_get_label(state), nullptr);
  EXPECT_EQ(std::string(lilv_state_get_label(state)), tones[0].name);
  Instance inst(48000, urids);
  ASSERT_TRUE(inst.ok());
  lilv_state_restore(state, inst.get(), nullptr, nullptr, 0, nullptr);
  inst.run(64, 64);
  for (const ControlPort& p : ControlPorts) {
    // A bank's tones hold no patch values, so those ports have nothing to be compared with.
    if (p.patch) continue;
    EXPECT_EQ(inst.output(std::string(p.symbol) + "_voice"),
              static_cast<float>(PortValueOfByte(p, tones[0].values[static_cast<std::size_t>(p.number)])))
        << p.symbol;
  }
  lilv_state_free(state);
  lilv_nodes_free(presets);
  // Nodes go before the world they were made in. The instance outlives this world without harm,
  // since it was made from the shared one.
  for (LilvNode* n : {bundle, presetBundle, uri, presetClass}) lilv_node_free(n);
  lilv_world_free(w);
}

}  // namespace
}  // namespace zephyra::lv2
