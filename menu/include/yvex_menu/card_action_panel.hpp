#pragma once
// `CardActionPanel`: the wide layout's row column left of the game view. Its five parts, stacked
// with no spacing at their preferred heights:
//   the Resume row    key 0, while not confirming; forced lit in large metrics outside key mode;
//   the Settings row  key 1, while not confirming;
//   `ActionDivider`   24 high, its #CC5A4038 rule at y 12 across the text column, while not
//                     confirming and there are exit rows;
//   `ActionRowGroup`  while not confirming: one `MenuRow` per exit row (keys 2 …);
//   the prompt        while confirming, alone.
// It stands at `band-left`, the band wide, its bottom edge 40 above `bottom` whatever it holds
// (it grows upwards and may run above the page).
#include <array>
#include <cstddef>

#include "yvex_menu/card_rows.hpp"
#include "yvex_menu/card_screen.hpp"

namespace yvex::menu {

inline constexpr float kActionDividerHeight = 24, kPanelFootMargin = 40;

class CardActionPanel final : public Component {
 public:
  CardActionPanel(ComponentLink link, CardScreen& screen);
  ~CardActionPanel() override;

  enum Part : std::size_t { kResume, kSettings, kDivider, kRowGroup, kPrompt };
  static constexpr std::size_t kParts = 5;
  Conditional& part(std::size_t index) const;
  Element* part_element(std::size_t index) const;  // null while absent (tracked)

  VBox& column() const { return *column_; }
  MenuRow* resume_row() const;
  MenuRow* settings_row() const;
  std::vector<MenuRow*> exit_rows() const;
  ConfirmPrompt* prompt() const;

 private:
  VBox* column_ = nullptr;
  std::array<Conditional*, kParts> parts_{};
};

}  // namespace yvex::menu
