// The audio module (zephyra-audio.so): the PulseAudio and ALSA outputs, and PipeWire's default
// sink. Loaded by the program only when the built-in voice plays through them (see
// devices/builtin/audio_module.h).
#include "devices/builtin/audio_module.h"

#include "module/outputs.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>

namespace zephyra::platform {

namespace {

// ---- PipeWire's default sink ---------------------------------------------------------------------

struct SinkQuery {
  // The handles belong to pipewireDefaultSink, which creates them and tears them down; the
  // callbacks receive a pointer to this struct and change it while the loop runs.
  pw_main_loop* loop = nullptr;
  pw_core* core = nullptr;
  pw_registry* registry = nullptr;
  pw_proxy* metadata = nullptr;
  // PipeWire links these hooks into its listener lists by address, so the struct must not move or
  // go away while the objects live.
  spa_hook registryHook{}, coreHook{}, metadataHook{};
  // (pw_main_loop_quit from a timer: the answer did not come in time.)
  std::map<std::string, std::string> descriptionByName;
  std::string defaultName;
  // The sequence number of the latest sync; onDone compares against it to know which round has
  // ended.
  int pending = 0;
  bool metadataBound = false;
  bool secondRound = false;
};

// {"name":"alsa_output.pci-0000_00_1f.3.analog-stereo"} -> the name.
std::string jsonName(const char* value) {
  if (!value) return {};
  const char* at = std::strstr(value, "\"name\"");
  if (!at) return {};
  // Adding 6 steps over the characters of "name" with its quotes, so the next quote found opens
  // the value and the one after it closes the value. A null value, a missing key or a missing
  // quote gives an empty string.
  at = std::strchr(at + 6, '"');
  if (!at) return {};
  const char* end = std::strchr(at + 1, '"');
  return end ? std::string(at + 1, end) : std::string();
}

int onMetadataProperty(void* data, uint32_t subject, const char* key, const char*, const char* value) {
  auto& q = *static_cast<SinkQuery*>(data);
  // Properties on the core's id apply to the whole session rather than to one object. A later
  // value replaces an earlier one, and a removed property (null value) clears the name.
  if (subject == PW_ID_CORE && key && std::strcmp(key, "default.audio.sink") == 0) q.defaultName = jsonName(value);
  return 0;
}

const pw_metadata_events kMetadataEvents = {PW_VERSION_METADATA_EVENTS, onMetadataProperty};

void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
  auto& q = *static_cast<SinkQuery*>(data);
  if (!props) return;
  if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
    const char* cls = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
    const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
    if (!cls || !name || std::strcmp(cls, "Audio/Sink") != 0) return;
    const char* desc = spa_dict_lookup(props, PW_KEY_NODE_DESCRIPTION);
    // Keyed by node name because the default sink is announced by node name, while the caller
    // wants the description; a sink without one is shown by its name.
    q.descriptionByName[name] = desc ? desc : name;
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0 && !q.metadataBound) {
    const char* mname = spa_dict_lookup(props, "metadata.name");
    if (!mname || std::strcmp(mname, "default") != 0) return;
    // Set before the bind so that a second matching object can't reuse metadataHook, which may sit
    // in one listener list at a time.
    q.metadataBound = true;
    q.metadata = static_cast<pw_proxy*>(pw_registry_bind(q.registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    if (q.metadata)
      pw_metadata_add_listener(reinterpret_cast<pw_metadata*>(q.metadata), &q.metadataHook, &kMetadataEvents, &q);
  }
}

// The null entry is the removal event: a sink that disappears during the query stays in the map.
const pw_registry_events kRegistryEvents = {PW_VERSION_REGISTRY_EVENTS, onGlobal, nullptr};

void onDone(void* data, uint32_t id, int seq) {
  auto& q = *static_cast<SinkQuery*>(data);
  if (id != PW_ID_CORE || seq != q.pending) return;
  // The first round lists the objects (and binds the metadata); a second one brings its values.
  if (q.metadata && !q.secondRound) {
    q.secondRound = true;
    // The bind was sent during the first round, so the answer to this later sync comes after the
    // property events the bind causes.
    q.pending = pw_core_sync(q.core, PW_ID_CORE, 0);
    return;
  }
  // Without bound metadata the first round is enough: no default name can arrive, and the result
  // will be empty.
  pw_main_loop_quit(q.loop);
}

// An error ends the wait but not the query: the lookup after the loop still uses what has arrived
// by then.
void onCoreError(void* data, uint32_t, int, int, const char*) { pw_main_loop_quit(static_cast<SinkQuery*>(data)->loop); }

// The user data here is the loop itself, not the SinkQuery that the other callbacks get.
void onTimeout(void* data, uint64_t) { pw_main_loop_quit(static_cast<pw_main_loop*>(data)); }

class Module final : public AudioModule {
 public:
  std::vector<std::string> apis() override { return {"pulse", "alsa"}; }

  std::vector<std::string> devices(const std::string& api) override {
    if (api == "pulse") return PulseDevices();
    if (api == "alsa") return AlsaDevices();
    // An unknown system simply has no devices; open() is where the caller gets a reason.
    return {};
  }

  std::unique_ptr<AudioStream> open(const std::string& api, const AudioChoice& choice, const StreamCallbacks& cb,
                                    std::string& error) override {
    if (api == "pulse") return OpenPulse(choice, cb, error);
    if (api == "alsa") return OpenAlsa(choice, cb, error);
    error = "the audio system \"" + api + "\" is not available";
    return nullptr;
  }

  std::string pipewireDefaultSink(int timeoutMs) override {
    static std::once_flag init;
    // pw_init has to come before the other PipeWire calls; call_once also makes a concurrent first
    // caller wait until it has finished.
    std::call_once(init, [] { pw_init(nullptr, nullptr); });
    SinkQuery q;
    q.loop = pw_main_loop_new(nullptr);
    if (!q.loop) return {};
    pw_context* context = pw_context_new(pw_main_loop_get_loop(q.loop), nullptr, 0);
    if (context) q.core = pw_context_connect(context, nullptr, 0);
    std::string result;
    if (q.core) {
      // Static because the listener keeps a pointer to this table instead of copying it. The
      // entries are positional, with null for events that are not handled.
      static const pw_core_events coreEvents = {PW_VERSION_CORE_EVENTS, nullptr, onDone, nullptr, onCoreError,
                                                nullptr, nullptr, nullptr, nullptr};
      pw_core_add_listener(q.core, &q.coreHook, &coreEvents, &q);
      q.registry = pw_core_get_registry(q.core, PW_VERSION_REGISTRY, 0);
      if (q.registry) {
        // The listener is attached before the sync goes out, so the objects are in the map by the
        // time the sync is answered.
        pw_registry_add_listener(q.registry, &q.registryHook, &kRegistryEvents, &q);
        q.pending = pw_core_sync(q.core, PW_ID_CORE, 0);
        spa_source* timer = pw_loop_add_timer(pw_main_loop_get_loop(q.loop), onTimeout, q.loop);
        // Split into seconds and nanoseconds: 1500 ms becomes 1 s and 500 * 1,000,000 ns. The
        // timer is relative and, without an interval, fires once.
        timespec value{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1'000'000};
        pw_loop_update_timer(pw_main_loop_get_loop(q.loop), timer, &value, nullptr, false);
        // The callbacks run on this thread inside this call, so SinkQuery needs no lock.
        pw_main_loop_run(q.loop);
        const auto it = q.descriptionByName.find(q.defaultName);
        if (it != q.descriptionByName.end()) result = it->second;
        // Teardown runs from the inside out: proxies, then the core they belong to, then the
        // context, then the loop.
        if (q.metadata) pw_proxy_destroy(q.metadata);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(q.registry));
      }
      pw_core_disconnect(q.core);
    }
    if (context) pw_context_destroy(context);
    pw_main_loop_destroy(q.loop);
    return result;
  }
};

}  // namespace

}  // namespace zephyra::platform

// C linkage keeps the symbol name unmangled, so it can be looked up by name. The module is static:
// the caller must not delete the pointer.
extern "C" __attribute__((visibility("default"))) zephyra::platform::AudioModule* zephyra_audio_module() {
  static zephyra::platform::Module module;
  return &module;
}
