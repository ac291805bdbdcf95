/*
 * Keeps rendered tone previews in memory and on disk, and plays them without holding up the
 * caller. PreviewCache::get looks in memory, then for a clip file, and renders only when both
 * fail, storing the result in both places. PreviewPlayer answers at once from memory; otherwise it
 * leaves the request to its worker thread, which gets the clip and posts the playback back. A
 * serial number raised by play() and stop() makes late results of older requests fall silent. The
 * cache guards its memory and its disk writes with separate mutexes, so memory hits need not wait
 * for a file.
 */
#include "collection/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "collection/descriptors.h"

namespace zephyra::collection {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[4] = {'Z', 'P', 'V', '1'};
constexpr const char* kSuffix = ".clip";

// Takes the running hash as input, so several pieces of data can be chained into one key.
std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

void putU32(std::string& out, std::uint32_t v) {
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}
std::uint32_t getU32(const std::string& in, std::size_t at) {
  std::uint32_t v = 0;
  // Goes through an unsigned byte first; a negative char would otherwise spread its sign over the
  // higher bits.
  for (int s = 0; s < 4; ++s) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(in[at + static_cast<std::size_t>(s)])) << (8 * s);
  return v;
}

// The file's header: magic, rate, frames, the fingerprint, the voice version (its length first).
std::string header(const Fingerprint& fp, unsigned rate, std::size_t frames) {
  // Magic at byte 0, rate at 4, frames at 8, fingerprint from 12. readFile uses these offsets, so
  // a change here needs one there and another magic.
  std::string h(kMagic, 4);
  putU32(h, rate);
  putU32(h, static_cast<std::uint32_t>(frames));
  h.append(reinterpret_cast<const char*>(fp.data()), fp.size());
  const std::string& voice = VoiceVersion();
  // The length has a single byte, so both it and the text stop at 255.
  h.push_back(static_cast<char>(std::min<std::size_t>(voice.size(), 255)));
  h.append(voice, 0, std::min<std::size_t>(voice.size(), 255));
  return h;
}

}  // namespace

PreviewCache::PreviewCache(std::string dir, Limits limits) : dir_(std::move(dir)), limits_(limits) {}

std::string PreviewCache::DefaultDir() {
  std::string base;
  // A relative XDG_CACHE_HOME is passed over in favour of HOME. With neither set the result is
  // empty, and an empty folder turns the disk cache off.
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.cache";
  } else {
    return {};
  }
  return base + "/zephyra/previews";
}

// The voice version is part of the key, so clips of another voice are not found. The key is only a
// 64-bit hash; readFile compares the full fingerprint against collisions.
std::string PreviewCache::keyOf(const Fingerprint& fp, unsigned rate) const {
  std::uint64_t h = 1469598103934665603ull;
  h = fnv(h, fp.data(), fp.size());
  const std::string& voice = VoiceVersion();
  h = fnv(h, voice.data(), voice.size());
  h = fnv(h, &rate, sizeof rate);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// Needs mutex_ held by the caller. index_ points into lru_, so the two must change together.
void PreviewCache::remember(const std::string& key, Clip clip) {
  // Two threads may have fetched the same clip at once; the first one stays and the bytes are
  // counted once.
  if (index_.count(key)) return;
  const std::size_t bytes = clip->size() * sizeof(float);
  lru_.push_front(Entry{key, std::move(clip)});
  index_[key] = lru_.begin();
  memoryBytes_ += bytes;
  // The newest clip stays even when it alone exceeds the bound. Clips are shared, so one still in
  // use outlives its eviction.
  while (memoryBytes_ > limits_.memoryBytes && lru_.size() > 1) {
    memoryBytes_ -= lru_.back().clip->size() * sizeof(float);
    index_.erase(lru_.back().key);
    lru_.pop_back();
  }
}

Clip PreviewCache::cached(const ToneBytes& tone, unsigned rate) {
  const std::string key = keyOf(FingerprintOf(tone), rate);
  std::lock_guard lock(mutex_);
  const auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  // Moves the entry to the front without copying; splice leaves the iterator in index_ valid.
  lru_.splice(lru_.begin(), lru_, it->second);
  ++stats_.memoryHits;
  return it->second->clip;
}

// Reading, rendering and writing happen without mutex_, so a slow render does not block cached()
// on another thread. Two threads may thus render the same tone, which costs time but gives the
// same clip.
Clip PreviewCache::get(const ToneBytes& tone, unsigned rate) {
  if (Clip c = cached(tone, rate)) return c;
  const Fingerprint fp = FingerprintOf(tone);
  const std::string key = keyOf(fp, rate);
  if (Clip c = readFile(key, fp, rate)) {
    std::lock_guard lock(mutex_);
    ++stats_.diskHits;
    remember(key, c);
    return c;
  }
  // The tone as the fingerprint has it (the name does not sound).
  auto x = std::make_shared<std::vector<float>>(RenderPreview(ToneOf(fp, ""), static_cast<int>(rate)));
  writeFile(key, fp, rate, *x);
  Clip c = std::move(x);
  std::lock_guard lock(mutex_);
  ++stats_.renders;
  remember(key, c);
  return c;
}

void PreviewCache::clearMemory() {
  std::lock_guard lock(mutex_);
  lru_.clear();
  index_.clear();
  memoryBytes_ = 0;
}

PreviewCache::Stats PreviewCache::stats() const {
  std::lock_guard lock(mutex_);
  Stats s = stats_;
  s.memoryBytes = memoryBytes_;
  return s;
}

Clip PreviewCache::readFile(const std::string& key, const Fingerprint& fp, unsigned rate) {
  if (dir_.empty()) return nullptr;
  const fs::path path = fs::path(dir_) / (key + kSuffix);
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Whatever the file holds, only a clip of this tone, voice and rate is taken.
  const std::string want = header(fp, rate, 0);
  // `want` was built with 0 frames, so bytes 8 to 11 are skipped here and the rest of the header
  // must match.
  if (data.size() < want.size() || data.compare(0, 4, want, 0, 4) != 0 || getU32(data, 4) != rate ||
      data.compare(12, want.size() - 12, want, 12, want.size() - 12) != 0)
    return nullptr;
  const std::size_t frames = getU32(data, 8);
  // An exact size rules out cut or padded files before any sample is read: 100 frames need the
  // header plus 200 bytes.
  if (data.size() != want.size() + 2 * frames) return nullptr;
  auto x = std::make_shared<std::vector<float>>(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const std::size_t at = want.size() + 2 * i;
    // Low byte first, as writeFile puts them.
    const auto v = static_cast<std::int16_t>(static_cast<std::uint8_t>(data[at]) | (static_cast<std::uint8_t>(data[at + 1]) << 8));
    (*x)[i] = static_cast<float>(v) / 32767.0f;
  }
  std::error_code ec;
  fs::last_write_time(path, fs::file_time_type::clock::now(), ec);  // used now: kept longest
  return x;
}

void PreviewCache::writeFile(const std::string& key, const Fingerprint& fp, unsigned rate, const std::vector<float>& x) {
  if (dir_.empty()) return;
  std::string data = header(fp, rate, x.size());
  data.reserve(data.size() + 2 * x.size());
  for (const float f : x) {
    // Clamping keeps loud samples from wrapping round in 16 bits. 0.5 becomes 16384 and reads back
    // as about 0.50002, so a clip from disk differs slightly from a fresh one.
    const auto v = static_cast<std::int16_t>(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f));
    data.push_back(static_cast<char>(v & 0xFF));
    data.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  // Held to the end, since the temporary file, the rename and diskBytes_ belong together. The data
  // is prepared before, outside the lock.
  std::lock_guard lock(diskMutex_);
  std::error_code ec;
  fs::create_directories(dir_, ec);
  // Written beside and renamed over: a reader never sees half a clip.
  const fs::path path = fs::path(dir_) / (key + kSuffix);
  const fs::path temp = fs::path(dir_) / (key + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) {
      out.close();
      fs::remove(temp, ec);
      return;
    }
  }
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return;
  }
  // Unset until the first write, so the folder is scanned once and then only the running total is
  // kept, until it passes the bound.
  if (!diskBytes_) {
    trimDisk();  // counts the folder
  } else {
    *diskBytes_ += data.size();
    if (*diskBytes_ > limits_.diskBytes) trimDisk();
  }
}

// Under diskMutex_: the least recently used clips go until the folder holds three quarters of
// its bound.
void PreviewCache::trimDisk() {
  struct File {
    fs::path path;
    fs::file_time_type time;
    std::uint64_t size;
  };
  std::vector<File> files;
  std::uint64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != kSuffix) continue;
    std::error_code e2;
    // A file that vanishes or cannot be read during the scan is left out of the total.
    const auto size = it->file_size(e2);
    if (e2) continue;
    files.push_back({it->path(), it->last_write_time(e2), size});
    total += size;
  }
  if (total > limits_.diskBytes) {
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.time < b.time; });
    for (const File& f : files) {
      // Goes well below the bound so that the next write does not trigger another scan: a limit of
      // 400 MB trims down to 300 MB.
      if (total <= limits_.diskBytes / 4 * 3) break;
      if (fs::remove(f.path, ec)) total -= f.size;
    }
  }
  diskBytes_ = total;
}

// ---- the player -------------------------------------------------------------------------------

PreviewPlayer::PreviewPlayer(std::unique_ptr<PreviewCache> cache, Post post, Play play)
    : cache_(std::move(cache)), post_(std::move(post)), play_(std::move(play)) {
  // Started in the body, when cache_, post_ and play_ are already set for the worker.
  thread_ = std::thread([this] { loop(); });
}

// Drops waiting work, but a render under way is finished before the join returns.
PreviewPlayer::~PreviewPlayer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    wanted_.reset();
    ahead_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

// Returns true when the clip played at once, false when it will follow through post_. Raising the
// serial first makes any earlier request stale in both cases.
bool PreviewPlayer::play(const ToneBytes& tone, unsigned rate) {
  *current_ = ++serial_;
  if (Clip c = cache_->cached(tone, rate)) {
    {
      std::lock_guard lock(mutex_);
      // An older request still waiting would only cost a render whose result is thrown away.
      wanted_.reset();
    }
    if (play_) play_(std::move(c), rate);
    return true;
  }
  {
    std::lock_guard lock(mutex_);
    wanted_ = Want{tone, rate, serial_};
  }
  wake_.notify_all();
  return false;
}

// Tones queued by prefetch stay queued; only the wanted one is dropped.
void PreviewPlayer::stop() {
  *current_ = ++serial_;
  {
    std::lock_guard lock(mutex_);
    wanted_.reset();
  }
  if (play_) play_(nullptr, 0);
}

void PreviewPlayer::prefetch(std::vector<ToneBytes> tones, unsigned rate) {
  {
    std::lock_guard lock(mutex_);
    ahead_.clear();
    // Serial 0 marks a clip that is only to be cached and not played.
    for (const ToneBytes& t : tones) ahead_.push_back(Want{t, rate, 0});
  }
  wake_.notify_all();
}

bool PreviewPlayer::busy() const {
  std::lock_guard lock(mutex_);
  return working_ || wanted_ || !ahead_.empty();
}

void PreviewPlayer::loop() {
  for (;;) {
    Want w;
    {
      std::unique_lock lock(mutex_);
      // Cleared under the same lock that checks for new work, so busy() does not report idle
      // between two queued items.
      working_ = false;
      wake_.wait(lock, [this] { return stop_ || wanted_ || !ahead_.empty(); });
      if (stop_) return;
      // A tone asked for now goes ahead of those being prepared, though it waits for a render
      // already running.
      if (wanted_) {
        w = *wanted_;
        wanted_.reset();
      } else {
        w = ahead_.front();
        ahead_.pop_front();
      }
      working_ = true;
    }
    // Called without the player's mutex, so play() and stop() stay quick during a render.
    Clip c = cache_->get(w.tone, w.rate);
    if (w.serial == 0 || !post_) continue;  // prepared ahead
    // Held weakly so the posted call can tell when the player is gone; it touches play_ only after
    // the lock succeeds. The serial has no mutex, so post_ has to run the call on the thread that
    // uses play() and stop().
    std::weak_ptr<std::uint64_t> current = current_;
    post_([this, current, c = std::move(c), w] {
      const auto now = current.lock();
      if (now && *now == w.serial && play_) play_(c, w.rate);
    });
  }
}

}  // namespace zephyra::collection
