/*
 * Feeds the same MIDI bytes to a parser that updates a mirror of the tone and to the audio output.
 * A start or restart hands the output that mirror as sysex, so a stream opened late begins with
 * the tone sent before it ran. The output can also fetch it through the source set in the
 * constructor.
 */
#include "devices/builtin/builtin_voice.h"

#include <algorithm>

namespace zephyra::platform {

BuiltinVoice::BuiltinVoice(Host* host) : out_(host) {
  mirror_ = synth::ToneState::initial();
  mirrorSink_.voice = this;
  out_.setToneSource([this] { return toneMessages(); });
}

BuiltinVoice::~BuiltinVoice() = default;

void BuiltinVoice::setAudioChoice(const AudioChoice& choice) {
  choice_ = choice;
  choice_.blockFrames = std::clamp(choice_.blockFrames, 16u, 256u);
  const auto s = out_.state();
  if (s == AudioOutput::State::Running || s == AudioOutput::State::Starting) out_.start(choice_, toneMessages(), memories_);
}

BuiltinVoice::AudioState BuiltinVoice::audioState() const {
  switch (out_.state()) {
    case AudioOutput::State::Stopped:
      return AudioState::Stopped;
    case AudioOutput::State::Starting:
      return AudioState::Starting;
    case AudioOutput::State::Running:
      return AudioState::Running;
    case AudioOutput::State::Failed:
      break;
  }
  return AudioState::Failed;
}

void BuiltinVoice::startAudio() { out_.start(choice_, toneMessages(), memories_); }

void BuiltinVoice::stopAudio() { out_.stop(); }

bool BuiltinVoice::playClip(std::shared_ptr<const std::vector<float>> clip, unsigned rate) {
  // Only a Stopped output is started here: a Failed one is not retried by a clip, and null starts
  // nothing.
  if (clip && out_.state() == AudioOutput::State::Stopped) startAudio();
  return out_.playClip(std::move(clip), rate);
}

Bytes BuiltinVoice::toneMessages() const {
  const auto tone = mirror_.wholeToneMessage(mirror_.lastChannel);
  Bytes out;
  // The 8 are the seven header bytes and the closing F7 of the second message, which carries each
  // patch value as an index and value pair.
  out.reserve(tone.size() + 8 + 2 * synth::jx8p::PatchSize);
  for (const std::uint8_t b : tone) out.push_back(b);
  for (const std::uint8_t b : {std::uint8_t{0xF0}, std::uint8_t{0x41}, std::uint8_t{0x36}, mirror_.lastChannel,
                               std::uint8_t{0x21}, std::uint8_t{0x30}, std::uint8_t{0x01}})
    out.push_back(b);
  for (int k = 0; k < synth::jx8p::PatchSize; ++k) {
    out.push_back(static_cast<std::uint8_t>(k));
    // Sysex data bytes must stay below 0x80; a set top bit would end the message early.
    out.push_back(mirror_.patch[static_cast<std::size_t>(k)] & 0x7F);
  }
  out.push_back(0xF7);
  return out;
}

bool BuiltinVoice::send(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) return true;
  mirrorParser_.feed(data, size, mirrorSink_);
  return out_.send(data, size);
}

}  // namespace zephyra::platform
