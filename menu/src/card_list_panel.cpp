/*
 * Builds the column that holds the resume row, a rule, the list rows, the exit rows or the confirm
 * prompt, and in mode 1 a footer. The fixed top of the column is made in the constructor; the rest
 * are conditional parts that come and go with the card state and the layout. Widths pass down from
 * the panel to its cells, while each cell's height constraint comes up from its content. Rows
 * share one run of keys, with 0 for the resume row, then the list rows, then the exit rows, and
 * those keys tie them to the card state.
 */
#include "yvex_menu/card_list_panel.hpp"

#include <algorithm>

namespace yvex::menu {

namespace {

// Mode 0 is the layout in which the panel fills the space between the screen's list top and
// bottom; in the other modes its height follows its content.
bool side_mode(const CardLayout& l) { return same_number(l.mode, 0); }

// A row list of the panel: list rows (keys 1 … n, shielded and dimmed while confirming, their
// edits reported) or exit rows (keys n + 1 …).
VBox& add_row_list(Element& inst, const ComponentLink& link, CardScreen& screen, bool list_rows) {
  const CardScreenState& s = screen.state();
  // Called again for each row that the repeater makes, long after add_row_list() has returned.
  // Hence the screen and the state are held by reference to the long-lived objects, and
  // `list_rows` by value.
  auto spec_for = [&screen, &s, list_rows](RowInstance<MenuEntry>& row) {
    CardRowSpec spec;
    spec.value = [&row] { return row.data.get(); };
    if (list_rows) {
      // Index 0 becomes key 1, because key 0 belongs to the resume row. The index is read inside
      // the function, so a row that changes place reports its new key.
      spec.key = [&row] { return card_item_key(row.index.get(), 1); };
      spec.shielded = [&s] { return s.confirming.get() != 0; };
      spec.edits = true;
    } else {
      // Exit keys go on where the list keys end: with 3 list rows the first exit row gets 0 + (3 +
      // 1) = 4. The count is read at each call, so the keys shift when the list changes length.
      spec.key = [&row, &s] { return card_item_key(row.index.get(), model_rows(s.list_rows.get()) + 1); };
    }
    spec.font_size = [&screen] { return screen.body_text_size().get(); };
    spec.note_font_size = [&screen] { return card_times(0.85, screen.detail_text_size().get()); };
    spec.min_height = [&screen] { return screen.row_min_height().get(); };
    spec.nominal_height = [&screen] { return screen.row_preferred_height().get(); };
    spec.content_x = [&screen] { return text_offset(screen.layout.get()); };
    spec.content_width = [&screen] { return screen.layout.get().panel_width; };
    spec.soft_highlight = [&screen] { return same_number(screen.layout.get().mode, 1); };
    return spec;
  };
  auto& group = add_row_group(inst, link, list_rows ? s.list_rows : s.exit_rows, spec_for,
                              list_rows ? "ItemRowList" : "ActionRowList");
  // Exit rows need neither dimming nor a shield, since their part stands only while `confirming`
  // is 0.
  if (list_rows) group.opacity.bind([&s] { return s.confirming.get() == 0 ? 1.0f : kDimmedOpacity; });
  return group;
}

// A fixed-height band of the panel (spacers and the separator).
Element& add_band(Element& inst, const char* name, std::function<float()> height) {
  auto& band = inst.add<Element>();
  band.test_name = name;
  band.width.bind([&inst] { return inst.width.get(); });
  band.height.bind(height);
  // The cell's constraint is taken from the band's height, which comes from `height` and not from
  // the cell, so the two do not depend on each other in a circle.
  inst.layout_v.bind([&band] { return fixed_cell(band.height.get()); });
  return band;
}

// A footer text filling its cell: sans at the footer size, left-aligned, wrapped.
MenuText& add_footer_text(Element& cell, const ComponentLink& link, CardScreen& screen, const char* name,
                          std::uint32_t color) {
  auto& t = cell.add<MenuText>(link);
  t.test_name = name;
  t.color.set(rgb(color));
  t.size.bind([&screen] { return screen.note_text_size().get(); });
  t.serif.set(false);
  t.halign.set(HAlign::Left);
  t.wrap.set(Wrap::Word);
  // The width must come from the cell, because the text wraps at it and the height that the cell
  // asks for below follows from that wrapping.
  t.width.bind([&cell] { return cell.width.get(); });
  t.height.bind([&cell] { return cell.height.get(); });
  cell.layout_v.bind([&t] { return t.own_info(true); });
  return t;
}

}  // namespace

// ---- the footer ----------------------------------------------------------------------------------

CardListFooter::CardListFooter(ComponentLink link, CardScreen& screen) : Component(std::move(link)) {
  test_name = "CardListFooter";
  const CardScreenState& s = screen.state();
  // A hidden block gets an empty model, so its repeater or bar has no rows to lay out and the
  // column's measured height shrinks with it.
  notes.bind([&screen, &s] { return screen.notes_hidden().get() ? empty_model<std::string>() : s.notice_lines.get(); });
  hints_first.bind([&screen, &s] { return screen.hints_hidden().get() ? empty_model<HintEntry>() : s.hints_first.get(); });
  hints_rest.bind([&screen, &s] { return screen.hints_hidden().get() ? empty_model<HintEntry>() : s.hints_rest.get(); });
  // What is left of the band to the right of the text column. With a band from 0 to 400, `panel_x`
  // 40 and `panel_width` 320 it is 400 - 40 - 320 = 40, and `line_width` below then comes out at
  // 320, the panel width again.
  right_margin.bind([&screen] {
    const CardLayout& l = screen.layout.get();
    return (l.band_right - l.band_left) - text_offset(l) - l.panel_width;
  });
  line_width.bind([this, &screen] {
    const CardLayout& l = screen.layout.get();
    return (l.band_right - l.band_left) - text_offset(l) - right_margin.get();
  });

  column_ = &add<VBox>();
  column_->test_name = "footer-column";
  column_->spacing.set(8);
  column_->padding.bind([this, &screen] { return Padding{screen.text_inset().get(), 8, right_margin.get(), 0}; });
  column_->width.bind([this] { return width.get(); });
  column_->height.bind([this] { return height.get(); });

  divider_ = &column_->add<RectElement>();
  divider_->test_name = "footer-divider";
  divider_->brush.set(solid(argb(kCardRule)));
  divider_->layout_v.set(fixed_cell(1));

  note_list_ = &column_->add<VBox>();
  note_list_->test_name = "footer-notes";
  note_list_->spacing.set(8);
  notes_repeater_ = &note_list_->add<Repeater<std::string>>([this, &screen](RowInstance<std::string>& inst) {
    add_footer_text(inst, child_link(), screen, "footer-note", kNoteLine).text.bind([&inst] { return inst.data.get(); });
  });
  notes_repeater_->model.bind([this] { return notes.get(); });

  // The device line is made only while `show_device_line` holds, so when there is no room it takes
  // no height in the column.
  device_slot_ = &column_->add<Conditional>([this, &screen, &s](Element& inst) {
    add_footer_text(inst, child_link(), screen, "footer-device-line", kDeviceLine).text.bind([&s] { return s.device_line.get(); });
  });

  hint_bar_ = &column_->add<HintBar>(child_link());
  hint_bar_->test_name = "footer-hints";
  hint_bar_->side_text.set("");
  hint_bar_->leading_pieces.bind([this] { return hints_first.get(); });
  hint_bar_->pieces.bind([this] { return hints_rest.get(); });
  hint_bar_->font_size.bind([&screen] { return screen.hint_text_size().get(); });
  // The bar is as wide as the text column (`line_width`) and breaks its rows to fit it: its
  // cell asks for no minimum, or the column would widen to every hint side by side.
  hint_bar_->cell_h.bind([this] {
    const LayoutInfo h = hint_bar_->own_info(false);
    return std::optional<LayoutInfo>(LayoutInfo{0, h.preferred, kNoMaximum, 1});
  });

  // Counts the notes and the hints but not the device line, whose height the fit test below adds
  // from the screen's measured copy. The test therefore does not depend on its own outcome.
  content_height.bind([this] {
    return note_list_->own_info(true).preferred + hint_bar_->own_info(true).preferred + 24;
  });
  // The line is shown if the whole stack still ends at or above `overlay_limit`. With list top
  // 100, list content 300, footer content 80 and a line of 20, the need is 100 + 300 + 80 + 20 + 8
  // = 508: a limit of 508 shows the line, 507 drops it. The sum is formed in double, so that
  // rounding does not tip a close case.
  show_device_line.bind([this, &screen] {
    const CardLayout& l = screen.layout.get();
    double need = static_cast<double>(screen.list_top().get()) + screen.list_content_height().get() +
                  content_height.get() + screen.device_line_height.get() + 8;
    return static_cast<double>(l.overlay_limit) >= need;
  });
  device_slot_->condition.bind([this] { return show_device_line.get(); });
}

// The children's bindings read properties of this class, and C++ destroys those members before the
// base class part. Clearing the children first keeps a binding from reading a property that is
// gone.
CardListFooter::~CardListFooter() { clear_children(); }

// Each repeater instance holds its text as first child, put there by the factory in the
// constructor, which is what the cast rests on. Instances without children are skipped. The
// pointers stay owned by the tree and are good only until the notes are rebuilt.
std::vector<MenuText*> CardListFooter::note_lines() const {
  std::vector<MenuText*> out;
  for (const auto& inst : notes_repeater_->children()) {
    if (!inst->children().empty()) out.push_back(static_cast<MenuText*>(inst->children().front().get()));
  }
  return out;
}

MenuText* CardListFooter::device_line() const { return instance_child<MenuText>(*device_slot_); }

// ---- the panel -----------------------------------------------------------------------------------

CardListPanel::CardListPanel(ComponentLink link, CardScreen& screen) : Component(std::move(link)) {
  test_name = "CardListPanel";
  const CardScreenState& s = screen.state();
  const MenuStyle& style = shared().style;
  // A compact screen halves the gaps. The screen is compact only in mode 0, so in practice 14
  // becomes 7 above the rule and 10 becomes 5 below it, while the 10 and 6 of the other modes stay
  // as they are.
  auto gap_scale = [&screen] { return screen.compact.get() ? 0.5f : 1.0f; };
  panel_width.bind([&screen] { return screen.panel_width.get(); });
  gap_above_rule.bind([&screen, gap_scale] { return (side_mode(screen.layout.get()) ? 14.0f : 10.0f) * gap_scale(); });
  gap_below_rule.bind([&screen, gap_scale] { return (side_mode(screen.layout.get()) ? 10.0f : 6.0f) * gap_scale(); });
  dim_opacity.bind([&s] { return s.confirming.get() == 0 ? 1.0f : kDimmedOpacity; });

  // The panel starts at the band's left edge, not at the text column; that is why rows, rule and
  // prompt inside it shift their content by text_offset().
  x.bind([&screen] { return screen.layout.get().band_left; });
  y.bind([&screen] { return screen.list_top().get(); });
  width.bind([this] { return panel_width.get(); });

  column_ = &add<VBox>();
  column_->test_name = "card-list-column";
  column_->align.set(Align::Start);
  column_->width.bind([this] { return width.get(); });
  column_->height.bind([this] { return height.get(); });
  // In mode 0 the height is the distance from list top to list bottom, held at 0 if the bottom
  // lies above the top: 200 to 700 gives 500, 200 to 180 gives 0. In the other modes the column's
  // preferred height decides, so the panel grows and shrinks with its parts.
  panel_height.bind([this, &screen] {
    if (side_mode(screen.layout.get())) return std::max(0.0f, sane_length(screen.list_bottom().get() - screen.list_top().get()));
    return column_->own_info(true).preferred;
  });
  height.bind([this] { return panel_height.get(); });

  resume_band_ = &column_->add<Element>();
  resume_band_->test_name = "resume-band";
  resume_band_->opacity.bind([this] { return dim_opacity.get(); });
  CardRowSpec resume;
  resume.value = [&s] { return s.resume_row.get(); };
  // A constant key: the resume row stands before the list and does not move when the rows below it
  // change.
  resume.key = [] { return 0; };
  resume.font_size = [&screen] { return screen.large_text_size().get(); };
  resume.note_font_size = [&screen] { return card_times(0.85, screen.detail_text_size().get()); };
  resume.min_height = [&screen] { return screen.large_control_size().get(); };
  // Copies the function just assigned, so this line has to stay after the one that sets
  // `min_height`; placed earlier it would copy an empty function.
  resume.nominal_height = resume.min_height;
  resume.content_x = [&screen] { return text_offset(screen.layout.get()); };
  resume.content_width = [&screen] { return screen.layout.get().panel_width; };
  resume.shielded = [&s] { return s.confirming.get() != 0; };
  resume.soft_highlight = [&screen] { return same_number(screen.layout.get().mode, 1); };
  // Forces the highlight only when all three hold: large metrics, a nonzero `input_mode` and no
  // confirmation open. Without the last test the row would stay lit while it is dimmed and
  // shielded.
  resume.force_highlight = [&style, &s] {
    return style.large_metrics.get() && style.input_mode.get() != 0 && s.confirming.get() == 0;
  };
  resume_ = &add_card_row(*resume_band_, child_link(), std::move(resume));

  auto& gap_above = column_->add<Element>();
  gap_above.test_name = "gap-above-rule";
  gap_above.layout_v.bind([this] { return fixed_cell(gap_above_rule.get()); });
  rule_band_ = &column_->add<Element>();
  rule_band_->test_name = "rule-band";
  rule_band_->layout_v.set(fixed_cell(1));
  // The rule sits in a group of its own so that the group's opacity can dim it while the band
  // keeps its fixed height of 1 in the column.
  auto& rule_group = rule_band_->add<Element>();
  rule_group.test_name = "rule-group";
  rule_group.opacity.bind([this] { return dim_opacity.get(); });
  rule_ = &add_text_rule(rule_group, screen);
  // add_text_rule() has already bound x to the text offset. Kept along with the group's own shift,
  // an offset of 40 would count twice and put the rule at 80.
  rule_->x.set(0);  // the group stands at the text column
  rule_group.x.bind([&screen] { return text_offset(screen.layout.get()); });
  rule_group.width.bind([&screen] { return screen.layout.get().panel_width; });
  rule_group.height.set(1);
  auto& gap_below = column_->add<Element>();
  gap_below.test_name = "gap-below-rule";
  gap_below.layout_v.bind([this] { return fixed_cell(gap_below_rule.get()); });

  // Comes last, because the parts are appended to the same column and have to follow the resume
  // row and the rule.
  build_parts(screen);
}

// Works in two steps: first every part is added and stored in `parts_`, then the conditions are
// bound through those entries. The order of the add_part() calls is the order in the column; the
// index only says where to find a part again.
void CardListPanel::build_parts(CardScreen& screen) {
  const CardScreenState& s = screen.state();
  const ComponentLink link = child_link();
  // Makes a height function that reads the layout each time it is called, so a gap follows a
  // change of mode. The numbers are captured by value because the function outlives this call. For
  // the spacer above, mode 0 gives 22, or 11 when compact, and the other modes give 14.
  auto gap = [&screen](float side, float other) {
    return [&screen, side, other] {
      return (side_mode(screen.layout.get()) ? side : other) * (screen.compact.get() ? 0.5f : 1.0f);
    };
  };
  auto add_part = [this](std::size_t index, const char* name, Conditional::Factory factory) {
    auto& c = column_->add<Conditional>(std::move(factory));
    c.test_name = name;
    parts_[index] = &c;
  };
  // The factories run when a part comes to stand, after build_parts() has returned, so `link` and
  // `gap` are captured by copy; a reference to these locals would dangle.
  add_part(kItemRows, "ItemRowListPart", [link, &screen](Element& inst) { add_row_list(inst, link, screen, true); });
  add_part(kSpacerAbove, "ActionSpacerAbove", [gap](Element& inst) { add_band(inst, "ActionSpacerAbove", gap(22, 14)); });
  add_part(kSeparator, "ActionSeparator", [&screen](Element& inst) {
    auto& band = add_band(inst, "ActionSeparator", [] { return 1.0f; });
    add_text_rule(band, screen);
  });
  add_part(kSpacerBelow, "ActionSpacerBelow", [gap](Element& inst) { add_band(inst, "ActionSpacerBelow", gap(10, 6)); });
  add_part(kActionRows, "ActionRowListPart", [link, &screen](Element& inst) { add_row_list(inst, link, screen, false); });
  add_part(kPrompt, "CardListPrompt", [link, &screen](Element& inst) {
    add_card_prompt(inst, link, screen, [&screen] { return screen.prompt_spacing_unit().get(); },
                    [&screen] { return same_number(screen.layout.get().mode, 1); });
  });
  add_part(kFooter, "CardListFooterPart", [link, &screen](Element& inst) {
    auto& f = inst.add<CardListFooter>(link, screen);
    f.width.bind([&inst] { return inst.width.get(); });
    f.height.bind([&inst] { return inst.height.get(); });
    // Asks the footer's inner column for its height rather than the footer, whose own height is
    // bound to this cell.
    inst.layout_v.bind([&f] { return f.column().own_info(true); });
  });

  // With exit rows and an open list, the spacer above, the separator and the spacer below all
  // stand. If the list is collapsed, only the spacer below remains, as the gap between the rule
  // and what follows; without exit rows all three go.
  auto exits = [&s] { return model_rows(s.exit_rows.get()) > 0; };
  parts_[kItemRows]->condition.bind([&screen] { return !screen.list_collapsed().get(); });
  parts_[kSpacerAbove]->condition.bind([&screen, exits] { return exits() && !screen.list_collapsed().get(); });
  parts_[kSeparator]->condition.bind([&screen, exits] { return exits() && !screen.list_collapsed().get(); });
  parts_[kSpacerBelow]->condition.bind(exits);
  // This condition and the next are exact opposites, so the exit rows and the prompt take turns in
  // the same place and never stand together.
  parts_[kActionRows]->condition.bind([&s] { return s.confirming.get() == 0; });
  parts_[kPrompt]->condition.bind([&s] { return s.confirming.get() != 0; });
  parts_[kFooter]->condition.bind([&screen] { return same_number(screen.layout.get().mode, 1); });
}

CardListPanel::~CardListPanel() {
  // The parts read the panel's properties: they go first.
  clear_children();
}

// The index is checked before the array is touched; an index of `kParts` or more goes to
// invalid_dynamic_index().
Conditional& CardListPanel::part(std::size_t index) const {
  if (index >= kParts) invalid_dynamic_index(index);
  return *parts_[index];
}

Element* CardListPanel::part_element(std::size_t index) const { return instance_child<Element>(part(index)); }
// row_group_rows() turns a null group into an empty vector, so callers need not ask first whether
// the part stands. The rows belong to the tree and go away with their part.
std::vector<MenuRow*> CardListPanel::list_rows() const { return row_group_rows(part_element(kItemRows)); }
std::vector<MenuRow*> CardListPanel::exit_rows() const { return row_group_rows(part_element(kActionRows)); }
ConfirmPrompt* CardListPanel::prompt() const { return instance_child<ConfirmPrompt>(part(kPrompt)); }
CardListFooter* CardListPanel::footer() const { return instance_child<CardListFooter>(part(kFooter)); }

}  // namespace yvex::menu
