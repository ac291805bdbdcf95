/*
 * Turns a tone into a fixed row of numbers by which sounds can be compared. DescribeTone renders
 * one note through a fresh engine, and Describe measures it in two passes: short RMS blocks give
 * the loudness course, then overlapping FFT frames give brightness and cepstral features. The
 * loudness pass must come first, because its peak and release end decide which frames the spectral
 * pass takes. DescriptorSpace compares such rows after scaling each feature by its spread over a
 * collection. VoiceVersion hashes a reference rendering, so its text follows the voice's output
 * and kFormat.
 */
#include "collection/descriptors.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "synth/engine.h"

namespace zephyra::collection {

namespace {

constexpr int kFft = 1024;       // analysis window (46 ms at 22,050 Hz)
// Half a window, so neighbouring frames overlap by 50 % and what one frame's window fades out lies
// near the middle of the next.
constexpr int kHop = 512;
constexpr int kEnvBlock = 128;   // loudness course: 5.8 ms blocks
constexpr int kMelBands = 24;
constexpr int kCeps = 12;        // c1..c12
constexpr double kFloorDb = -120.0;
// The descriptor's layout and analysis; raise when either changes.
constexpr int kFormat = 1;

// Appends `frames` mono samples to `out` and lets the engine run on from where it stood, so hold
// and release join without a gap. Blocks are at most 256 frames: a hold of 33,075 frames takes 129
// full blocks and a last one of 51.
void renderInto(synth::Engine& e, std::vector<float>& out, std::size_t frames) {
  std::vector<float> l(256), r(256);
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min<std::size_t>(256, frames - done);
    e.render(l.data(), r.data(), n);
    for (std::size_t k = 0; k < n; ++k) out.push_back(0.5f * (l[k] + r[k]));
    done += n;
  }
}

std::vector<float> renderNote(const ToneBytes& tone, double hold, double release, int rate = PreviewRender::Rate) {
  // A new engine for each note, so no tail or setting of an earlier tone can reach this rendering.
  synth::Engine e(rate);
  // The tone as one message of number/value pairs (as the Editor sends single values): the
  // voice takes every pair, and no whole-tone message is built into this code, so no program
  // that links it reads as a tone file itself.
  std::uint8_t msg[7 + 2 * ToneSize + 1] = {0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01};
  for (std::size_t i = 0; i < tone.size(); ++i) {
    // Pairs start after the 7 header bytes: parameter 12 has its number at byte 31 and its value
    // at byte 32.
    msg[7 + 2 * i] = static_cast<std::uint8_t>(i);
    // Data bytes inside a system exclusive message must keep the top bit clear; a set bit would
    // read as a status byte.
    msg[8 + 2 * i] = tone[i] & 0x7F;
  }
  msg[sizeof msg - 1] = 0xF7;
  // Sent before the note on, so the note starts with the tone already in place.
  e.midi(msg, sizeof msg);
  std::vector<float> out;
  // Fractions of a frame are cut off. At 22,050 Hz the preview's 1.5 s and 1 s give 33,075 and
  // 22,050 frames.
  const auto holdFrames = static_cast<std::size_t>(hold * rate);
  const auto relFrames = static_cast<std::size_t>(release * rate);
  out.reserve(holdFrames + relFrames);
  const std::uint8_t on[3] = {0x90, PreviewRender::Note, PreviewRender::Velocity};
  e.midi(on, 3);
  renderInto(e, out, holdFrames);
  const std::uint8_t off[3] = {0x80, PreviewRender::Note, 64};
  e.midi(off, 3);
  renderInto(e, out, relFrames);
  return out;
}

// In-place radix-2 transform, unscaled. The size must be a power of two, since both the reordering
// and the doubling of `len` rely on it.
void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  // Puts the input in bit-reversed order. `j` counts like `i` but carries from the top bit down:
  // for n = 8 it runs 4, 2, 6, 1 while `i` runs 1, 2, 3, 4. Swapping only when i < j keeps a pair
  // from being swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Merges neighbouring transforms of len / 2 points into one of `len`, until a single transform
  // spans the array.
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double ang = -2 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

// Tables that depend only on the rate and the constants above, computed once because the spectral
// pass needs them for each frame.
struct Analysis {
  std::array<double, kFft> window{};
  // Triangular mel filters over the bins 0..kFft/2: per band, the weight of each bin.
  std::array<std::vector<std::pair<int, double>>, kMelBands> mel;
  // Cosine rows that turn log band energies into coefficients. Rows start at c1: the missing c0
  // would hold the overall level, which has a feature of its own.
  std::array<std::array<double, kMelBands>, kCeps> dct{};
  explicit Analysis(int rate) {
    // Hann window with period kFft: 0 at sample 0 and 1 at sample 512, so two windows half a
    // length apart add up to 1.
    for (int i = 0; i < kFft; ++i) window[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / kFft);
    auto toMel = [](double f) { return 2595.0 * std::log10(1 + f / 700.0); };
    auto fromMel = [](double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1); };
    const double lo = toMel(60), hi = toMel(std::min(10000.0, rate / 2.0));
    std::array<double, kMelBands + 2> edges{};
    // 24 bands need 26 edges, evenly spaced in mel. Band b rises from edge b to b + 1 and falls to
    // b + 2, so neighbours overlap by half.
    for (int b = 0; b < kMelBands + 2; ++b) edges[static_cast<std::size_t>(b)] = fromMel(lo + (hi - lo) * b / (kMelBands + 1));
    const double binHz = static_cast<double>(rate) / kFft;
    for (int b = 0; b < kMelBands; ++b) {
      const double f0 = edges[static_cast<std::size_t>(b)], f1 = edges[static_cast<std::size_t>(b) + 1], f2 = edges[static_cast<std::size_t>(b) + 2];
      // Bin 0 is left out, so a constant offset in the signal does not count as timbre.
      for (int k = 1; k < kFft / 2; ++k) {
        const double f = k * binHz;
        double w = 0;
        if (f > f0 && f <= f1) w = (f - f0) / (f1 - f0);
        else if (f > f1 && f < f2) w = (f2 - f) / (f2 - f1);
        if (w > 0) mel[static_cast<std::size_t>(b)].emplace_back(k, w);
      }
    }
    for (int c = 0; c < kCeps; ++c)
      for (int b = 0; b < kMelBands; ++b)
        dct[static_cast<std::size_t>(c)][static_cast<std::size_t>(b)] =
            std::cos(std::numbers::pi * (c + 1) * (b + 0.5) / kMelBands) * std::sqrt(2.0 / kMelBands);
  }
};

// Built on first use; the language makes that initialisation thread-safe, and afterwards the
// tables are only read. The mel filters are laid out for PreviewRender::Rate.
const Analysis& analysis() {
  static const Analysis a(PreviewRender::Rate);
  return a;
}

// The threshold 1e-6 is exactly -120 dB, so the curve meets kFloorDb without a jump and zero never
// reaches the logarithm.
double dbOf(double amplitude) { return amplitude > 1e-6 ? 20 * std::log10(amplitude) : kFloorDb; }
// Times below 1 ms count as 1 ms, so the lowest value is -3 and a time of zero stays finite.
float logSeconds(double s) { return static_cast<float>(std::log10(std::max(s, 0.001))); }

}  // namespace

std::vector<float> RenderPreview(const ToneBytes& tone, int rate) {
  return renderNote(tone, PreviewRender::Hold, PreviewRender::Release, rate);
}

Descriptor Describe(const std::vector<float>& x, int rate, std::size_t noteOff) {
  Descriptor d{};
  const Analysis& an = analysis();
  // A note off past the end would otherwise put the hold beyond the samples there are.
  noteOff = std::min(noteOff, x.size());

  // ---- the loudness course (RMS of short blocks) ----
  std::vector<double> env;
  // Only whole blocks count; up to 127 samples at the end are dropped.
  for (std::size_t at = 0; at + kEnvBlock <= x.size(); at += kEnvBlock) {
    double s = 0;
    for (int k = 0; k < kEnvBlock; ++k) s += double{x[at + static_cast<std::size_t>(k)]} * x[at + static_cast<std::size_t>(k)];
    env.push_back(std::sqrt(s / kEnvBlock));
  }
  const double blockSec = static_cast<double>(kEnvBlock) / rate;
  // Blocks that lie wholly within the hold. For a note off at frame 33,075 that is 258; block 258
  // straddles the note off and belongs to the release.
  const std::size_t offBlock = std::min(env.size(), noteOff / kEnvBlock);
  std::size_t peakAt = 0;
  // The peak is sought in the hold only, so a louder release does not move the reference for the
  // other features.
  for (std::size_t i = 0; i < offBlock; ++i)
    if (env[i] > env[peakAt]) peakAt = i;
  const double peak = env.empty() ? 0 : env[peakAt];
  d[feature::Level] = static_cast<float>(dbOf(peak));
  if (peak <= 1e-6) {
    // Silence: no course and no timbre to tell.
    d[feature::Attack] = d[feature::Decay] = d[feature::Release] = logSeconds(0);
    d[feature::Sustain] = static_cast<float>(kFloorDb);
    return d;
  }
  // Ends at the peak block at the latest, and measures from the start of the rendering, so any
  // delay before the sound counts as attack.
  std::size_t a = 0;
  while (a < peakAt && env[a] < 0.9 * peak) ++a;
  d[feature::Attack] = logSeconds(a * blockSec);
  // A tone that never falls to half before the note off gets the rest of the hold as its decay:
  // with the peak at block 10 of 258, 248 blocks or about 1.44 s.
  std::size_t dk = peakAt;
  while (dk < offBlock && env[dk] > 0.5 * peak) ++dk;
  d[feature::Decay] = logSeconds((dk - peakAt) * blockSec);
  const double atOff = offBlock > 0 ? env[offBlock - 1] : 0;
  d[feature::Sustain] = static_cast<float>(std::max(kFloorDb, dbOf(atOff) - dbOf(peak)));
  // Measured from the level at the note off, not from the peak. A tail that outlasts the rendering
  // stops at the last block, so the value cannot exceed the rendered release time.
  std::size_t r = offBlock;
  const double target = atOff * 0.01;  // 40 dB down
  while (r < env.size() && env[r] > target) ++r;
  d[feature::Release] = logSeconds((r - offBlock) * blockSec);

  // ---- the spectrum, frame by frame (frames that sound: within 60 dB of the peak) ----
  std::vector<std::complex<double>> buf(kFft);
  std::vector<double> centroids, weights;
  std::vector<std::array<double, kCeps>> ceps;
  // Goes one block past the end of the release, bounded by the samples there are. Frames must fit
  // wholly before this point, so the silence after a short tone is not analysed.
  std::size_t soundingEnd = std::min(x.size(), r * kEnvBlock + kEnvBlock);
  for (std::size_t at = 0; at + kFft <= soundingEnd; at += kHop) {
    double e = 0;
    for (int k = 0; k < kFft; ++k) {
      const double v = x[at + static_cast<std::size_t>(k)];
      e += v * v;
      buf[static_cast<std::size_t>(k)] = v * an.window[static_cast<std::size_t>(k)];
    }
    // Taken from the samples before windowing, so it is comparable with the block peak. It later
    // weights the frame's centroid.
    const double rms = std::sqrt(e / kFft);
    if (rms < peak * 0.001) continue;
    fft(buf);
    std::array<double, kFft / 2> power{};
    double sum = 0, weighted = 0;
    for (int k = 1; k < kFft / 2; ++k) {
      // Squared magnitude. The upper half of the spectrum mirrors the lower for real input, so
      // bins below kFft / 2 are enough.
      const double p = std::norm(buf[static_cast<std::size_t>(k)]);
      power[static_cast<std::size_t>(k)] = p;
      sum += p;
      weighted += p * k * static_cast<double>(rate) / kFft;
    }
    if (sum <= 0) continue;
    // In octaves, so going from 500 to 1000 Hz counts as much as going from 2000 to 4000 Hz.
    centroids.push_back(std::log2(std::max(20.0, weighted / sum)));
    weights.push_back(rms);
    std::array<double, kMelBands> logMel{};
    for (int b = 0; b < kMelBands; ++b) {
      double m = 0;
      for (const auto& [bin, w] : an.mel[static_cast<std::size_t>(b)]) m += w * power[static_cast<std::size_t>(bin)];
      // The small addend keeps an empty band finite, at -10.
      logMel[static_cast<std::size_t>(b)] = std::log10(m + 1e-10);
    }
    // A change of volume adds nearly the same amount to each log band, and these cosine rows each
    // sum to zero, so the coefficients follow the shape of the spectrum rather than its level.
    std::array<double, kCeps> c{};
    for (int i = 0; i < kCeps; ++i)
      for (int b = 0; b < kMelBands; ++b)
        c[static_cast<std::size_t>(i)] += an.dct[static_cast<std::size_t>(i)][static_cast<std::size_t>(b)] * logMel[static_cast<std::size_t>(b)];
    ceps.push_back(c);
  }
  // Too short a sound yields no frame; the spectral features then stay 0, and the divisions below
  // are never reached with a count of zero.
  if (centroids.empty()) return d;
  double wsum = 0, cmean = 0;
  for (std::size_t i = 0; i < centroids.size(); ++i) {
    // Louder frames weigh more, so a faint tail hardly shifts the brightness. The sum is above
    // zero because the frames kept have an RMS of at least a thousandth of the peak.
    wsum += weights[i];
    cmean += weights[i] * centroids[i];
  }
  cmean /= wsum;
  double cvar = 0;
  for (std::size_t i = 0; i < centroids.size(); ++i) cvar += weights[i] * (centroids[i] - cmean) * (centroids[i] - cmean);
  d[feature::Brightness] = static_cast<float>(cmean);
  d[feature::BrightSpread] = static_cast<float>(std::sqrt(cvar / wsum));
  // The first and last quarter of the frames, at least one: 40 frames compare 10 with 10. A single
  // frame is compared with itself and gives a drift of 0.
  const std::size_t q = std::max<std::size_t>(1, centroids.size() / 4);
  double early = 0, late = 0;
  for (std::size_t i = 0; i < q; ++i) {
    early += centroids[i];
    late += centroids[centroids.size() - 1 - i];
  }
  d[feature::BrightDrift] = static_cast<float>((late - early) / static_cast<double>(q));
  // Unlike brightness, the frames count equally here. The spread divides by the number of frames,
  // so one frame gives 0.
  for (int i = 0; i < kCeps; ++i) {
    double m = 0;
    for (const auto& c : ceps) m += c[static_cast<std::size_t>(i)];
    m /= static_cast<double>(ceps.size());
    double v = 0;
    for (const auto& c : ceps) v += (c[static_cast<std::size_t>(i)] - m) * (c[static_cast<std::size_t>(i)] - m);
    d[feature::MfccMeans + static_cast<std::size_t>(i)] = static_cast<float>(m);
    d[feature::MfccSpreads + static_cast<std::size_t>(i)] = static_cast<float>(std::sqrt(v / static_cast<double>(ceps.size())));
  }
  return d;
}

Descriptor DescribeTone(const ToneBytes& tone) {
  const std::vector<float> x = RenderPreview(tone);
  // The note off frame must match the hold RenderPreview used at the same rate; otherwise hold
  // blocks would be measured as release.
  return Describe(x, PreviewRender::Rate, static_cast<std::size_t>(PreviewRender::Hold * PreviewRender::Rate));
}

// Rendered on the first call only; later calls return the same string.
const std::string& VoiceVersion() {
  static const std::string version = [] {
    // A bright, moving reference: both DCOs, resonance, envelope to the filter, the LFO, chorus.
    ToneBytes t{};
    const std::pair<int, int> values[] = {{11, 64}, {12, 96}, {13, 56}, {14, 20}, {16, 64}, {17, 64}, {18, 32},
                                          {19, 63}, {20, 70}, {28, 127}, {29, 100}, {34, 60}, {35, 90},
                                          {37, 80}, {38, 64}, {41, 110}, {43, 64}, {46, 70}, {47, 10},
                                          {48, 60}, {49, 80}, {50, 40}, {52, 5}, {53, 50}, {54, 100},
                                          {55, 30}, {58, 0}};
    // The name bytes are filled first, then the listed parameters; parameters not listed stay 0.
    for (int i = 0; i < ToneNameLength; ++i) t[static_cast<std::size_t>(i)] = ' ';
    for (auto [i, v] : values) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    const std::vector<float> x = renderNote(t, 0.25, 0.1);
    std::uint64_t h = 1469598103934665603ull;
    for (float f : x) {
      std::uint32_t bits = 0;
      // Hashes the exact bits of the samples, so even a difference in the last bit gives another
      // version. Taking the bytes by shifts makes the result independent of byte order.
      std::memcpy(&bits, &f, sizeof bits);
      for (int s = 0; s < 32; s += 8) {
        h ^= (bits >> s) & 0xFF;
        h *= 1099511628211ull;
      }
    }
    char text[40];
    std::snprintf(text, sizeof text, "d%d-%016llx", kFormat, static_cast<unsigned long long>(h));
    return std::string(text);
  }();
  return version;
}

// A silent tone's Brightness stays 0, which would otherwise read as 1 Hz. A stored 10 gives 1024
// Hz.
double BrightnessHz(const Descriptor& d) { return d[feature::Level] <= kFloorDb ? 0 : std::exp2(d[feature::Brightness]); }
// Undoes logSeconds: -1 gives 100 ms, and the floor of -3 gives 1 ms even for an instant attack.
double AttackMs(const Descriptor& d) { return 1000 * std::pow(10.0, d[feature::Attack]); }
double DecayMs(const Descriptor& d) { return 1000 * std::pow(10.0, d[feature::Decay]); }
double ReleaseMs(const Descriptor& d) { return 1000 * std::pow(10.0, d[feature::Release]); }

namespace {

// How much each feature counts.
constexpr std::array<double, feature::Count> kWeights = [] {
  std::array<double, feature::Count> w{};
  w[feature::Level] = 0.5;
  w[feature::Attack] = 1.0;
  w[feature::Decay] = 1.0;
  w[feature::Sustain] = 1.0;
  w[feature::Release] = 0.7;
  w[feature::Brightness] = 1.5;
  w[feature::BrightSpread] = 0.5;
  w[feature::BrightDrift] = 0.5;
  for (std::size_t i = 0; i < 12; ++i) {
    w[feature::MfccMeans + i] = 1.0;
    w[feature::MfccSpreads + i] = 0.3;
  }
  return w;
}();

}  // namespace

// Each scale is the standard deviation over `all`: levels of -10 and -14 dB give a scale of 2.
// Distances from spaces built on different collections are therefore not on one scale.
DescriptorSpace::DescriptorSpace(const std::vector<Descriptor>& all) {
  for (std::size_t f = 0; f < feature::Count; ++f) {
    double s = 1.0;
    if (all.size() >= 2) {
      double m = 0;
      for (const Descriptor& d : all) m += d[f];
      m /= static_cast<double>(all.size());
      double v = 0;
      for (const Descriptor& d : all) v += (d[f] - m) * (d[f] - m);
      s = std::sqrt(v / static_cast<double>(all.size()));
    }
    // A feature all tones share (or a tiny collection) gets a modest fixed scale.
    scale_[f] = std::max(s, 0.05);
  }
}

// Weighted root mean square of the scaled differences. Tones one spread apart in each feature are
// 1 apart; one spread in Brightness alone gives sqrt(1.5 / 22.3), about 0.26.
double DescriptorSpace::distance(const Descriptor& a, const Descriptor& b) const {
  double sum = 0, wsum = 0;
  for (std::size_t f = 0; f < feature::Count; ++f) {
    const double z = (a[f] - b[f]) / scale_[f];
    sum += kWeights[f] * z * z;
    wsum += kWeights[f];
  }
  return std::sqrt(sum / wsum);
}

}  // namespace zephyra::collection
