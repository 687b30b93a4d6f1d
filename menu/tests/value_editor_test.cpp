#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base_widget_rig.hpp"
#include "yvex_menu/renderer.hpp"
#include "yvex_menu/value_editor.hpp"

using namespace yvex::menu;
using base_widget_rig::entry_of;
using base_widget_rig::rect_of;
using base_widget_rig::Rig;
using base_widget_rig::RigMetrics;

TEST(ValueLabel, SizesAndTheConditionalUnit) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& label = rig.mount<ValueLabel>(rig.link());
  label.width.set(100);
  label.height.set(40);
  MenuEntry v;
  v.text = "75";
  label.value.set(v);
  struct Case {
    float scale;
    bool large;
    float number, unit;
  };
  v.suffix = "%";
  label.value.set(v);
  // Sizes grow with the scale but have a floor. The rows fit max(22, 13 × scale) for the number
  // and max(16, 11 × scale) for the unit, or max(24, 10 × scale) and max(16, 8 × scale) in large
  // metrics: at scale 3 that is 39 and 33 against 30 and 24.
  for (auto c : {Case{1, true, 24, 16}, Case{1, false, 22, 16}, Case{3, true, 30, 24}, Case{3, false, 39, 33},
                 Case{2, false, 26, 22}}) {
    rig.style().ui_scale.set(c.scale);
    rig.style().large_metrics.set(c.large);
    rig.update();
    EXPECT_EQ(label.number().size.get(), c.number) << c.scale << c.large;
    // `unit()` is null while there is no suffix, so it is asserted before it is dereferenced.
    ASSERT_NE(label.unit(), nullptr);
    EXPECT_EQ(label.unit()->size.get(), c.unit);
  }
  EXPECT_EQ(label.number().family.get(), Family::Sans);
  EXPECT_FALSE(label.number().outline.get());
  EXPECT_EQ(label.unit()->color.get(), rgb(0x9A93A6));
  // Packed to the right: the number 3 px before the unit.
  EXPECT_EQ(rect_of(*label.unit()), (Rect{90, 0, 10, 40}));
  // From the right: 100 − 10 for "%" − 3 for the gap − 20 for "75" = 67.
  EXPECT_EQ(rect_of(label.number()), (Rect{67, 0, 20, 40}));
  EXPECT_EQ(label.number().color.get(), rgb(0xC4BCCB));
  // The colours are read without an update in between, so they must follow the property at once.
  // Highlighting lights the number and leaves the unit dim.
  label.highlighted.set(true);
  EXPECT_EQ(label.number().color.get(), rgb(0xFCFCFC));
  EXPECT_EQ(label.unit()->color.get(), rgb(0x9A93A6));
  // No suffix: no element and no cell; the number moves right.
  for (int i = 0; i < 2; ++i) {
    // Two rounds take the unit element away and bring it back twice, so a second removal and a
    // second creation are covered as well. With "dB" the number starts at 100 − 20 − 3 − 20 = 57.
    v.suffix = "";
    label.value.set(v);
    rig.update();
    EXPECT_EQ(label.unit(), nullptr);
    EXPECT_EQ(label.cells().size(), 1u);
    EXPECT_EQ(rect_of(label.number()), (Rect{80, 0, 20, 40}));
    v.suffix = "dB";
    label.value.set(v);
    rig.update();
    ASSERT_NE(label.unit(), nullptr);
    EXPECT_EQ(rect_of(label.number()), (Rect{57, 0, 20, 40}));
  }
  // An empty number keeps its cell in front of the unit.
  v.text = "";
  label.value.set(v);
  rig.update();
  // The gap stays although the number has no width: 100 − 20 − 3 − 0 = 77.
  EXPECT_EQ(rect_of(label.number()), (Rect{77, 0, 0, 40}));
}

namespace {

// Mounts a track control 40 px high with an entry of kind 1 and runs one update, so its parts can
// be read as soon as this returns. The rig owns the control, so the reference must not outlive it.
TrackControl& track_control_mounted(Rig& rig, float width) {
  auto& t = rig.mount<TrackControl>(rig.link());
  t.width.set(width);
  t.height.set(40);
  t.value.set(entry_of(1));
  rig.update();
  return t;
}

}  // namespace

TEST(TrackControl, MinimumWidths) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& t = track_control_mounted(rig, 500);
  struct Case {
    bool large, wide;
    float scale, minimum;
  };
  // Large metrics alone leave the minimum at 264. Wide targets add 144 px to it, and scale 2 adds
  // 96.
  for (auto c : {Case{true, false, 1, 264}, Case{false, false, 1, 264}, Case{true, true, 1, 408},
                 Case{true, false, 2, 360}}) {
    rig.style().large_metrics.set(c.large);
    rig.style().wide_targets.set(c.wide);
    rig.style().ui_scale.set(c.scale);
    rig.update();
    EXPECT_EQ(t.own_info(false).min, c.minimum) << c.large << c.wide << c.scale;
  }
}

TEST(TrackControl, LayoutByMetricsAndSteps) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& t = track_control_mounted(rig, 500);
  int steps = 0;
  std::vector<float> slides;
  // Gives each direction its own weight, so one sum tells which calls came: +1 adds 10, −1 adds 1,
  // and another value would add 100.
  t.step.set_handler([&](std::int32_t d) { steps += d == 1 ? 10 : d == -1 ? 1 : 100; });
  t.slide.set_handler([&](float f) { slides.push_back(f); });
  struct Case {
    bool large, steps;
    Rect bar, label;
    float left_w;
  };
  // The parts add up to the 500 px. In normal metrics, 392 go to the track area, 8 to a gap and
  // 100 to the label; two 40 px buttons with 8 px gaps leave the bar 392 − 2 × 48 = 296. In large
  // metrics with buttons it is 48 + 14 + 296 + 12 + 70 + 12 + 48.
  for (auto c : {Case{false, true, {48, 0, 296, 40}, {400, 0, 100, 40}, 40},
                 Case{true, true, {62, 0, 296, 40}, {370, 0, 70, 40}, 48},
                 Case{false, false, {0, 0, 392, 40}, {400, 0, 100, 40}, 0},
                 Case{true, false, {14, 0, 392, 40}, {418, 0, 70, 40}, 0}}) {
    rig.style().large_metrics.set(c.large);
    // The control's own `large_metrics` decides whether the step buttons exist, while the style's
    // flag of the same name decides the sizes and where the label goes. The two are varied
    // independently here.
    t.large_metrics.set(c.steps);
    rig.update();
    EXPECT_EQ(rect_of(t.bar()), c.bar) << c.large << c.steps;
    // One label at a time, inside the track area in large metrics.
    ASSERT_EQ(t.inline_label() != nullptr, c.large);
    ASSERT_EQ(t.trailing_label() != nullptr, !c.large);
    // Just one of the two labels exists, as asserted above, so the pointer taken here is not null.
    ValueLabel* label = c.large ? t.inline_label() : t.trailing_label();
    EXPECT_EQ(rect_of(*label), c.label);
    ASSERT_EQ(t.left() != nullptr, c.steps);
    EXPECT_EQ(t.right() != nullptr, c.steps);
    if (c.steps) {
      EXPECT_EQ(rect_of(*t.left()).w, c.left_w);
      // The right button ends where the track area ends: at 500 in large metrics, otherwise 108 px
      // earlier, before the gap and the label. In the first row that is 500 − 108 − 40 = 352.
      EXPECT_EQ(rect_of(*t.right()).x, 500 - (c.large ? 0 : 108) - c.left_w);
    }
  }
  EXPECT_EQ(find_by_id(rig.menu.window_element(), "target|step"), nullptr);
  EXPECT_NE(find_by_id(rig.menu.window_element(), "target|track"), nullptr);
  // Buttons step once per click, the bar slides.
  rig.style().large_metrics.set(false);
  t.large_metrics.set(true);
  rig.update();
  // The first two clicks land in the buttons at 0–40 and 352–392. The third is 148 px into the 296
  // px bar, which makes the fraction 0.5.
  rig.click(20, 20);
  rig.click(380, 20);
  rig.click(48 + 148, 20);
  EXPECT_EQ(steps, 11);
  EXPECT_EQ(slides, (std::vector<float>{0.5f}));
  // A control lower than a target still gives its buttons the target's height.
  t.height.set(30);
  rig.update();
  EXPECT_EQ(rect_of(*t.left()).h, 40);
}

TEST(StepControl, ValueTextAndArrows) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& s = rig.mount<StepControl>(rig.link());
  s.width.set(300);
  s.height.set(40);
  s.font_size.set(18);
  std::vector<std::int32_t> steps;
  s.step.set_handler([&](std::int32_t d) { steps.push_back(d); });
  struct Case {
    std::int32_t selected;
    const char* shown;
  };
  MenuEntry v = entry_of(0, {"Off", "Player", "All"});
  v.text = "Custom";
  // A negative selection, not just −1, shows the entry's own text. An index past the last choice
  // shows nothing and does not fall back to that text.
  for (auto c : {Case{-1, "Custom"}, Case{-7, "Custom"}, Case{1, "Player"}, Case{3, ""}, Case{500, ""}}) {
    v.selected = c.selected;
    s.value.set(v);
    EXPECT_EQ(s.value_text().text.get(), c.shown) << c.selected;
  }
  MenuEntry none;
  // A null choice list must be survived even when the selection is 0, an index that would
  // otherwise look valid.
  none.choices = nullptr;
  none.selected = 0;
  EXPECT_EQ(step_value_text(none), "");
  rig.update();
  // 20 and 280 fall inside the left and right buttons in both layouts below, so the result does
  // not depend on the metrics in force.
  rig.click(20, 20);
  rig.click(280, 20);
  EXPECT_EQ(steps, (std::vector<std::int32_t>{-1, 1}));
  EXPECT_TRUE(s.value_text().outline.get());
  EXPECT_EQ(s.value_text().family.get(), Family::Serif);
  EXPECT_EQ(s.value_text().halign.get(), HAlign::Center);
  struct Layout {
    bool large;
    Rect left, text, right;
  };
  // 100 characters make 1000 px, far more than the 204 px cell, and a selection of −1 makes this
  // text the shown one.
  v.text = std::string(100, 'a');
  v.selected = -1;
  s.value.set(v);
  // The text cell is 204 px wide either way: 300 − 2 × (40 + 8) in normal metrics, and 300 − 2 ×
  // 48 in large metrics, where the gaps go. The large buttons are 48 px high although the control
  // is only 40.
  for (auto c : {Layout{false, {0, 0, 40, 40}, {48, 0, 204, 40}, {260, 0, 40, 40}},
                 Layout{true, {0, 0, 48, 48}, {48, 0, 204, 40}, {252, 0, 48, 48}}}) {
    rig.style().large_metrics.set(c.large);
    rig.update();
    EXPECT_EQ(rect_of(s.left()), c.left) << c.large;
    EXPECT_EQ(rect_of(s.value_text()), c.text);
    EXPECT_EQ(rect_of(s.right()), c.right);
  }
  // The long value elides into its cell; the control asks for its full width.
  EXPECT_EQ(s.value_text().overflow.get(), Overflow::Elide);
  // The 10 is one character: an eliding text needs no more than its ellipsis. Both 48s are the
  // large buttons, since the loop above ended in large metrics.
  EXPECT_EQ(s.own_info(false).min, 48 + 48 + 10);
  EXPECT_EQ(s.own_info(false).preferred, 48 + 48 + 1000);
  EXPECT_EQ(s.cell_info(false).stretch, 3);
  EXPECT_EQ(s.cell_info(true).min, 48);
}

TEST(PlainValue, SizesAndTheChevron) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& p = rig.mount<PlainValue>(rig.link());
  p.width.set(300);
  p.height.set(40);
  MenuEntry v = entry_of(2);
  v.text = "not shown";
  v.plain_value = "English";
  p.value.set(v);
  struct Case {
    float scale, value, chevron;
  };
  // The rows fit max(20, 13 × scale) for the value and max(24, 14 × scale) for the chevron, so a
  // scale of 0 gives the same sizes as 1.
  for (auto c : {Case{1, 20, 24}, Case{2, 26, 28}, Case{0, 20, 24}}) {
    rig.style().ui_scale.set(c.scale);
    EXPECT_EQ(p.value_text().size.get(), c.value);
    EXPECT_EQ(p.chevron().size.get(), c.chevron);
  }
  EXPECT_EQ(p.value_text().text.get(), "English");
  EXPECT_EQ(p.chevron().text.get(), "\xE2\x80\xBA");
  rig.update();
  EXPECT_EQ(rect_of(p.chevron()), (Rect{290, 0, 10, 40}));
  // The value gets what the chevron and a 12 px gap leave: 300 − 10 − 12 = 278.
  EXPECT_EQ(rect_of(p.value_text()), (Rect{0, 0, 278, 40}));
  v.plain_value = "";
  p.value.set(v);
  rig.update();
  EXPECT_EQ(rect_of(p.chevron()), (Rect{290, 0, 10, 40}));
  // 2000 px of text must be cut inside its own cell, without pushing the chevron from the right
  // edge. The empty value above must not pull it to the left either.
  v.plain_value = std::string(200, 'x');
  p.value.set(v);
  rig.update();
  EXPECT_EQ(rect_of(p.chevron()), (Rect{290, 0, 10, 40}));
  EXPECT_EQ(p.value_text().overflow.get(), Overflow::Elide);
  EXPECT_EQ(p.value_text().color.get(), rgb(0xC4BCCB));
  p.highlighted.set(true);
  EXPECT_EQ(p.value_text().color.get(), rgb(0xFCFCFC));
  EXPECT_EQ(p.chevron().color.get(), rgb(0x9A93A6));
}

TEST(OptionSelector, ButtonsSpacingAndChoice) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& o = rig.mount<OptionSelector>(rig.link());
  o.width.set(600);
  o.height.set(30);
  o.font_size.set(20);
  std::vector<std::int32_t> chosen;
  o.choose.set_handler([&](std::int32_t i) { chosen.push_back(i); });
  o.value.set(entry_of(0, {"Off", "Player", "All"}, 1));
  struct Case {
    bool wide, large, end;
    std::vector<Rect> buttons;
  };
  // Without wide targets a button is as wide as its text, at least 48 px in large metrics, with 24
  // px between buttons: "Player" starts at 30 + 24 = 54, or at 48 + 24 = 72. Aligned to the end,
  // the row is counted back from 600: 570, 486, 432. Wide targets make equal buttons of 150 px
  // with no gap. The control's height of 30 does not lower the buttons.
  for (auto c : {Case{false, false, false, {{0, 0, 30, 40}, {54, 0, 60, 40}, {138, 0, 30, 40}}},
                 Case{false, true, false, {{0, 0, 48, 48}, {72, 0, 60, 48}, {156, 0, 48, 48}}},
                 Case{true, true, true, {{150, 0, 150, 48}, {300, 0, 150, 48}, {450, 0, 150, 48}}},
                 Case{false, false, true, {{432, 0, 30, 40}, {486, 0, 60, 40}, {570, 0, 30, 40}}}}) {
    rig.style().wide_targets.set(c.wide);
    rig.style().large_metrics.set(c.large);
    o.align_end.set(c.end);
    rig.update();
    // Fetched again after the update, because the list belongs to the current layout and choices.
    auto buttons = o.buttons();
    ASSERT_EQ(buttons.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rect_of(*buttons[i]), c.buttons[i]) << c.wide << c.large << i;
  }
  // The spacing follows the style at once, without an update. The flag is put back so that the
  // rectangles of the last row hold for the checks and clicks below.
  rig.style().wide_targets.set(true);
  EXPECT_EQ(o.spacing.get(), 0);
  rig.style().wide_targets.set(false);
  EXPECT_EQ(o.spacing.get(), 24);
  rig.update();
  // Texts centred in the 40 px buttons; the current one lit.
  auto buttons = o.buttons();
  EXPECT_EQ(rect_of(buttons[1]->label()), (Rect{486, 10, 60, 20}));
  EXPECT_EQ(buttons[0]->label().color.get(), rgb(0x6C6474));
  EXPECT_EQ(buttons[1]->label().color.get(), rgb(0xFCFCFC));
  EXPECT_FALSE(buttons[1]->label().outline.get());
  EXPECT_EQ(buttons[1]->accessible_id.get(), "target|choice|Player");
  EXPECT_EQ(buttons[1]->accessible_label.get(), "choice|Player");
  // The clicked choice is already the current one, and it is still reported both times: the
  // control does not filter repeats. 440 falls in "Off", at 432–462.
  rig.click(510, 20);
  rig.click(510, 20);
  rig.click(440, 20);
  EXPECT_EQ(chosen, (std::vector<std::int32_t>{1, 1, 0}));
  // No choices: no buttons, nothing to press, minimum 0; 500 choices are 500 buttons.
  o.value.set(entry_of(0, {}));
  rig.update();
  EXPECT_TRUE(o.buttons().empty());
  EXPECT_EQ(o.own_info(false).min, 0);
  EXPECT_EQ(o.own_info(false).preferred, 0);
  std::vector<std::string> many(500, "x");
  // The last of the 500 is selected, so the lit colour is checked at the far end of the list.
  o.value.set(entry_of(0, many, 499));
  rig.update();
  EXPECT_EQ(o.buttons().size(), 500u);
  EXPECT_EQ(o.buttons()[499]->label().color.get(), rgb(0xFCFCFC));
}

TEST(ValueEditor, KindAndStepperChooseOneAlternative) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& e = rig.mount<ValueEditor>(rig.link());
  e.width.set(400);
  e.height.set(36);
  e.y.set(2);
  EXPECT_TRUE(e.large_metrics.get());
  std::vector<std::string> log;
  e.choose.set_handler([&](std::int32_t i) { log.push_back("choose " + std::to_string(i)); });
  e.step.set_handler([&](std::int32_t d) { log.push_back("step " + std::to_string(d)); });
  e.slide.set_handler([&](float f) { log.push_back("slide " + format_number(f)); });
  // Writes one letter for each alternative that exists, so a leftover from an earlier kind would
  // show up as a second letter.
  auto shown = [&] {
    std::string s;
    s += e.option_selector() ? "O" : "";
    s += e.step_control() ? "S" : "";
    s += e.track_control() ? "T" : "";
    s += e.plain_value() ? "P" : "";
    return s;
  };
  struct Case {
    std::int32_t kind;
    bool stepper;
    const char* shown;
  };
  // The stepper flag matters for kind 0 alone, where it swaps the option selector for the step
  // control. Kinds 1 and 2 ignore it, and 3 and −1 give an empty editor. The order also returns to
  // kinds shown before, so alternatives are dropped and made again.
  for (auto c : {Case{0, false, "O"}, Case{0, true, "S"}, Case{0, false, "O"}, Case{1, false, "T"}, Case{2, true, "P"},
                 Case{3, false, ""}, Case{-1, true, ""}, Case{1, true, "T"}}) {
    e.value.set(entry_of(c.kind, {"Off", "On"}, 0));
    e.stepper.set(c.stepper);
    rig.update();
    EXPECT_EQ(shown(), c.shown) << c.kind << c.stepper;
  }
  // A kind switch drops the old alternative before making the new one.
  auto made = counters().instance_creations;
  e.value.set(entry_of(2));
  EXPECT_TRUE(rig.update());
  EXPECT_EQ(shown(), "P");
  EXPECT_EQ(counters().instance_creations, made + 1);
  // The alternatives fill the editor and report through it.
  e.value.set(entry_of(1));
  rig.update();
  TrackControl* track = e.track_control();
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(rect_of(*track), (Rect{0, 2, 400, 36}));
  ASSERT_NE(track->left(), nullptr);
  rig.click(20, 20);
  // In the 400 px editor the bar starts at 48 and is 400 − 108 − 96 = 196 px wide, so 49 px into
  // it is 0.25.
  rig.click(48 + 49, 20);
  e.value.set(entry_of(0, {"Off", "On"}, 0));
  e.stepper.set(false);
  e.font_size.set(20);
  rig.update();
  // "Off" takes 30 px and the gap 24, so this click is on the left edge of "On", the choice with
  // index 1.
  rig.click(24 + 30, 20);
  EXPECT_EQ(log, (std::vector<std::string>{"step -1", "slide 0.25", "choose 1"}));
  // Kinds 3 and −1 call nothing.
  log.clear();
  for (std::int32_t kind : {3, -1}) {
    e.value.set(entry_of(kind, {"Off", "On"}, 0));
    rig.update();
    rig.click(20, 20);
    rig.click(200, 20);
  }
  EXPECT_TRUE(log.empty());
}

TEST(ValueEditor, LitStateMeasuresNothingAndBadRecordsAreNeverFatal) {
  Rig rig;
  auto& e = rig.mount<ValueEditor>(rig.link());
  e.width.set(400);
  e.height.set(40);
  e.font_size.set(20);
  MenuEntry track = entry_of(1);
  track.text = "80";
  track.suffix = "%";
  e.value.set(track);
  rig.update();
  // Taken after the first layout, so that the two highlight changes are the only cause left for a
  // new measurement. They change colours, not sizes.
  auto measured = counters().text_measurements;
  e.highlighted.set(true);
  rig.update();
  e.highlighted.set(false);
  rig.update();
  EXPECT_EQ(counters().text_measurements, measured);

  std::string joined;
  for (int i = 0; i < 1000; ++i) joined += "\xE2\x81\xA0";
  std::vector<std::string> many(500, joined);
  const float nan = std::nanf("");
  for (std::int32_t kind : {0, 1, 2}) {
    for (float length : {nan, -50.0f, 0.0f, 1e30f}) {
      // Selections lie outside the list on both sides: 999 with 500 choices for kind 0, and −5
      // with no choices for the others.
      MenuEntry v = entry_of(kind, kind == 0 ? many : std::vector<std::string>{}, kind == 0 ? 999 : -5);
      v.text = joined;
      v.suffix = std::string(3000, 'u');
      v.plain_value = joined + std::string(2000, 'x');
      // Comparisons with NaN are false, so a length of NaN takes the NaN fraction here and turns
      // the stepper off below. Just −50 gives infinity, and just 1e30 turns the stepper on.
      v.fraction = length < 0 ? std::numeric_limits<float>::infinity() : nan;
      e.value.set(v);
      e.stepper.set(length > 0);
      e.width.set(length);
      e.height.set(length);
      e.font_size.set(length);
      rig.update();
      // The casts give the four pointers one common type for the list. Alternatives that do not
      // exist are null and are skipped.
      for (Element* c : {static_cast<Element*>(e.option_selector()), static_cast<Element*>(e.step_control()),
                         static_cast<Element*>(e.track_control()), static_cast<Element*>(e.plain_value())}) {
        if (c == nullptr) continue;
        // Asks for the horizontal and then the vertical sizes. Only NaN is refused here; a huge or
        // infinite size may pass.
        LayoutInfo h = c->cell_info(false), vi = c->cell_info(true);
        EXPECT_FALSE(std::isnan(h.min) || std::isnan(h.preferred) || std::isnan(vi.min) || std::isnan(vi.preferred))
            << kind << " " << length;
      }
    }
  }
  // The window still draws.
  GlyphAtlas atlas;
  MenuFrame frame;
  // Draws the state the loops ended in, kind 2 with a length of 1e30. Even then the coordinates
  // that reach the vertices must be finite.
  tessellate(rig.menu.window(), atlas, frame);
  for (const auto& v : frame.vertices) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}
