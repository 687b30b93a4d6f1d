/*
 * Builds one row of the settings list and decides whether its label and editor share a line or
 * stand on two. Hidden texts measure the label lines and choices in the row font; row_two_line
 * compares those widths with the space the page metrics leave, and the result switches between two
 * mutually exclusive bodies. The pure rules at the top work out how much of a row is in view and
 * which scroll offset would show it; opacity, the cut guard and the following of the current row
 * use them. Clicks and edits go to the shared settings state with the row's index, and selection,
 * input mode and scroll offset come back through bindings.
 */
#include "yvex_menu/settings_row.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <span>

namespace yvex::menu {

// ---- pure rules ------------------------------------------------------------------------------

float row_visible_fraction(float row_y, float row_height, float viewport_y, float list_height) {
  // The scroll offset is added to the row's place in the list, so it is negative once the list is
  // scrolled down: y 300, height 100 and offset -330 put the row at -30 to 70.
  const double vy = finite_or_zero(viewport_y), y = finite_or_zero(row_y);
  const float h = sane_length(row_height);
  const float top = static_cast<float>(y + vy);
  const float bottom = static_cast<float>(vy + y + h);
  // Overlap with the list, negative for a row wholly outside and so raised to 0 below. In a list
  // of 500 the row above keeps 70 of 100 px, a fraction of 0.7. The divisor of at least 1 lets a
  // row of height 0 give 0 and not NaN.
  const float visible = std::min(bottom, sane_length(list_height)) - std::max(top, 0.0f);
  return std::max(visible, 0.0f) / std::max(h, 1.0f);
}

float row_opacity(float fraction) {
  if (!std::isfinite(fraction)) return 0;
  // Fades in over the last 0.3 of the row: at 0.85 the opacity is 0.5, at 1 it is 1. A row that
  // row_cut reports gets 0, so the guard covers rows that are already invisible.
  return static_cast<float>(std::clamp((static_cast<double>(fraction) - kRowCutFraction) / 0.3, 0.0, 1.0));
}

// The fraction widened and compared with the double: 70/100 as a float is just below 0.7 and
// already cut.
bool row_cut(float fraction) { return static_cast<double>(fraction) < kRowCutFraction; }

std::optional<float> viewport_showing_row(float row_y, float row_height, float viewport_y, float list_height) {
  const double y = finite_or_zero(row_y), h = sane_length(row_height), s = finite_or_zero(viewport_y);
  const double visible = sane_length(list_height);
  // Top above the list: y 100 at offset -200 gives -100. This is tested first, so a row sticking
  // out at both ends is aligned by its top.
  if (s + y < 0) return static_cast<float>(-y);
  // Bottom below the list: y 600, height 60 and offset -200 end at 460 in a list of 400, so the
  // new offset is 400 - 660 = -260.
  if (s + y + h > visible) return static_cast<float>(visible - y - h);
  return std::nullopt;
}

bool row_two_line(const RowFitInputs& in) {
  if (in.kind == 1 && in.editor_min_width > in.value_room) return true;
  // In compact form the widest choice must fit beside the reserve: 200 + 96 = 296 does not fit a
  // room of 290.
  if (in.compact && static_cast<double>(in.widest_choice) + in.value_reserve > in.value_room) return true;
  // The 16 and 24 must equal row_gap, which the one-line label subtracts from its column;
  // otherwise the decision and the drawn width would disagree. A column of 300 with the gap of 24
  // takes a line of up to 276.
  return in.widest_label_line > in.label_column_width - (in.wide_targets ? 16.0f : 24.0f);
}

namespace {

constexpr std::uint8_t kRowRoleText = 1, kRowRoleButton = 2;

float row_gap(const MenuStyle& style) { return style.wide_targets.get() ? 16.0f : 24.0f; }

bool is_reset_kind(const MenuEntry& e) { return e.kind == 3; }

// A hidden measuring text: plain serif in the row font, never wrapped.
TextElement& hidden_text(Element& inst, const SettingsRowMetrics& m) {
  auto& t = inst.add<TextElement>();
  t.family.set(Family::Serif);
  t.size.bind([&m] { return m.row_font_size.get(); });
  return t;
}

LayoutInfo text_info_at(MenuShared& shared, const TextElement& t, float w) {
  const float h = finite_or_zero(shared.measured_height(t, w));
  return {h, h, kNoMaximum, 1};
}

void fill_instance(Element& child, const Element& inst) {
  child.width.bind([&inst] { return inst.width.get(); });
  child.height.bind([&inst] { return inst.height.get(); });
}

// A row text the user sees: right-aligned and word-wrapped in the row font.
void row_text(MenuText& t, const SettingsRowMetrics& m) {
  t.halign.set(HAlign::Right);
  t.wrap.set(Wrap::Word);
  t.size.bind([&m] { return m.row_font_size.get(); });
}

}  // namespace

// ---- the one-line body -----------------------------------------------------------------------

SettingsRowValue::SettingsRowValue(ComponentLink link, SettingsRow& row) : link_(std::move(link)), row_(row) {
  test_name = "row-value";
  MenuShared& shared = *link_.shared;
  const MenuStyle& style = shared.style;
  SettingsScreenState& state = shared.settings;
  const SettingsRowMetrics& m = row.metrics();
  align.set(Align::Stretch);
  // 0: the label in the label column, less the gap.
  slots_[0] = &add<Conditional>([this, &m, &style](Element& inst) {
    auto& t = inst.add<MenuText>(link_);
    t.test_name = "row-label";
    row_text(t, m);
    t.text.bind([this] { return row_.entry.get().label; });
    t.color.bind([this] { return rgb(row_.highlighted.get() ? kRowLabelLit : kRowLabel); });
    t.width.bind([&m, &style] { return sane_length(m.label_column_width.get() - row_gap(style)); });
    t.height.bind([&inst] { return inst.height.get(); });
    inst.layout_h.bind([&t] {
      const float w = t.width.get();
      return LayoutInfo{w, t.text_width.get(), w, 0};
    });
    inst.layout_v.bind([&t] { return text_cell_v(t); });
  });
  // 1: the gap.
  slots_[1] = &add<Conditional>([&style](Element& inst) {
    inst.test_name = "row-gap";
    inst.layout_h.bind([&style] {
      const float g = row_gap(style);
      return LayoutInfo{g, 0, g, 1};
    });
  });
  // 2: the reset line's label.
  slots_[2] = &add<Conditional>([this, &m](Element& inst) {
    auto& t = inst.add<MenuText>(link_);
    t.test_name = "row-reset-label";
    row_text(t, m);
    t.text.bind([this] { return row_.entry.get().label; });
    t.color.set(argb(kResetLabel));
    fill_instance(t, inst);
    inst.layout_h.bind([&t] { return text_cell_h(t, 0); });
    inst.layout_v.bind([&t] { return text_cell_v(t); });
  });
  // 3: the reset question, never narrower than its widest word.
  slots_[3] = &add<Conditional>([this, &m, &state](Element& inst) {
    auto& t = inst.add<MenuText>(link_);
    t.test_name = "row-reset-question";
    row_text(t, m);
    t.text.bind([&state] { return state.reset_question.get(); });
    t.color.set(argb(kResetQuestion));
    t.width.bind([&t, &inst] { return std::max(text_cell_h(t, 1).min, inst.width.get()); });
    t.height.bind([&inst] { return inst.height.get(); });
    inst.layout_h.bind([&t] {
      LayoutInfo c = text_cell_h(t, 1);
      return LayoutInfo{c.min, std::max(c.min, c.preferred), kNoMaximum, 1};
    });
    inst.layout_v.bind([&t] { return text_cell_v(t); });
  });
  // 4: the editor, with whatever width the line leaves.
  slots_[4] = &add<Conditional>([this, &state](Element& inst) {
    auto& e = inst.add<ValueEditor>(link_);
    e.test_name = "row-editor";
    fill_instance(e, inst);
    e.value.bind([this] { return row_.entry.get(); });
    e.stepper.bind([this] { return row_.editor_compact.get(); });
    e.highlighted.bind([this] { return row_.highlighted.get(); });
    e.font_size.bind([this] { return row_.editor_font_size.get(); });
    // The index is read when the event arrives, not when the editor is built, so the call names
    // the row's place at that moment.
    e.choose.set_handler([this, &state](std::int32_t i) { state.choose(row_.index.get(), i); });
    e.slide.set_handler([this, &state](float f) { state.slide(row_.index.get(), f); });
    e.step.set_handler([this, &state](std::int32_t d) { state.step(row_.index.get(), d); });
  });
  // A setting shows slots 0, 1 and 4; a reset entry shows 2 or, once armed, 3. The sets do not
  // overlap. info_for_width treats 1, 3 and 4 by number, so a reordering must change it too.
  auto setting = [this] { return !is_reset_kind(row_.entry.get()); };
  slots_[0]->condition.bind(setting);
  slots_[1]->condition.bind(setting);
  slots_[4]->condition.bind(setting);
  slots_[2]->condition.bind([this] { return is_reset_kind(row_.entry.get()) && !row_.shows_reset_prompt.get(); });
  slots_[3]->condition.bind([this] { return is_reset_kind(row_.entry.get()) && row_.shows_reset_prompt.get(); });
  cell_v.bind([this, &m] { return std::optional<LayoutInfo>(info_for_width(m.page.get().content_width)); });
}

LayoutInfo SettingsRowValue::info_for_width(float w) const {
  // At most the five shapes: gathered on the stack (this runs for every row on every solve).
  constexpr std::size_t kShapes = std::size(decltype(slots_){});
  // present, which and across share one packed index: entry i of each belongs to the i-th slot
  // that exists, and which remembers that slot's number.
  std::array<const Element*, kShapes> present{};
  std::array<int, kShapes> which{};
  std::array<LayoutInfo, kShapes> across{}, heights{};
  std::size_t n = 0;
  for (int k = 0; k < static_cast<int>(kShapes); ++k) {
    const Element* inst = slots_[k]->instance();
    if (inst == nullptr) continue;
    present[n] = inst;
    which[n] = k;
    across[n] = inst->cell_info(false);
    ++n;
  }
  // Widths come first, since wrapped text has no height until its width is known.
  const std::vector<Span1> spans = solve_along(std::span(across.data(), n), sane_length(w), 0, Align::Stretch);
  for (std::size_t i = 0; i < n; ++i) {
    const Element* inst = present[i];
    const int k = which[i];
    // Gap and editor put no demand on the line's height; an instance without children is treated
    // likewise.
    if (k == 1 || k == 4 || inst->children().empty()) {
      heights[i] = LayoutInfo{0, 0, kNoMaximum, 1};
      continue;
    }
    // The cast holds because slots 0, 2 and 3 add a MenuText as their first child; another element
    // added before it there would break this.
    const auto& t = static_cast<const MenuText&>(*inst->children().front());
    float at = spans[i].size;
    // The question is drawn at least as wide as its widest word, so it is measured at that width
    // too; a narrower one could count extra lines.
    if (k == 3) at = std::max(at, text_cell_h(t, 1).min);
    heights[i] = text_info_at(*link_.shared, t, at);
  }
  return combine_across(std::span(heights.data(), n), 0, 0);
}

float SettingsRowValue::height_for_width(float w) const { return sanitize(info_for_width(w)).preferred; }

MenuText* SettingsRowValue::label() const { return instance_child<MenuText>(*slots_[0]); }
Element* SettingsRowValue::gap() const { return slots_[1]->instance(); }
MenuText* SettingsRowValue::plain_label() const { return instance_child<MenuText>(*slots_[2]); }
MenuText* SettingsRowValue::notice_label() const { return instance_child<MenuText>(*slots_[3]); }
ValueEditor* SettingsRowValue::editor() const { return instance_child<ValueEditor>(*slots_[4]); }

// ---- the row ---------------------------------------------------------------------------------

SettingsRow::SettingsRow(ComponentLink link, const SettingsRowMetrics& metrics)
    : Component(link), link_(std::move(link)), metrics_(metrics) {
  test_name = "settings-row";
  MenuShared& shared = *link_.shared;
  const MenuStyle& style = shared.style;
  SettingsScreenState& state = shared.settings;
  const SettingsRowMetrics& m = metrics_;

  width.bind([&m] { return m.panel_width.get(); });
  height.bind([this] { return row_height.get(); });

  // Comes before the bindings further down, which read chips_, label_lines_ and value_lines_
  // through the pointers set here.
  build_measures();

  frame_ = &add<FocusFrame>(child_link());
  frame_->test_name = "row-frame";
  frame_->width.bind([&m] { return m.panel_width.get(); });
  frame_->height.bind([this] { return row_height.get(); });
  frame_->focused.bind([this] { return row_is_current.get(); });
  frame_->pressed.bind([this] { return press_highlight.get(); });
  frame_->hovered.bind([this] { return hover_highlight.get(); });

  touch_ = &add<TouchArea>();
  touch_->test_name = "row-touch";
  touch_->enabled.set(true);
  touch_->width.bind([&m] { return m.panel_width.get(); });
  touch_->height.bind([this] { return row_height.get(); });
  touch_->accessible_role.set(kRowRoleButton);
  touch_->accessible_label.bind([this] { return "row|" + entry.get().label; });
  touch_->accessible_id.bind([this] { return "target|row|" + entry.get().label; });
  touch_->clicked.set_handler([this, &state] { state.activate(index.get()); });
  separator_slot_ = &touch_->add<Conditional>([&m](Element& inst) {
    auto& line = inst.add<RectElement>();
    line.test_name = "row-separator";
    line.brush.set(solid(argb(kRowSeparator)));
    line.x.bind([&m] { return sane_length(m.page.get().content_x - m.page.get().panel_x); });
    line.width.bind([&m] { return m.page.get().content_width; });
    line.height.set(1);
  });
  separator_slot_->condition.bind([this] { return entry.get().reset_line; });

  build_value_column();

  // Spans the whole row, is added after the touch area and the editors, and has no click handler,
  // so a press on a row too far out of view changes nothing.
  guard_slot_ = &add<Conditional>([this, &m](Element& inst) {
    auto& guard = inst.add<TouchArea>();
    guard.test_name = "row-cut";
    guard.enabled.set(true);
    guard.accessible_role.set(kRowRoleText);
    guard.accessible_id.set("cut");
    guard.width.bind([&m] { return m.panel_width.get(); });
    guard.height.bind([this] { return row_height.get(); });
  });
  guard_slot_->condition.bind([this] { return row_cut(visible_fraction.get()); });

  // The row's own bindings.
  row_is_current.bind([this, &style, &state] {
    // Current, hover and press highlights belong to input modes 0, 1 and 2, so at most one of them
    // is on at a time.
    return style.input_mode.get() == 0 && index.get() == state.current_row.get();
  });
  hovered.bind([this] { return touch_->has_hover.get(); });
  hover_highlight.bind([this, &style] { return hovered.get() && style.input_mode.get() == 1; });
  press_highlight.bind([this, &style] { return touch_->pressed.get() && style.input_mode.get() == 2; });
  highlighted.bind([this] { return row_is_current.get() || hover_highlight.get(); });
  shows_reset_prompt.bind([this, &state] { return state.reset_armed.get() && is_reset_kind(entry.get()); });
  value_room.bind([&m] { return m.page.get().content_width - m.label_column_width.get(); });
  // Width kept beside the choice text: 240 with wide targets, two target sizes with large metrics,
  // otherwise 96. Large metrics with a target of 48 give 96, and an editor minimum of 96 + 196 =
  // 292.
  value_reserve.bind([&style] {
    if (style.wide_targets.get()) return 240.0f;
    return style.large_metrics.get() ? style.target_size.get() * 2 : 96.0f;
  });
  editor_min_width.bind([this, &style] { return style.large_metrics.get() ? value_reserve.get() + 196 : 284.0f; });
  chip_spacing.bind([&style, &m] {
    return style.wide_targets.get() ? 0.0f : static_cast<float>(static_cast<double>(m.row_font_size.get()) * 1.2);
  });
  // True when the choices side by side are too wide for the value room: three of 90 with gaps of
  // 24 need 318, which exceeds 300.
  editor_compact.bind([this] { return entry.get().kind == 0 && chips_->own_info(false).preferred > value_room.get(); });
  // The same chips against the whole content width, because on two lines the editor has that width
  // to itself.
  two_line_compact.bind([this, &m] { return chips_->own_info(false).preferred > m.page.get().content_width; });
  // Reads the entry, style, metrics and hidden measures but nothing of the body on show, so
  // changing to the other body cannot flip the decision back.
  two_line.bind([this, &style, &m] {
    RowFitInputs in;
    in.kind = entry.get().kind;
    in.compact = editor_compact.get();
    in.editor_min_width = editor_min_width.get();
    in.value_room = value_room.get();
    in.widest_choice = value_lines_->own_info(false).preferred;
    in.value_reserve = value_reserve.get();
    in.widest_label_line = label_lines_->own_info(false).preferred;
    in.label_column_width = m.label_column_width.get();
    in.wide_targets = style.wide_targets.get();
    return row_two_line(in);
  });
  visible_fraction.bind([this, &m, &state] {
    return row_visible_fraction(row_y.get(), row_height.get(), state.list_viewport_y.get(), m.list_height.get());
  });
  opacity.bind([this] { return row_opacity(visible_fraction.get()); });
  min_height.bind([this, &m] { return std::max(m.row_min_height.get(), value_column_->own_info(true).preferred); });
  editor_font_size.bind([&style, &m] {
    return static_cast<float>(static_cast<double>(m.row_font_size.get()) * (style.wide_targets.get() ? 1.07 : 0.96));
  });

  hover_tracker_ = std::make_unique<ChangeHandler<bool>>(touch_->has_hover, [this, &state](const bool& now) {
    const std::int32_t me = index.get();
    if (now) {
      state.hovered_row.set(me);
    } else if (state.hovered_row.get() == me) {
      // Another row may have claimed hovered_row before this one hears that the pointer left.
      // Clearing only its own index keeps that claim: moving from row 2 to 3, a late leave from 2
      // finds 3 and does nothing.
      state.hovered_row.set(-1);
    }
  });
  // The host never asks to keep the selection visible: a row that becomes current brings itself
  // into view. Silent at attach, so a row made current does not scroll (opening and a tab change
  // start at the top).
  follow_current_ = std::make_unique<ChangeHandler<bool>>(row_is_current, [this, &m, &state](const bool& now) {
    if (!now) return;
    auto to = viewport_showing_row(row_y.get(), row_height.get(), state.list_viewport_y.get(), m.list_height.get());
    if (to) state.list_viewport_y.set(*to);
  });
}

// The handlers go first, since one watches touch_, a child, and both use this row. The children go
// next, here and not in the base destructor, because their bindings read this class's properties,
// which would be gone by then.
SettingsRow::~SettingsRow() {
  follow_current_.reset();
  hover_tracker_.reset();
  clear_children();
}

void SettingsRow::build_measures() {
  const SettingsRowMetrics& m = metrics_;
  const MenuStyle& style = link_.shared->style;
  auto& clip = add<ClipElement>();
  clip.test_name = "row-measures";
  chips_ = &clip.add<HBox>();
  chips_->spacing.bind([this] { return chip_spacing.get(); });
  auto& chips = chips_->add<Repeater<std::string>>([&m, &style](RowInstance<std::string>& inst) {
    auto& t = hidden_text(inst, m);
    t.text.bind([&inst] { return inst.data.get(); });
    // Wide targets add 32 px to the text and ask for at least 150: a 90 px text gives a preferred
    // width of 122 and a minimum of 150.
    inst.layout_h.bind([&t, &style] {
      const bool wide = style.wide_targets.get();
      const double pref = static_cast<double>(t.one_line_width.get()) + (wide ? 32.0 : 0.0);
      return LayoutInfo{wide ? 150.0f : 0.0f, static_cast<float>(pref), kNoMaximum, 0};
    });
    inst.layout_v.bind([&t] {
      LayoutInfo v = sanitize(t.own_info(true));
      v.stretch = std::min(v.stretch, 1.0f);
      return v;
    });
  });
  chips.model.bind([this] { return entry.get().choices; });
  // Stacks one text per string, so the column's preferred width is that of the widest entry, where
  // chips_ adds the widths side by side. The model function is copied into the binding, as the
  // parameter ends with the call.
  auto stacked = [this, &m, &clip](auto model) {
    auto& column = clip.add<VBox>();
    auto& lines = column.add<Repeater<std::string>>([&m](RowInstance<std::string>& inst) {
      auto& t = hidden_text(inst, m);
      t.text.bind([&inst] { return inst.data.get(); });
      bind_instance_cell(inst, t);
    });
    lines.model.bind([this, model] { return model(entry.get()); });
    return &column;
  };
  label_lines_ = stacked([](const MenuEntry& e) { return e.lines; });
  value_lines_ = stacked([](const MenuEntry& e) { return e.choices; });
}

void SettingsRow::build_value_column() {
  const SettingsRowMetrics& m = metrics_;
  MenuShared& shared = *link_.shared;
  const MenuStyle& style = shared.style;
  SettingsScreenState& state = shared.settings;
  value_area_ = &add<Element>();
  value_area_->test_name = "row-value-area";
  value_area_->x.bind([&m] { return sane_length(m.page.get().content_x - m.page.get().panel_x); });
  value_area_->width.bind([&m] { return m.page.get().content_width; });
  value_area_->height.bind([this] { return row_height.get(); });
  value_column_ = &value_area_->add<VBox>();
  value_column_->width.bind([&m] { return m.page.get().content_width; });
  value_column_->height.bind([this] { return row_height.get(); });
  value_column_->padding.bind([&style] {
    const float p = style.large_metrics.get() ? 0.0f : 6.0f;
    return Padding{0, p, 0, p};
  });
  one_line_slot_ = &value_column_->add<Conditional>([this](Element& inst) {
    auto& v = inst.add<SettingsRowValue>(child_link(), *this);
    fill_instance(v, inst);
    bind_instance_cell(inst, v);
  });
  label_slot_ = &value_column_->add<Conditional>([this, &m, &shared](Element& inst) {
    auto& t = inst.add<MenuText>(child_link());
    t.test_name = "row-two-line-label";
    row_text(t, m);
    t.text.bind([this] { return entry.get().label; });
    t.color.bind([this] { return rgb(highlighted.get() ? kRowLabelLit : kRowLabel); });
    fill_instance(t, inst);
    inst.layout_v.bind([&t, &m, &shared] { return text_info_at(shared, t, m.page.get().content_width); });
  });
  editor_slot_ = &value_column_->add<Conditional>([this, &style, &state](Element& inst) {
    auto& e = inst.add<ValueEditor>(child_link());
    e.test_name = "row-two-line-editor";
    fill_instance(e, inst);
    e.value.bind([this] { return entry.get(); });
    e.stepper.bind([this] { return two_line_compact.get(); });
    e.highlighted.bind([this] { return highlighted.get(); });
    e.font_size.bind([this] { return editor_font_size.get(); });
    e.choose.set_handler([this, &state](std::int32_t i) { state.choose(index.get(), i); });
    e.slide.set_handler([this, &state](float f) { state.slide(index.get(), f); });
    e.step.set_handler([this, &state](std::int32_t d) { state.step(index.get(), d); });
    // A minimum without a preferred height: the row reserves 48 px, or the target size with large
    // metrics, and the stretch lets the editor take what is left over.
    inst.layout_v.bind([&style] {
      const float unit = style.large_metrics.get() ? style.target_size.get() : 48.0f;
      return LayoutInfo{unit, 0, kNoMaximum, 1};
    });
  });
  one_line_slot_->condition.bind([this] { return !two_line.get(); });
  label_slot_->condition.bind([this] { return two_line.get(); });
  editor_slot_->condition.bind([this] { return two_line.get(); });
}

LayoutInfo SettingsRow::list_cell_h() const {
  const float w = metrics_.panel_width.get();
  return {w, w, w, 1};
}

LayoutInfo SettingsRow::list_cell_v() const {
  // An empty measuring layout holds no text and limits nothing.
  float preferred = 0;
  // The tallest measure becomes the preferred height: three choices of 25 stacked give 75, against
  // a minimum of 56. The casts bring the HBox and VBox pointers to their common base so that one
  // loop can read them.
  for (const BoxElement* b : {static_cast<const BoxElement*>(chips_), static_cast<const BoxElement*>(label_lines_),
                              static_cast<const BoxElement*>(value_lines_)}) {
    if (b->cells().empty()) continue;
    preferred = std::max(preferred, sanitize(b->own_info(true)).preferred);
  }
  const float minimum = min_height.get();
  return sanitize({minimum, std::max(minimum, preferred), kNoMaximum, 1});
}

RectElement* SettingsRow::separator() const { return instance_child<RectElement>(*separator_slot_); }
SettingsRowValue* SettingsRow::one_line_value() const { return instance_child<SettingsRowValue>(*one_line_slot_); }
MenuText* SettingsRow::two_line_label() const { return instance_child<MenuText>(*label_slot_); }
ValueEditor* SettingsRow::two_line_editor() const { return instance_child<ValueEditor>(*editor_slot_); }
TouchArea* SettingsRow::cut_guard() const { return instance_child<TouchArea>(*guard_slot_); }

}  // namespace yvex::menu
