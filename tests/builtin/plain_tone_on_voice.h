#pragma once
// The start of listening to the built-in voice in the program on the Qt host: Tone > Send of a
// plain saw tone (DCO-1 8'), which opens the voice's output and starts its audio on JACK, then a
// recorder on the voice's two outputs (left on the recorder's input 0, right on 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "audio_recorder.h"
#include "qt_support.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "sound.h"
#include "tone/tone_model.h"

namespace zephyra::test {

// Call it with ASSERT_NO_FATAL_FAILURE; `rec` is made once the tone is sent.
inline void sendPlainToneAndRecord(Program& p, std::unique_ptr<AudioRecorder>& rec) {
  const auto plain = synth::test::plainTone();
  std::copy(plain.begin(), plain.end(), p.tone.ToneData.begin());
  ShowTone(p);
  p.main->Menu_Tone_Send.onClick();
  rec = std::make_unique<AudioRecorder>();
  ASSERT_TRUE(rec->ok());
  std::vector<std::string> outs;
  ASSERT_TRUE(e2e::pumpUntil([&] { return (outs = rec->outputs("^Zephyra:JX-8P ")).size() == 2; },
                             std::chrono::seconds(5)))
      << outs.size() << " audio outputs of the voice";
  ASSERT_TRUE(rec->connect(outs[0], 0));
  ASSERT_TRUE(rec->connect(outs[1], 1));
}

}  // namespace zephyra::test
