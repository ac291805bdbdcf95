#pragma once
// The selection and drag state shared by every panel element (the Editor, the patch windows and
// the help window's demonstration elements).
namespace zephyra {

namespace ui {
class Control;
}

struct PanelState {
  // The element that has the input focus and blinks (for knobs: the knob's pointer element).
  ui::Control* SelectedControl = nullptr;
  int BlinkPhase = 0;  // 0 or 1
  // The selection kept while a dialog holds dialog mode, given back when it closes.
  ui::Control* RememberedSelection = nullptr;

  // Drag state.
  int LastSwitchIndex = -1;  // the switch of the previous switch drag event (-1: none)
  int LastSwitchValue = 0;
  int LastKnobPos = 0;       // quantised horizontal pointer position of the previous knob drag
  double WorkingValue = 0;   // the value being changed by a slider or knob
  // The slider handle that got the last mouse press, and where in it (pixels from its top edge):
  // a drag keeps that point under the pointer.
  const ui::Control* GrabbedSlider = nullptr;
  int SliderGrabY = 0;
  // The lever being dragged and the value the synthesizer was last given for it by the drag.
  int DragLeverIndex = -1;
  int DragLeverSent = 0;
};

}  // namespace zephyra
