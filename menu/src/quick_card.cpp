/*
 * Builds the quick card: a column with a heading, a thin rule, and one CardEntry per quick row,
 * placed in the right-hand band of the card screen. Nearly all of it is bindings, so a change in
 * the screen's layout or state reaches position, text and rows without a rebuild. Input runs the
 * other way: an entry's handlers turn its row into an item key and call the shared card state. The
 * function at the end supplies the callbacks that create this card and the two other panels.
 */
#include "yvex_menu/quick_card.hpp"

#include "yvex_menu/card_action_panel.hpp"
#include "yvex_menu/card_list_panel.hpp"

namespace yvex::menu {

QuickCard::QuickCard(ComponentLink link, CardScreen& screen) : Component(std::move(link)) {
  test_name = "QuickCard";
  const CardScreenState& s = screen.state();
  // Bindings read through s, handlers write through card. Both are references, so the lambdas
  // below refer to the states themselves and stay valid after the constructor returns, as long as
  // those states live.
  CardScreenState& card = shared().card;
  card_width.bind([&screen] { return screen.layout.get().right_band_right - screen.layout.get().right_band_left; });
  opacity.bind([&s] { return s.confirming.get() == 0 ? 1.0f : kDimmedOpacity; });

  column_ = &add<VBox>();
  column_->test_name = "quick-card-column";
  column_->width.bind([this] { return width.get(); });
  column_->height.bind([this] { return height.get(); });
  x.bind([&screen] { return screen.layout.get().right_band_left; });
  width.bind([this] { return card_width.get(); });
  height.bind([this] { return column_->own_info(true).preferred; });
  // Anchored by its foot: when added rows make the column 30 units taller, y falls by 30 and the
  // bottom edge stays put.
  y.bind([this, &screen] { return screen.layout.get().bottom - kPanelFootMargin - height.get(); });

  heading_row_ = &column_->add<HBox>();
  heading_row_->test_name = "quick-heading-row";
  heading_row_->padding.bind([&screen] { return Padding{screen.card_text_inset.get(), 0, 0, kQuickHeadingGap}; });
  heading_ = &heading_row_->add<MenuText>(child_link());
  heading_->test_name = "quick-heading";
  heading_->text.bind([&s] { return s.quick_heading.get(); });
  heading_->size.bind([&screen] { return card_times(0.95, screen.detail_text_size().get()); });
  heading_->color.set(argb(kQuickHeading));
  heading_->halign.set(HAlign::Left);
  heading_->cell_h.bind([this] { return std::optional<LayoutInfo>(text_cell_h(*heading_, 0)); });
  heading_->cell_v.bind([this] { return std::optional<LayoutInfo>(text_cell_v(*heading_)); });

  divider_band_ = &column_->add<Element>();
  divider_band_->test_name = "quick-divider-band";
  divider_band_->layout_v.set(fixed_cell(1));
  divider_ = &divider_band_->add<RectElement>();
  divider_->test_name = "quick-divider";
  divider_->brush.set(solid(argb(kCardRule)));
  divider_->x.bind([&screen] { return screen.card_text_inset.get(); });
  divider_->width.bind([&screen] { return screen.layout.get().right_panel_width; });
  divider_->height.set(1);
  auto& gap = column_->add<Element>();
  gap.test_name = "quick-gap";
  gap.layout_v.set(fixed_cell(kQuickDividerGap));

  // Captured by value below, because rows can be created long after this constructor's locals are
  // gone.
  const ComponentLink entry_link = child_link();
  rows_ = &column_->add<Repeater<MenuEntry>>([this, entry_link, &screen, &s, &card](RowInstance<MenuEntry>& row) {
    // Worked out at every call, so it follows the row's index and the number of exit rows. With 3
    // exit rows, the row at index 1 has the key card_item_key(1, 5).
    auto key = [&row, &s] { return card_item_key(row.index.get(), model_rows(s.exit_rows.get()) + 2); };
    auto& e = row.add<CardEntry>(entry_link);
    e.test_name = "quick-entry";
    e.entry.bind([&row] { return row.data.get(); });
    e.index.bind([&row] { return row.index.get(); });
    e.position.bind(key);
    // No entry is current while a confirmation is open, even if its key still matches.
    e.is_current.bind([&s, key] { return s.confirming.get() == 0 && same_number(s.current_row.get(), key()); });
    e.touch_target_shown.bind([&s] { return s.confirming.get() != 0; });
    e.is_last.bind([this, &row] { return row.index.get() == rows_->instance_count() - 1; });
    e.glyph_size.bind([&screen] { return screen.body_text_size().get(); });
    e.content_width.bind([&screen] { return screen.layout.get().right_panel_width; });
    e.separator_x.bind([&screen] { return screen.card_text_inset.get(); });
    e.touch_width.bind([this] { return card_width.get(); });
    e.height.bind([&row] { return row.height.get(); });
    // The entry reports the size it wants to the row, and takes back the height the row was given.
    row.layout_v.bind([&e] { return e.own_info(true); });
    e.activated.set_handler([&card, key] { card.activate(key()); });
    e.choice_picked.set_handler([&card, key](std::int32_t c) { card.choose(key(), c); });
    e.value_set.set_handler([&card, key](float v) { card.slide(key(), v); });
    e.stepped.set_handler([&card, key](std::int32_t d) { card.step(key(), d); });
    // Must be added after the CardEntry: entries() casts the first child of each row.
    row.add<RowHoverReport>(entry_link.shared, e.pointer_inside, key);
  });
  rows_->test_name = "quick-rows";
  rows_->model.bind([&s] { return s.quick_rows.get(); });
}

// The children's bindings capture this and read members such as rows_, so they are destroyed here,
// before those members.
QuickCard::~QuickCard() { clear_children(); }

std::vector<CardEntry*> QuickCard::entries() const {
  std::vector<CardEntry*> out;
  rows_->structure_version();
  for (const auto& inst : rows_->children()) {
    // A row without children is skipped; the unchecked cast relies on the order in which the
    // constructor fills a row.
    if (!inst->children().empty()) out.push_back(static_cast<CardEntry*>(inst->children().front().get()));
  }
  return out;
}

CardPanelMakers card_panel_makers() {
  CardPanelMakers m;
  m.card_panel = [](CardScreen& screen, Element& inst) { inst.add<CardListPanel>(screen.child_link(), screen); };
  m.confirm_panel = [](CardScreen& screen, Element& inst) { inst.add<CardActionPanel>(screen.child_link(), screen); };
  m.card = [](CardScreen& screen, Element& inst) { inst.add<QuickCard>(screen.child_link(), screen); };
  return m;
}

}  // namespace yvex::menu
