/*
 * Lays out the settings page as a tree of bound elements whose sizes follow the shared style and
 * settings state. Free functions hold the sizing and scrolling arithmetic; bind_metrics feeds them
 * from properties and publishes the results, which the rows, arrows, hints and footer read. Probe
 * texts supply the widest word and label, so the label column follows the text in use. The
 * wide_targets flag swaps the panel header and hints for a side header and a spacer. The scroll
 * position lives in the shared state, and init() ties the list to it.
 */
#include "yvex_menu/settings_screen.hpp"

#include <algorithm>
#include <cmath>

#include "yvex_menu/help_text.hpp"
#include "yvex_menu/hint_bar.hpp"
#include "yvex_menu/settings_header.hpp"

namespace yvex::menu {

// ---- pure rules ------------------------------------------------------------------------------

SettingsFonts settings_fonts(float ui_scale, bool wide, bool russian) {
  const float s = finite_or_zero(ui_scale);
  SettingsFonts f;
  // Each size grows with the scale but has a floor. At scale 2 a wide row wants 22 and gets its
  // floor of 28, while a narrow row gets 28 from 2 * 14, above its floor of 25.
  f.row = std::max(s * (wide ? 11.0f : 14.0f), wide ? 28.0f : 25.0f);
  f.header = std::max(s * (wide ? 11.0f : 13.0f), wide ? (russian ? 28.0f : 30.0f) : (russian ? 20.0f : 22.0f));
  f.hint = std::max(s * 11.0f, 16.0f);
  f.help = wide ? std::max(s * 9.5f, 24.0f) : std::max(s * 12.0f, 19.0f);
  return f;
}

float settings_row_min_height(bool wide, float target_size) {
  // The wide layout ignores target_size; the narrow one follows it but never goes below 70.
  return wide ? 120.0f : std::max(finite_or_zero(target_size), 70.0f);
}

float label_column_default(float content_width, bool wide, float widest_label) {
  const double cw = sane_length(content_width);
  if (wide) {
    const double label = static_cast<double>(sane_length(widest_label)) + 16;
    // The label plus 16 is held between 30% and 36% of the content width. With a content width of
    // 1000, a label of 300 gives 316, one of 100 gives 300 and one of 500 gives 360.
    return static_cast<float>(std::max(0.3 * cw, std::min(label, 0.36 * cw)));
  }
  // The narrow layout doesn't look at the label. A width of 700 gives 294, 800 gives 400, and from
  // 880 on the column stays at 440.
  if (cw < 720) return static_cast<float>(cw * 0.42);
  return static_cast<float>(std::min(cw * 0.5, 440.0));
}

// Widens the default so that the longest single word fits with 24 to spare, but the cap of half
// the content width is applied last and wins. Narrow content of 600 has a default of 252: a word
// of 260 gives 284, while a word of 300 asks for 324 and gets 300.
float label_column_width(float content_width, bool wide, float widest_label, float widest_word) {
  const float half = static_cast<float>(static_cast<double>(sane_length(content_width)) * 0.5);
  const float wanted = std::max(label_column_default(content_width, wide, widest_label), sane_length(widest_word) + 24);
  return std::min(half, wanted);
}

// Positions run from 0 at the top down to -max_scroll at the end, so a positive direction makes
// the value smaller. One page is 90% of the visible height, which leaves a strip of the old page
// in view. From -100 with height 500 and max_scroll 400, direction 1 aims at -550 and stops at
// -400; direction -1 aims at 350 and stops at 0.
float page_scroll_target(float viewport_y, float visible_height, float max_scroll, int direction) {
  const double s = finite_or_zero(viewport_y), h = sane_length(visible_height);
  float t = static_cast<float>(s + h * direction * -0.9);
  t = std::min(t, 0.0f);
  return std::max(t, -sane_length(max_scroll));
}

// Both tests leave half a pixel of slack, so a rounding remainder at either end of the list
// doesn't keep an arrow on screen. With max_scroll 400 the down arrow goes away at -399.5.
bool page_up_shown(float viewport_y) { return static_cast<double>(viewport_y) < -0.5; }
bool page_down_shown(float viewport_y, float max_scroll) {
  return -static_cast<double>(viewport_y) < static_cast<double>(max_scroll) - 0.5;
}

namespace {

constexpr std::uint8_t kScreenRoleButton = 2;

// A probe text: plain serif in the row font, one line per line feed.
void probe_text(TextElement& t, const SettingsRowMetrics& m) {
  t.family.set(Family::Serif);
  t.size.bind([&m] { return m.row_font_size.get(); });
  read_as_text(t);
}

// The widest text of a probe column (0 when it holds none).
float widest_in(const VBox& column) {
  if (column.cells().empty()) return 0;
  return sanitize(column.own_info(false)).preferred;
}

// Minimum, preferred and maximum are equal and the stretch is 0, so a layout has no room to grow
// or shrink the cell.
LayoutInfo fixed_length(float v) { return {v, v, v, 0}; }

}  // namespace

// ---- page arrows and hints -------------------------------------------------------------------

PageArrow::PageArrow(SettingsScreen& screen, int dir) : direction(dir) {
  const bool up = dir < 0;
  test_name = up ? "page-up" : "page-down";
  enabled.set(true);
  accessible_role.set(kScreenRoleButton);
  accessible_id.set(up ? "target|page-up" : "target|page-down");
  accessible_label.set(up ? "page-up" : "page-down");
  const SettingsRowMetrics& m = screen.metrics;
  // The right end of the content measured from the panel's left edge, since the arrow is placed
  // inside the panel. The width binding below takes a copy of this lambda because the local one is
  // gone once the constructor returns.
  auto right_end = [&m] {
    const SettingsLayout& p = m.page.get();
    return p.content_x + p.content_width - p.panel_x;
  };
  x.bind(right_end);
  // The up arrow covers the upper half of the screen height and the down arrow the lower half, so
  // the two click areas meet without overlapping.
  y.bind([&screen, up] { return up ? 0.0f : finite_or_zero(screen.height.get()) * 0.5f; });
  width.bind([&m, right_end] { return sane_length(m.panel_width.get() - right_end()); });
  height.bind([&screen] { return sane_length(screen.height.get()) * 0.5f; });
  icon_ = &add<TriangleIcon>();
  icon_->direction.set(up ? 2 : 3);
  icon_->tint.set(rgb(kPageArrowTint));
  icon_->width.set(14);
  icon_->height.set(14);
  icon_->x.bind([this] { return width.get() * 0.5f - 8; });
  icon_->y.bind([this, &screen, &m, up] {
    const float top = screen.list_top();
    if (up) return top + 8;
    // list_top() is measured in the panel but the icon is placed inside the arrow, so the arrow's
    // own y is taken off. The 22 is the icon height of 14 plus a gap of 8, matching the gap the up
    // arrow leaves at the top.
    return top + m.list_height.get() - 22 - y.get();
  });
  clicked.set_handler([&screen, dir] { screen.page_scroll(dir); });
}

SettingsHints::SettingsHints(ComponentLink link, SettingsScreen& screen) : Component(std::move(link)) {
  test_name = "settings-hints";
  const SettingsScreenState& state = shared().settings;
  bar_ = &add<HintBar>(child_link());
  bar_->side_text.bind([&state] { return state.device_line.get(); });
  bar_->leading_pieces.bind([&state] { return state.hints_first.get(); });
  bar_->pieces.bind([&state] { return state.hints_rest.get(); });
  bar_->font_size.bind([&screen] { return screen.hint_font_size.get(); });
  bar_->width.bind([this] { return width.get(); });
  bar_->height.bind([this] { return height.get(); });
  // Size passes down from this component to the bar, while the bar's layout wishes pass up, so
  // whoever places this component sees the needs of its content.
  layout_h.bind([this] { return bar_->cell_info(false); });
  layout_v.bind([this] { return bar_->cell_info(true); });
}

// ---- the screen ------------------------------------------------------------------------------

SettingsScreen::SettingsScreen(ComponentLink link) : MenuScreen(std::move(link)) {
  test_name = "settings-screen";
  backdrop_ = &add<RectElement>();
  backdrop_->test_name = "settings-backdrop";
  backdrop_->brush.set(solid(argb(kSettingsBackdrop)));
  backdrop_->width.bind([this] { return width.get(); });
  backdrop_->height.bind([this] { return height.get(); });
  build_probes();
  // The side header stands beside the game in the wide-target layout.
  side_header_ = &add<Conditional>([this](Element& inst) {
    inst.test_name = "settings-side-header";
    inst.add<SideHeader>(child_link(), *this);
  });
  side_header_->condition.bind([this] { return shared().style.wide_targets.get(); });
  build_panel();
  // Runs after the builders because its bindings dereference the probe columns, list_ and rows_,
  // which the builders assign.
  bind_metrics();
}

// Bindings in the children refer to metrics and other members of this class. Those members are
// destroyed before the base classes are, so the children are cleared here while everything they
// read still exists.
SettingsScreen::~SettingsScreen() { clear_children(); }

// Fills two columns with texts in the row font purely to be measured. They depend on the texts and
// the font size, not on the rows, so the label column can be sized from them without depending on
// rows that are themselves laid out with that width.
void SettingsScreen::build_probes() {
  SettingsScreenState& state = shared().settings;
  auto& clip = add<ClipElement>();
  clip.test_name = "settings-probes";
  word_probes_ = &clip.add<VBox>();
  auto& words = word_probes_->add<Repeater<std::string>>([this](RowInstance<std::string>& inst) {
    auto& t = inst.add<TextElement>();
    t.test_name = "word-probe";
    probe_text(t, metrics);
    t.text.bind([&inst] { return inst.data.get(); });
    bind_instance_cell(inst, t);
  });
  words.model.bind([&state] { return state.row_texts.get(); });
  value_probes_ = &clip.add<VBox>();
  auto& values = value_probes_->add<Repeater<MenuEntry>>([this](RowInstance<MenuEntry>& inst) {
    auto& t = inst.add<TextElement>();
    t.test_name = "value-probe";
    probe_text(t, metrics);
    t.text.bind([&inst] {
      const MenuEntry& e = inst.data.get();
      // An entry of kind 3 keeps its probe but shows an empty text, so its label cannot widen the
      // label column.
      return e.kind == 3 ? std::string() : e.label;
    });
    bind_instance_cell(inst, t);
  });
  values.model.bind([&state] { return state.row_entries.get(); });
}

void SettingsScreen::build_panel() {
  const MenuStyle& style = shared().style;
  const SettingsRowMetrics& m = metrics;
  panel_ = &add<RectElement>();
  panel_->test_name = "settings-panel";
  panel_->brush.set(solid(argb(kSettingsPanel)));
  panel_->x.bind([&m] { return m.page.get().panel_x; });
  panel_->width.bind([&m] { return m.panel_width.get(); });
  panel_->height.bind([this] { return height.get(); });
  for (auto [x, colour] : {std::pair{0.0f, kPanelEdge}, std::pair{3.0f, kPanelEdgeInner}}) {
    auto& edge = panel_->add<RectElement>();
    edge.test_name = x == 0 ? "panel-edge" : "panel-edge-inner";
    edge.brush.set(solid(argb(colour)));
    edge.x.set(x);
    edge.width.set(1);
    edge.height.bind([this] { return height.get(); });
  }
  column_ = &panel_->add<VBox>();
  column_->test_name = "settings-column";
  column_->y.bind([&m] { return m.page.get().top; });
  column_->width.bind([&m] { return m.panel_width.get(); });
  column_->height.bind([&m] { return sane_length(m.page.get().bottom - m.page.get().top); });
  header_ = &column_->add<Conditional>([this](Element& inst) {
    inst.test_name = "settings-header";
    auto& header = inst.add<PanelHeader>(child_link(), *this);
    header.width.bind([&inst] { return inst.width.get(); });
    header.height.bind([&inst] { return inst.height.get(); });
    bind_instance_cell(inst, header);
  });
  // Exactly one of header_ and spacer_ is present at a time, since their conditions are opposites
  // of the same flag.
  header_->condition.bind([&style] { return !style.wide_targets.get(); });
  spacer_ = &column_->add<Conditional>([](Element& inst) {
    inst.test_name = "settings-spacer";
    inst.layout_v.set(LayoutInfo{kSettingsSpacerHeight, kSettingsSpacerHeight, kSettingsSpacerHeight, 1});
  });
  spacer_->condition.bind([&style] { return style.wide_targets.get(); });

  list_ = &column_->add<ScrollArea>();
  list_->test_name = "settings-list";
  list_->accessible_role.set(kSettingsListRole);
  list_->accessible_id.set("list");
  list_->interactive.set(true);
  list_->drag_enabled.bind([&style] { return style.input_mode.get() == 2; });
  list_->cell_v.bind([this] {
    // The preferred height is that of all the rows, yet the minimum is 0, so the list can shrink
    // below its content and scroll instead of pushing the footer out.
    return std::optional<LayoutInfo>(LayoutInfo{0, list_->content().own_info(true).preferred, kNoMaximum, 1});
  });
  rows_ = &list_->content().add<Repeater<MenuEntry>>([this](RowInstance<MenuEntry>& inst) {
    auto& row = inst.add<SettingsRow>(child_link(), metrics);
    row.entry.bind([&inst] { return inst.data.get(); });
    row.index.bind([&inst] { return inst.index.get(); });
    row.row_y.bind([&inst] { return inst.y.get(); });
    row.row_height.bind([&inst] { return inst.height.get(); });
    // The row reports its layout needs through the instance, and the instance hands the resulting
    // position and height back through the bindings above.
    inst.layout_h.bind([&row] { return row.list_cell_h(); });
    inst.layout_v.bind([&row] { return row.list_cell_v(); });
  });
  rows_->model.bind([this] { return shared().settings.row_entries.get(); });

  build_footer();

  up_ = &panel_->add<Conditional>([this](Element& inst) { inst.add<PageArrow>(*this, -1); });
  up_->condition.bind([this] { return page_up_shown(shared().settings.list_viewport_y.get()); });
  down_ = &panel_->add<Conditional>([this](Element& inst) { inst.add<PageArrow>(*this, 1); });
  down_->condition.bind([this] { return page_down_shown(shared().settings.list_viewport_y.get(), max_scroll.get()); });
}

void SettingsScreen::build_footer() {
  const MenuStyle& style = shared().style;
  const SettingsRowMetrics& m = metrics;
  footer_ = &column_->add<VBox>();
  footer_->test_name = "settings-footer";
  footer_->spacing.set(10);
  footer_->padding.bind([this, &m, &style] {
    // The side padding lines the footer up with the content area, and footer_text_width subtracts
    // the same two amounts.
    const SettingsLayout& p = m.page.get();
    return Padding{sane_length(p.content_x - p.panel_x), 0, right_margin.get(), style.wide_targets.get() ? 12.0f : 24.0f};
  });
  // The footer is the panel wide, whatever its hints would like, and keeps its own height; the
  // list takes what is left.
  footer_->cell_h.bind([&m] {
    const float w = m.panel_width.get();
    return std::optional<LayoutInfo>(LayoutInfo{w, w, w, 1});
  });
  footer_->cell_v.bind([this] {
    const float h = sanitize(footer_->own_info(true)).preferred;
    return std::optional<LayoutInfo>(fixed_length(h));
  });
  auto& divider = footer_->add<RectElement>();
  divider.test_name = "footer-divider";
  divider.brush.set(solid(argb(kFooterDivider)));
  divider.cell_v.set(LayoutInfo{1, 1, 1, 1});
  auto& help = footer_->add<HelpText>(child_link());
  help.test_name = "footer-help";
  help.text.bind([this] { return help_text.get(); });
  help.size.bind([this] { return help_font_size.get(); });
  help.cell_h.bind([&help] { return std::optional<LayoutInfo>(LayoutInfo{0, help.preferred_width.get(), kNoMaximum, 1}); });
  help.cell_v.bind([this, &help] {
    const float at = footer_text_width.get();
    // The text is measured at footer_text_width, which comes from the page metrics, rather than at
    // the element's own width, so the height doesn't wait on the layout it feeds. The minimum is
    // three font sizes, 57 at size 19.
    const float h = finite_or_zero(shared().measured_height(help, at));
    return std::optional<LayoutInfo>(LayoutInfo{3 * help_font_size.get(), h, kNoMaximum, 1});
  });
  hints_ = &footer_->add<Conditional>([this](Element& inst) {
    auto& hints = inst.add<SettingsHints>(child_link(), *this);
    hints.width.bind([&inst] { return inst.width.get(); });
    hints.height.bind([&inst] { return inst.height.get(); });
    // The bar takes the content width and breaks its rows to fit it.
    inst.layout_h.bind([&hints] {
      LayoutInfo h = hints.cell_info(false);
      return LayoutInfo{0, h.preferred, kNoMaximum, 1};
    });
    inst.layout_v.bind([&hints] { return hints.cell_info(true); });
  });
  hints_->condition.bind([&style] { return !style.wide_targets.get(); });
}

void SettingsScreen::bind_metrics() {
  const MenuStyle& style = shared().style;
  SettingsScreenState& state = shared().settings;
  SettingsRowMetrics& m = metrics;
  // The layout from the shared state goes through sane_layout once here, and the other bindings
  // read m.page instead of the raw value.
  m.page.bind([&state] { return sane_layout(state.layout.get()); });
  m.panel_width.bind([this, &m] { return sane_length(width.get() - m.page.get().panel_x); });
  right_margin.bind([this, &m] {
    const SettingsLayout& p = m.page.get();
    return sane_length(width.get() - p.content_x - p.content_width);
  });
  // What remains of the panel between the two side paddings. With a screen width of 700, panel_x
  // 100, content_x 140 and content_width 500, the panel is 600, the paddings are 40 and 60, and
  // the text gets 500.
  footer_text_width.bind([this, &m] {
    const SettingsLayout& p = m.page.get();
    return sane_length(m.panel_width.get() - (p.content_x - p.panel_x) - right_margin.get());
  });
  auto fonts = [&style] { return settings_fonts(style.ui_scale.get(), style.wide_targets.get(), style.russian_text.get()); };
  m.row_font_size.bind([fonts] { return fonts().row; });
  header_font_size.bind([fonts] { return fonts().header; });
  hint_font_size.bind([fonts] { return fonts().hint; });
  help_font_size.bind([fonts] { return fonts().help; });
  m.row_min_height.bind([&style] { return settings_row_min_height(style.wide_targets.get(), style.target_size.get()); });
  widest_word.bind([this] { return widest_in(*word_probes_); });
  widest_label.bind([this] { return widest_in(*value_probes_); });
  m.label_column_width.bind([this, &m, &style] {
    return label_column_width(m.page.get().content_width, style.wide_targets.get(), widest_label.get(), widest_word.get());
  });
  m.list_height.bind([this] { return sane_length(list_->height.get()); });
  max_scroll.bind([this] { return list_->max_scroll_y(); });
  // Looks up the help of the row that help_row names. A negative index, or one past the existing
  // rows, yields an empty text; the negative case must be ruled out before the cast to size_t,
  // which would turn it into a huge index.
  help_text.bind([this, &state] {
    const std::int32_t i = state.help_row.get();
    if (i < 0 || i >= rows_->instance_count()) return std::string();
    const auto& kids = rows_->children();
    if (static_cast<std::size_t>(i) >= kids.size()) return std::string();
    return static_cast<const RowInstance<MenuEntry>&>(*kids[static_cast<std::size_t>(i)]).data.get().help;
  });
}

// page_scroll() writes the shared position and the arrow conditions read it, so this link is what
// makes the list follow a page step and the arrows follow a scroll of the list.
yvex::Result<void, std::string> SettingsScreen::init() {
  // The list starts where the global stands and moves it from then on.
  list_->viewport_y.link(shared().settings.list_viewport_y);
  return {};
}

const Property<float>* SettingsScreen::watched_viewport_y() const { return &list_->viewport_y; }

void SettingsScreen::page_scroll(int direction) {
  SettingsScreenState& state = shared().settings;
  state.list_viewport_y.set(
      page_scroll_target(state.list_viewport_y.get(), metrics.list_height.get(), max_scroll.get(), direction));
}

float SettingsScreen::list_top() const { return metrics.page.get().top + list_->y.get(); }

std::vector<SettingsRow*> SettingsScreen::rows() const {
  std::vector<SettingsRow*> out;
  for (const auto& inst : rows_->children()) {
    // The cast relies on the row builder in build_panel adding a SettingsRow as the first child of
    // each instance. Instances without children are skipped, so positions in the result can differ
    // from model indices. The pointers don't own the rows.
    if (!inst->children().empty()) out.push_back(static_cast<SettingsRow*>(inst->children().front().get()));
  }
  return out;
}

std::size_t SettingsScreen::word_probe_count() const { return word_probes_->cells().size(); }
std::size_t SettingsScreen::value_probe_count() const { return value_probes_->cells().size(); }

PageArrow* SettingsScreen::page_up() const { return instance_child<PageArrow>(*up_); }
PageArrow* SettingsScreen::page_down() const { return instance_child<PageArrow>(*down_); }
SettingsHints* SettingsScreen::hints() const { return instance_child<SettingsHints>(*hints_); }
Element* SettingsScreen::header_slot() const { return header_->instance(); }
Element* SettingsScreen::side_header_slot() const { return side_header_->instance(); }
PanelHeader* SettingsScreen::panel_header() const { return instance_child<PanelHeader>(*header_); }
SideHeader* SettingsScreen::side_header() const { return instance_child<SideHeader>(*side_header_); }
Element* SettingsScreen::spacer() const { return spacer_->instance(); }

std::unique_ptr<MenuScreen> make_settings_screen(ComponentLink link) {
  return std::make_unique<SettingsScreen>(std::move(link));
}

}  // namespace yvex::menu
