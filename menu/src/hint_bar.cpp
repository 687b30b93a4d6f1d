/*
 * Lays out a bar of key hints with a side text, using one, two or three rows depending on the
 * width. Hidden measuring rows hold the same content unsplit, and comparing their preferred widths
 * with the bar's width decides whether the leading hints and then the side text leave the main
 * row. Conditional slots build the parts for the chosen arrangement, and a solved column gives
 * each row its position and height. Within a row, HintLine repeats HintItem over a model, and each
 * item places its badges before its label.
 */
#include "yvex_menu/hint_bar.hpp"

#include <algorithm>

#include "yvex_menu/shared_pieces.hpp"
#include "yvex_menu/value_label.hpp"

namespace yvex::menu {

namespace {

// The hint's own texts: plain sans in the hint colour, whatever the palette says.
void hint_text_look(MenuText& t) {
  t.serif.set(false);
  t.outlined.set(false);
  t.color.set(rgb(kHintText));
}

// Strictly wider, as lengths compare: by more than 1e-6.
bool wider_than(float preferred, float width) {
  return static_cast<double>(preferred) - static_cast<double>(width) > 1e-6;
}

// Offset that centres inner within outer: 30 and 20 give 5. An inner part that is taller than the
// outer one stays at 0 instead of moving up.
float half_rest(float outer, float inner) {
  float rest = static_cast<float>(static_cast<double>(outer) - static_cast<double>(inner));
  return std::max(rest, 0.0f) * 0.5f;
}

}  // namespace

// ---- one hint ---------------------------------------------------------------------------------

HintItem::HintItem(ComponentLink link, std::weak_ptr<Element*> line) : link_(std::move(link)) {
  spacing.set(kHintBadgeGap);
  // Font size and height come from the enclosing line through a weak handle, so the item holds no
  // raw pointer to its embedder.
  text_size.bind([line] { return sane_length(read_embedder<HintLine>(line, [](HintLine& l) { return l.font_size.get(); })); });
  line_height.bind([line] { return sane_length(read_embedder<HintLine>(line, [](HintLine& l) { return l.height.get(); })); });
  badges_ = &add<Repeater<HintPiece>>([this](RowInstance<HintPiece>& inst) {
    auto& b = inst.add<GlyphBadge>(link_);
    b.glyph.bind([&inst] { return inst.data.get(); });
    b.size.bind([this] { return static_cast<float>(0.85 * static_cast<double>(text_size.get())); });
    b.y.bind([this, &b] { return half_rest(line_height.get(), b.badge_height.get()); });
    // Each badge takes exactly its own width; its height has no upper bound.
    inst.layout_h.bind([&b] {
      float w = b.badge_width.get();
      return LayoutInfo{w, w, w, b.own_info(false).stretch};
    });
    inst.layout_v.bind([&b] {
      float h = b.badge_height.get();
      return LayoutInfo{h, h, kNoMaximum, b.own_info(true).stretch};
    });
  });
  badges_->model.bind([this] { return row.get().pieces; });
  label_ = &add<MenuText>(link_);
  label_->test_name = "hint-label";
  hint_text_look(*label_);
  label_->text.bind([this] { return row.get().label; });
  label_->size.bind([this] { return text_size.get(); });
  label_->cell_h.bind([this] { return std::optional<LayoutInfo>(text_cell_h(*label_, 0)); });
  label_->cell_v.bind([this] { return std::optional<LayoutInfo>(text_cell_v(*label_)); });
}

// Instances without content are skipped, so the result can be shorter than the model. The cast
// relies on the badge being each instance's first child.
std::vector<GlyphBadge*> HintItem::badges() const {
  std::vector<GlyphBadge*> out;
  for (const auto& inst : badges_->children()) {
    if (!inst->children().empty()) out.push_back(static_cast<GlyphBadge*>(inst->children().front().get()));
  }
  return out;
}

// ---- a line of hints --------------------------------------------------------------------------

HintLine::HintLine(ComponentLink link, bool is_packed) : packed(is_packed), link_(std::move(link)) {
  spacing.set(kHintSpacing);
  align.set(packed ? Align::Start : Align::Stretch);
  repeater_ = &add<Repeater<HintEntry>>([this](RowInstance<HintEntry>& inst) {
    // The item receives this line's weak handle and reads font size and height through it; its own
    // width and height come from the repeater instance.
    auto& item = inst.add<HintItem>(link_, weak());
    item.row.bind([&inst] { return inst.data.get(); });
    item.index.bind([&inst] { return inst.index.get(); });
    item.width.bind([&inst] { return inst.width.get(); });
    item.height.bind([&inst] { return inst.height.get(); });
    inst.layout_h.bind([&item] {
      LayoutInfo i = item.cell_info(false);
      // A hint claims no weighted share of spare width, but keeps its other limits.
      i.stretch = 0;
      return i;
    });
    inst.layout_v.bind([&item] { return item.cell_info(true); });
  });
  bind_hint_model(*repeater_, pieces);
}

std::vector<HintItem*> HintLine::items() const {
  std::vector<HintItem*> out;
  for (const auto& inst : repeater_->children()) {
    if (!inst->children().empty()) out.push_back(static_cast<HintItem*>(inst->children().front().get()));
  }
  return out;
}

// A packed line accepts any width although its hints stay at the start, so the row it fills may be
// wider than its content.
LayoutInfo HintLine::own_info(bool vertical_axis) const {
  LayoutInfo info = HBox::own_info(vertical_axis);
  if (packed && !vertical_axis) info.max = kNoMaximum;
  return info;
}

// ---- the bar ----------------------------------------------------------------------------------

HintBar::HintBar(ComponentLink link) : Component(std::move(link)) {
  const std::weak_ptr<Element*> bar = weak();
  // The measuring rows take their width from here, not from the split decision.
  measure_width.bind([this] { return width.get(); });

  // The hidden measuring rows: nothing inside a zero-size clip is drawn or hit.
  measure_box_ = &add<ClipElement>();
  measure_box_->test_name = "hint-measure";
  auto& holder = measure_box_->add<Element>();
  holder.width.bind([this] { return width.get(); });
  // The measuring cell is the first entry of the solved column.
  holder.y.bind([this] { return column().front().pos; });
  auto measuring_row = [this, &holder](const char* name) {
    auto& row = holder.add<HBox>();
    row.test_name = name;
    row.spacing.set(kHintSpacing);
    row.width.bind([this] { return measure_width.get(); });
    return &row;
  };
  // The binding keeps a reference to the model property, so only a member of the bar may be
  // passed, as pieces and leading_pieces are.
  auto measuring_line = [this](HBox& row, const Property<ModelHandle<HintEntry>>& model) {
    auto& line = row.add<HintLine>(child_link());
    line.pieces.bind([&model] { return model.get(); });
    line.font_size.bind([this] { return font_size.get(); });
  };
  auto measuring_text = [this](HBox& row) {
    auto& t = row.add<TextElement>();
    t.test_name = "hint-measure-text";
    t.family.set(Family::Sans);
    t.text.bind([this] { return side_text.get(); });
    t.size.bind([this] { return font_size.get(); });
    t.color.bind([this] { return shared().metrics.foreground.get().from; });
    t.accessible_role.set(kRoleText);
    t.accessible_label.bind([this] { return side_text.get(); });
  };
  // The short row measures the main hints with the side text. The full row also has the leading
  // hints, so it shows what everything on one row would need.
  short_ = measuring_row("hint-short-measure");
  measuring_line(*short_, pieces);
  measuring_text(*short_);
  full_ = measuring_row("hint-full-measure");
  measuring_line(*full_, leading_pieces);
  measuring_line(*full_, pieces);
  measuring_text(*full_);

  // Both placements of the side text go through this helper, so look, text and size stay the same
  // wherever it lands.
  auto side_text_part = [bar](MenuText& t) {
    hint_text_look(t);
    t.text.bind([bar] { return read_embedder<HintBar>(bar, [](HintBar& b) { return b.side_text.get(); }); });
    t.size.bind([bar] { return read_embedder<HintBar>(bar, [](HintBar& b) { return b.font_size.get(); }); });
  };
  auto leading_pieces_of = [bar] {
    return read_embedder<HintBar>(bar, [](HintBar& b) { return b.leading_pieces.get(); });
  };
  auto font_size_of = [bar] { return read_embedder<HintBar>(bar, [](HintBar& b) { return b.font_size.get(); }); };

  // The leading hints' own row, present only while split. It spans the bar's full width and takes
  // its place from slot 0 of the column.
  leading_slot_ = &add<Conditional>([this, bar, leading_pieces_of, font_size_of](Element& inst) {
    auto& line = inst.add<HintLine>(child_link(), true);
    line.test_name = "hint-leading-row";
    line.pieces.bind(leading_pieces_of);
    line.font_size.bind(font_size_of);
    inst.y.bind([bar] { return read_embedder<HintBar>(bar, [](HintBar& b) { return b.column_cell(0).pos; }); });
    inst.height.bind([bar] { return read_embedder<HintBar>(bar, [](HintBar& b) { return b.column_cell(0).size; }); });
    inst.width.bind([bar] { return read_embedder<HintBar>(bar, [](HintBar& b) { return b.width.get(); }); });
    line.width.bind([&inst] { return inst.width.get(); });
    line.height.bind([&inst] { return inst.height.get(); });
  });
  leading_slot_->condition.bind([this] { return split_rows.get(); });

  // Children are added in reading order: leading hints, main hints, spacer, side text. Changing
  // the order of these calls changes the order on screen.
  main_row_ = &add<HBox>();
  main_row_->test_name = "hint-main-row";
  main_row_->spacing.set(kHintSpacing);
  main_row_->width.bind([this] { return width.get(); });
  main_row_->y.bind([this] { return column_cell(1).pos; });
  main_row_->height.bind([this] { return column_cell(1).size; });
  // This slot's condition is the opposite of leading_slot_'s, so the leading hints are wanted in
  // exactly one of the two places.
  inline_leading_slot_ = &main_row_->add<Conditional>([this, leading_pieces_of, font_size_of](Element& inst) {
    auto& line = inst.add<HintLine>(child_link());
    line.test_name = "hint-inline-leading";
    line.pieces.bind(leading_pieces_of);
    line.font_size.bind(font_size_of);
    line.width.bind([&inst] { return inst.width.get(); });
    line.height.bind([&inst] { return inst.height.get(); });
    bind_instance_cell(inst, line);
  });
  inline_leading_slot_->condition.bind([this] { return !split_rows.get(); });
  main_line_ = &main_row_->add<HintLine>(child_link());
  main_line_->test_name = "hint-main-line";
  main_line_->pieces.bind([this] { return pieces.get(); });
  main_line_->font_size.bind([this] { return font_size.get(); });
  spacer_ = &main_row_->add<Element>();
  spacer_->test_name = "hint-spacer";
  inline_side_slot_ = &main_row_->add<Conditional>([this, side_text_part](Element& inst) {
    auto& t = inst.add<MenuText>(child_link());
    t.test_name = "hint-side-text";
    side_text_part(t);
    t.width.bind([&inst] { return inst.width.get(); });
    t.height.bind([&inst] { return inst.height.get(); });
    // The instance answers for its text, because the main row asks the slot's instance for its
    // limits, not the text inside it.
    inst.layout_h.bind([&t] { return text_cell_h(t, 0); });
    inst.layout_v.bind([&t] { return text_cell_v(t); });
  });
  inline_side_slot_->condition.bind([this] { return !side_text_below.get(); });

  // The side text's own row at the bottom, right-aligned across the full width. Its condition is
  // the opposite of the inline slot's, so the text is not shown twice.
  lower_side_slot_ = &add<Conditional>([this, bar, side_text_part](Element& inst) {
    auto& t = inst.add<MenuText>(child_link());
    t.test_name = "hint-lower-text";
    side_text_part(t);
    t.halign.set(HAlign::Right);
    t.width.bind([bar] { return read_embedder<HintBar>(bar, [](HintBar& b) { return b.width.get(); }); });
    inst.y.bind([bar] { return read_embedder<HintBar>(bar, [](HintBar& b) { return b.column_cell(2).pos; }); });
    t.height.bind([bar] { return read_embedder<HintBar>(bar, [](HintBar& b) { return b.column_cell(2).size; }); });
  });
  lower_side_slot_->condition.bind([this] { return side_text_below.get(); });

  // The decision reads the hidden full row because its content does not depend on split_rows.
  // Measuring the main row instead would form a loop, since its content changes with the answer.
  split_rows.bind([this] { return wider_than(full_->own_info(false).preferred, width.get()); });
  // The side text moves down only after the leading hints have. At width 600, a full row of 700
  // splits; a short row of 560 then keeps the text inline, while one of 650 sends it below.
  side_text_below.bind([this] { return split_rows.get() && wider_than(short_->own_info(false).preferred, width.get()); });

  column_.bind([this] { return solve_along(column_infos(true), height.get(), kHintRowGap, Align::Stretch); });
  // The infos include the measuring rows, so the unsplit width still counts in what the bar asks
  // for while it is split.
  layout_h.bind([this] { return combine_across(column_infos(false), 0, 0); });
  layout_v.bind([this] { return combine_along(column_infos(true), kHintRowGap, 0, 0); });
}

// Cell order is measuring, leading if present, main, lower text if present. column_cell turns
// slots into indexes by this order, so the two must change together.
std::vector<LayoutInfo> HintBar::column_infos(bool vertical) const {
  std::vector<LayoutInfo> out;
  const LayoutInfo rows[2] = {short_->own_info(vertical), full_->own_info(vertical)};
  LayoutInfo measured = combine_across(rows, 0, 0);
  // Caps the measuring cell's stretch at 1, whatever the two rows report.
  measured.stretch = std::min(measured.stretch, 1.0f);
  // The measuring cell is never any height, but the gap after it counts.
  if (vertical) measured = {0, 0, 0, measured.stretch};
  out.push_back(measured);
  if (HintLine* l = leading_row()) out.push_back(l->cell_info(vertical));
  out.push_back(main_row_->own_info(vertical));
  if (MenuText* t = lower_side_text()) out.push_back(vertical ? text_cell_v(*t) : text_cell_h(*t, 0));
  return out;
}

// Slot 0 is the leading row, 1 the main row and 2 the lower text; an absent part gives an empty
// span. The main row is at index 2 with a leading row and at 1 without, because index 0 belongs to
// the measuring cell.
Span1 HintBar::column_cell(int slot) const {
  const auto& cells = column_.get();
  const bool leading = leading_row() != nullptr;
  std::size_t i = 0;
  if (slot == 0) {
    if (!leading) return {};
    i = 1;
  } else if (slot == 1) {
    i = leading ? 2 : 1;
  } else {
    if (lower_side_text() == nullptr) return {};
    // The lower text is the last cell whether or not a leading row precedes it.
    i = cells.size() - 1;
  }
  // The bound check covers a column with fewer cells than the slots now present would need.
  return i < cells.size() ? cells[i] : Span1{};
}

HintLine* HintBar::leading_row() const { return instance_child<HintLine>(*leading_slot_); }
HintLine* HintBar::inline_leading_line() const { return instance_child<HintLine>(*inline_leading_slot_); }
MenuText* HintBar::inline_side_text() const { return instance_child<MenuText>(*inline_side_slot_); }
MenuText* HintBar::lower_side_text() const { return instance_child<MenuText>(*lower_side_slot_); }

}  // namespace yvex::menu
