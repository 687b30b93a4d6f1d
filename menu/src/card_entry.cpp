/*
 * Assembles one entry of a card: a focus frame and a touch target, then a column with the label
 * row and, depending on the entry's `kind`, a chevron, a slider stepper or a value editor. Hidden
 * copies of the choice texts are measured to decide whether the choices fit side by side or need a
 * stepper. Bindings carry `entry`, the sizes and the highlight down to these parts. The controls'
 * actions come back up through the entry's weak handle as `value_set`, `stepped` and
 * `choice_picked`.
 */
#include "yvex_menu/card_entry.hpp"

#include <algorithm>
#include <cmath>

#include "yvex_menu/value_label.hpp"

namespace yvex::menu {

namespace {

constexpr float kChoiceMinWidth = 150, kChoicePadding = 32, kControlGap = 16, kSeparatorRise = 8;

// Multiplies in double and rounds once, so a factor such as 0.9 is not cut to float first.
float times(double factor, float v) { return static_cast<float>(factor * static_cast<double>(v)); }

// The kinds with a control under the label: 0 gets the value editor, 1 the slider stepper. Kind 2
// has only a chevron in its row.
bool control_kind(std::int32_t kind) { return kind == 0 || kind == 1; }

}  // namespace

CardEntry::CardEntry(ComponentLink link) : Component(std::move(link)) {
  const MenuStyle& style = shared().style;
  const std::weak_ptr<Element*> self = weak();
  auto glyph_size_of = [self] { return read_embedder<CardEntry>(self, [](CardEntry& e) { return e.glyph_size.get(); }); };
  width.bind([this] { return touch_width.get(); });

  // The hidden choice texts: only their measurements reach the entry.
  auto& clip = add<ClipElement>();
  clip.test_name = "entry-phrase-clip";
  phrases_ = &clip.add<HBox>();
  phrases_->width.bind([this] { return touch_width.get(); });
  phrases_->height.bind([this] { return height.get(); });
  phrase_repeater_ = &phrases_->add<Repeater<std::string>>([this, self, glyph_size_of](RowInstance<std::string>& inst) {
    auto& t = inst.add<MenuText>(child_link());
    t.test_name = "entry-phrase";
    t.outlined.set(false);
    t.text.bind([&inst] { return inst.data.get(); });
    t.size.bind([glyph_size_of] { return times(0.9, glyph_size_of()); });
    // At least the text's minimum width rounded up, so a fraction of a pixel cannot squeeze the
    // text below it.
    t.width.bind([&t] { return std::max(t.text_width.get(), std::ceil(finite_or_zero(t.minimum_width.get()))); });
    t.height.bind([&t] { return t.text_height.get(); });
    // Centred in the cell, and evenly over both sides when the text is wider: a 170 px text in a
    // 150 px cell starts at -10.
    t.x.bind([&t, &inst] { return (inst.width.get() - t.width.get()) * 0.5f; });
    t.y.bind([&t, self] {
      float h = read_embedder<CardEntry>(self, [](CardEntry& e) { return e.height.get(); });
      return static_cast<float>((static_cast<double>(h) - static_cast<double>(t.height.get())) * 0.5);
    });
    // The order is minimum, preferred, maximum, stretch. A text 200 px wide asks for 232, while
    // the minimum stays 150 whatever the text; `use_stepper` compares the preferred widths.
    inst.layout_h.bind([&t] { return LayoutInfo{kChoiceMinWidth, t.text_width.get() + kChoicePadding, kNoMaximum, 0}; });
    inst.layout_v.bind([&t] {
      float h = t.text_height.get();
      return LayoutInfo{h, h, kNoMaximum, 0};
    });
  });
  phrase_repeater_->model.bind([this] { return entry.get().choices; });

  // The frame is added before the target it reads, so the pointer is null until the target exists.
  // The order also sets the stacking: the column comes later and its controls lie above this
  // target, and the blocker, added last, lies above them all.
  touch_ = nullptr;
  frame_ = &add<FocusFrame>(child_link());
  touch_ = &add<TouchTarget>();
  frame_->width.bind([this] { return touch_width.get(); });
  frame_->height.bind([this] { return height.get(); });
  frame_->focused.bind([this] { return is_current.get(); });
  frame_->hovered.bind([this] { return hovered.get(); });
  // The pressed look appears only in input mode 2, though the target takes presses in the others
  // too.
  frame_->pressed.bind([this, &style] { return touch_->pressed.get() && style.input_mode.get() == 2; });
  touch_->key.bind([this] { return "item|" + std::to_string(position.get()); });
  touch_->accessible_label.bind([this] { return entry.get().label; });
  touch_->width.bind([this] { return touch_width.get(); });
  touch_->height.bind([this] { return height.get(); });
  touch_->clicked.set_handler([this] { activated(); });

  pointer_inside.bind([this] { return touch_->has_hover.get(); });
  // `pointer_inside` is the bare hover of the target; this one also needs input mode 1 and no
  // blocker, so the highlight does not follow a pointer resting there in another mode.
  hovered.bind([this, &style] { return pointer_inside.get() && style.input_mode.get() == 1 && !touch_target_shown.get(); });
  highlighted.bind([this] { return is_current.get() || hovered.get(); });
  // Only kind 0 can need the stepper. Choices that together ask for 696 px get it in a column of
  // 600 but not in one of 696; the margin of 1e-6 keeps rounding from tipping an exact fit.
  use_stepper.bind([this] {
    return entry.get().kind == 0 &&
           static_cast<double>(phrases_->own_info(false).preferred) - static_cast<double>(content_width.get()) > 1e-6;
  });
  // With a control below, the row scales with the text: a glyph size of 40 gives 70. Without one,
  // the row takes the whole entry minimum.
  row_min_height.bind([this] { return control_kind(entry.get().kind) ? times(1.75, glyph_size.get()) : kEntryMinHeight; });

  // The content column: label row, stepper, editor, centred; 16 px under the controls.
  column_ = &add<VBox>();
  column_->test_name = "entry-column";
  column_->align.set(Align::Center);
  column_->x.bind([this] { return separator_x.get(); });
  column_->width.bind([this] { return content_width.get(); });
  column_->height.bind([this] { return height.get(); });
  column_->padding.bind([this] { return Padding{0, 0, 0, control_kind(entry.get().kind) ? kControlGap : 0.0f}; });
  row_ = &column_->add<HBox>();
  row_->test_name = "entry-row";
  // Stands in for the row's own horizontal wishes, so the label's width does not reach the
  // column's.
  row_->cell_h.set(LayoutInfo{});
  // Only the minimum is replaced; the preferred height still comes from the row's contents, so a
  // label wrapped over several lines can ask for more.
  row_->cell_v.bind([this] {
    LayoutInfo r = row_->own_info(true);
    r.min = row_min_height.get();
    return std::optional<LayoutInfo>(r);
  });
  label_ = &row_->add<MenuText>(child_link());
  label_->test_name = "entry-label";
  label_->wrap.set(Wrap::Word);
  label_->halign.set(HAlign::Left);
  label_->text.bind([this] { return entry.get().label; });
  label_->size.bind([this] { return glyph_size.get(); });
  label_->color.bind([this] { return rgb(highlighted.get() ? kLitText : kEntryLabel); });
  // A preferred width of 0 means the label does not ask for its full text on one line; it insists
  // only on its minimum, rounded up, and wraps in what it gets.
  label_->cell_h.bind([this] {
    return std::optional<LayoutInfo>(LayoutInfo{std::ceil(finite_or_zero(label_->minimum_width.get())), 0, kNoMaximum, 0});
  });
  label_->cell_v.bind([this] { return std::optional<LayoutInfo>(text_cell_v(*label_)); });

  slots_[0] = &row_->add<Conditional>([this, glyph_size_of](Element& inst) {
    auto& c = inst.add<MenuText>(child_link());
    c.test_name = "entry-chevron";
    c.text.set("\xE2\x80\xBA");  // "›"
    c.color.set(rgb(kSecondaryText));
    c.halign.set(HAlign::Right);
    c.size.bind(glyph_size_of);
    c.width.bind([&inst] { return inst.width.get(); });
    c.height.bind([&inst] { return inst.height.get(); });
    // Minimum and maximum are both the glyph size, so the cell is exactly that wide however narrow
    // the sign is.
    inst.layout_h.bind([&c, glyph_size_of] {
      float g = glyph_size_of();
      return LayoutInfo{g, c.text_width.get(), g, 0};
    });
    inst.layout_v.bind([&c] { return LayoutInfo{c.own_info(true).min, c.text_height.get(), kNoMaximum, 0}; });
  });
  slots_[1] = &column_->add<Conditional>([this, self](Element& inst) {
    auto& s = inst.add<SliderStepper>(child_link());
    s.entry.bind([self] { return read_embedder<CardEntry>(self, [](CardEntry& e) { return e.entry.get(); }); });
    s.highlighted.bind([self] { return read_embedder<CardEntry>(self, [](CardEntry& e) { return e.highlighted.get(); }); });
    s.width.bind([&inst] { return inst.width.get(); });
    s.height.bind([&inst] { return inst.height.get(); });
    // The control's callbacks are passed on as the entry's own, so the owner listens to the entry
    // and need not know which control is shown.
    s.value_set.set_handler([self](float f) { call_embedder<CardEntry>(self, [f](CardEntry& e) { e.value_set(f); }); });
    s.stepped.set_handler([self](std::int32_t d) { call_embedder<CardEntry>(self, [d](CardEntry& e) { e.stepped(d); }); });
    inst.layout_v.bind([&s] { return s.layout_v.get(); });
  });
  slots_[2] = &column_->add<Conditional>([this, self, glyph_size_of, &style](Element& inst) {
    auto& v = inst.add<ValueEditor>(child_link());
    v.value.bind([self] { return read_embedder<CardEntry>(self, [](CardEntry& e) { return e.entry.get(); }); });
    v.stepper.bind([self] { return read_embedder<CardEntry>(self, [](CardEntry& e) { return e.use_stepper.get(); }); });
    v.highlighted.bind([self] { return read_embedder<CardEntry>(self, [](CardEntry& e) { return e.highlighted.get(); }); });
    // Must stay the same 0.9 as for the hidden choice texts; otherwise `use_stepper` would be
    // decided on widths other than those displayed.
    v.font_size.bind([glyph_size_of] { return times(0.9, glyph_size_of()); });
    v.width.bind([&inst] { return inst.width.get(); });
    v.height.bind([&inst] { return inst.height.get(); });
    v.choose.set_handler([self](std::int32_t i) { call_embedder<CardEntry>(self, [i](CardEntry& e) { e.choice_picked(i); }); });
    v.step.set_handler([self](std::int32_t d) { call_embedder<CardEntry>(self, [d](CardEntry& e) { e.stepped(d); }); });
    // The editor insists on the target size and, with a stretch of 1, may take spare height in the
    // column.
    inst.layout_v.bind([&style] { return LayoutInfo{style.target_size.get(), 0, kNoMaximum, 1}; });
  });
  // These three conditions exclude each other, so an entry shows one of the parts at most, and
  // none for any other kind.
  slots_[0]->condition.bind([this] { return entry.get().kind == 2; });
  slots_[1]->condition.bind([this] { return entry.get().kind == 1; });
  slots_[2]->condition.bind([this] { return entry.get().kind == 0; });

  slots_[3] = &add<Conditional>([self](Element& inst) {
    auto& line = inst.add<RectElement>();
    line.test_name = "entry-separator";
    line.brush.set(solid(argb(kEntrySeparator)));
    line.x.bind([self] { return read_embedder<CardEntry>(self, [](CardEntry& e) { return e.separator_x.get(); }); });
    // In an entry 150 px high the line lies at 142, inside the entry and not on its border.
    line.y.bind([self] { return read_embedder<CardEntry>(self, [](CardEntry& e) { return e.height.get() - kSeparatorRise; }); });
    line.width.bind([self] { return read_embedder<CardEntry>(self, [](CardEntry& e) { return e.content_width.get(); }); });
    line.height.set(1);
  });
  slots_[3]->condition.bind([this] { return !is_last.get(); });
  slots_[4] = &add<Conditional>([self](Element& inst) {
    // No handlers: it takes the presses and the hover and does nothing with them.
    auto& block = inst.add<TouchArea>();
    block.test_name = "entry-blocker";
    block.width.bind([self] { return read_embedder<CardEntry>(self, [](CardEntry& e) { return e.touch_width.get(); }); });
    block.height.bind([self] { return read_embedder<CardEntry>(self, [](CardEntry& e) { return e.height.get(); }); });
  });
  slots_[4]->condition.bind([this] { return touch_target_shown.get(); });

  // The card sees at least 120 and the content column's preferred height; the choices' texts
  // ask for their height, which the card's solver raises to that minimum.
  layout_v.bind([this] {
    // A column asking for 140 and choice texts asking for 30 give a minimum of 140 and a preferred
    // height of 30. The hidden texts' maximum and stretch pass through too, capped at
    // `kLargestFloat` and 1.
    LayoutInfo p = phrases_->own_info(true);
    float column_height = column_->own_info(true).preferred;
    return LayoutInfo{std::max(kEntryMinHeight, column_height), std::max(p.preferred, 0.0f), std::min(p.max, kLargestFloat),
                      std::min(p.stretch, 1.0f)};
  });
  // Only the hidden choice texts count across: the column's width is bound from outside through
  // `content_width`, so it has no wish of its own to add.
  layout_h.bind([this] {
    LayoutInfo p = phrases_->own_info(false);
    return LayoutInfo{std::max(p.min, 0.0f), std::max(p.preferred, 0.0f), std::min(p.max, kLargestFloat), std::min(p.stretch, 1.0f)};
  });
}

CardEntry::~CardEntry() {
  // The parts go while the entry is whole.
  clear_children();
}

// These accessors look into the current instance, so a pointer from them must not be kept past a
// change of the slot's condition.
MenuText* CardEntry::chevron() const { return instance_child<MenuText>(*slots_[0]); }
SliderStepper* CardEntry::slider_stepper() const { return instance_child<SliderStepper>(*slots_[1]); }
ValueEditor* CardEntry::value_editor() const { return instance_child<ValueEditor>(*slots_[2]); }
RectElement* CardEntry::separator() const { return instance_child<RectElement>(*slots_[3]); }
TouchArea* CardEntry::touch_target() const { return instance_child<TouchArea>(*slots_[4]); }

std::vector<MenuText*> CardEntry::phrase_texts() const {
  std::vector<MenuText*> out;
  for (const auto& inst : phrase_repeater_->children()) {
    // An instance without children is skipped. The cast relies on the repeater's factory adding
    // the text as the first child.
    if (!inst->children().empty()) out.push_back(static_cast<MenuText*>(inst->children().front().get()));
  }
  return out;
}

}  // namespace yvex::menu
