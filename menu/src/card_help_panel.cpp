/*
 * Lays out a help column from up to five parts: a divider, a caption, a group of lines, a detail
 * row and a hint bar. `column_infos` collects what the present parts ask for, the solver turns
 * that into the spans in `column_`, and each part binds its y and height to its span through
 * `column_cell`. The caption and the detail row can be absent, so both functions must skip the
 * same parts and keep the same order.
 */
#include "yvex_menu/card_help_panel.hpp"

namespace yvex::menu {

namespace {

constexpr std::uint32_t kDetailText = 0x9A93A6;

// The panel's plain sans texts.
void panel_text_look(MenuText& t, Color color, HAlign align) {
  t.serif.set(false);
  t.outlined.set(false);
  t.color.set(color);
  t.halign.set(align);
}

}  // namespace

CardHelpPanel::CardHelpPanel(ComponentLink link) : Component(std::move(link)) {
  // The conditional and repeated parts read the panel's properties through this weak handle
  // instead of a bare pointer.
  const std::weak_ptr<Element*> panel = weak();
  auto width_of_panel = [panel] { return read_embedder<CardHelpPanel>(panel, [](CardHelpPanel& p) { return p.column_width.get(); }); };
  auto text_size_of_panel = [panel] {
    return read_embedder<CardHelpPanel>(panel, [](CardHelpPanel& p) { return p.text_font_size.get(); });
  };
  auto cell_of_panel = [panel](int part) {
    return read_embedder<CardHelpPanel>(panel, [part](CardHelpPanel& p) { return p.column_cell(part); });
  };

  divider_ = &add<RectElement>();
  divider_->test_name = "panel-divider";
  divider_->brush.set(solid(argb(kPanelDivider)));
  // Must not be evaluated before the constructor is through: `column_cell` goes through the
  // caption and detail slots, which are assigned further down.
  divider_->y.bind([this] { return column_cell(0).pos; });
  divider_->width.bind([this] { return column_width.get(); });
  divider_->height.set(1);

  caption_slot_ = &add<Conditional>([this, panel, width_of_panel, cell_of_panel](Element& inst) {
    auto& t = inst.add<HelpText>(child_link());
    // The caption lays its lines out from the left here, where the help text's own default is
    // the right edge.
    t.halign.set(HAlign::Left);
    t.text.bind([panel] { return read_embedder<CardHelpPanel>(panel, [](CardHelpPanel& p) { return p.caption.get(); }); });
    t.size.bind([panel] {
      return read_embedder<CardHelpPanel>(panel, [](CardHelpPanel& p) { return p.caption_font_size.get(); });
    });
    t.width.bind(width_of_panel);
    t.y.bind([cell_of_panel] { return cell_of_panel(1).pos; });
    t.height.bind([cell_of_panel] { return cell_of_panel(1).size; });
  });
  caption_slot_->condition.bind([this] { return show_caption.get(); });

  lines_box_ = &add<VBox>();
  lines_box_->test_name = "panel-lines";
  // The gap between the lines only; the gap between the column's parts is set separately below, 6
  // or 8.
  lines_box_->spacing.bind([this] { return compact.get() ? 4.0f : 8.0f; });
  lines_box_->y.bind([this] { return column_cell(2).pos; });
  lines_box_->height.bind([this] { return column_cell(2).size; });
  lines_box_->width.bind([this] { return column_width.get(); });
  lines_ = &lines_box_->add<Repeater<std::string>>([this, width_of_panel, text_size_of_panel](RowInstance<std::string>& inst) {
    auto& t = inst.add<MenuText>(child_link());
    t.test_name = "panel-line";
    panel_text_look(t, rgb(kHelpTextColor), HAlign::Left);
    t.wrap.set(Wrap::Word);
    t.text.bind([&inst] { return inst.data.get(); });
    t.size.bind(text_size_of_panel);
    t.width.bind(width_of_panel);
    t.height.bind([&inst] { return inst.height.get(); });
    // The line's text tells the instance how tall it wants to be, and the instance's solved height
    // comes back as the text's height.
    inst.layout_v.bind([&t] { return text_cell_v(t); });
  });
  lines_->model.bind([this] { return lines.get(); });

  detail_slot_ = &add<Conditional>([this, panel, width_of_panel, text_size_of_panel, cell_of_panel](Element& inst) {
    auto& row = inst.add<HBox>();
    row.test_name = "panel-detail";
    row.width.bind(width_of_panel);
    row.y.bind([cell_of_panel] { return cell_of_panel(3).pos; });
    row.height.bind([cell_of_panel] { return cell_of_panel(3).size; });
    // Adds one text to the row. A stretch of 1 lets the label take the spare width, which pushes
    // the value, with 0, to the right end.
    auto detail_text = [this, &row, text_size_of_panel](HAlign align, float stretch) {
      auto& t = row.add<MenuText>(child_link());
      panel_text_look(t, rgb(kDetailText), align);
      t.size.bind(text_size_of_panel);
      t.cell_h.bind([&t, stretch] { return std::optional<LayoutInfo>(text_cell_h(t, stretch)); });
      t.cell_v.bind([&t] { return std::optional<LayoutInfo>(text_cell_v(t)); });
      return &t;
    };
    // The label has to be added before the value: the accessors below find them as children 0 and
    // 1.
    detail_text(HAlign::Left, 1)->text.bind([panel] {
      return read_embedder<CardHelpPanel>(panel, [](CardHelpPanel& p) { return p.detail_label.get(); });
    });
    detail_text(HAlign::Right, 0)->text.bind([panel] {
      return read_embedder<CardHelpPanel>(panel, [](CardHelpPanel& p) { return p.detail_value.get(); });
    });
  });
  // The same condition as for the caption, yet the cell lookup tests each slot by itself, so the
  // two could be given different conditions without changing it.
  detail_slot_->condition.bind([this] { return show_caption.get(); });

  hint_bar_ = &add<HintBar>(child_link());
  hint_bar_->test_name = "panel-hints";
  hint_bar_->leading_pieces.bind([this] { return hint_line_1.get(); });
  hint_bar_->pieces.bind([this] { return hint_line_2.get(); });
  hint_bar_->font_size.bind([this] { return hint_font_size.get(); });
  hint_bar_->width.bind([this] { return column_width.get(); });
  hint_bar_->y.bind([this] { return column_cell(4).pos; });
  hint_bar_->height.bind([this] { return column_cell(4).size; });

  auto spacing = [this] { return compact.get() ? 6.0f : 8.0f; };
  // Solved again when the height, the spacing or any part's wishes change. `layout_v` below
  // combines the same infos but does not read the height, so asking for space does not depend on
  // the space given.
  column_.bind([this, spacing] { return solve_along(column_infos(), height.get(), spacing(), Align::Stretch); });
  layout_v.bind([this, spacing] { return combine_along(column_infos(), spacing(), 0, 0); });
}

// One entry for each part present, in the order of the part numbers 0 to 4 that `column_cell`
// takes.
std::vector<LayoutInfo> CardHelpPanel::column_infos() const {
  std::vector<LayoutInfo> out;
  // The divider: with minimum and maximum both 1 it stays one pixel high despite its stretch.
  out.push_back({1, 0, 1, 1});
  if (HelpText* t = caption_text()) out.push_back({t->own_info(true).min, t->preferred_height.get(), kNoMaximum, 1});
  out.push_back(lines_box_->own_info(true));
  if (HBox* row = detail_row()) out.push_back(row->own_info(true));
  out.push_back(hint_bar_->layout_v.get());
  return out;
}

// Maps a fixed part number to its place among the present parts. With caption and detail row both
// absent, the lines (2) are at index 1 and the hint bar (4) at index 2; with both present the
// number is the index. An absent part gets an empty span.
Span1 CardHelpPanel::column_cell(int part) const {
  const bool has_caption = caption_text() != nullptr, has_detail = detail_row() != nullptr;
  if ((part == 1 && !has_caption) || (part == 3 && !has_detail)) return {};
  std::size_t i = static_cast<std::size_t>(part);
  // Each absent part moves only those after it: a missing caption shifts 2, 3 and 4, a missing
  // detail row just 4.
  if (part > 1 && !has_caption) --i;
  if (part > 3 && !has_detail) --i;
  const auto& cells = column_.get();
  // Gives an empty span instead of reading past the end when the solved cells are fewer than the
  // slots suggest.
  return i < cells.size() ? cells[i] : Span1{};
}

HelpText* CardHelpPanel::caption_text() const { return instance_child<HelpText>(*caption_slot_); }
HBox* CardHelpPanel::detail_row() const { return instance_child<HBox>(*detail_slot_); }

// Null while the detail row is absent; otherwise the cast relies on the order in which the factory
// added the row's two texts.
MenuText* CardHelpPanel::detail_label_text() const {
  HBox* row = detail_row();
  return row == nullptr ? nullptr : static_cast<MenuText*>(row->children()[0].get());
}

MenuText* CardHelpPanel::detail_value_text() const {
  HBox* row = detail_row();
  return row == nullptr ? nullptr : static_cast<MenuText*>(row->children()[1].get());
}

std::vector<MenuText*> CardHelpPanel::line_texts() const {
  std::vector<MenuText*> out;
  for (const auto& inst : lines_->children()) {
    // Skips an instance that has no text yet, so the result can be shorter than the model.
    if (!inst->children().empty()) out.push_back(static_cast<MenuText*>(inst->children().front().get()));
  }
  return out;
}

}  // namespace yvex::menu
