#include "yvex_menu/confirm_prompt.hpp"

#include <algorithm>

#include "yvex_menu/menu_row.hpp"
#include "yvex_menu/shared_pieces.hpp"
#include "yvex_menu/step_button.hpp"

namespace yvex::menu {

namespace {

double prompt_length(float v) { return static_cast<double>(finite_or_zero(v)); }

float prompt_scaled(const Property<float>& length, double factor) {
  return static_cast<float>(factor * prompt_length(length.get()));
}

// A text of the prompt: left-aligned, word-wrapped, as wide as its cell gives it.
void prompt_text(MenuText& t, const char* name) {
  t.test_name = name;
  t.halign.set(HAlign::Left);
  t.wrap.set(Wrap::Word);
}

}  // namespace

LayoutInfo confirm_prompt_layout(const ConfirmPrompt& prompt, float width) {
  // The measurer reads a width of 0 as "do not wrap": with no column left the texts break at
  // every word, as in the narrowest column it knows (one 26.6 unit).
  constexpr double kNarrowestColumn = 1.0 / 64;
  double column = std::max(kNarrowestColumn, prompt_length(width) - prompt_length(prompt.text_x.get()) -
                                                 prompt_length(prompt.right_inset.get()));
  auto at = static_cast<float>(column);
  double texts = prompt.title_text().height_for_width(at) + prompt.note_text().height_for_width(at);
  double gaps = 0.3 * prompt_length(prompt.font_size.get()) + 0.9 * prompt_length(prompt.note_font_size.get());
  double answers = 2 * std::max(0.0, prompt_length(prompt.answer_min_height.get()));
  auto h = static_cast<float>(texts + gaps + answers);
  return sanitize({h, h, kNoMaximum, 4});
}

ConfirmPrompt::ConfirmPrompt(ComponentLink link) : link_(std::move(link)) {
  const MenuStyle& style = link_.shared->style;
  test_name = "confirm-prompt";
  right_inset.bind([this] {
    return static_cast<float>(prompt_length(width.get()) - prompt_length(text_x.get()) - prompt_length(text_width.get()));
  });
  answer_min_height.bind([this, &style] {
    return std::max(sane_length(min_answer_height.get()), sane_length(style.target_size.get()));
  });

  text_block_ = &add<VBox>();
  text_block_->test_name = "prompt-text-block";
  text_block_->spacing.bind([this] { return prompt_scaled(font_size, 0.3); });
  text_block_->padding.bind([this] {
    return Padding{finite_or_zero(text_x.get()), 0, finite_or_zero(right_inset.get()), prompt_scaled(note_font_size, 0.9)};
  });
  title_ = &text_block_->add<MenuText>(link_);
  prompt_text(*title_, "prompt-title");
  title_->text.bind([this] { return title.get(); });
  title_->size.bind([this] { return prompt_scaled(font_size, 1.14); });
  title_->color.set(rgb(kPromptTitle));
  note_ = &text_block_->add<MenuText>(link_);
  prompt_text(*note_, "prompt-note");
  note_->serif.set(false);
  note_->outlined.set(false);
  note_->text.bind([this] { return note.get(); });
  note_->size.bind([this] { return note_font_size.get(); });
  note_->color.set(rgb(kPromptNote));
  for (MenuText* t : {title_, note_}) {
    // Exactly the text column wide; the block's own answer carries the texts' widths.
    t->cell_h.set(LayoutInfo{0, 0, kNoMaximum, 1});
    t->cell_v.bind([t] { return std::optional<LayoutInfo>(text_cell_v(*t)); });
  }
  text_block_->cell_h.bind([this] {
    LayoutInfo texts[] = {text_cell_h(*title_, 0), text_cell_h(*note_, 0)};
    return std::optional<LayoutInfo>(combine_across(texts, finite_or_zero(text_x.get()), finite_or_zero(right_inset.get())));
  });

  act_current.bind([this, &style] {
    std::uint8_t mode = style.input_mode.get();
    return (mode == 0 && act_selected.get()) || (mode == 1 && act_.target->has_hover.get());
  });
  keep_ = make_answer("answer|keep", keep_label, false);
  act_ = make_answer("answer|act", act_label, true);
  keep_.frame->focused.bind([this, &style] { return style.input_mode.get() == 0 && !act_selected.get(); });
  act_.frame->focused.bind([this, &style] { return style.input_mode.get() == 0 && act_selected.get(); });
  // Deliberately lopsided: in large metrics the keep answer stays lit outside key mode, the act
  // answer only under the pointer.
  keep_.frame->hovered.bind([this, &style] {
    std::uint8_t mode = style.input_mode.get();
    return (keep_.target->has_hover.get() && mode == 1) || (style.large_metrics.get() && mode != 0);
  });
  act_.frame->hovered.bind([this, &style] { return act_.target->has_hover.get() && style.input_mode.get() == 1; });
  keep_.text->color.set(rgb(kLitText));
  act_.text->color.bind([this] { return rgb(act_current.get() ? kLitText : kExitLabel); });

  hover_report_ = report_prompt_hover(hovered_answer, *keep_.target, *act_.target, link_.shared->card);
}

PromptAnswer ConfirmPrompt::make_answer(const char* key, const Property<std::string>& label, bool act) {
  const MenuStyle& style = link_.shared->style;
  PromptAnswer a;
  a.row = &add<Element>();
  a.row->test_name = act ? "act-row" : "keep-row";
  a.row->layout_h.set(LayoutInfo{0, 0, kNoMaximum, 0});
  a.row->layout_v.bind([this] { return LayoutInfo{answer_min_height.get(), 0, kNoMaximum, 1}; });
  Element& row = *a.row;
  a.frame = &row.add<FocusFrame>(link_);
  a.target = &row.add<TouchTarget>();
  a.target->key.set(key);
  a.target->accessible_label.bind([&label] { return label.get(); });
  a.target->clicked.set_handler([this, act] { answered(act); });
  for (Element* whole : {static_cast<Element*>(a.frame), static_cast<Element*>(a.target)}) {
    whole->width.bind([&row] { return row.width.get(); });
    whole->height.bind([&row] { return row.height.get(); });
  }
  TouchTarget& target = *a.target;
  a.frame->pressed.bind([&target, &style] { return target.pressed.get() && style.input_mode.get() == 2; });
  a.frame->soft_fill.bind([this] { return soft_highlight.get(); });
  a.text = &row.add<MenuText>(link_);
  MenuText& text = *a.text;
  prompt_text(text, act ? "act-text" : "keep-text");
  text.text.bind([&label] { return label.get(); });
  text.size.bind([this] { return prompt_scaled(font_size, 1.07); });
  text.x.bind([this] { return text_x.get(); });
  text.width.bind([this] { return text_width.get(); });
  text.height.bind([&text] { return std::max(text.text_height.get(), text.own_info(true).min); });
  text.y.bind([&row, &text] {
    return static_cast<float>((prompt_length(row.height.get()) - prompt_length(text.height.get())) * 0.5);
  });
  return a;
}

}  // namespace yvex::menu
