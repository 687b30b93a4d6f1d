#pragma once
// The touch layout editor: the player moves, resizes, fades and hides the on-screen controls of
// the orientation the screen has now, over the paused game. It edits a copy of the layout; only
// Save hands the edited layout out. Runs inside a GUI frame of its host (the port menu's layout
// screen), or through `run_touch_editor_frame` in an overlay GUI record.
#include <cstdint>
#include <vector>

#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/input/touch_input.hpp"

struct ImDrawList;

namespace yvex_render {
struct OverlayContext;
namespace gpu {
class CommandEncoder;
}
}  // namespace yvex_render

namespace yvex {

struct PortConfig;
struct OverlayGui;
struct GuiWindowInput;

inline constexpr std::uint8_t kNoControlSelected = 255;

struct TouchEditor {
  // Used for placement only: the layout being edited, the touch settings and the screen
  // geometry (which the host keeps current with `set_screen_geometry`); its fingers play no part.
  TouchInput input;
  std::uint8_t selected = kNoControlSelected;  // a TouchControlKind
};

struct EditorOutcome {
  enum class Kind : std::uint8_t { Open = 0, Cancelled = 1, Saved = 2 };
  Kind kind = Kind::Open;
  TouchLayout layout;  // Saved: both lists
};

// The editor over copies of the configuration's layout and touch settings, for a 640 × 480
// screen at 160 pixels per inch, nothing selected.
TouchEditor new_touch_editor(const PortConfig& config);

// Indexes into the current list of what the editor shows, in drawing order: the move area
// first (unless the move mode is fixed), the stick only in fixed mode, hidden controls included.
std::vector<std::size_t> editor_controls(const TouchEditor& editor);

// Puts the control of the kind back into its bounds and rounds it to four decimals.
void normalise_control(TouchEditor& editor, TouchControlKind kind);

// The action row: Reset puts the side's default list in place of the one being edited, Mirror
// mirrors that list alone, Cancel and Save end the editor (Save with copies of both lists).
enum class EditorAction : std::uint8_t { Reset, Mirror, Cancel, Save };
void apply_editor_action(TouchEditor& editor, EditorAction action, EditorOutcome& out);

// One editor frame inside the current GUI frame; `pinch` is this frame's two-finger zoom
// factor (1 without one).
EditorOutcome touch_layout_editor(TouchEditor& editor, float pixels_per_point, UiLanguage language, float pinch);

// The editor's controls painted over the screen (GUI points), as frame step 5 paints them.
void paint_editor_controls(const TouchEditor& editor, ImDrawList& painter, float pixels_per_point, UiLanguage language);

// The host's frame: the window input goes to the record's context, one editor frame runs and is
// drawn into the target over what it shows.
EditorOutcome run_touch_editor_frame(OverlayGui& gui, TouchEditor& editor, GuiWindowInput& input,
                                     const yvex_render::OverlayContext& target, yvex_render::gpu::CommandEncoder& encoder);

}  // namespace yvex
