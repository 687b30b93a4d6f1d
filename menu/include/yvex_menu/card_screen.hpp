#pragma once
// `CardScreen`: the pause card page of the port menu, the root's card slot. It draws over the
// paused game in one of three layouts chosen by `CardScreenState.layout.mode`: 0 the side layout
// (the menu column right of the game view, with the help panel at its foot), 1 the overlay layout
// (the menu over the play field, with a shade and a soft shadow), 2 the wide layout (panels on
// both sides of the game view, the text list under the title). Any other mode value lays out as
// the side layout's parts with the wide layout's sizes and no help panel.
//
// Children in drawing order: the backdrop, the four decorations (dynamic parts 0–3), the title
// block, the hidden measuring texts (never drawn nor hit; parts 4 and 5 repeat inside them), the
// card panel (part 6), the help panel, the text list (part 7), the confirm panel (part 8) and the
// quick-settings card (part 9). The panels that hold the menu rows are built by their makers in
// `CardPanelMakers`; the screen creates and drops their instances and gives them its lengths.
//
// Every length the panels read is a property of the screen, computed from the layout, the style
// and the hidden texts' measurements; the fit tests read `card_panel_min_height`, never
// `content_bottom`, so the help panel's height (which hangs on the fit tests) and the content
// bottom (which hangs on the help panel) form no cycle.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "yvex_menu/element.hpp"
#include "yvex_menu/globals.hpp"
#include "yvex_menu/menu_text.hpp"
#include "yvex_menu/port_menu.hpp"
#include "yvex_menu/records.hpp"

namespace yvex::menu {

class CardScreen;

// Fills the instance of one of the screen's panel parts (it is created while the part's condition
// holds and dropped with everything in it when it stops holding).
using CardPartMaker = std::function<void(CardScreen& screen, Element& instance)>;
struct CardPanelMakers {
  CardPartMaker card_panel;     // while mode ≠ 2
  CardPartMaker confirm_panel;  // while mode = 2
  CardPartMaker card;           // while mode = 2
};

// ---- the formulas ----------------------------------------------------------------------------

// A side-layout page under 640 high is compact; its scale is its height over 640, kept in
// [0.72, 1]. Every other layout has scale 1.
bool card_compact(const CardLayout& layout);
float card_compact_scale(const CardLayout& layout);

// The text sizes: scale × max(`ui-scale` × factor, floor), by layout (a non-finite product
// takes the floor).
struct CardTextSizes {
  float title = 0, row_text = 0, body = 0, small = 0, heading = 0, footer = 0, caption = 0;
  bool operator==(const CardTextSizes&) const = default;
};
CardTextSizes card_text_sizes(std::int32_t mode, float ui_scale, float compact_scale);

// The menu rows' heights: a panel's header, a row, and the least a row may shrink to.
struct CardRowMetrics {
  float header_height = 0, row_height = 0, min_row_height = 0;
  bool operator==(const CardRowMetrics&) const = default;
};
CardRowMetrics card_row_metrics(std::int32_t mode, bool compact, float compact_scale, float heading_size);

// The row height that shares the free height of the side layout among its rows: the room the
// row labels need beyond the minimum rows is kept first, the rest split over max(rows, 1) and
// held within [minimum, preferred].
struct FittedRowInputs {
  float content_top = 0, content_bottom = 0, header_height = 0, pad = 0;
  float row_height = 0, min_row_height = 0, row_labels_height = 0;
  int exit_rows = 0, list_rows = 0;
};
float fitted_row_height(const FittedRowInputs& in);

// ---- the screen --------------------------------------------------------------------------------

class CardScreen final : public MenuScreen {
 public:
  CardScreen(ComponentLink link, CardPanelMakers makers = {});
  ~CardScreen() override;

  yvex::Result<void, std::string> init() override;
  yvex::Result<void, std::string> init_bindings() override;
  // The ten parts in their order, then the help panel's own parts.
  bool update_pass() override;
  LayoutInfo own_info(bool vertical) const override;

  const CardScreenState& state() const { return shared().card; }

  // The host's layout with every length made finite and non-negative.
  Property<CardLayout> layout;

  Property<bool> compact{false};
  Property<float> compact_scale{1};
  Property<float> title_size, row_text_size, body_size, small_size, heading_size, footer_size, caption_size;
  Property<float> header_height, row_height, min_row_height, fitted_row_height;
  // The band's width (not the text column's: that is `layout.panel_width`).
  Property<float> panel_width;
  Property<float> panel_inset, card_text_inset;
  Property<float> content_top, content_bottom;
  Property<float> upper_list_height, overlay_menu_height, card_panel_min_height, notice_block_height;
  Property<bool> drop_hints{false}, drop_notices{false}, drop_help_texts{false};
  Property<bool> hide_upper_rows{false}, hide_upper_rows_overlay{false};
  Property<float> title_block_y, centered_x, help_line_y;
  Property<float> confirm_gap_height;
  Property<float> row_label_width;
  // Merged constraints of the title block and of the hidden columns.
  Property<LayoutInfo> header_vinfo, stage_row_vinfo;
  Property<LayoutInfo> confirm_column_hinfo, confirm_column_vinfo;
  Property<LayoutInfo> notice_hinfo, notice_vinfo;
  Property<LayoutInfo> row_label_hinfo, row_label_vinfo;
  Property<LayoutInfo> help_line_hinfo, help_line_vinfo, footer_line_hinfo, footer_line_vinfo;
  Property<LayoutInfo> screen_hinfo, screen_vinfo;
  // The hidden footer line's preferred height (the device line at the footer size).
  Property<float> device_line_height;

  // What the help panel is given and where it stands.
  Property<bool> help_panel_shown{true};
  Property<std::string> help_device_text, help_help_text, help_version_text;
  Property<ModelHandle<HintEntry>> help_hints_first, help_hints_rest;
  Property<ModelHandle<std::string>> help_notices;
  Property<LayoutInfo> help_panel_vinfo;
  Property<float> help_panel_y, help_panel_height;

  // The same lengths under the names the list panels use.
  const Property<float>& detail_text_size() const { return row_text_size; }
  const Property<float>& body_text_size() const { return heading_size; }
  const Property<float>& large_text_size() const { return caption_size; }
  const Property<float>& control_size() const { return row_height; }
  const Property<float>& large_control_size() const { return header_height; }
  const Property<float>& note_text_size() const { return footer_size; }
  const Property<float>& hint_text_size() const { return small_size; }
  const Property<float>& prompt_spacing_unit() const { return body_size; }
  const Property<float>& row_min_height() const { return min_row_height; }
  const Property<float>& row_preferred_height() const { return fitted_row_height; }
  const Property<float>& list_top() const { return content_top; }
  const Property<float>& list_bottom() const { return content_bottom; }
  const Property<bool>& list_collapsed() const { return hide_upper_rows; }
  const Property<bool>& hints_hidden() const { return drop_hints; }
  const Property<bool>& notes_hidden() const { return drop_notices; }
  const Property<float>& list_content_height() const { return overlay_menu_height; }
  const Property<float>& hint_band_height() const { return notice_block_height; }
  const Property<float>& text_inset() const { return panel_inset; }

  // The elements.
  RectElement* backdrop = nullptr;
  Conditional* field_shade = nullptr;
  Conditional* panel_shadow = nullptr;
  Conditional* right_side_fill = nullptr;
  Conditional* left_side_fill = nullptr;
  VBox* header = nullptr;
  MenuText* title = nullptr;
  HBox* stage_row = nullptr;
  MenuText* stage = nullptr;
  Element* hidden_texts = nullptr;
  VBox* confirm_column = nullptr;
  TextElement* confirm_question = nullptr;
  TextElement* confirm_note = nullptr;
  Element* confirm_gap = nullptr;
  VBox* notice_column = nullptr;
  Repeater<std::string>* notice_lines = nullptr;
  VBox* row_label_column = nullptr;
  Repeater<MenuEntry>* row_labels = nullptr;
  TextElement* help_line = nullptr;
  TextElement* footer_line = nullptr;
  Conditional* card_panel = nullptr;
  Element* help_panel = nullptr;  // a CardHelpPanel
  Conditional* text_list_panel = nullptr;
  Conditional* confirm_panel = nullptr;
  Conditional* card = nullptr;

  // Dynamic parts 0–9 in their update order; any other number stops the program.
  static constexpr std::size_t kDynamicParts = 10;
  Element& dynamic_part(std::size_t index);

 private:
  void build_tree();
  void bind_metrics();
  void bind_title_block();
  void bind_hidden_texts();
  void bind_help_panel_inputs();
  void attach_help_panel();

  Property<CardTextSizes> text_sizes_;
  Property<CardRowMetrics> row_metrics_;
  CardPanelMakers makers_;
  // The help panel's own update (its conditional and repeated parts).
  std::function<bool()> help_panel_update_;
};

// The card slot's maker.
ScreenMaker card_screen_maker(CardPanelMakers makers = {});

// The screen's colours.
inline constexpr std::uint32_t kCardBackdrop = 0x80060103;
inline constexpr std::uint32_t kCardTitleColor = 0xFCFCFC, kCardStageColor = 0xCAC2D1;

}  // namespace yvex::menu
