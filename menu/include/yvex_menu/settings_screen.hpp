#pragma once
// `SettingsScreen`: the settings page of the declarative port menu, the root's second screen.
//
// Over the dimmed game (the backdrop) a panel runs from `layout.panel-x` to the window's right
// edge with two edge lines; inside it, between `top` and `bottom`, a column of the header slot
// (or the 24 px spacer in the wide-target layout, where the header stands beside the game), the
// scrolling list of `SettingsRow`s, and the footer: a divider, the help text of `help-row` and
// the key hints. Page arrows in the panel's right margin page the list while it can scroll their
// way. Hidden probes in a zero-size clip measure the page's label texts: one `WordProbe` per
// entry of `row-texts` (a row's wrap pieces joined by line feeds, so that its one-line width is
// its widest piece) and one `ValueProbe` per row (its label; nothing for the reset line); their
// widest texts size the label column.
//
// Scrolling belongs to the screen: the list's viewport position is linked both ways with
// `list-viewport-y`, wheel and drag (touch mode only) move it, the arrows page it, and a row
// that becomes current brings itself into view. The root's two change handlers copy the
// position into `scroll-offset` and `max_scroll` into `list-height`. The runtime keeps the
// position inside [−max_scroll, 0] on every layout pass, also when the content shrinks.
#include <cstdint>
#include <memory>

#include "yvex_menu/element.hpp"
#include "yvex_menu/hint_bar.hpp"
#include "yvex_menu/port_menu.hpp"
#include "yvex_menu/settings_row.hpp"
#include "yvex_menu/step_button.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kSettingsBackdrop = 0x80060103, kSettingsPanel = 0xFF170C0D,
                               kPanelEdge = 0xFF5A4038, kPanelEdgeInner = 0xFF33221F,
                               kFooterDivider = 0xCC5A4038, kPageArrowTint = 0x9A93A6;
inline constexpr float kSettingsSpacerHeight = 24;
inline constexpr std::uint8_t kSettingsListRole = 3;

// The screen's metrics from the frame's layout and the style.
struct SettingsFonts {
  float row = 0, header = 0, hint = 0, help = 0;
};
SettingsFonts settings_fonts(float ui_scale, bool wide_targets, bool russian_text);
float settings_row_min_height(bool wide_targets, float target_size);
// The label column: the default from the content width (or, wide, from the widest label), then
// widened to the widest word plus 24, never past half the content width.
float label_column_default(float content_width, bool wide_targets, float widest_label);
float label_column_width(float content_width, bool wide_targets, float widest_label, float widest_word);
// The viewport position a page step leads to: 90 % of the visible height, within [−max, 0].
float page_scroll_target(float viewport_y, float visible_height, float max_scroll, int direction);
// Whether the page arrows stand.
bool page_up_shown(float viewport_y);
bool page_down_shown(float viewport_y, float max_scroll);

class SettingsScreen;
class PanelHeader;
class SideHeader;

// A page arrow: a touch area over half the panel's right margin with a 14 px triangle.
class PageArrow final : public TouchArea {
 public:
  PageArrow(SettingsScreen& screen, int direction);
  const int direction;  // −1 up, +1 down
  TriangleIcon& icon() { return *icon_; }

 private:
  TriangleIcon* icon_ = nullptr;
};

// The footer's key hints: the hint bar fed with the page's hint lists, device line and hint
// size.
class SettingsHints final : public Component {
 public:
  SettingsHints(ComponentLink link, SettingsScreen& screen);
  HintBar& bar() { return *bar_; }

 private:
  HintBar* bar_ = nullptr;
};

class SettingsScreen final : public MenuScreen {
 public:
  explicit SettingsScreen(ComponentLink link);
  ~SettingsScreen() override;
  yvex::Result<void, std::string> init() override;
  const Property<float>* watched_viewport_y() const override;
  const Property<float>* watched_list_height() const override { return &max_scroll; }

  // Shared with every row.
  SettingsRowMetrics metrics;
  Property<float> right_margin, footer_text_width;
  Property<float> header_font_size, hint_font_size, help_font_size;
  Property<float> widest_word, widest_label;
  Property<std::string> help_text;
  Property<float> max_scroll;

  // Moves the list by a page (−1 up, +1 down).
  void page_scroll(int direction);

  ScrollArea& list() { return *list_; }
  const ScrollArea& list() const { return *list_; }
  VBox& footer() { return *footer_; }
  VBox& column() { return *column_; }
  RectElement& panel() { return *panel_; }
  // The list's top inside the panel.
  float list_top() const;
  // The rows in model order.
  std::vector<SettingsRow*> rows() const;
  std::size_t word_probe_count() const;
  std::size_t value_probe_count() const;
  PageArrow* page_up() const;
  PageArrow* page_down() const;
  SettingsHints* hints() const;
  Element* header_slot() const;
  Element* side_header_slot() const;
  // The header of the layout shown, else null.
  PanelHeader* panel_header() const;
  SideHeader* side_header() const;
  Element* spacer() const;

 private:
  void build_probes();
  void build_panel();
  void build_footer();
  void bind_metrics();
  RectElement* backdrop_ = nullptr;
  VBox* word_probes_ = nullptr;
  VBox* value_probes_ = nullptr;
  Conditional* side_header_ = nullptr;
  RectElement* panel_ = nullptr;
  VBox* column_ = nullptr;
  Conditional* header_ = nullptr;
  Conditional* spacer_ = nullptr;
  ScrollArea* list_ = nullptr;
  Repeater<MenuEntry>* rows_ = nullptr;
  VBox* footer_ = nullptr;
  Conditional* hints_ = nullptr;
  Conditional* up_ = nullptr;
  Conditional* down_ = nullptr;
};

// The root's maker of this screen.
std::unique_ptr<MenuScreen> make_settings_screen(ComponentLink link);

}  // namespace yvex::menu
