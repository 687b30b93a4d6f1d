#pragma once
// `CardListPanel`: the card screen's row column in the side and overlay layouts. A column solved
// from the top (spacing 0; surplus height stays below) of
//   the Resume band   an opacity group (0.3 while confirming) holding the Resume row (key 0,
//                     shielded and never forced while confirming);
//   a gap             14 (side) or 10 (overlay), halved while compact;
//   the rule band     1 high; its #CC5A4038 rule (in an opacity group like the band) spans the
//                     text column;
//   a gap             10 or 6, halved while compact;
// then its seven conditional parts, in this order:
//   `ItemRowList`        while the list is not collapsed: one `MenuRow` per list row (keys 1 … n,
//                        their edits reported with the key), in an opacity group like the band;
//   `ActionSpacerAbove`  22 or 14 (halved while compact), while there are exit rows and the
//                        list is not collapsed;
//   `ActionSeparator`    1 high, its rule across the text column, under the same condition;
//   `ActionSpacerBelow`  10 or 6 (halved while compact), while there are exit rows;
//   `ActionRowList`      while not confirming: one `MenuRow` per exit row (keys n + 1 …);
//   the prompt           while confirming: a `ConfirmPrompt` of the page's question (it reports
//                        its answer under the pointer itself);
//   `CardListFooter`     in the overlay layout only.
// It stands at (`band-left`, the screen's `list_top`), the band wide; in the side layout as high
// as `list_bottom` − `list_top` (never below 0), otherwise at its column's preferred height.
#include <array>
#include <cstddef>

#include "yvex_menu/card_rows.hpp"
#include "yvex_menu/card_screen.hpp"
#include "yvex_menu/confirm_prompt.hpp"
#include "yvex_menu/hint_bar.hpp"
#include "yvex_menu/menu_row.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kNoteLine = 0xB6AEBF, kDeviceLine = 0x9A93A6;

// `CardListFooter`: the overlay layout's foot of the list. A column (8 above, 8 between, the
// text column's insets at the sides) of the 1 px rule, the note lines (sans #B6AEBF at the
// footer size, wrapped, 8 apart; none while the screen drops the notices), the device line
// (sans #9A93A6, wrapped; only while the list, the footer and the line itself fit above
// `overlay-limit`) and a `HintBar` of the hint lines (empty while the screen drops the hints)
// with no side text.
class CardListFooter final : public Component {
 public:
  CardListFooter(ComponentLink link, CardScreen& screen);
  ~CardListFooter() override;
  Property<ModelHandle<std::string>> notes;
  Property<ModelHandle<HintEntry>> hints_first, hints_rest;
  Property<float> right_margin, line_width;
  // The notes' and the hint bar's preferred heights + 24 (the device line's fit test reads it).
  Property<float> content_height;
  Property<bool> show_device_line{false};

  VBox& column() const { return *column_; }
  RectElement& divider() const { return *divider_; }
  VBox& note_list() const { return *note_list_; }
  HintBar& hint_bar() const { return *hint_bar_; }
  std::vector<MenuText*> note_lines() const;
  MenuText* device_line() const;  // null while absent (tracked)

 private:
  VBox* column_ = nullptr;
  RectElement* divider_ = nullptr;
  VBox* note_list_ = nullptr;
  Repeater<std::string>* notes_repeater_ = nullptr;
  Conditional* device_slot_ = nullptr;
  HintBar* hint_bar_ = nullptr;
};

class CardListPanel final : public Component {
 public:
  CardListPanel(ComponentLink link, CardScreen& screen);
  ~CardListPanel() override;

  Property<float> panel_width, panel_height, gap_above_rule, gap_below_rule, dim_opacity;

  enum Part : std::size_t { kItemRows, kSpacerAbove, kSeparator, kSpacerBelow, kActionRows, kPrompt, kFooter };
  static constexpr std::size_t kParts = 7;
  Conditional& part(std::size_t index) const;
  // A part's element while present, else null (tracked).
  Element* part_element(std::size_t index) const;

  VBox& column() const { return *column_; }
  Element& resume_band() const { return *resume_band_; }
  MenuRow& resume_row() const { return *resume_; }
  Element& rule_band() const { return *rule_band_; }
  RectElement& rule() const { return *rule_; }
  // The rows of the two row lists (empty while the list is absent).
  std::vector<MenuRow*> list_rows() const;
  std::vector<MenuRow*> exit_rows() const;
  ConfirmPrompt* prompt() const;
  CardListFooter* footer() const;

 private:
  void build_parts(CardScreen& screen);
  VBox* column_ = nullptr;
  Element* resume_band_ = nullptr;
  MenuRow* resume_ = nullptr;
  Element* rule_band_ = nullptr;
  RectElement* rule_ = nullptr;
  std::array<Conditional*, kParts> parts_{};
};

}  // namespace yvex::menu
