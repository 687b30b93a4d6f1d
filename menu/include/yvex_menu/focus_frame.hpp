#pragma once
// The state background every selectable thing of the menu lays behind itself, and the touch
// area laid over it.
//
// `FocusFrame`: a rectangle at (`x`, 0) of `width` × `height`. Its fill, first match wins:
// `pressed` #3A2226; neither `focused` nor `hovered`: transparent; `soft-fill`: a left-to-right
// gradient of the bar colour from alpha 0x29 to 0x0A; otherwise #2C181B. While `focused` or
// `marked` a conditional accent bar stands at its left edge (x 0, 20 % down, 60 % of the
// height, 4 px wide or 5 px with `wide-targets`, #CAC2D1), with the accessible id "focus" while
// `focused` and an empty one otherwise. It handles no input: the embedder feeds its state.
//
// `TouchTarget`: an enabled touch area with the accessible id "target|" + `key` and the label
// `key` unless the embedder binds its own; role button. The embedder handles its click and
// reads its pressed and hover states.
#include <string>

#include "yvex_menu/element.hpp"
#include "yvex_menu/menu_shared.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kFramePressed = 0x3A2226, kFrameLit = 0x2C181B, kFocusBar = 0xCAC2D1;
inline constexpr std::uint32_t kSoftFillFrom = 0x29CAC2D1, kSoftFillTo = 0x0ACAC2D1;

// The frame's fill for a state.
Brush focus_frame_brush(bool pressed, bool focused, bool hovered, bool soft_fill);

class FocusFrame final : public RectElement {
 public:
  explicit FocusFrame(ComponentLink link);
  Property<bool> focused{false}, pressed{false}, hovered{false}, soft_fill{false}, marked{false};
  // The bar while it exists, else null (a tracked read).
  RectElement* bar() const;
  const ComponentLink& link() const { return link_; }

 private:
  ComponentLink link_;
  Conditional* bar_slot_ = nullptr;
};

class TouchTarget final : public TouchArea {
 public:
  TouchTarget();
  Property<std::string> key;
};

}  // namespace yvex::menu
