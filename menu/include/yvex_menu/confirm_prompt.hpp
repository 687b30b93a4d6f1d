#pragma once
// `ConfirmPrompt`: the card page's question before quitting or retrying: the title (outlined
// serif, 1.14 × `font_size`, #F6C1C1), the note (plain sans, `note_font_size`, #B6AEBF), both
// word-wrapped in the text column (`text_x`, `text_width`), and two answer rows across the whole
// `width`, each a `FocusFrame`, a `TouchTarget` ("answer|keep", "answer|act") and its outlined
// serif text at 1.07 × `font_size`, centred in the row. A click on an answer calls `answered`
// once (false keep, true act); the prompt handles no keys and never hides itself.
//
// The prompt is a vertical box of three cells: the text block (padding `text_x` left,
// `right_inset` = `width` − `text_x` − `text_width` right, 0.9 × `note_font_size` below, 0.3 ×
// `font_size` between title and note, which stay even when the note is empty), then the keep and
// the act row, each at least `answer_min_height` = max(`min_answer_height`, `target-size`) high,
// stretch 1. Its layout answers: vertically the text block plus both answer minimums (stretch:
// the texts' plus 2), horizontally the text block's; `confirm_prompt_layout` answers for another
// width (the right inset kept, the text column that width − `text_x` − `right_inset`, at least 0).
//
// Highlights by `input-mode`: 0 (keys) the frame of the answer `act_selected` names is selected;
// 1 (pointer) the answer under the pointer is hovered; 2 (touch) a pressed answer shows its
// pressed look. In large metrics outside key mode the keep frame is hovered at all times, the act
// frame only under the pointer. The act text is #FCFCFC while it is the current answer (selected
// in mode 0, under the pointer in mode 1), else #ECC0C3; the keep text is always #FCFCFC.
//
// `hovered_answer` is 1 over the act answer, else 0 over the keep answer, else −1, in any input
// mode. The prompt itself installs the one change handler that copies each later change into
// `CardScreenState.hovered-answer` (silent at attach, dropped with the prompt): holders must not
// install another.
#include <cstdint>
#include <memory>
#include <string>

#include "yvex_menu/element.hpp"
#include "yvex_menu/focus_frame.hpp"
#include "yvex_menu/menu_shared.hpp"
#include "yvex_menu/menu_text.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kPromptTitle = 0xF6C1C1, kPromptNote = 0xB6AEBF;

class ConfirmPrompt;

// The prompt's vertical layout answer at `width` (see above).
LayoutInfo confirm_prompt_layout(const ConfirmPrompt& prompt, float width);

// One answer row: its frame, its touch target and its text.
struct PromptAnswer {
  Element* row = nullptr;
  FocusFrame* frame = nullptr;
  TouchTarget* target = nullptr;
  MenuText* text = nullptr;
};

class ConfirmPrompt final : public VBox {
 public:
  explicit ConfirmPrompt(ComponentLink link);

  // Inputs (`width` and `height` are the element's own).
  Property<std::string> title, note, keep_label, act_label;
  Property<float> font_size{0}, note_font_size{0}, text_x{0}, text_width{0}, min_answer_height{0};
  Property<bool> act_selected{false}, soft_highlight{false};
  Callback<bool> answered;

  // Outputs.
  Property<std::int32_t> hovered_answer{-1};
  Property<float> right_inset{0}, answer_min_height{0};
  Property<bool> act_current{false};

  VBox& text_block() const { return *text_block_; }
  MenuText& title_text() const { return *title_; }
  MenuText& note_text() const { return *note_; }
  const PromptAnswer& keep() const { return keep_; }
  const PromptAnswer& act() const { return act_; }
  const ComponentLink& link() const { return link_; }

  float height_for_width(float w) const override { return confirm_prompt_layout(*this, w).preferred; }

 private:
  PromptAnswer make_answer(const char* key, const Property<std::string>& label, bool act);

  ComponentLink link_;
  VBox* text_block_ = nullptr;
  MenuText* title_ = nullptr;
  MenuText* note_ = nullptr;
  PromptAnswer keep_, act_;
  std::unique_ptr<Watcher> hover_report_;  // last: it goes before what it watches
};

}  // namespace yvex::menu
