// What the voice takes from the MIDI bytes: the editor's messages, in any split, and nothing of
// what is malformed, cut short or meant for another device.
#include <gtest/gtest.h>

#include <string>

#include "sound.h"

namespace zephyra::synth::test {
namespace {

using namespace jx8p;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

std::array<std::uint8_t, ToneSize> otherTone() {
  auto t = plainTone();
  for (int i = 0; i < ToneNameLength; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>('A' + i);
  t[tp::VCF_Cutoff] = 33;
  t[tp::ENV2_Release] = 77;
  return t;
}

TEST(SynthMidiInput, WholeToneTakenInAnySplit) {
  const Bytes msg = wholeTone(otherTone(), 5);
  for (std::size_t cut = 0; cut <= msg.size(); ++cut) {
    Engine e(Rate);
    e.midi(msg.data(), cut);
    e.midi(msg.data() + cut, msg.size() - cut);
    EXPECT_EQ(e.state().tone, otherTone()) << "split at " << cut;
    EXPECT_EQ(e.stats().wholeTones, 1u);
  }
  // One byte per call, with real-time bytes (clock, active sensing) in between.
  Engine e(Rate);
  for (std::uint8_t b : msg) {
    const std::uint8_t two[2] = {b, 0xF8};
    e.midi(two, 2);
    const std::uint8_t fe = 0xFE;
    e.midi(&fe, 1);
  }
  EXPECT_EQ(e.state().tone, otherTone());
}

TEST(SynthMidiInput, ParameterMessagesChangeTheirValues) {
  Engine e(Rate);
  // One tone parameter, the name (ten pairs in one message), the patch pairs the editor appends
  // to a whole tone, and one patch parameter.
  send(e, toneParam(tp::VCF_Res, 5));
  Bytes name{0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01};
  for (int i = 0; i < 10; ++i) name.insert(name.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>("NEW NAME  "[i])});
  name.push_back(0xF7);
  send(e, name);
  Bytes pairs{0xF0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01};
  for (int i = 0; i < 7; ++i) pairs.insert(pairs.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(10 + i)});
  pairs.push_back(0xF7);
  send(e, pairs);
  send(e, patchParam(pp::BendRange, 99));

  EXPECT_EQ(e.state().tone[tp::VCF_Res], 5);
  EXPECT_EQ(std::string(e.state().tone.begin(), e.state().tone.begin() + 10), "NEW NAME  ");
  EXPECT_EQ(e.state().patch[pp::BendRange], 99);
  for (int i = 1; i < 7; ++i) EXPECT_EQ(e.state().patch[static_cast<std::size_t>(i)], 10 + i);
  EXPECT_EQ(e.stats().toneParams, 2u);
  EXPECT_EQ(e.stats().patchParams, 2u);
}

TEST(SynthMidiInput, BankProgramMessagesAreRecognisedAndKeepTheTonePlaying) {
  Engine e(Rate);
  const Bytes program{0xF0, 0x41, 0x34, 0x00, 0x21, 0x20, 0x01, 0x00, 0x07, 0x02, 0xF7};
  send(e, cat({wholeTone(otherTone()), program}));
  EXPECT_EQ(e.state().tone, otherTone());
  EXPECT_EQ(e.stats().programs, 1u);
  EXPECT_EQ(e.stats().ignoredSysex, 0u);
}

TEST(SynthMidiInput, MalformedAndForeignMessagesChangeNothing) {
  const Bytes tone = wholeTone(otherTone());
  Bytes shortTone(tone.begin(), tone.end() - 2);
  shortTone.push_back(0xF7);                     // 58 values
  Bytes longTone(tone.begin(), tone.end() - 1);
  longTone.insert(longTone.end(), {0x10, 0xF7});  // 60 values
  Bytes mks = tone;
  mks[4] = 0x24;                                  // MKS-70 format
  Bytes otherMaker = tone;
  otherMaker[1] = 0x43;
  Bytes groupB = tone;
  groupB[6] = 0x02;
  Bytes cut(tone.begin(), tone.begin() + 40);      // cut short by the next status byte
  Bytes huge{0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01};
  for (int i = 0; i < 200; ++i) huge.insert(huge.end(), {34, 1});
  huge.push_back(0xF7);
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"58 values", shortTone},
      {"60 values", longTone},
      {"MKS-70 format", mks},
      {"another manufacturer", otherMaker},
      {"another group", groupB},
      {"cut short by a note", cat({cut, noteOn(60, 100)})},
      {"cut short by a new SysEx", cat({cut, Bytes{0xF0, 0x7E, 0xF7}})},
      {"longer than any message", huge},
      {"parameter number outside the tone", toneParam(59, 1)},
      {"patch number outside the patch", patchParam(9, 1)},
      {"parameter without its value", Bytes{0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x22, 0xF7}},
      {"header only", Bytes{0xF0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01, 0xF7}},
      {"empty SysEx", Bytes{0xF0, 0xF7}},
      {"a lone end byte", Bytes{0xF7}},
      {"data bytes without a status", Bytes{0x22, 0x05, 0x41}},
      {"system common with data", Bytes{0xF2, 0x22, 0x05, 0xF3, 0x01}},
  };
  for (const auto& c : cases) {
    Engine e(Rate);
    const ToneState before = e.state();
    send(e, c.bytes);
    EXPECT_EQ(e.state().tone, before.tone) << c.what;
    EXPECT_EQ(e.state().patch, before.patch) << c.what;
    EXPECT_EQ(e.stats().wholeTones + e.stats().toneParams + e.stats().patchParams, 0u) << c.what;
    // The stream goes on: the next message is taken.
    send(e, toneParam(tp::VCF_Res, 9));
    EXPECT_EQ(e.state().tone[tp::VCF_Res], 9) << "after " << c.what;
  }
}

TEST(SynthMidiInput, NotesWithRunningStatusAndChannels) {
  Engine e(Rate);
  // Running status: one Note On status for three notes; then a note off by velocity 0.
  send(e, Bytes{0x90, 60, 100, 64, 100, 67, 100, 64, 0});
  EXPECT_EQ(e.soundingVoices(), 3);
  int held = 0;
  for (int i = 0; i < Engine::Voices; ++i) held += e.voiceNote(i) == 60 || e.voiceNote(i) == 67;
  EXPECT_EQ(held, 2);

  // A voice set to channel 2 hears nothing on channel 1.
  Engine ch(Rate);
  ch.setReceiveChannel(1);
  send(ch, noteOn(60, 100, 0));
  send(ch, toneParam(tp::VCF_Res, 9, 0));
  EXPECT_EQ(ch.soundingVoices(), 0);
  EXPECT_NE(ch.state().tone[tp::VCF_Res], 9);
  send(ch, noteOn(60, 100, 1));
  EXPECT_EQ(ch.soundingVoices(), 1);
}

TEST(SynthMidiInput, ToneButtonMessageIsTheWholeTone) {
  ToneState s;
  s.tone = otherTone();
  s.tone[23] = 0x80;  // a stored value above 127 goes out as its low seven bits
  const auto m = s.wholeToneMessage(3);
  ASSERT_EQ(m.size(), 67u);
  EXPECT_EQ(Bytes(m.begin(), m.begin() + 7), (Bytes{0xF0, 0x41, 0x35, 0x03, 0x21, 0x20, 0x01}));
  EXPECT_EQ(m[7 + 23], 0x00);
  EXPECT_EQ(m.back(), 0xF7);
  // What the voice sends it takes back unchanged.
  ToneState t;
  EXPECT_EQ(t.apply(m.data(), m.size()), SysexKind::WholeTone);
  s.tone[23] = 0;
  EXPECT_EQ(t.tone, s.tone);
}


TEST(SynthMidiInput, MemoriesAreWrittenByTheBankMessageAndSelectedByProgramChanges) {
  Engine e(Rate);
  const auto factory = ToneMemories::factory();
  EXPECT_EQ(e.memories().tones[3], factory.tones[3]);
  // A bank send's pair: the tone, then the message that writes it into memory 34 (cartridge 2).
  send(e, cat({wholeTone(otherTone(), 2), {0xF0, 0x41, 0x34, 0x02, 0x21, 0x20, 0x01, 0x00, 33, 0x02, 0xF7}}));
  EXPECT_EQ(e.memories().tones[33], otherTone());
  EXPECT_EQ(e.memories().selected, 33);
  // A program change plays memory 4; one above 63 is passed over; memory 34 comes back.
  send(e, {0xC2, 3});
  EXPECT_EQ(e.state().tone, factory.tones[3]);
  send(e, {0xC2, 64});
  EXPECT_EQ(e.memories().selected, 3);
  send(e, {0xC0, 33});
  EXPECT_EQ(e.state().tone, otherTone());
  // Malformed bank messages write nothing.
  for (const Bytes& bad : {Bytes{0xF0, 0x41, 0x34, 0x00, 0x21, 0x20, 0x01, 0x00, 5, 0x03, 0xF7},
                           Bytes{0xF0, 0x41, 0x34, 0x00, 0x21, 0x20, 0x01, 0x00, 70, 0x02, 0xF7},
                           Bytes{0xF0, 0x41, 0x34, 0x00, 0x24, 0x20, 0x01, 0x00, 5, 0x02, 0xF7}}) {
    send(e, bad);
    EXPECT_EQ(e.memories().tones[5], factory.tones[5]);
  }

  // The file form: every memory and the selection come back; anything else is not such a file.
  const auto bytes = e.memories().toFile();
  EXPECT_EQ(bytes.size(), 64u * 78u + 2u);
  const auto back = ToneMemories::fromFile(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->tones, e.memories().tones);
  EXPECT_EQ(back->selected, 33);
  auto cut = bytes;
  cut.resize(cut.size() - 80);  // the last memory missing
  EXPECT_FALSE(ToneMemories::fromFile(cut).has_value());
  auto junk = bytes;
  junk[100] = 0x90;
  EXPECT_FALSE(ToneMemories::fromFile(junk).has_value());
  EXPECT_FALSE(ToneMemories::fromFile({}).has_value());
  // The designed bank: 32 named tones, all different.
  const auto& bank = ToneMemories::designedBank();
  for (std::size_t i = 0; i < bank.size(); ++i) {
    EXPECT_NE(bank[i][0], ' ') << "tone " << i + 1 << " has a name";
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(bank[i], bank[j]) << i + 1 << " and " << j + 1;
  }
}

}  // namespace
}  // namespace zephyra::synth::test
