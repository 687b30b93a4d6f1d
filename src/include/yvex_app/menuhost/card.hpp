#pragma once
// The pause card of the declarative menu, the application's side: the events its five callbacks
// queue until the next frame, the row records and key-hint models handed to the card screen,
// the complete view of one frame, and the per-frame update that applies the queued input to the
// menu state and pushes only what changed.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <yvex_menu/globals.hpp>

#include "yvex_app/menuhost/host.hpp"
#include "yvex_app/portmenu/items.hpp"

namespace yvex {

// An index the menu passes as a signed 32-bit number, widened so that a negative one addresses
// nothing (a plain conversion would turn -5 into a huge but wrong value, not the largest one).
std::uint64_t widen_index(std::int32_t index);

struct CardEvent {
  static constexpr std::uint8_t kActivate = 0, kStep = 1, kChoose = 2, kSlide = 3, kAnswer = 4;
  std::uint8_t tag = kActivate;
  std::uint8_t answer = 0;  // kAnswer: bit 0 set = act
  std::uint32_t amount = 0; // kStep: the signed step's bits; kSlide: the float position's bits
  std::uint64_t index = 0;
  std::uint64_t option = 0; // kChoose
  bool operator==(const CardEvent&) const = default;
};
using CardEventQueue = std::shared_ptr<SingleBorrow<std::vector<CardEvent>>>;

// The key hints as owned (glyph text, word) pairs.
using HintTexts = std::vector<std::pair<std::string, std::string>>;
HintTexts owned_hints(std::span<const KeyHint> hints);

// Everything the card shows in one frame.
struct CardView {
  MenuItemRow resume_row, settings_row;
  std::vector<MenuItemRow> list_rows, run_rows, card_rows;
  std::string title, stage_text, quick_settings_title, help_text;
  std::vector<std::string> notice_lines;
  std::string device_word, version_text, device_line, confirm_question, confirm_note, keep_text, act_text;
  HintTexts hints;
  std::int32_t focused_index = -1;
  std::uint32_t confirm_shown = 0;
  bool act_focused = false;
  bool russian = false;
  bool keys_focus = false;
  bool pointer_focus = false;
};
bool card_views_equal(const CardView& a, const CardView& b);

struct CardPage {
  std::optional<CardView> last_pushed;
  RootHandle root;
  AdapterHandle window_adapter;
  CardEventQueue events;
  menu::ModelHandle<menu::MenuEntry> list_rows, run_rows, card_rows;
};

// Makes the queue and the three row models, binds the models and installs the five callbacks.
CardPage connect_card_callbacks(RootHandle root, AdapterHandle adapter);

bool card_row_equal(const MenuItemRow& a, const MenuItemRow& b);
// The row as the menu's record: caption, phrase-joined label, value and unit texts, the label's
// wrapped lines, the phrase-joined options, kind (the item row kinds), current option, value.
menu::MenuEntry card_row_model_row(const MenuItemRow& row);
// Same length: the rows that differ are written in place; another length: replaced whole.
void update_card_rows(menu::ListModel<menu::MenuEntry>& model, std::span<const MenuItemRow> old_rows,
                      std::span<const MenuItemRow> new_rows);

// One entry per hint: the glyph text split at every space ("Ⓐ" and "Ⓑ" become badges).
menu::ModelHandle<menu::HintEntry> hint_glyph_model(std::span<const std::pair<std::string, std::string>> hints);
bool hint_lists_equal(std::span<const std::pair<std::string, std::string>> a,
                      std::span<const std::pair<std::string, std::string>> b);
// The first three hints and the rest, as the two hint lines' models.
void push_hint_lines(menu::Property<menu::ModelHandle<menu::HintEntry>>& first,
                     menu::Property<menu::ModelHandle<menu::HintEntry>>& rest, const HintTexts& hints);

CardView card_page_texts(const MenuView& view, const MenuState& state, LayoutKind kind, bool touch);
// The card screen's geometry of a frame (the menu runtime's record, field for field).
menu::CardLayout card_screen_geometry(const MenuFrameGeometry& geometry);
// The menu options of a frame as the card offers them.
MenuOptions card_menu_options(const MenuView& view, const MenuState& state, const MenuLayout& layout);

// One frame of the card screen: navigation, queued events, hover, then the view pushed where it
// changed. The actions the inputs produced, in order.
PortMenuActions update_card_page(CardPage& page, const MenuView& view, MenuState& state,
                                 const MenuFrameGeometry& geometry, std::vector<MenuNav> nav);
// On a switch to the card screen: the queue emptied, both hover properties -1.
void reset_card_events(CardPage& page);

}  // namespace yvex
