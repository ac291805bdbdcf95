#pragma once
// Previews to listen to: a tone's note through the built-in voice (the rendering the sound
// descriptors are made from: C4 at velocity 100, held 1.5 s and released for 1 s), kept as audio
// so that a click plays it at once.
//
// PreviewCache keeps clips by fingerprint, voice version and rate: in memory (least recently
// used first out, bounded in bytes) and on disk under $XDG_CACHE_HOME/zephyra/previews/ (16-bit
// files, the least recently used removed when the folder grows past its bound). A voice that
// sounds different (another VoiceVersion) renders its clips again. Safe on several threads.
//
// PreviewPlayer plays them from the window's thread: a clip in memory is handed to the audio
// output at once; any other is read or rendered on a thread of its own and played when ready,
// unless another click came since. The tones next to the one clicked can be prepared ahead.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "collection/tone_key.h"

namespace zephyra::collection {

using Clip = std::shared_ptr<const std::vector<float>>;

class PreviewCache {
 public:
  struct Limits {
    std::size_t memoryBytes = std::size_t{48} << 20;  // about 100 clips at 48 kHz
    std::uint64_t diskBytes = std::uint64_t{256} << 20;  // about 1,000 clips at 48 kHz
  };
  struct Stats {
    int memoryHits = 0, diskHits = 0, renders = 0;
    std::size_t memoryBytes = 0;
  };

  // dir: where clips are kept on disk ("" keeps them in memory only).
  explicit PreviewCache(std::string dir, Limits limits);
  explicit PreviewCache(std::string dir) : PreviewCache(std::move(dir), Limits{}) {}
  // $XDG_CACHE_HOME/zephyra/previews (default ~/.cache/zephyra/previews).
  static std::string DefaultDir();

  // The clip from memory (quick), or null.
  Clip cached(const ToneBytes& tone, unsigned rate);
  // From memory, else from disk, else rendered now (a few milliseconds) and kept in both.
  Clip get(const ToneBytes& tone, unsigned rate);
  void clearMemory();
  Stats stats() const;
  const std::string& dir() const { return dir_; }

 private:
  struct Entry {
    std::string key;
    Clip clip;
  };
  std::string keyOf(const Fingerprint& fp, unsigned rate) const;
  void remember(const std::string& key, Clip clip);  // under mutex_
  Clip readFile(const std::string& key, const Fingerprint& fp, unsigned rate);
  void writeFile(const std::string& key, const Fingerprint& fp, unsigned rate, const std::vector<float>& x);
  void trimDisk();

  std::string dir_;
  Limits limits_;
  mutable std::mutex mutex_;
  std::list<Entry> lru_;  // most recent first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t memoryBytes_ = 0;
  Stats stats_;
  std::mutex diskMutex_;
  std::optional<std::uint64_t> diskBytes_;  // counted at the first write
};

class PreviewPlayer {
 public:
  using Post = std::function<void(std::function<void()>)>;
  // Hands a clip (null: stop) at its rate to the audio output; false when it could not.
  using Play = std::function<bool(Clip clip, unsigned rate)>;

  PreviewPlayer(std::unique_ptr<PreviewCache> cache, Post post, Play play);
  // Drops what waits, lets a rendering that runs end, joins the thread.
  ~PreviewPlayer();
  PreviewPlayer(const PreviewPlayer&) = delete;
  PreviewPlayer& operator=(const PreviewPlayer&) = delete;

  // Window thread. Plays the tone's clip: at once (true) when it is in memory, else as soon as
  // it is read or rendered, if no other play or stop came since.
  bool play(const ToneBytes& tone, unsigned rate);
  // Stops the clip that plays and forgets one that was waiting to.
  void stop();
  // Prepares clips in the background (after what was asked to play); replaces the earlier list.
  void prefetch(std::vector<ToneBytes> tones, unsigned rate);
  PreviewCache& cache() { return *cache_; }
  // True while the thread has work (tests wait for it).
  bool busy() const;

 private:
  struct Want {
    ToneBytes tone{};
    unsigned rate = 0;
    std::uint64_t serial = 0;
  };
  void loop();

  std::unique_ptr<PreviewCache> cache_;
  Post post_;
  Play play_;
  std::uint64_t serial_ = 0;  // window thread: the latest play or stop
  std::shared_ptr<std::uint64_t> current_ = std::make_shared<std::uint64_t>(0);  // window thread, for posts
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Want> wanted_;
  std::deque<Want> ahead_;
  bool working_ = false, stop_ = false;
  std::thread thread_;
};

}  // namespace zephyra::collection
