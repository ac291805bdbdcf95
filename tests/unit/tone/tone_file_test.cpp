// The tone file's format on the tone layer alone: what ComposeToneFile writes. (The File/Tone
// commands that read and write the files: tests/unit/shell/tone_files_test.cpp.)
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>

#include "test_basics.h"
#include "tone/tone_file.h"

namespace zephyra::test {
namespace {

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& b : parts) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// A whole-tone message built by hand: header with the given channel byte and format, 59 values
// derived from `seed` (name "TONE<seed>"), F7.
std::array<std::uint8_t, 59> toneValues(int seed) {
  std::array<std::uint8_t, 59> v{};
  const std::string name = "TONE" + std::to_string(seed) + "          ";
  for (int i = 0; i < 10; ++i) v[i] = static_cast<std::uint8_t>(name[i]);
  for (int i = 10; i < 59; ++i) v[i] = static_cast<std::uint8_t>((i * 7 + seed) % 128);
  return v;
}
Bytes toneMessage(int seed, std::uint8_t ch = 0, std::uint8_t format = 0x21) {
  Bytes b{0xF0, 0x41, 0x35, ch, format, 0x20, 0x01};
  auto v = toneValues(seed);
  b.insert(b.end(), v.begin(), v.end());
  b.push_back(0xF7);
  return b;
}

class ToneFileFormatTest : public ToneLayerTest {};

// ---- writing ----------------------------------------------------------------------------------

// ---- writing ----------------------------------------------------------------------------------

TEST_F(ToneFileFormatTest, Jx8pFileIsToneAndPatchPairs) {
  p().tone.ToneData = toneValues(3);
  p().tone.ToneData[25] = 0x80;  // stored values are written as they are
  p().tone.PatchData = {1, 2, 3, 4, 5, 6, 99, 8, 9};
  const Bytes f = ComposeToneFile(p());
  ASSERT_EQ(f.size(), 89u);
  Bytes expected = toneMessage(3);
  expected[7 + 25] = 0x80;
  expected = cat({expected,
                  {0xF0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 99, 0xF7}});
  EXPECT_EQ(f, expected);
}

TEST_F(ToneFileFormatTest, Mks70FileIsTheToneAloneWithTheJx8pHeader) {
  p().midi.SynthType = "Roland MKS-70";
  p().midi.MidiChannel = 16;
  p().midi.ChannelA = 5;
  p().midi.ChannelB = 6;
  p().tone.MksTone = "Tone B";
  p().tone.ToneData = toneValues(4);
  EXPECT_EQ(ComposeToneFile(p()), toneMessage(4, 0x0F));
}

}  // namespace
}  // namespace zephyra::test
