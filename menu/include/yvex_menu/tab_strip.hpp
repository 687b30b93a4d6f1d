#pragma once
// The settings pages as tabs: `TabStrip` with its hidden `TabLabelProbe`s and its two forms,
// `BadgedTabRow` (side by side between the previous- and next-tab key badges, fitted to the
// strip's width) and `PlainTabList` (one under another), both repeating one `TabButton` per
// label. Nothing here changes the selection: a click reports the tab's index through
// `tab_clicked` and the page answers with a new `current-tab`.
//
// Fitting the row form: the probes measure every label on one line in the serif family at
// `tab_font_size`, 32 px apart; `tabs_width` is the strip's width less 6 × the label size while
// the previous-tab glyph is set (room for both badges: the host sets the two glyphs together);
// `fit_ratio` = min(1, `tabs_width` ÷ max(the probes' row, 1)) shrinks labels and gaps as one
// piece; `compact` (the shared cramped rule: below 13 px × `ui-scale`, never while `stacked`)
// turns the row into equal-width tabs 12 px apart with wrapping labels at 13 × `ui-scale`.
#include <cstdint>
#include <string>
#include <vector>

#include "yvex_menu/element.hpp"
#include "yvex_menu/focus_frame.hpp"
#include "yvex_menu/glyph_badge.hpp"
#include "yvex_menu/menu_shared.hpp"
#include "yvex_menu/menu_text.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kTabSelected = 0xFCFCFC, kTabUnselected = 0x9A93A6, kTabUnderline = 0xCAC2D1;
inline constexpr float kTabProbeGap = 32, kCompactTabGap = 12, kTabMaxWidth = 100000;
// Room kept for the two key badges, in label sizes.
inline constexpr double kTabBadgeRoom = 6;
// The badges of the row form: 0.7 × the label size, 1.5 × that high.
inline constexpr double kTabBadgeScale = 0.7, kTabBadgeHeight = 0.7 * 1.5;

// The lowest a touch target may be: 120 px in large metrics, else 48.
float target_min_height(bool large_metrics);

// The row form's fit.
struct TabFit {
  float tabs_width = 0, fit_ratio = 1;
  bool compact = false;
};
TabFit tab_fit(float strip_width, float tab_font_size, bool has_prev_glyph, float probe_row_width, bool stacked,
               float ui_scale);
// The label size of the row form: 13 × `ui-scale` (at least 0) while compact, else S × fit.
float row_tab_font_size(bool compact, float tab_font_size, float fit_ratio, float ui_scale);
// The width of each of n compact tabs sharing `tabs_width` with 12 px gaps.
float compact_tab_width(float tabs_width, int tabs);
// The widths of compact tabs whose labels' widest words are `words`: equal shares while every
// word fits its share; a tab whose word is wider takes that word's width and the others share
// what is left, so that a short label's room goes to a long word instead of the word breaking
// between its letters. Words wider together than the row share it in proportion to their widths.
std::vector<float> compact_tab_widths(float tabs_width, const std::vector<float>& words);

// The size a wrapping label is drawn at: its asked size, or smaller by as much as its widest word
// (measured at the asked size) is wider than the tab, so that lines break only between words;
// never below three quarters of the asked size, where a word too wide for that breaks instead.
float fitted_label_size(float size, bool wrap, float widest_word, float width);

// One tab: a touch area ("tab|" + label, "target|tab|" + label) with the conditional focus frame
// (12 px beyond both sides, made anew each time `focused` turns on), the right-aligned label
// (#FCFCFC selected, else #9A93A6; one clipped line unless `wrap`) and the underline from the
// left edge, as long as the label's one line or the tab (2 px at h − 6, 3 px at h − 16 in the
// wide-target layout; #CAC2D1 while selected, else transparent). A wrapping label whose widest
// word is wider than the tab shrinks until that word fits.
class TabButton final : public TouchArea {
 public:
  explicit TabButton(ComponentLink link);
  Property<std::string> label;
  Property<float> font_size{0};
  Property<bool> selected{false}, focused{false}, wrap{false};
  // The label's height at the tab's width (never below its minimum) and its top.
  Property<float> label_height, label_top;
  // The label measured at `font_size`: its one line and its widest word, both rounded up. The
  // tab's constraints come from these, never from the drawn (possibly shrunk) text.
  Property<float> line_width, widest_word;
  MenuText& text() { return *text_; }
  RectElement& underline() { return *underline_; }
  FocusFrame* frame() const { return instance_child<FocusFrame>(*frame_slot_); }

 private:
  ComponentLink link_;
  Conditional* frame_slot_ = nullptr;
  MenuText* text_ = nullptr;
  RectElement* underline_ = nullptr;
};

class TabStrip;

// The stacked form: the tabs one under another from the top, each the strip wide, labels at the
// strip's size and always wrapping, each at least a touch target high.
class PlainTabList final : public VBox {
 public:
  PlainTabList(ComponentLink link, TabStrip& strip);
  std::vector<TabButton*> buttons() const;

 private:
  Repeater<std::string>* tabs_ = nullptr;
};

// The row form: the previous-tab badge, the tabs, the next-tab badge, packed to the left.
class BadgedTabRow final : public HBox {
 public:
  BadgedTabRow(ComponentLink link, TabStrip& strip);
  std::vector<TabButton*> buttons() const;
  GlyphBadge* prev_badge() const;
  GlyphBadge* next_badge() const;

 private:
  // The compact tabs' widths, one per tab in order (empty while the row is not compact).
  Property<std::vector<float>> compact_widths_;
  Conditional* prev_ = nullptr;
  Repeater<std::string>* tabs_ = nullptr;
  Conditional* next_ = nullptr;
};

class TabStrip final : public Component {
 public:
  explicit TabStrip(ComponentLink link);
  Property<ModelHandle<std::string>> tabs{empty_model<std::string>()};
  Property<std::int32_t> current_tab{0};
  Property<bool> keyboard_focus{false};
  Property<float> tab_font_size{0};
  Property<std::string> prev_tab_glyph, next_tab_glyph;
  Property<bool> stacked{false};
  // Computed.
  Property<float> tabs_width, fit_ratio;
  Property<bool> compact;
  Callback<std::int32_t> tab_clicked;

  // The probes' row: its preferred width is every label's one line plus the 32 px gaps.
  const HBox& probe_row() const { return *probes_; }
  std::size_t probe_count() const { return probes_->cells().size(); }
  // The form while it exists, else null.
  BadgedTabRow* row_form() const { return instance_child<BadgedTabRow>(*row_slot_); }
  PlainTabList* stacked_form() const { return instance_child<PlainTabList>(*list_slot_); }
  // The tab buttons of the form shown.
  std::vector<TabButton*> buttons() const;
  // Whether tab `index` is the selected one, and shows the key focus.
  bool is_selected(std::int32_t index) const;
  bool is_focused(std::int32_t index) const;

 private:
  HBox* probes_ = nullptr;
  Conditional* row_slot_ = nullptr;
  Conditional* list_slot_ = nullptr;
};

}  // namespace yvex::menu
