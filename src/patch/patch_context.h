#pragma once
// What the patch windows work on, and what they ask of their neighbours through links that the
// shell fills.
#include <functional>
#include <memory>
#include <string>

#include "panel/panel_context.h"

namespace zephyra {

class Patch;     // JX-8P patch window
class MksPatch;  // MKS-70 patch window

// What the patch windows ask of the Editor. Each link may be empty.
struct PatchLinks {
  // A value text for the Editor's name display (Editor_ShowValue).
  std::function<void(const std::string& text)> showValue;
  // The Editor's element that gets the selection back when a patch window lets it go (its
  // active element, else DCO1_Range); null without an Editor.
  std::function<ui::Control*()> editorSelection;
};

class PatchContext : public virtual PanelContext {
 public:
  explicit PatchContext(platform::Host& h);
  ~PatchContext();
  std::unique_ptr<Patch> patch;
  std::unique_ptr<MksPatch> mksPatch;
  PatchLinks patchLinks;
  bool PatchOpen = false;            // a patch window (JX-8P or MKS-70) is open
  int PatchLeft = 0, PatchTop = 0;  // its remembered place, twips (0 = not remembered)
};

}  // namespace zephyra
