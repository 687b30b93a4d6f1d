/*
 * Builds one menu row as a tree of bound elements: a label column, then an editor or a chevron
 * depending on the entry's kind, laid over a highlight frame and a touch target. Undrawn copies of
 * the label, lines and choices supply natural widths; these set the label column's width, which
 * sets the editor's width, which decides whether the stepper is used. User input leaves through
 * the row's callbacks, unless the shield on top takes it. Heights are worked out separately from
 * the label, caption and chevron and answered to the surrounding layout. After construction the
 * bindings do the work, so the dependencies between them must stay free of cycles.
 */
#include "yvex_menu/menu_row.hpp"

#include <algorithm>
#include <cmath>

#include "yvex_menu/shared_pieces.hpp"
#include "yvex_menu/step_button.hpp"

namespace yvex::menu {

namespace {

constexpr const char* kRowChevron = "\xE2\x80\xBA";  // "›"

// The part is taken to be the first child of the slot's instance, so a builder must add its part
// first and Part must match the type added there. The result is null while the slot has no
// instance.
template <class Part>
Part* row_part_in(const Conditional* slot) {
  Element* inst = slot->instance();
  if (inst == nullptr || inst->children().empty()) return nullptr;
  return static_cast<Part*>(inst->children().front().get());
}

// A length the row computes with: NaN and infinities count as 0, negatives stay (the box
// solver and the width rules clamp where it matters).
double row_length(float v) { return static_cast<double>(finite_or_zero(v)); }

// A measuring copy: a plain serif text in the menu's text colour at its one-line size.
void measuring_copy(TextElement& t, MenuShared& shared) {
  t.family.set(Family::Serif);
  t.color.bind([&shared] { return shared.metrics.foreground.get().from; });
  t.accessible_role.set(kRoleText);
  t.accessible_label.bind([&t] { return t.text.get(); });
}

// One copy per entry of a list, as a cell of the copies' box.
void measuring_repeater(Element& box, MenuShared& shared, const Property<MenuEntry>& value, bool choices,
                        const Property<float>& size) {
  // The bindings keep references to the size property and the shared block, so both must live as
  // long as the copies do.
  auto& rep = box.add<Repeater<std::string>>([&shared, &size, choices](RowInstance<std::string>& inst) {
    auto& t = inst.add<TextElement>();
    t.test_name = choices ? "choice-copy" : "line-copy";
    measuring_copy(t, shared);
    t.text.bind([&inst] { return inst.data.get(); });
    if (choices) {
      // Choices are measured at the same 0.93 of the row's font size that the editor gets below;
      // if the two factors differed, the stepper decision would rest on wrong widths. A font size
      // of 20 gives 18.6.
      t.size.bind([&size] { return static_cast<float>(0.93 * row_length(size.get())); });
    } else {
      t.size.bind([&size] { return size.get(); });
    }
    // Only its size is read: the copy keeps no geometry of its own inside its cell.
    bind_instance_cell(inst, t);
  });
  rep.model.bind([&value, choices] { return choices ? value.get().choices : value.get().lines; });
}

// Minimum, preferred and maximum are the same length, so the box can neither squeeze nor grow the
// cell, whatever its stretch.
LayoutInfo fixed_cell(float length, float stretch) {
  float l = sane_length(length);
  return {l, l, l, stretch};
}

const LayoutInfo kFillCell{0, 0, kNoMaximum, 1};

}  // namespace

float menu_row_label_column_width(std::int32_t kind, float content_width, float font_size, float label_width,
                                  float widest_line) {
  double cw = row_length(content_width), fs = row_length(font_size);
  if (kind == 0 || kind == 1) {
    // Despite its name this value acts as the cap on the label's width.
    double floor_width = std::max(0.42 * cw, row_length(widest_line));
    return static_cast<float>(std::min(row_length(label_width), floor_width));
  }
  return static_cast<float>(cw - fs);
}

// Kind 1 takes at most 58% of the content and keeps a gap of 0.6 font sizes; other kinds take all
// that is left after one font size. With content 400, font size 20 and a label column of 168, kind
// 1 gets min(232, 220) = 220 and kind 0 gets 212. A row too narrow for both yields 0, not a
// negative width.
float menu_row_editor_width(std::int32_t kind, float content_width, float font_size, float label_column_width) {
  double cw = row_length(content_width), fs = row_length(font_size), lc = row_length(label_column_width);
  double w = kind == 1 ? std::min(0.58 * cw, cw - lc - 0.6 * fs) : cw - lc - fs;
  return static_cast<float>(std::max(0.0, w));
}

MenuRow::MenuRow(ComponentLink link) : Component(std::move(link)) {
  MenuShared& sh = shared();
  const MenuStyle& style = sh.style;
  test_name = "menu-row";
  // Reads width and height anew at each call, so every binding that uses a copy of this lambda
  // depends on both and follows a resize.
  auto background = [this] {
    MenuRowInputs in;
    in.row_width = width.get();
    in.row_height = height.get();
    return menu_row_geometry(in).background;
  };
  auto kind = [this] { return value.get().kind; };

  // The measuring copies: sized, never drawn.
  auto& clip = add<ClipElement>();
  clip.test_name = "measure-clip";
  label_copy_ = &clip.add<TextElement>();
  label_copy_->test_name = "label-copy";
  measuring_copy(*label_copy_, sh);
  label_copy_->text.bind([this] { return value.get().label; });
  label_copy_->size.bind([this] { return font_size.get(); });
  label_copy_->width.bind([this] { return label_copy_->one_line_width.get(); });
  label_copy_->height.bind([this] { return label_copy_->height_at_width.get(); });
  line_copies_ = &clip.add<VBox>();
  choice_copies_ = &clip.add<HBox>();
  // The casts give both boxes one common type, which the braced list needs.
  for (BoxElement* box : {static_cast<BoxElement*>(line_copies_), static_cast<BoxElement*>(choice_copies_)}) {
    box->width.bind([background] { return background().w; });
    box->height.bind([background] { return background().h; });
  }
  // The gaps count towards choices_width, so a larger font can tip the row to the stepper through
  // the spacing as well as through the text.
  choice_copies_->spacing.bind([this] { return static_cast<float>(1.2 * row_length(font_size.get())); });
  measuring_repeater(*line_copies_, sh, value, false, font_size);
  measuring_repeater(*choice_copies_, sh, value, true, font_size);
  label_natural_width.bind([this] { return label_copy_->one_line_width.get(); });
  widest_line_width.bind([this] { return line_copies_->own_info(false).preferred; });
  choices_width.bind([this] { return choice_copies_->own_info(false).preferred; });

  // Later children lie above earlier ones: the frame is at the bottom, the target over it, and the
  // content with its editor over both. Changing the order of these add calls changes what receives
  // a press.
  frame_ = &add<FocusFrame>(child_link());
  target_ = &add<TouchTarget>();
  for (Element* whole : {static_cast<Element*>(frame_), static_cast<Element*>(target_)}) {
    whole->width.bind([background] { return background().w; });
    whole->height.bind([background] { return background().h; });
  }
  target_->key.bind([this] { return "item|" + std::to_string(number.get()); });
  target_->accessible_label.bind([this] { return value.get().label; });
  target_->clicked.set_handler([this] { activated(); });

  // Highlight state.
  hovered.bind([this] { return target_->has_hover.get(); });
  // Hover lights the row only in input mode 1, while the frame's pressed state below needs mode 2,
  // so the two do not show together.
  pointer_hover.bind([this, &style] { return hovered.get() && style.input_mode.get() == 1 && !shielded.get(); });
  // force_highlight lights the row even while it is shielded. A current row also keeps its lit
  // text under the shield, though the frame's focus goes away.
  highlighted.bind([this] { return current.get() || pointer_hover.get() || force_highlight.get(); });
  label_color.bind([this, kind] {
    if (highlighted.get()) return rgb(kLitText);
    return rgb(kind() == 3 ? kExitLabel : kValueText);
  });
  frame_->focused.bind([this] { return current.get() && !shielded.get(); });
  frame_->pressed.bind([this, &style] { return target_->pressed.get() && style.input_mode.get() == 2; });
  frame_->hovered.bind([this] { return pointer_hover.get() || force_highlight.get(); });
  frame_->soft_fill.bind([this] { return soft_highlight.get() && !force_highlight.get(); });
  frame_->marked.bind([this] { return force_highlight.get(); });

  // Widths and the stepper choice.
  label_column_width.bind([this, kind] {
    return menu_row_label_column_width(kind(), content_width.get(), font_size.get(), label_natural_width.get(),
                                       widest_line_width.get());
  });
  editor_width.bind([this, kind] {
    return menu_row_editor_width(kind(), content_width.get(), font_size.get(), label_column_width.get());
  });
  // The comparison is strict: choices exactly as wide as the editor still stand side by side. With
  // an editor width of 212, choices of 230 switch to the stepper.
  use_stepper.bind([this, kind] { return kind() == 0 && choices_width.get() > editor_width.get(); });
  // Tests nominal_height and not row_height, since row_height depends on minimum_height, which
  // reads note_shown; using it would close a loop. At font size 20 the caption needs a nominal
  // height of 56 or more.
  note_shown.bind([this] {
    return !value.get().caption.empty() && row_length(nominal_height.get()) >= 2.8 * row_length(font_size.get());
  });

  // The content box.
  content_ = &add<HBox>();
  content_->test_name = "row-content";
  content_->align.set(Align::SpaceBetween);
  content_->padding.set(Padding{0, 2, 0, 2});
  content_->x.bind([this] { return content_x.get(); });
  content_->width.bind([this] { return content_width.get(); });
  content_->height.bind([background] { return background().h; });

  label_column_ = &content_->add<VBox>();
  label_column_->test_name = "label-column";
  label_column_->align.set(Align::Center);
  label_column_->cell_h.bind([this] { return std::optional<LayoutInfo>(fixed_cell(label_column_width.get(), 0)); });
  label_column_->cell_v.set(kFillCell);
  label_ = &label_column_->add<MenuText>(child_link());
  label_->test_name = "row-label";
  label_->halign.set(HAlign::Left);
  label_->wrap.set(Wrap::Word);
  label_->text.bind([this] { return value.get().label; });
  label_->size.bind([this] { return font_size.get(); });
  label_->color.bind([this] { return label_color.get(); });
  label_->cell_h.set(kFillCell);
  // The wrapped height is both minimum and preferred, so the label's lines are not squeezed by the
  // note. It is taken from the column's computed width, not from the label's laid-out width, and
  // minimum_height reads it through cell_info.
  label_->cell_v.bind([this] {
    float h = label_->height_for_width(sane_length(label_column_width.get()));
    return std::optional<LayoutInfo>(LayoutInfo{h, h, kNoMaximum, 0});
  });

  note_slot_ = &label_column_->add<Conditional>([this](Element& inst) {
    auto& note = inst.add<MenuText>(child_link());
    note.test_name = "row-note";
    note.halign.set(HAlign::Left);
    note.text.bind([this] { return value.get().caption; });
    note.size.bind([this] { return note_font_size.get(); });
    note.color.set(rgb(kNoteText));
    // Indented 1.2 font sizes, as wide as the column leaves it (never below the text's width).
    note.x.bind([this] { return static_cast<float>(1.2 * row_length(font_size.get())); });
    // At font size 20 in a column of 168 the indent is 24, which leaves 144 unless the text itself
    // is wider.
    note.width.bind([this, &note] {
      return std::max(note.text_width.get(), sane_length(label_column_width.get()) - note.x.get());
    });
    note.height.bind([&inst] { return inst.height.get(); });
    inst.cell_h.set(kFillCell);
    inst.cell_v.bind([&note] {
      // Without a window there is no measurer, so the minimum line height counts as 0.
      float line = note.window() == nullptr ? 0.0f : note.window()->measurer().line_height(note.style());
      return std::optional<LayoutInfo>(LayoutInfo{line, std::max(line, note.text_height.get()), kNoMaximum, 0});
    });
  });
  note_slot_->condition.bind([this] { return note_shown.get(); });

  // The entry and its look flow into the editor by bindings, and its three actions go back out
  // through the row's own callbacks. The handlers are set in the builder so that each new instance
  // has them.
  editor_slot_ = &content_->add<Conditional>([this, &style](Element& inst) {
    auto& e = inst.add<ValueEditor>(child_link());
    e.test_name = "row-editor";
    e.value.bind([this] { return value.get(); });
    e.stepper.bind([this] { return use_stepper.get(); });
    e.large_metrics.bind([&style] { return style.large_metrics.get(); });
    e.highlighted.bind([this] { return highlighted.get(); });
    e.align_end.set(true);
    e.font_size.bind([this] { return static_cast<float>(0.93 * row_length(font_size.get())); });
    // The holder's cell places it; the geometry rule sizes it (2 px free above and below).
    auto holder = [this] {
      MenuRowInputs in;
      in.row_width = width.get();
      in.row_height = height.get();
      in.editor_width = editor_width.get();
      return menu_row_geometry(in).editor_holder;
    };
    e.width.bind([holder] { return holder().w; });
    e.height.bind([holder] { return holder().h; });
    inst.cell_h.bind([this] { return std::optional<LayoutInfo>(fixed_cell(editor_width.get(), 1)); });
    inst.cell_v.set(kFillCell);
    e.choose.set_handler([this](std::int32_t i) { choose(i); });
    e.slide.set_handler([this](float f) { slide(f); });
    e.step.set_handler([this](std::int32_t d) { step(d); });
  });
  editor_slot_->condition.bind([kind] { return kind() == 0 || kind() == 1; });

  chevron_slot_ = &content_->add<Conditional>([this](Element& inst) {
    auto& c = inst.add<MenuText>(child_link());
    c.test_name = "row-chevron";
    c.outlined.set(false);
    c.text.set(kRowChevron);
    c.color.set(rgb(kSecondaryText));
    c.halign.set(HAlign::Right);
    c.size.bind([this] { return static_cast<float>(0.85 * row_length(font_size.get())); });
    c.width.bind([this] { return sane_length(font_size.get()); });
    // The 4 pixels are the 2 above and 2 below that minimum_height adds back.
    c.height.bind([this] { return std::max(0.0f, sane_length(height.get()) - 4); });
    inst.cell_h.bind([this] { return std::optional<LayoutInfo>(fixed_cell(font_size.get(), 0)); });
    inst.cell_v.set(kFillCell);
  });
  chevron_slot_->condition.bind([kind] { return kind() == 2; });

  // Last: above everything, it takes the presses and the hover of the whole row.
  shield_slot_ = &add<Conditional>([background](Element& inst) {
    auto& s = inst.add<TouchArea>();
    s.test_name = "input-shield";
    s.width.bind([background] { return background().w; });
    s.height.bind([background] { return background().h; });
  });
  shield_slot_->condition.bind([this] { return shielded.get(); });

  // Layout answers.
  minimum_height.bind([this, &style, &sh, kind] {
    double floor_height = row_length(min_height.get());
    if (style.large_metrics.get()) floor_height = std::max(floor_height, row_length(style.target_size.get()));
    double column = label_->cell_info(true).preferred;
    // Only looks for the window, so that this lookup does not create one. Until it exists the note
    // and chevron add nothing to the height.
    Window* w = sh.window_if_exists();
    if (note_shown.get() && w != nullptr) {
      TextStyle ns{Family::Serif, note_font_size.get(), Wrap::None, Overflow::Clip};
      const std::string& note = value.get().caption;
      // Measured from the caption with the line height as lower limit, as in the note's cell, so
      // the answer does not wait for the note's instance. The two rules must change together.
      column += std::max(w->measurer().line_height(ns), w->measurer().height_at(note, ns, 0));
    }
    double chevron = 0;
    if (kind() == 2 && w != nullptr) {
      TextStyle cs{Family::Serif, static_cast<float>(0.85 * row_length(font_size.get())), Wrap::None, Overflow::Clip};
      chevron = w->measurer().height_at(kRowChevron, cs, 0);
    }
    return static_cast<float>(std::max(std::max(floor_height, 0.0), 4 + std::max(column, chevron)));
  });
  row_height.bind([this] {
    return static_cast<float>(std::max(row_length(nominal_height.get()), row_length(minimum_height.get())));
  });
  // The layout may shrink the row to its minimum but not grow it past row_height, even though it
  // has stretch.
  layout_v.bind([this] {
    float h = row_height.get();
    return LayoutInfo{minimum_height.get(), h, h, 1};
  });
  // The widest of the three natural widths is also the minimum; they are not summed, so label and
  // choices together may still need the narrower arrangements above.
  layout_h.bind([this] {
    float w = std::max({label_natural_width.get(), widest_line_width.get(), choices_width.get()});
    return LayoutInfo{w, w, kNoMaximum, 0};
  });
}

// These four return null while their part is absent, so callers must test the result: a kind 2 row
// has a chevron and no editor, a kind 3 row has neither.
MenuText* MenuRow::note() const { return row_part_in<MenuText>(note_slot_); }
ValueEditor* MenuRow::editor() const { return row_part_in<ValueEditor>(editor_slot_); }
MenuText* MenuRow::chevron() const { return row_part_in<MenuText>(chevron_slot_); }
TouchArea* MenuRow::shield() const { return row_part_in<TouchArea>(shield_slot_); }

}  // namespace yvex::menu
