#pragma once
// Offline rendering and measuring for the sound tests: a plain test tone, the messages the
// editor sends, and the measurements (pitch, level envelope, spectrum).
#include <array>
#include <cstdint>
#include <vector>

#include "synth/engine.h"
#include "synth/jx8p_format.h"

namespace zephyra::synth::test {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<float>;

inline constexpr int Rate = 48000;

// A neutral tone: DCO-1 saw 8', DCO-2 silent, filter open without resonance or modulation, HPF
// flat, VCA full on ENV-2 (attack 0, sustain full, release 0), no chorus, no dynamics.
std::array<std::uint8_t, jx8p::ToneSize> plainTone();

Bytes wholeTone(const std::array<std::uint8_t, jx8p::ToneSize>& tone, std::uint8_t channel = 0);
Bytes toneParam(int index, int value, std::uint8_t channel = 0);
Bytes patchParam(int index, int value, std::uint8_t channel = 0);
Bytes noteOn(int note, int velocity, int channel = 0);
Bytes noteOff(int note, int channel = 0);
Bytes allNotesOff(int channel = 0);

void send(Engine& e, const Bytes& b);
// Renders seconds of the left channel (in blocks of 256 frames, as a device would ask).
Samples render(Engine& e, double seconds);
void append(Samples& to, const Samples& more);

// The fundamental frequency: the first strong peak of the autocorrelation, refined over many
// periods (precise to far better than a cent for a steady tone of a second).
double pitchHz(const Samples& x, double rate = Rate);
// The largest |x| in consecutive windows of `window` samples.
std::vector<float> peakEnvelope(const Samples& x, int window);
double rms(const Samples& x, std::size_t from, std::size_t to);
double db(double ratio);
// Averaged power spectrum (Hann windows of size n, half overlap); bin k is k * rate / n Hz.
std::vector<double> powerSpectrum(const Samples& x, int n);
// Aliasing: the energy below limitHz that lies off the harmonics of f0 (outside +-(tolerance) of
// every k * f0; f0Hi > f0 widens each harmonic to the band k * f0 .. k * f0Hi for a sweep), in dB
// of the whole energy. Blackman-Harris windows of 16384 samples, half overlap.
double inharmonicDb(const Samples& x, double f0, double limitHz = 16000.0, double f0Hi = 0.0, double rate = Rate);
// The same for a sweep: frames of `frame` samples (16384 or more), each measured against its own
// fundamental (the strongest line of its first and of its last half); the worst frame.
double sweepInharmonicDb(const Samples& x, int frame, double limitHz = 16000.0, double rate = Rate);
// The frequency of the strongest line above 30 Hz (the fundamental of a saw or a square).
double strongestHz(const Samples& x, double rate = Rate);
// The peak |x|.
double peakOf(const Samples& x);
// A 12 dB/oct high-pass (Butterworth) at hz.
Samples highPass(const Samples& x, double hz, double rate = Rate);
// The level of one frequency (Goertzel), as an amplitude.
double toneLevel(const Samples& x, double hz, std::size_t from, std::size_t to, double rate = Rate);

}  // namespace zephyra::synth::test
