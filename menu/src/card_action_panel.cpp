/*
 * Stacks five conditional parts in a column at the foot of the card screen: two single rows, a
 * divider, a group of repeated rows and a prompt. The conditions read the screen state, so a
 * nonzero `confirming` swaps the rows for the prompt without any code here rebuilding the panel.
 * Sizes flow upwards: the parts give the column its preferred height, that becomes the panel's
 * height, and the panel's y follows from it. The bindings hold `screen` by reference, so it must
 * outlive the panel.
 */
#include "yvex_menu/card_action_panel.hpp"

#include <algorithm>

namespace yvex::menu {

CardActionPanel::CardActionPanel(ComponentLink link, CardScreen& screen) : Component(std::move(link)) {
  test_name = "CardActionPanel";
  const CardScreenState& s = screen.state();
  const MenuStyle& style = shared().style;
  const ComponentLink rows_link = child_link();

  column_ = &add<VBox>();
  column_->test_name = "card-action-column";
  column_->width.bind([this] { return width.get(); });
  column_->height.bind([this] { return height.get(); });
  x.bind([&screen] { return screen.layout.get().band_left; });
  width.bind([&screen] { return screen.panel_width.get(); });
  // Taken from what the column asks for, not from `column_->height`, which is bound back to this
  // very height and would close a loop.
  height.bind([this] { return column_->own_info(true).preferred; });
  // The bottom edge stays put and the top moves: with a layout bottom of 700, a height of 250 puts
  // y at 450 less the foot margin.
  y.bind([this, &screen] { return screen.layout.get().bottom - kPanelFootMargin - height.get(); });

  auto add_part = [this](std::size_t index, const char* name, Conditional::Factory factory) {
    auto& c = column_->add<Conditional>(std::move(factory));
    c.test_name = name;
    parts_[index] = &c;
  };
  auto common = [&screen](CardRowSpec& spec) {
    spec.note_font_size = [&screen] { return card_times(0.85, screen.detail_text_size().get()); };
    spec.content_x = [&screen] { return text_offset(screen.layout.get()); };
    spec.content_width = [&screen] { return screen.layout.get().panel_width; };
  };
  // A factory runs when its condition is read in an update pass, after this constructor has
  // returned. The locals `rows_link` and `common` are therefore copied into it; only the screen,
  // its state and the style are held by reference.
  add_part(kResume, "ActionResume", [rows_link, &screen, &s, &style, common](Element& inst) {
    CardRowSpec spec;
    spec.value = [&s] { return s.resume_row.get(); };
    spec.key = [] { return 0; };
    spec.font_size = [&screen] { return screen.large_text_size().get(); };
    spec.min_height = [&screen] { return screen.large_control_size().get(); };
    spec.nominal_height = spec.min_height;
    spec.force_highlight = [&style] { return style.large_metrics.get() && style.input_mode.get() != 0; };
    common(spec);
    add_card_row(inst, rows_link, std::move(spec)).test_name = "action-resume";
  });
  add_part(kSettings, "ActionSettings", [rows_link, &screen, &s, common](Element& inst) {
    CardRowSpec spec;
    spec.value = [&s] { return s.settings_row.get(); };
    spec.key = [] { return 1; };
    spec.font_size = [&screen] { return screen.body_text_size().get(); };
    spec.min_height = [&screen] { return screen.control_size().get(); };
    spec.nominal_height = spec.min_height;
    common(spec);
    add_card_row(inst, rows_link, std::move(spec)).test_name = "action-settings";
  });
  add_part(kDivider, "ActionDivider", [&screen](Element& inst) {
    auto& band = inst.add<Element>();
    band.test_name = "ActionDivider";
    band.width.bind([&inst] { return inst.width.get(); });
    band.height.set(kActionDividerHeight);
    // The instance asks the column for the same fixed height as the band, so the rule at half of
    // it is centred in the space reserved.
    inst.layout_v.set(fixed_cell(kActionDividerHeight));
    add_text_rule(band, screen).y.set(kActionDividerHeight / 2);
  });
  add_part(kRowGroup, "ActionRowGroupPart", [rows_link, &screen, &s, common](Element& inst) {
    auto spec_for = [&screen, common](RowInstance<MenuEntry>& row) {
      CardRowSpec spec;
      spec.value = [&row] { return row.data.get(); };
      // The 2 comes after the keys 0 and 1 that the single rows above already use.
      spec.key = [&row] { return card_item_key(row.index.get(), 2); };
      spec.font_size = [&screen] { return card_times(0.94, screen.body_text_size().get()); };
      spec.min_height = [&screen] { return screen.control_size().get(); };
      spec.nominal_height = spec.min_height;
      common(spec);
      return spec;
    };
    add_row_group(inst, rows_link, s.exit_rows, spec_for, "ActionRowGroup");
  });
  add_part(kPrompt, "ActionPrompt", [rows_link, &screen, &style](Element& inst) {
    add_card_prompt(inst, rows_link, screen,
                    [&style] { return std::max(card_times(9.5, style.ui_scale.get()), 24.0f); }, {});
  });

  auto open = [&s] { return s.confirming.get() == 0; };
  parts_[kResume]->condition.bind(open);
  parts_[kSettings]->condition.bind(open);
  // The divider also needs at least one exit row; otherwise it would separate the settings row
  // from nothing.
  parts_[kDivider]->condition.bind([&s] { return s.confirming.get() == 0 && model_rows(s.exit_rows.get()) > 0; });
  parts_[kRowGroup]->condition.bind(open);
  parts_[kPrompt]->condition.bind([&s] { return s.confirming.get() != 0; });
}

// Drops the children while the panel's own members still exist; left to the base class, they would
// go after them.
CardActionPanel::~CardActionPanel() { clear_children(); }

// The bound is checked before the array is read: valid indices run from 0 to `kParts` - 1.
Conditional& CardActionPanel::part(std::size_t index) const {
  if (index >= kParts) invalid_dynamic_index(index);
  return *parts_[index];
}

Element* CardActionPanel::part_element(std::size_t index) const { return instance_child<Element>(part(index)); }
MenuRow* CardActionPanel::resume_row() const { return instance_child<MenuRow>(part(kResume)); }
MenuRow* CardActionPanel::settings_row() const { return instance_child<MenuRow>(part(kSettings)); }
std::vector<MenuRow*> CardActionPanel::exit_rows() const { return row_group_rows(part_element(kRowGroup)); }
ConfirmPrompt* CardActionPanel::prompt() const { return instance_child<ConfirmPrompt>(part(kPrompt)); }

}  // namespace yvex::menu
