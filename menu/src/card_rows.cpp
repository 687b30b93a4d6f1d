/*
 * Builds the rows, the rule and the prompt that card panels are made of, and links them to the
 * shared card state. A row spec supplies functions rather than values, so each binding and handler
 * asks for the present key, size or position when it runs. Clicks and edits go to the card state
 * under the row's key, and a small helper element reports which row the pointer is on. Each
 * builder passes the cell's size down to its content and the content's height constraint back up.
 */
#include "yvex_menu/card_rows.hpp"

#include <cmath>
#include <limits>

namespace yvex::menu {

// Adds an offset to an index and holds the result within 32 bits. The two tests come before the
// addition, so the 64-bit sum cannot overflow. Index 2 with offset 4 gives 6; index 2147483647
// with offset 1 stays at 2147483647. The last clamp catches an index that is out of range by
// itself, for example with offset 0.
std::int32_t card_item_key(std::int64_t index, std::int64_t offset) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  std::int64_t sum = index;
  if (offset > 0 && sum > hi - offset) return static_cast<std::int32_t>(hi);
  if (offset < 0 && sum < lo - offset) return static_cast<std::int32_t>(lo);
  sum += offset;
  return static_cast<std::int32_t>(sum < lo ? lo : sum > hi ? hi : sum);
}

// Equal means less than a millionth apart. A NaN on either side gives false, and so do two equal
// infinities, whose difference is NaN.
bool same_number(double a, double b) { return std::fabs(a - b) < 1e-6; }

// Multiplies in double and rounds to float once at the end.
float card_times(double factor, float v) { return static_cast<float>(factor * static_cast<double>(v)); }

// Minimum, preferred and maximum are the same height, so a layout can neither squeeze nor stretch
// the cell despite its stretch of 1.
LayoutInfo fixed_cell(float height) {
  float h = sane_length(height);
  return {h, h, h, 1};
}

RowHoverReport::RowHoverReport(std::shared_ptr<MenuShared> shared, const Property<bool>& pointer_on,
                               std::function<std::int32_t()> key)
    : shared_(std::move(shared)), key_(std::move(key)) {
  test_name = "row-hover-report";
  watcher_ = std::make_unique<ChangeHandler<bool>>(pointer_on, [this](const bool& on) {
    if (!on) {
      give_up();
      return;
    }
    // The key is read when the pointer arrives and remembered, since key_() may give another
    // number by the time the pointer leaves.
    claimed_ = key_();
    shared_->card.hovered_row.set(claimed_);
  });
}

// The watcher goes first, so that no pointer change can call back into a half-destroyed object.
// Then the claim is given up, or `hovered_row` would go on naming a row that no longer exists.
RowHoverReport::~RowHoverReport() {
  watcher_.reset();
  UntrackedScope untracked;
  give_up();
}

// The row's key may have moved on since it wrote (another list changed length): only the key it
// wrote is its own to clear.
void RowHoverReport::give_up() {
  Property<std::int32_t>& hovered = shared_->card.hovered_row;
  // If the pointer goes from row 4 to row 5 and row 5 reports first, `hovered_row` is already 5
  // when row 4 lets go, and it stays 5. The order of the two reports therefore does not matter. A
  // negative `claimed_` means nothing is held.
  if (claimed_ >= 0 && hovered.get() == claimed_) hovered.set(-1);
  claimed_ = -1;
}

// The row must be the holder's first child, because row_group_rows() finds it there; the hover
// report is added after it. The holder gives the row its size and takes its height constraint from
// the row.
MenuRow& add_card_row(Element& holder, const ComponentLink& link, CardRowSpec spec) {
  auto& row = holder.add<MenuRow>(link);
  row.test_name = "card-row";
  row.value.bind(spec.value);
  row.number.bind(spec.key);
  CardScreenState& card = link.shared->card;
  row.current.bind([&card, key = spec.key] { return same_number(card.current_row.get(), key()); });
  row.font_size.bind(spec.font_size);
  row.note_font_size.bind(spec.note_font_size);
  row.min_height.bind(spec.min_height);
  row.nominal_height.bind(spec.nominal_height);
  row.content_x.bind(spec.content_x);
  row.content_width.bind(spec.content_width);
  // These three functions are optional. Binding an empty std::function would throw once it is
  // called, so an absent one leaves the row's property alone.
  if (spec.shielded) row.shielded.bind(spec.shielded);
  if (spec.soft_highlight) row.soft_highlight.bind(spec.soft_highlight);
  if (spec.force_highlight) row.force_highlight.bind(spec.force_highlight);
  row.width.bind([&holder] { return holder.width.get(); });
  row.height.bind([&holder] { return holder.height.get(); });
  holder.layout_v.bind([&row] { return row.own_info(true); });
  auto key = spec.key;
  // Captures the key function, not its present result, so a click on a row whose key has shifted
  // acts on the row as it is now numbered.
  row.activated.set_handler([&card, key] { card.activate(key()); });
  if (spec.edits) {
    row.choose.set_handler([&card, key](std::int32_t c) { card.choose(key(), c); });
    row.slide.set_handler([&card, key](float v) { card.slide(key(), v); });
    row.step.set_handler([&card, key](std::int32_t s) { card.step(key(), s); });
  }
  holder.add<RowHoverReport>(link.shared, row.hovered, key);
  return row;
}

// `model` is captured by reference and must outlive the group. `spec_for` is moved into the
// repeater's factory, which calls it for every row made later.
VBox& add_row_group(Element& cell, const ComponentLink& link, const Property<ModelHandle<MenuEntry>>& model,
                    CardRowSpecMaker spec_for, const char* name) {
  auto& group = cell.add<VBox>();
  group.test_name = name;
  group.width.bind([&cell] { return cell.width.get(); });
  group.height.bind([&cell] { return cell.height.get(); });
  cell.layout_v.bind([&group] { return group.own_info(true); });
  auto& rows = group.add<Repeater<MenuEntry>>([link, spec_for = std::move(spec_for)](RowInstance<MenuEntry>& row) {
    add_card_row(row, link, spec_for(row));
  });
  rows.test_name = "card-rows";
  rows.model.bind([&model] { return model.get(); });
  return group;
}

std::vector<MenuRow*> row_group_rows(const Element* group) {
  std::vector<MenuRow*> out;
  if (group == nullptr) return out;
  for (const auto& child : group->children()) {
    if (child->kind() != ElementKind::Repeater) continue;
    child->structure_version();
    for (const auto& inst : child->children()) {
      // The first child is the MenuRow that add_card_row() put there; the cast depends on that
      // order.
      if (!inst->children().empty()) out.push_back(static_cast<MenuRow*>(inst->children().front().get()));
    }
  }
  return out;
}

// The distance from the band's left edge to the text column, for content placed inside a panel
// that starts at the band: `panel_x` 140 and `band_left` 100 give 40.
float text_offset(const CardLayout& layout) { return layout.panel_x - layout.band_left; }

RectElement& add_text_rule(Element& band, CardScreen& screen) {
  auto& rule = band.add<RectElement>();
  rule.test_name = "card-rule";
  rule.brush.set(solid(argb(kCardRule)));
  rule.x.bind([&screen] { return text_offset(screen.layout.get()); });
  rule.width.bind([&screen] { return screen.layout.get().panel_width; });
  rule.height.set(1);
  return rule;
}

// The texts are read from the screen's state, and the answer goes to the card state reached
// through `link`.
ConfirmPrompt& add_card_prompt(Element& cell, const ComponentLink& link, CardScreen& screen,
                               std::function<float()> spacing_unit, std::function<bool()> soft_highlight) {
  const CardScreenState& s = screen.state();
  CardScreenState& card = link.shared->card;
  auto& p = cell.add<ConfirmPrompt>(link);
  p.test_name = "card-prompt";
  p.title.bind([&s] { return s.confirm_question.get(); });
  p.note.bind([&s] { return s.confirm_note.get(); });
  p.act_label.bind([&s] { return s.confirm_act.get(); });
  p.keep_label.bind([&s] { return s.keep_text.get(); });
  p.act_selected.bind([&s] { return s.act_focused.get(); });
  if (soft_highlight) p.soft_highlight.bind(std::move(soft_highlight));
  p.width.bind([&cell] { return cell.width.get(); });
  p.height.bind([&cell] { return cell.height.get(); });
  p.text_width.bind([&screen] { return screen.layout.get().panel_width; });
  p.text_x.bind([&screen] { return text_offset(screen.layout.get()); });
  // The spacing unit is handed to the prompt as its note font size, so a caller that changes the
  // one changes the other.
  p.note_font_size.bind(std::move(spacing_unit));
  p.min_answer_height.bind([&screen] { return screen.control_size().get(); });
  p.font_size.bind([&screen] { return screen.body_text_size().get(); });
  // The prompt reports its answer under the pointer itself; the panel adds no second report.
  p.answered.set_handler([&card](bool act) { card.answer(act); });
  // Height for the width the panel gives the prompt, so that its wrapped texts fit.
  cell.layout_v.bind([&p, &cell] { return confirm_prompt_layout(p, cell.width.get()); });
  return p;
}

}  // namespace yvex::menu
