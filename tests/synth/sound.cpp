/*
 * Renders notes offline through an Engine and turns the samples into figures a test can compare.
 * The message builders return raw MIDI bytes, send passes them to the engine, and render then
 * advances it, so a message takes effect from the next rendered sample on. The measuring functions
 * read only the samples they are given and keep no state. Two families do most of the work:
 * autocorrelation gives precise pitch, and windowed Fourier transforms give spectra, the strongest
 * line and the energy between harmonics. The sweep measurement builds on the last two, frame by
 * frame.
 */
#include "sound.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace zephyra::synth::test {

using namespace jx8p;

std::array<std::uint8_t, ToneSize> plainTone() {
  // Starts from all zeros, so a parameter not set below is 0. The name bytes become spaces,
  // because zeros would not be printable text.
  std::array<std::uint8_t, ToneSize> t{};
  for (int i = 0; i < ToneNameLength; ++i) t[static_cast<std::size_t>(i)] = ' ';
  auto set = [&t](int i, int v) { t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v); };
  set(tp::DCO1_Range, 32);
  set(tp::DCO1_Waveform, 96);
  set(tp::DCO1_Tune, 56);
  set(tp::DCO2_Range, 32);
  set(tp::DCO2_Waveform, 96);
  set(tp::DCO2_Tune, 56);
  set(tp::DCO2_FTune, 64);
  set(tp::Mixer_DCO1, 127);
  set(tp::Mixer_DCO2, 0);
  set(tp::VCF_HPF, 32);
  set(tp::VCF_Cutoff, 127);
  set(tp::VCA_Level, 127);
  set(tp::Chorus_Mode, 0);
  set(tp::LFO_Waveform, 64);
  set(tp::ENV1_Sustain, 127);
  set(tp::ENV2_Sustain, 127);
  set(tp::VCA_Mode, 64);
  return t;
}

Bytes wholeTone(const std::array<std::uint8_t, ToneSize>& tone, std::uint8_t ch) {
  // Holds the header and the tone; the closing 0xF7 is appended, making 8 + ToneSize bytes. Tone
  // bytes are copied unmasked, so each must stay below 0x80 to be valid SysEx data.
  Bytes b(7 + ToneSize);
  const std::uint8_t header[7] = {0xF0, 0x41, 0x35, ch, 0x21, 0x20, 0x01};
  std::copy(header, header + 7, b.begin());
  std::copy(tone.begin(), tone.end(), b.begin() + 7);
  b.push_back(0xF7);
  return b;
}
Bytes toneParam(int index, int value, std::uint8_t ch) {
  return {0xF0, 0x41, 0x36, ch, 0x21, 0x20, 0x01, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(value), 0xF7};
}
// Differs from toneParam only in the sixth byte, 0x30 instead of 0x20.
Bytes patchParam(int index, int value, std::uint8_t ch) {
  return {0xF0, 0x41, 0x36, ch, 0x21, 0x30, 0x01, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(value), 0xF7};
}
// The channel is ORed into the status byte, so it must be 0 to 15. By the MIDI standard a velocity
// of 0 means note off.
Bytes noteOn(int note, int velocity, int ch) {
  return {static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)};
}
Bytes noteOff(int note, int ch) { return {static_cast<std::uint8_t>(0x80 | ch), static_cast<std::uint8_t>(note), 0x40}; }
Bytes allNotesOff(int ch) { return {static_cast<std::uint8_t>(0xB0 | ch), 123, 0}; }

void send(Engine& e, const Bytes& b) { e.midi(b.data(), b.size()); }

Samples render(Engine& e, double seconds) {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * e.sampleRate()));
  Samples l(frames), r(frames);
  // The last block takes what remains: 48000 frames are 187 blocks of 256 and one of 128. The
  // engine keeps its state between calls, so successive renders join without a gap.
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min<std::size_t>(256, frames - done);
    e.render(l.data() + done, r.data() + done, n);
    done += n;
  }
  return l;
}

void append(Samples& to, const Samples& more) { to.insert(to.end(), more.begin(), more.end()); }

namespace {
// Reads up to x[n - 1 + lag], so the caller must keep n + lag within x.size(). The sums are not
// normalized and compare fairly only for the same n.
double autocorr(const Samples& x, std::size_t lag, std::size_t n) {
  double s = 0;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<double>(x[i]) * x[i + lag];
  return s;
}
// Parabolic peak position around lag (a local maximum of r).
double refine(const Samples& x, std::size_t lag, std::size_t n) {
  const double a = autocorr(x, lag - 1, n), b = autocorr(x, lag, n), c = autocorr(x, lag + 1, n);
  const double den = a - 2 * b + c;
  // Vertex of the parabola through the three points. With a = 8, b = 10, c = 9, den is -3 and the
  // shift is 0.5 * -1 / -3 = +0.17, towards the larger neighbour. A flat triple has den 0 and
  // keeps the whole lag.
  return static_cast<double>(lag) + (den == 0 ? 0.0 : 0.5 * (a - c) / den);
}
std::size_t localMax(const Samples& x, std::size_t around, std::size_t radius, std::size_t n) {
  std::size_t best = around;
  double bestR = -1e300;
  for (std::size_t l = around - radius; l <= around + radius; ++l) {
    const double r = autocorr(x, l, n);
    if (r > bestR) {
      bestR = r;
      best = l;
    }
  }
  return best;
}
}  // namespace

double pitchHz(const Samples& x, double rate) {
  // Coarse: the first lag whose correlation comes near the strongest (20 Hz .. 5 kHz).
  const std::size_t minLag = static_cast<std::size_t>(rate / 5000), maxLag = static_cast<std::size_t>(rate / 20);
  // Correlates over a quarter second at most, leaving the rest of the input for long lags. One
  // second at 48 kHz gives n = 12000 and lags 9 to 2400.
  const std::size_t n = std::min<std::size_t>(x.size() / 2, static_cast<std::size_t>(rate / 4));
  if (x.size() < n + 2 * maxLag + 2) return 0;
  std::vector<double> r(maxLag + 2);
  double best = 0;
  // Runs one lag past maxLag so that the peak test below has a right neighbour at its last lag.
  for (std::size_t l = minLag; l <= maxLag + 1; ++l) best = std::max(best, r[l] = autocorr(x, l, n));
  std::size_t coarse = 0;
  for (std::size_t l = minLag + 1; l <= maxLag; ++l) {
    // Two or three periods correlate almost as well as one, so the overall maximum could land an
    // octave or more too low. Taking the first peak within 90 % of it finds the shortest period.
    if (r[l] >= 0.9 * best && r[l] >= r[l - 1] && r[l] >= r[l + 1]) {
      coarse = l;
      break;
    }
  }
  if (coarse == 0) return 0;
  double period = refine(x, coarse, n);
  // Fine: the peaks at 2, 4, 8 ... periods, each found from the estimate before it.
  const double span = static_cast<double>(x.size() - n - 8);
  for (double m = 2; m * period < span; m *= 2) {
    const std::size_t near = localMax(x, static_cast<std::size_t>(std::llround(m * period)), 2, n);
    // Dividing by m also divides the error of the peak position. A 440 Hz tone of one second at 48
    // kHz has a period of 109.09 samples and gets as far as m = 256. Doubling m keeps the
    // predicted peak within the 2 samples searched.
    period = refine(x, near, n) / m;
  }
  return rate / period;
}

std::vector<float> peakEnvelope(const Samples& x, int window) {
  std::vector<float> env;
  // A remainder shorter than the window is dropped. The window is also the step, so it must be
  // above 0.
  for (std::size_t i = 0; i + static_cast<std::size_t>(window) <= x.size(); i += static_cast<std::size_t>(window)) {
    float m = 0;
    for (int k = 0; k < window; ++k) m = std::max(m, std::fabs(x[i + static_cast<std::size_t>(k)]));
    env.push_back(m);
  }
  return env;
}

double rms(const Samples& x, std::size_t from, std::size_t to) {
  double s = 0;
  to = std::min(to, x.size());
  if (to <= from) return 0;
  for (std::size_t i = from; i < to; ++i) s += static_cast<double>(x[i]) * x[i];
  return std::sqrt(s / static_cast<double>(to - from));
}

// Takes an amplitude ratio. The floor turns a ratio of 0 into -600 dB instead of minus infinity.
double db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-30)); }

namespace {
// In-place radix-2 transform without scaling; the size must be a power of two.
void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    // Adds one to j from the top bit down, so j is i with its bits reversed: for n = 8, i = 1, 2,
    // 3 give j = 4, 2, 6. Swapping only when i < j keeps a pair from being swapped back.
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Merges neighbouring transforms of half the length, doubling until one spans the whole array.
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double ang = -2 * M_PI / static_cast<double>(len);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t j = 0; j < len / 2; ++j) {
        const auto u = a[i + j], v = a[i + j + len / 2] * w;
        a[i + j] = u + v;
        a[i + j + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}
}  // namespace

// n must be a power of two for fft. The powers carry the gain of window and length, so only
// differences between levels mean something.
std::vector<double> powerSpectrum(const Samples& x, int n) {
  const auto N = static_cast<std::size_t>(n);
  std::vector<double> p(N / 2 + 1, 0.0);
  int count = 0;
  std::vector<std::complex<double>> a(N);
  for (std::size_t start = 0; start + N <= x.size(); start += N / 2) {
    for (std::size_t i = 0; i < N; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(N));
      a[i] = x[start + i] * w;
    }
    fft(a);
    for (std::size_t k = 0; k <= N / 2; ++k) p[k] += std::norm(a[k]);
    ++count;
  }
  // Input shorter than n yields no frame; dividing by at least 1 then returns zeros.
  for (double& v : p) v /= std::max(count, 1);
  return p;
}

double inharmonicDb(const Samples& x, double f0, double limitHz, double f0Hi, double rate) {
  constexpr std::size_t N = 16384;
  // Input that cannot be measured reports 0 dB, which fails an upper limit such as -50 dB.
  if (x.size() < N || f0 <= 0) return 0;
  if (f0Hi < f0) f0Hi = f0;
  std::vector<double> p(N / 2 + 1, 0.0);
  std::vector<std::complex<double>> a(N);
  for (std::size_t start = 0; start + N <= x.size(); start += N / 2) {
    for (std::size_t i = 0; i < N; ++i) {
      const double t = 2 * M_PI * static_cast<double>(i) / static_cast<double>(N);
      const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
      a[i] = x[start + i] * w;
    }
    fft(a);
    for (std::size_t k = 0; k <= N / 2; ++k) p[k] += std::norm(a[k]);
  }
  const double bin = rate / static_cast<double>(N);
  // At 48 kHz a bin is 2.93 Hz, so the tolerance is 17.6 Hz on either side.
  const double tol = 6 * bin;  // the window's main lobe and a little
  double total = 0, off = 0;
  for (std::size_t k = 1; k <= N / 2; ++k) {
    const double f = static_cast<double>(k) * bin;
    // The total takes in every bin but DC, even those above limitHz, while off counts only from 20
    // Hz to limitHz.
    total += p[k];
    if (f < 20.0 || f > limitHz) continue;
    // The nearest harmonic band k * f0 .. k * f0Hi.
    const double h = std::max(1.0, std::floor(f / f0Hi));
    bool near = false;
    // Tries the bands around the estimate, since the nearest may lie above f. With f0 = 100, f0Hi
    // = 110 and f = 195, h is 1, yet band 2 (200 to 220) matches within the tolerance.
    for (double m = h - 1; m <= h + 2 && !near; ++m) {
      if (m < 1) continue;
      near = f >= m * f0 - tol && f <= m * f0Hi + tol;
    }
    if (!near) off += p[k];
  }
  return 10 * std::log10(std::max(off, 1e-300) / std::max(total, 1e-300));
}

// The frequency of the strongest spectral line above 30 Hz (Blackman-Harris window, the peak
// refined by a parabola through the log power): the fundamental of a saw or square.
double strongestHz(const Samples& x, double rate) {
  // Uses the largest power of two that fits; samples after it are ignored.
  std::size_t n = 1;
  while (n * 2 <= x.size()) n *= 2;
  std::vector<std::complex<double>> a(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
    a[i] = x[i] * (0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t));
  }
  fft(a);
  const double bin = rate / static_cast<double>(n);
  // The first bin wholly above 30 Hz, which keeps DC and its window skirt from winning.
  std::size_t best = static_cast<std::size_t>(30 / bin) + 1;
  for (std::size_t k = best; k + 1 < n / 2; ++k)
    if (std::norm(a[k]) > std::norm(a[best])) best = k;
  const double l = std::log(std::norm(a[best - 1]) + 1e-300), c = std::log(std::norm(a[best]) + 1e-300),
               r = std::log(std::norm(a[best + 1]) + 1e-300);
  const double den = l - 2 * c + r;
  return bin * (static_cast<double>(best) + (den == 0 ? 0.0 : 0.5 * (l - r) / den));
}

double sweepInharmonicDb(const Samples& x, int frame, double limitHz, double rate) {
  double worst = -400;
  const auto F = static_cast<std::size_t>(frame);
  for (std::size_t at = 0; at + F <= x.size(); at += F) {
    const auto from = x.begin() + static_cast<std::ptrdiff_t>(at);
    const Samples part(from, from + static_cast<std::ptrdiff_t>(F));
    // The fundamental in the frame's first and last half.
    const Samples head(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(F / 2));
    const Samples tail(part.begin() + static_cast<std::ptrdiff_t>(F / 2), part.end());
    const double a = strongestHz(head, rate), b = strongestHz(tail, rate);
    if (a <= 0 || b <= 0) continue;
    // Measured at a quarter and three quarters of the frame: the frame's ends lie half as far
    // again.
    const double spread = 0.5 * std::fabs(a - b);
    // Extends the range to the frame's ends: 1000 and 960 Hz give a spread of 20 and a band of 940
    // to 1020 Hz. A frame below 16384 samples would score 0 dB here.
    worst = std::max(worst, inharmonicDb(part, std::min(a, b) - spread, limitHz, std::max(a, b) + spread, rate));
  }
  return worst;
}

double peakOf(const Samples& x) {
  float m = 0;
  for (float s : x) m = std::max(m, std::fabs(s));
  return m;
}

Samples highPass(const Samples& x, double hz, double rate) {
  // alpha is sin(w0) / 2Q with Q = sqrt(0.5), the Butterworth value. All coefficients below are
  // divided by a0, so the recursion needs no division.
  const double w0 = 2 * M_PI * hz / rate, alpha = std::sin(w0) / (2 * std::sqrt(0.5)), c = std::cos(w0);
  const double a0 = 1 + alpha;
  const double b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, b2 = b0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  Samples y(x.size());
  // The filter starts from silence, so input that begins abruptly leaves a short transient at the
  // start.
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double out = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older value must move first, or x2 and y2 would repeat the newest sample. The feedback
    // keeps the double, not the rounded float.
    x2 = x1;
    x1 = x[i];
    y2 = y1;
    y1 = out;
    y[i] = static_cast<float>(out);
  }
  return y;
}

double toneLevel(const Samples& x, double hz, std::size_t from, std::size_t to, double rate) {
  to = std::min(to, x.size());
  const double w = 2 * M_PI * hz / rate;
  // from must lie below the clamped to: the subtraction is unsigned, and an empty range would
  // leave sumW at 0.
  const double len = static_cast<double>(to - from);
  double re = 0, im = 0, sumW = 0;
  for (std::size_t i = from; i < to; ++i) {
    // Hann-weighted: the neighbours a few hertz away do not leak in.
    const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i - from) / len);
    re += hann * x[i] * std::cos(w * static_cast<double>(i));
    im -= hann * x[i] * std::sin(w * static_cast<double>(i));
    sumW += hann;
  }
  // A sine of amplitude 0.5 correlates to about 0.25 * sumW, its other half lying at the negative
  // frequency; the factor 2 restores 0.5.
  return 2.0 * std::hypot(re, im) / sumW;
}

}  // namespace zephyra::synth::test
