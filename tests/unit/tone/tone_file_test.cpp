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
