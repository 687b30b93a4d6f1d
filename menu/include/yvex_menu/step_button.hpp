#pragma once
// The two small input parts of the value editors: the arrow `StepButton` with its filled
// `TriangleIcon`, and the slider `TrackBar`. Neither holds a value: the embedder feeds the state
// and handles the report.
//
// `StepButton`: an enabled touch area of `button_width` × `available_height` (the touch area's
// own width and height follow them) holding the visible plate, 6 px lower and 12 px shorter with
// `wide-targets` so that the target reaches beyond it, and the triangle centred on the plate.
// Widths: 120 with `wide-targets`, else `target-size` in large metrics, else 40. The plate shows
// only in large metrics (#3A2226 while `highlighted` or pressed, else #221214); the arrow is
// 26 px in large metrics, else 14, #FCFCFC while `highlighted`, else #6C6474. It has no hover
// look and no handler of its own: the embedder installs the click (one per press released
// inside).
//
// `TrackBar`: an enabled touch area of `width` × `height` holding the 2 px line (#4A3A3F), the
// fill up to `fraction` (#966CA8, unclamped) and the round knob centred on the fill's end (11 px
// #C4BCCB, or 16 px #CAC2D1 while `highlighted`). A click reports the pointer's fraction of the
// width through `slide`; a press that moves more than 8 px horizontally starts a drag, which
// reports every further move; a release or a cancel ends the drag.
#include <cstdint>
#include <string>

#include "yvex_menu/element.hpp"
#include "yvex_menu/globals.hpp"
#include "yvex_menu/menu_shared.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kLitText = 0xFCFCFC, kValueText = 0xC4BCCB, kDimText = 0x6C6474,
                               kSecondaryText = 0x9A93A6;
inline constexpr std::uint32_t kPlateLit = 0x3A2226, kPlate = 0x221214;
inline constexpr std::uint32_t kTrackLine = 0x4A3A3F, kTrackFill = 0x966CA8, kKnob = 0xC4BCCB,
                               kKnobLit = 0xCAC2D1;
// How far a press must travel horizontally before it drags the knob.
inline constexpr double kTrackDragThreshold = 8;

// The path of a triangle pointing left (0), right (1), up (2) or down (any other direction).
const char* triangle_path(std::int32_t direction);

class TriangleIcon final : public PathElement {
 public:
  TriangleIcon();
  Property<std::int32_t> direction{0};
  Property<Color> tint;  // transparent until bound: draws nothing
};

class StepButton final : public TouchArea {
 public:
  explicit StepButton(ComponentLink link);
  Property<std::int32_t> direction{0};
  Property<bool> highlighted{false};
  Property<float> available_height{0};
  Property<float> button_width;  // out
  Property<float> plate_height;  // out: not clamped, a negative plate draws nothing
  RectElement& plate() { return *plate_; }
  TriangleIcon& icon() { return *icon_; }
  // Its fixed width as a row cell.
  LayoutInfo fixed_cell_h() const;

 private:
  ComponentLink link_;
  RectElement* plate_ = nullptr;
  TriangleIcon* icon_ = nullptr;
};

// The fraction of a pointer position on a track of a width: min first (a 0 / 0 becomes 1), then
// max with 0.
float track_fraction(float x, float width);

class TrackBar final : public TouchArea {
 public:
  TrackBar();
  Property<MenuEntry> value;
  Property<bool> highlighted{false};
  Property<bool> dragging{false};  // set by the bar's own handlers
  Callback<float> slide;
  RectElement& line() { return *line_; }
  RectElement& fill() { return *fill_; }
  RectElement& knob() { return *knob_; }

 private:
  RectElement* line_ = nullptr;
  RectElement* fill_ = nullptr;
  RectElement* knob_ = nullptr;
};

}  // namespace yvex::menu
