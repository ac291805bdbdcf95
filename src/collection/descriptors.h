#pragma once
// Sound descriptors: a tone rendered once through the built-in voice (one note, C4 at velocity
// 100, held 1.5 s and released for 1 s, 22,050 Hz mono) and described by features that model
// timbre and its course in time: level, attack, decay, sustain and release of the loudness;
// brightness (spectral centroid) with its spread and drift over the note; the means and spreads
// of twelve mel-frequency cepstral coefficients. Two tones that sound the same have the same
// descriptor, whatever their parameters say; near copies lie near.
//
// Pure computation, deterministic (the voice renders offline from fixed seeds), safe to run on
// several threads at once.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "collection/tone_key.h"

namespace zephyra::collection {

namespace feature {
inline constexpr std::size_t Level = 0;       // peak loudness, dB full scale
inline constexpr std::size_t Attack = 1;      // log10 seconds to 90 % of the peak
inline constexpr std::size_t Decay = 2;       // log10 seconds from the peak down to half of it
inline constexpr std::size_t Sustain = 3;     // dB of the loudness at the end of the hold against the peak
inline constexpr std::size_t Release = 4;     // log10 seconds from the note off to 40 dB down
inline constexpr std::size_t Brightness = 5;  // log2 Hz of the mean spectral centroid
inline constexpr std::size_t BrightSpread = 6;  // its spread over the note, octaves
inline constexpr std::size_t BrightDrift = 7;   // late against early centroid, octaves
inline constexpr std::size_t MfccMeans = 8;     // 12 values: c1..c12
inline constexpr std::size_t MfccSpreads = 20;  // 12 values
inline constexpr std::size_t Count = 32;
}  // namespace feature

using Descriptor = std::array<float, feature::Count>;

struct PreviewRender {
  static constexpr int Rate = 22050;
  static constexpr int Note = 60;
  static constexpr int Velocity = 100;
  static constexpr double Hold = 1.5;     // seconds
  static constexpr double Release = 1.0;  // seconds
};

// The note through a fresh built-in voice, mono, PreviewRender's settings, at `rate` frames a
// second (the descriptors' rate, or an audio output's for a preview to listen to).
std::vector<float> RenderPreview(const ToneBytes& tone, int rate = PreviewRender::Rate);
// The features of a rendering whose note off came at frame `noteOff`.
Descriptor Describe(const std::vector<float>& mono, int rate, std::size_t noteOff);
// RenderPreview and Describe together.
Descriptor DescribeTone(const ToneBytes& tone);

// Names the voice and the descriptor's layout: a hash of a short reference rendering and the
// format number. A voice that sounds different gives another text, so descriptors cached
// under the old one are rendered again.
const std::string& VoiceVersion();

// Display units of a descriptor.
double BrightnessHz(const Descriptor& d);
double AttackMs(const Descriptor& d);
double DecayMs(const Descriptor& d);
double ReleaseMs(const Descriptor& d);

// Distances between descriptors. Each feature is measured against its spread over a whole
// collection (a scale of 1 for each means "as the collection varies"), weighted towards what
// the ear tells apart first (loudness course, brightness, timbre).
class DescriptorSpace {
 public:
  // The spreads of `all` (an empty or single-tone collection uses fixed spreads).
  explicit DescriptorSpace(const std::vector<Descriptor>& all);
  double distance(const Descriptor& a, const Descriptor& b) const;

 private:
  std::array<double, feature::Count> scale_{};
};

}  // namespace zephyra::collection
