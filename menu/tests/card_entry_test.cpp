#include <gtest/gtest.h>

#include <cmath>

#include "base_widget_rig.hpp"
#include "yvex_menu/card_entry.hpp"
#include "yvex_menu/renderer.hpp"

using namespace yvex::menu;
using base_widget_rig::entry_of;
using base_widget_rig::rect_of;
using base_widget_rig::Rig;
using base_widget_rig::RigMetrics;

namespace {

// 10 px characters, 20 px lines; an entry 600 wide whose content (500) starts at 50, glyphs 40,
// as high as the card would make it (its minimum).
struct EntryFixture {
  RigMetrics metrics{10, 20};
  Rig rig{&metrics};
  Element& holder = rig.mount<Element>();
  CardEntry& e = holder.add<CardEntry>(rig.link());
  std::vector<std::string> log;
  explicit EntryFixture(MenuEntry row = entry_of(0, {"Off", "Player", "All"}, 1)) {
    row.label = "Hit boxes";
    e.entry.set(row);
    e.position.set(5);
    e.glyph_size.set(40);
    e.content_width.set(500);
    e.separator_x.set(50);
    e.touch_width.set(600);
    e.height.bind([this] { return std::max(e.layout_v.get().min, e.layout_v.get().preferred); });
    e.activated.set_handler([this] { log.push_back("activated"); });
    e.choice_picked.set_handler([this](std::int32_t i) { log.push_back("choice " + std::to_string(i)); });
    e.value_set.set_handler([this](float f) { log.push_back("value " + format_number(f)); });
    e.stepped.set_handler([this](std::int32_t d) { log.push_back("step " + std::to_string(d)); });
    rig.update();
  }
  void set_kind(std::int32_t kind) {
    MenuEntry row = e.entry.get();
    row.kind = kind;
    e.entry.set(row);
    rig.update();
  }
};

}  // namespace

TEST(CardEntry, EachKindShowsItsControlAndNeedsItsHeight) {
  EntryFixture f;
  struct Case {
    std::int32_t kind;
    bool chevron, stepper, editor;
    float row_min, column, bottom_gap;
  };
  // Kind 0: the row (1.75 × 40), the editor (its target size 40) and 16; kind 1: the row, the
  // stepper's 192 and 16; the rest: a 120 row and no gap.
  for (auto c : {Case{0, false, false, true, 70, 70 + 40 + 16, 16}, Case{1, false, true, false, 70, 70 + 192 + 16, 16},
                 Case{2, true, false, false, 120, 120, 0}, Case{3, false, false, false, 120, 120, 0},
                 Case{4, false, false, false, 120, 120, 0}, Case{5, false, false, false, 120, 120, 0},
                 Case{-1, false, false, false, 120, 120, 0}}) {
    f.set_kind(c.kind);
    EXPECT_EQ(f.e.chevron() != nullptr, c.chevron) << c.kind;
    EXPECT_EQ(f.e.slider_stepper() != nullptr, c.stepper) << c.kind;
    EXPECT_EQ(f.e.value_editor() != nullptr, c.editor) << c.kind;
    EXPECT_EQ(f.e.row_min_height.get(), c.row_min);
    EXPECT_EQ(f.e.column().own_info(true).preferred, c.column) << c.kind;
    EXPECT_EQ(f.e.column().padding.get().bottom, c.bottom_gap);
    // Never below 120; the choices' one-line height (20) is all it asks beyond that.
    EXPECT_EQ(f.e.layout_v.get().min, std::max(120.0f, c.column));
    EXPECT_EQ(f.e.layout_v.get().preferred, 20);
    // The width the card asks at changes nothing vertically; the preferred height below the
    // minimum comes out as the minimum.
    EXPECT_EQ(f.e.height_for_width(80), std::max(120.0f, c.column));
    EXPECT_EQ(f.e.height_for_width(2000), std::max(120.0f, c.column));
  }
  // The chevron's cell is exactly the glyph size wide, at the row's right end.
  f.set_kind(2);
  ASSERT_NE(f.e.chevron(), nullptr);
  EXPECT_EQ(rect_of(*f.e.chevron()).w, 40);
  EXPECT_EQ(rect_of(*f.e.chevron()).x, 50 + 500 - 40);
  EXPECT_EQ(rect_of(f.e.label()).w, 460);
  EXPECT_EQ(f.e.chevron()->color.get(), rgb(0x9A93A6));
  EXPECT_EQ(f.e.chevron()->halign.get(), HAlign::Right);
}

TEST(CardEntry, ChangingTheKindMakesOnlyTheNewControl) {
  EntryFixture f;
  ASSERT_NE(f.e.value_editor(), nullptr);
  auto before = counters().instance_creations;
  f.set_kind(1);
  EXPECT_EQ(f.e.value_editor(), nullptr);
  ASSERT_NE(f.e.slider_stepper(), nullptr);
  EXPECT_EQ(counters().instance_creations, before + 1);
  // Re-setting an equal record wakes nothing.
  f.rig.update();
  auto quiet = counters();
  record_property_set(f.e.entry, MenuEntry(f.e.entry.get()));
  EXPECT_FALSE(f.rig.update());
  EXPECT_EQ(counters().binding_evaluations, quiet.binding_evaluations);
}

TEST(CardEntry, ChoicesMeasureTheEntryAndPickTheStepper) {
  EntryFixture f(entry_of(0, {"fifty", "twenty characters xx"}));
  auto phrases = f.e.phrase_texts();
  ASSERT_EQ(phrases.size(), 2u);
  EXPECT_EQ(phrases[0]->parent()->own_info(false), (LayoutInfo{150, 82, kNoMaximum, 0}));
  EXPECT_EQ(phrases[1]->parent()->own_info(false), (LayoutInfo{150, 232, kNoMaximum, 0}));
  EXPECT_EQ(phrases[0]->size.get(), 36);
  EXPECT_EQ(phrases[0]->family.get(), Family::Serif);
  EXPECT_EQ(f.e.layout_h.get(), (LayoutInfo{300, 150 + 232, kLargestFloat, 0}));
  // 382 fits in 500; in 381 the editor shows its stepper.
  EXPECT_FALSE(f.e.use_stepper.get());
  ASSERT_NE(f.e.value_editor()->option_selector(), nullptr);
  EXPECT_EQ(f.e.value_editor()->font_size.get(), 36);
  f.e.content_width.set(382);
  f.rig.update();
  EXPECT_FALSE(f.e.use_stepper.get());
  f.e.content_width.set(381);
  f.rig.update();
  EXPECT_TRUE(f.e.use_stepper.get());
  EXPECT_NE(f.e.value_editor()->step_control(), nullptr);
  // Nothing of them is drawn: they sit in a zero-size clip.
  EXPECT_EQ(rect_of(*find_by_name(f.e, "entry-phrase-clip")), (Rect{0, 0, 0, 0}));
}

TEST(CardEntry, SeparatorUnderEveryEntryButTheLast) {
  EntryFixture f;
  float h = f.e.height.get();
  ASSERT_NE(f.e.separator(), nullptr);
  EXPECT_EQ(rect_of(*f.e.separator()), (Rect{50, h - 8, 500, 1}));
  EXPECT_EQ(f.e.separator()->brush.get(), solid(argb(0xCC5A4038)));
  f.e.is_last.set(true);
  f.rig.update();
  EXPECT_EQ(f.e.separator(), nullptr);
  // A row appended after it: the card clears the flag and the line comes back.
  f.e.is_last.set(false);
  f.rig.update();
  EXPECT_NE(f.e.separator(), nullptr);
}

TEST(CardEntry, HoverClicksAndTheBlocker) {
  EntryFixture f;
  f.rig.style().input_mode.set(1);
  ASSERT_NE(f.e.value_editor(), nullptr);
  EXPECT_EQ(f.e.entry_touch().accessible_id.get(), "target|item|5");
  EXPECT_EQ(f.e.entry_touch().accessible_label.get(), "Hit boxes");
  ChoiceButton& first = *f.e.value_editor()->option_selector()->buttons()[0];
  Rect choice = rect_of(first);
  float cx = choice.x + 5, cy = choice.y + 5;
  // Over the entry's own choice: still inside, lit, and the click is the choice's alone.
  f.rig.move(cx, cy);
  f.rig.update();
  EXPECT_TRUE(first.has_hover.get());
  EXPECT_TRUE(f.e.pointer_inside.get());
  EXPECT_TRUE(f.e.hovered.get());
  EXPECT_TRUE(f.e.highlighted.get());
  EXPECT_EQ(f.e.label().color.get(), rgb(0xFCFCFC));
  f.rig.click(cx, cy);
  f.rig.click(580, 10);
  EXPECT_EQ(f.log, (std::vector<std::string>{"choice 0", "activated"}));
  // Keys or touch: the pointer is inside but the entry is not lit by it.
  f.rig.style().input_mode.set(2);
  f.rig.update();
  EXPECT_TRUE(f.e.pointer_inside.get());
  EXPECT_FALSE(f.e.hovered.get());
  f.rig.style().input_mode.set(1);

  // Blocked: the touch area without handlers takes the hover and every press.
  f.log.clear();
  f.e.touch_target_shown.set(true);
  f.rig.update();
  ASSERT_NE(f.e.touch_target(), nullptr);
  EXPECT_EQ(rect_of(*f.e.touch_target()), (Rect{0, 0, 600, f.e.height.get()}));
  f.rig.move(cx + 1, cy);
  f.rig.update();
  EXPECT_FALSE(f.e.pointer_inside.get());
  EXPECT_FALSE(f.e.hovered.get());
  EXPECT_FALSE(f.e.focus_frame().hovered.get());
  f.rig.click(cx, cy);
  f.rig.click(580, 10);
  EXPECT_TRUE(f.log.empty());
  f.e.touch_target_shown.set(false);
  f.rig.update();
  EXPECT_EQ(f.e.touch_target(), nullptr);
}

TEST(CardEntry, TheStepperReportsThroughTheEntry) {
  MenuEntry row = entry_of(1);
  row.text = "80";
  row.fraction = 0.8f;
  EntryFixture f(row);
  SliderStepper* s = f.e.slider_stepper();
  ASSERT_NE(s, nullptr);
  Rect track = rect_of(s->track());
  EXPECT_EQ(track.w, 500);
  float x = track.x + 123.4f, y = track.y + track.h / 2;
  f.rig.click(x, y);
  Rect down = rect_of(s->step_down()), up = rect_of(s->step_up());
  f.rig.click(down.x + 5, down.y + 5);
  f.rig.click(up.x + 5, up.y + 5);
  float fraction = track_fraction(x - track.x, 500);
  EXPECT_EQ(f.log, (std::vector<std::string>{"value " + format_number(fraction), "step -1", "step 1"}));
}

TEST(CardEntry, DroppingAnEntryMidDragLeavesItSilent) {
  MenuEntry row = entry_of(1);
  EntryFixture f(row);
  SliderStepper& s = *f.e.slider_stepper();
  Rect track = rect_of(s.track());
  float y = track.y + track.h / 2;
  f.rig.press(track.x + 100, y);
  f.rig.move(track.x + 120, y);
  ASSERT_TRUE(s.track().dragging.get());
  ASSERT_EQ(f.log.size(), 1u);
  f.rig.update();
  auto before = counters();
  f.holder.clear_children();
  EXPECT_EQ(counters().binding_evaluations, before.binding_evaluations);
  f.rig.move(track.x + 150, y);
  f.rig.release(track.x + 150, y);
  f.rig.update();
  EXPECT_EQ(f.log.size(), 1u);
}

TEST(CardEntry, BrokenRecordsAndSizesAreNeverFatal) {
  Rig rig;
  auto& e = rig.mount<CardEntry>(rig.link());
  const float nan = std::nanf("");
  std::vector<std::string> many(200, "\xE9\x81\xB8\xE6\x8A\x9E");
  for (std::int32_t kind : {-1, 0, 1, 2, 5}) {
    for (float length : {nan, -30.0f, 0.0f, 1e30f}) {
      MenuEntry v = entry_of(kind, kind == 0 ? many : std::vector<std::string>{}, 9999);
      v.label = std::string(3000, 'L');
      v.text = std::string(500, '9');
      v.suffix = "%";
      v.fraction = length < 0 ? std::numeric_limits<float>::infinity() : nan;
      e.entry.set(v);
      e.glyph_size.set(length);
      e.content_width.set(length);
      e.touch_width.set(length);
      e.height.set(length);
      rig.update();
      for (const LayoutInfo& i : {e.layout_h.get(), e.layout_v.get()}) {
        EXPECT_TRUE(std::isfinite(i.min) && std::isfinite(i.preferred) && std::isfinite(i.max) && std::isfinite(i.stretch))
            << kind << " " << length;
      }
    }
  }
  GlyphAtlas atlas;
  MenuFrame frame;
  tessellate(rig.menu.window(), atlas, frame);
  for (const auto& v : frame.vertices) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

TEST(SliderStepper, TextsTrackAndSizes) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& s = rig.mount<SliderStepper>(rig.link());
  s.width.set(400);
  s.height.set(192);
  MenuEntry row = entry_of(1);
  row.text = "80";
  s.entry.set(row);
  rig.update();
  // The value alone is centred; a unit comes 4 px after it and the pair is centred again.
  EXPECT_EQ(s.unit_label(), nullptr);
  EXPECT_EQ(rect_of(s.value_label()), (Rect{190, 0, 20, 120}));
  row.suffix = "%";
  s.entry.set(row);
  rig.update();
  ASSERT_NE(s.unit_label(), nullptr);
  EXPECT_EQ(rect_of(s.value_label()).x, 183);
  EXPECT_EQ(rect_of(*s.unit_label()).x, 183 + 20 + 4);
  EXPECT_EQ(s.unit_label()->color.get(), rgb(0x9A93A6));
  EXPECT_EQ(s.value_label().color.get(), rgb(0xFCFCFC));
  // Text sizes by the menu scale.
  for (auto [scale, value, unit] : {std::tuple{1.0f, 30.0f, 20.0f}, std::tuple{3.0f, 36.0f, 27.0f}}) {
    rig.style().ui_scale.set(scale);
    rig.update();
    EXPECT_EQ(s.value_label().size.get(), value);
    EXPECT_EQ(s.unit_label()->size.get(), unit);
  }
  // Fill and knob follow the fraction unclamped.
  for (auto [fraction, fill] : {std::pair{0.0f, 0.0f}, std::pair{1.0f, 400.0f}, std::pair{1.5f, 600.0f}, std::pair{-0.5f, 0.0f}}) {
    row.fraction = fraction;
    s.entry.set(row);
    rig.update();
    EXPECT_EQ(s.track().fill().width.get(), fraction < 0 ? -200 : fill) << fraction;
    EXPECT_EQ(s.track().knob().x.get() + 5.5f, fraction * 400);
  }
  // The track's touch area is the target size high about the middle of its 72 px row; the
  // stepper is 192 high whatever that size; above 72 the track overhangs below and above.
  struct Case {
    float target, track_top, track_bottom;
  };
  for (auto c : {Case{40, 16, 56}, Case{72, 0, 72}, Case{96, -12, 84}}) {
    rig.style().target_size.set(c.target);
    rig.update();
    Rect t = rect_of(s.track());
    EXPECT_EQ(t.y - 120, c.track_top) << c.target;
    EXPECT_EQ(t.y + t.h - 120, c.track_bottom);
    EXPECT_EQ(s.layout_v.get().min, 192);
    EXPECT_EQ(s.layout_v.get().max, 192);
    EXPECT_EQ(rect_of(s.step_down()).h, std::max(c.target, 120.0f));
    EXPECT_EQ(rect_of(s.step_up()).x + rect_of(s.step_up()).w, 400);
  }
}

TEST(SliderStepper, DragsStartOnlyBeyondEightPixels) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& s = rig.mount<SliderStepper>(rig.link());
  s.width.set(400);
  s.height.set(192);
  s.entry.set(entry_of(1));
  std::vector<float> got;
  s.value_set.set_handler([&](float f) { got.push_back(f); });
  rig.update();
  const float y = 156;
  rig.press(100, y);
  rig.move(108, y);
  EXPECT_TRUE(got.empty());
  rig.move(109, y);
  rig.move(500, y);
  rig.move(-20, y);
  rig.release(-20, y);
  EXPECT_EQ(got, (std::vector<float>{109.0f / 400, 1, 0}));
  EXPECT_FALSE(s.track().dragging.get());
}
