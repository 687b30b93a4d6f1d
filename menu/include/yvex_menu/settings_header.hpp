#pragma once
// The settings page's head, in one of two forms the screen's header slots create:
//
// `PanelHeader` (the panel's first cell, while not `wide-targets`): 30 px down, a top row of the
// heading over its caption (both right-aligned, the caption indented 1.15 heading sizes; the
// title column 4 px above the row) with the back control packed to the row's far end, at least
// `back_gap` from the title column. A caption wider than the column runs on under the back
// control when the back control's line ends above it, and is elided with "…" only when that
// room too is short; 12 px below the row the tabs side by side between the key
// badges, 84 px high while compact, else 52; 12 px below, the 1 px divider. It never stretches:
// surplus height goes to the list.
//
// `SideHeader` (left of the game picture, while `wide-targets`): the #170C0D strip up to
// `game-x` with its edge line at `game-x` − 1, and a column (12 px apart) of the emphasized back
// control (never a key badge), a divider, the stacked tabs in a clipped cell (tabs past its end
// are cut; the keys still reach them through the host) and the device line at the foot.
//
// `HeaderBadge`, the back control of both: a touch area ("target|back", "back") holding the key
// badge while `glyph` is not empty and the label "‹ " + `label`, 0.6 × `font_size` apart,
// packed to the start (emphasized: serif #C4BCCB) or the end (sans #9A93A6).
//
// A click on the back control calls `back`, a click on a tab `select-tab` with its index; the
// headers keep no state.
#include <cstdint>
#include <string>

#include "yvex_menu/element.hpp"
#include "yvex_menu/glyph_badge.hpp"
#include "yvex_menu/menu_shared.hpp"
#include "yvex_menu/menu_text.hpp"
#include "yvex_menu/tab_strip.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kHeaderBackground = 0xFF170C0D, kHeaderEdge = 0xFF5A4038,
                               kHeaderDivider = 0xCC5A4038, kHeading = 0xFCFCFC, kHeadingCaption = 0xCAC2D1,
                               kBackEmphasized = 0xC4BCCB, kBackPlain = 0x9A93A6, kDeviceLine = 0x9A93A6;
inline constexpr float kHeaderTopPadding = 30, kHeaderSpacing = 12, kSideColumnDrop = 24;
inline constexpr float kTabRowHeight = 52, kCompactTabRowHeight = 84;
// U+2039 and a space before the back label.
inline constexpr std::string_view kBackPrefix = "\xE2\x80\xB9 ";

// The room between the back control's key badge and its label, which `PanelHeader` also keeps
// at least between its title column and the back control: 0.6 × the back label's size.
float back_gap(float back_font_size);

// The headers' text sizes at a `ui-scale` (NaN or 0 fall to the floors).
struct HeaderFonts {
  float heading = 0, caption = 0, back = 0, device = 0;
};
HeaderFonts header_fonts(float ui_scale);

class HeaderBadge final : public TouchArea {
 public:
  explicit HeaderBadge(ComponentLink link);
  Property<std::string> glyph, label;
  Property<float> font_size{0};
  Property<bool> emphasized{false};
  Property<bool> show_badge;
  // The height of the badge and label line, centred in the control.
  Property<float> content_height;
  MenuText& text() { return *text_; }
  HBox& row() { return *row_; }
  GlyphBadge* badge() const { return instance_child<GlyphBadge>(*badge_slot_); }

 private:
  ComponentLink link_;
  HBox* row_ = nullptr;
  Conditional* badge_slot_ = nullptr;
  MenuText* text_ = nullptr;
};

class SettingsScreen;

class PanelHeader final : public Component {
 public:
  PanelHeader(ComponentLink link, SettingsScreen& screen);
  Property<float> heading_size, caption_size, caption_indent;
  // The width the caption's line may take from the title column's left edge: the column's
  // width, or the row's to its far end while the back control's line ends above the caption.
  Property<float> caption_room;
  MenuText& heading() { return *heading_; }
  MenuText& caption() { return *caption_; }
  HeaderBadge& back() { return *back_; }
  TabStrip& tabs() { return *tabs_; }
  RectElement& divider() { return *divider_; }
  HBox& top_row() { return *top_row_; }
  VBox& title_column() { return *title_column_; }

 private:
  VBox* column_ = nullptr;
  HBox* top_row_ = nullptr;
  VBox* title_column_ = nullptr;
  MenuText* heading_ = nullptr;
  MenuText* caption_ = nullptr;
  HeaderBadge* back_ = nullptr;
  TabStrip* tabs_ = nullptr;
  RectElement* divider_ = nullptr;
};

class SideHeader final : public Component {
 public:
  SideHeader(ComponentLink link, SettingsScreen& screen);
  RectElement& background() { return *background_; }
  RectElement& edge() { return *edge_; }
  VBox& column() { return *column_; }
  HeaderBadge& back() { return *back_; }
  ClipElement& tabs_cell() { return *tabs_cell_; }
  TabStrip& tabs() { return *tabs_; }
  MenuText& device_line() { return *device_; }

 private:
  RectElement* background_ = nullptr;
  RectElement* edge_ = nullptr;
  VBox* column_ = nullptr;
  HeaderBadge* back_ = nullptr;
  ClipElement* tabs_cell_ = nullptr;
  TabStrip* tabs_ = nullptr;
  MenuText* device_ = nullptr;
};

}  // namespace yvex::menu
