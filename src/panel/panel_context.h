#pragma once
// What the panel elements work on: the tone (their values) and the selection blink and drag
// state that the Editor and the patch windows share; and what the windows above ask of the
// frame they live in (ShellLinks).
#include "panel/panel_state.h"
#include "panel/window_links.h"
#include "tone/tone_context.h"

namespace zephyra {

class PanelContext : public virtual ToneContext {
 public:
  explicit PanelContext(platform::Host& h) : MidiContext(h), ToneContext(h) {}
  PanelState panel;
  ShellLinks shellLinks;
};

}  // namespace zephyra
