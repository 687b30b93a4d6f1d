#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "list_widget_rig.hpp"
#include "yvex_menu/renderer.hpp"

using namespace yvex::menu;
using base_widget_rig::rect_of;
using base_widget_rig::Rig;
using base_widget_rig::RigMetrics;

using list_widget_rig::mounted_row;
using list_widget_rig::row_entry;
using list_widget_rig::strings;

TEST(MenuRow, ContentCellsByKind) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& row = mounted_row(rig, row_entry(2, "Touch layout"));
  struct Case {
    std::int32_t kind;
    std::string label;
    std::vector<std::string> lines;
    float label_column, editor;  // editor: its window x, or −1 when there is none
    float editor_width;
    bool chevron;
  };
  const std::string long_label = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj";
  for (const auto& c : std::vector<Case>{
           {2, "Touch layout", {"Touch layout"}, 380, -1, 0, true},
           {3, "Quit", {"Quit"}, 380, -1, 0, false},
           {4, "Resume", {"Resume"}, 380, -1, 0, false},
           {7, "Odd", {"Odd"}, 380, -1, 0, false},
           {-1, "Odd", {"Odd"}, 380, -1, 0, false},
           // A short label keeps its natural width; the editor leaves one font size before it.
           {0, "Speed", {"Speed"}, 50, 40 + 70, 330, false},
           // A track: at most 58 % of the box, at least 0.6 font sizes after the label.
           {1, "Volume", {"Volume"}, 60, 40 + 168, 232, false},
           // A long label wraps inside max(42 %, its widest phrase line).
           {0, long_label, {"aaaa bbbb cccc dddd", "eeee ffff gggg hhhh", "iiii jjjj"}, 190, 40 + 210, 190, false},
           {0, long_label, {"aaaa", "bbbb"}, 168, 40 + 188, 212, false},
           // A phrase wider than the box: the editor gets no width at all.
           {0, std::string(50, 'x'), {std::string(50, 'x')}, 500, 40 + 500, 0, false},
           {1, std::string(50, 'x'), {std::string(50, 'x')}, 500, 40 + 500, 0, false},
       }) {
    row.value.set(row_entry(c.kind, c.label, c.lines, {"Off", "On"}));
    rig.update();
    SCOPED_TRACE(c.kind);
    SCOPED_TRACE(c.label);
    EXPECT_EQ(row.label_column_width.get(), c.label_column);
    EXPECT_EQ(rect_of(row.label_column()), (Rect{40, 2, c.label_column, 56}));
    EXPECT_EQ(rect_of(row.label()).w, c.label_column);
    EXPECT_EQ(row.editor_width.get(), c.editor_width);
    ASSERT_EQ(row.editor() != nullptr, c.editor >= 0);
    if (row.editor() != nullptr) {
      EXPECT_EQ(rect_of(*row.editor()), (Rect{c.editor, 2, c.editor_width, 56}));
    }
    ASSERT_EQ(row.chevron() != nullptr, c.chevron);
    // Two cells or one: the content box holds exactly the parts that exist.
    EXPECT_EQ(row.content().cells().size(), c.editor >= 0 || c.chevron ? 2u : 1u);
  }
  // The chevron: one font size wide at the box's right edge, 0.85 × font, right-aligned.
  row.value.set(row_entry(2, "Touch layout"));
  rig.update();
  ASSERT_NE(row.chevron(), nullptr);
  EXPECT_EQ(rect_of(*row.chevron()), (Rect{420, 2, 20, 56}));
  EXPECT_EQ(row.chevron()->text.get(), "\xE2\x80\xBA");
  EXPECT_EQ(row.chevron()->size.get(), 17);
  EXPECT_EQ(row.chevron()->halign.get(), HAlign::Right);
  EXPECT_EQ(row.chevron()->color.get(), rgb(0x9A93A6));
  EXPECT_FALSE(row.chevron()->outline.get());
}

TEST(MenuRow, ChoicesTurnToAStepperOnlyWhenStrictlyWider) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  // Editor width 404 − 50 − 20 = 334; two choices of 15 and 16 characters 24 px apart make 334.
  auto& row = mounted_row(rig, row_entry(0, "Speed", {"Speed"}));
  row.content_width.set(404);
  struct Case {
    std::vector<std::string> choices;
    bool stepper;
  };
  for (const auto& c : std::vector<Case>{{{}, false},
                                         {{"Off", "On"}, false},
                                         {{std::string(15, 'x'), std::string(16, 'y')}, false},
                                         {{std::string(15, 'x'), std::string(17, 'y')}, true},
                                         {std::vector<std::string>(300, "Option"), true}}) {
    row.value.set(row_entry(0, "Speed", {"Speed"}, c.choices));
    rig.update();
    SCOPED_TRACE(c.choices.size());
    EXPECT_EQ(row.editor_width.get(), 334);
    EXPECT_EQ(row.use_stepper.get(), c.stepper);
    ASSERT_NE(row.editor(), nullptr);
    EXPECT_EQ(row.editor()->step_control() != nullptr, c.stepper);
    EXPECT_EQ(row.editor()->option_selector() != nullptr, !c.stepper);
    // The copies are measured at 0.93 × the font and never shown.
    for (Element* copy : find_all_by_name(row, "choice-copy")) {
      EXPECT_EQ(static_cast<TextElement*>(copy)->size.get(), 18.6f);
    }
  }
  // A track row never uses the stepper, however wide its choices.
  row.value.set(row_entry(1, "Speed", {"Speed"}, std::vector<std::string>(30, "Option")));
  rig.update();
  EXPECT_FALSE(row.use_stepper.get());
}

TEST(MenuRow, HighlightByStateAndInputMode) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& row = mounted_row(rig, row_entry(3, "Quit"));
  row.soft_highlight.set(true);
  const Brush clear = solid(argb(0)), lit = solid(rgb(0x2C181B)), pressed = solid(rgb(0x3A2226));
  const Brush soft{Brush::Kind::Linear, argb(0x29CAC2D1), argb(0x0ACAC2D1)};
  struct Case {
    bool current, shielded, forced, soft;
    std::uint32_t label;
    Brush fill;
    bool bar;
  };
  for (const auto& c : std::vector<Case>{
           {false, false, false, false, 0xECC0C3, clear, false},
           {true, false, false, false, 0xFCFCFC, lit, true},
           {true, false, false, true, 0xFCFCFC, soft, true},
           // Shielded: still the bright label of the current row, but no selection.
           {true, true, false, false, 0xFCFCFC, clear, false},
           // Forced: lit without focus or hover, never the soft gradient.
           {false, false, true, true, 0xFCFCFC, lit, true},
           {false, true, true, false, 0xFCFCFC, lit, true},
       }) {
    row.current.set(c.current);
    row.shielded.set(c.shielded);
    row.force_highlight.set(c.forced);
    row.soft_highlight.set(c.soft);
    rig.update();
    SCOPED_TRACE(testing::Message() << c.current << c.shielded << c.forced << c.soft);
    EXPECT_EQ(row.label().color.get(), rgb(c.label));
    EXPECT_EQ(row.frame().brush.get(), c.fill);
    EXPECT_EQ(row.frame().bar() != nullptr, c.bar);
    EXPECT_EQ(row.shield() != nullptr, c.shielded);
  }
  // Other kinds rest at the value colour.
  row.current.set(false);
  row.shielded.set(false);
  row.force_highlight.set(false);
  row.value.set(row_entry(4, "Resume"));
  rig.update();
  EXPECT_EQ(row.label().color.get(), rgb(0xC4BCCB));

  // Pointer mode lights the row under the pointer; keys and touch ignore hover.
  row.soft_highlight.set(false);
  rig.move(100, 30);
  EXPECT_TRUE(row.hovered.get());
  struct Mode {
    std::uint8_t mode;
    bool lit;
  };
  for (auto m : {Mode{0, false}, Mode{1, true}, Mode{2, false}}) {
    rig.style().input_mode.set(m.mode);
    rig.update();
    EXPECT_EQ(row.pointer_hover.get(), m.lit) << int(m.mode);
    EXPECT_EQ(row.label().color.get(), rgb(m.lit ? 0xFCFCFC : 0xC4BCCB));
    EXPECT_EQ(row.frame().brush.get(), m.lit ? lit : clear);
  }
  // Touch mode: the pressed look only while pressed; pointer mode never shows it.
  rig.press(100, 30);
  EXPECT_EQ(row.frame().brush.get(), pressed);
  rig.release(100, 30);
  EXPECT_EQ(row.frame().brush.get(), clear);
  rig.style().input_mode.set(1);
  rig.press(100, 30);
  EXPECT_EQ(row.frame().brush.get(), lit);
  rig.release(100, 30);
}

TEST(MenuRow, HoverStaysOverItsOwnEditorAndTheShieldSwallowsIt) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  rig.style().input_mode.set(1);
  auto& choice = mounted_row(rig, row_entry(0, "Speed", {"Speed"}, {"Off", "On"}), 0);
  auto& track = mounted_row(rig, row_entry(1, "Volume", {"Volume"}), 60);
  track.number.set(2);
  std::vector<std::string> log;
  for (MenuRow* r : {&choice, &track}) {
    std::string n = std::to_string(r->number.get());
    r->activated.set_handler([&log, n] { log.push_back("activated " + n); });
    r->choose.set_handler([&log, n](std::int32_t i) { log.push_back("choose " + n + " " + std::to_string(i)); });
    r->slide.set_handler([&log, n](float f) { log.push_back("slide " + n + " " + format_number(f)); });
    r->step.set_handler([&log, n](std::int32_t d) { log.push_back("step " + n + " " + std::to_string(d)); });
  }
  rig.update();
  ASSERT_NE(choice.editor(), nullptr);
  ASSERT_NE(choice.editor()->option_selector(), nullptr);
  auto buttons = choice.editor()->option_selector()->buttons();
  ASSERT_EQ(buttons.size(), 2u);
  Rect second = rect_of(*buttons[1]);
  ASSERT_NE(track.editor()->track_control(), nullptr);
  Rect bar = rect_of(track.editor()->track_control()->bar());
  struct Point {
    float x, y;
    bool choice_hovered, track_hovered;
  };
  for (auto p : {Point{20, 30, true, false}, Point{second.x + 5, 30, true, false},
                 Point{bar.x + bar.w / 2, 90, false, true}, Point{1000, 300, false, false}}) {
    rig.move(p.x, p.y);
    EXPECT_EQ(choice.hovered.get(), p.choice_hovered) << p.x << "," << p.y;
    EXPECT_EQ(choice.highlighted.get(), p.choice_hovered);
    EXPECT_EQ(track.hovered.get(), p.track_hovered);
  }
  // Presses on the editor reach it and not the row; presses beside it activate the row.
  rig.click(second.x + 5, 30);
  rig.click(bar.x + bar.w / 2, 90);
  rig.click(20, 90);
  EXPECT_EQ(log, (std::vector<std::string>{"choose 1 1", "slide 2 0.5", "activated 2"}));
  // Shielded rows: no hover under a resting pointer, no call from any press, even on steps.
  rig.style().large_metrics.set(true);
  for (MenuRow* r : {&choice, &track}) r->shielded.set(true);
  rig.update();
  ASSERT_NE(track.editor()->track_control()->left(), nullptr);
  Rect left = rect_of(*track.editor()->track_control()->left());
  bar = rect_of(track.editor()->track_control()->bar());
  second = rect_of(*choice.editor()->option_selector()->buttons()[1]);
  rig.move(bar.x + bar.w / 2, 90);
  EXPECT_FALSE(track.hovered.get());
  EXPECT_FALSE(track.highlighted.get());
  log.clear();
  auto presses = [&] {
    rig.click(second.x + 5, 30);
    rig.click(bar.x + bar.w / 2, 90);
    rig.click(left.x + 5, 90);
    rig.click(20, 90);
  };
  presses();
  EXPECT_TRUE(log.empty());
  // Lifted again, the same presses work.
  for (MenuRow* r : {&choice, &track}) r->shielded.set(false);
  rig.update();
  presses();
  EXPECT_EQ(log, (std::vector<std::string>{"choose 1 1", "slide 2 0.5", "step 2 -1", "activated 2"}));
}

TEST(MenuRow, NoteLineAndTheBlockCentredInTheColumn) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  MenuEntry quit = row_entry(3, "Quit");
  quit.caption = "Quit and Return to Title";
  auto& row = mounted_row(rig, quit, 0, 56);
  struct Case {
    std::string caption;
    float nominal;
    bool shown;
  };
  for (const auto& c : std::vector<Case>{{"Quit and Return to Title", 56, true},
                                         {"Quit and Return to Title", 55.9f, false},
                                         {"", 80, false},
                                         {"Quit and Return to Title", 100, true}}) {
    quit.caption = c.caption;
    row.value.set(quit);
    row.nominal_height.set(c.nominal);
    rig.update();
    EXPECT_EQ(row.note_shown.get(), c.shown) << c.nominal;
    EXPECT_EQ(row.note() != nullptr, c.shown) << c.nominal;
  }
  // At nominal 100 the row is 100 high: label and note centred as one 40 px block in 96.
  row.height.set(100);
  rig.update();
  MenuText* note = row.note();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(rect_of(row.label()), (Rect{40, 30, 380, 20}));
  EXPECT_EQ(rect_of(*note), (Rect{64, 50, 356, 20}));
  EXPECT_EQ(note->size.get(), 17);
  EXPECT_EQ(note->text.get(), "Quit and Return to Title");
  for (bool current : {false, true}) {
    row.current.set(current);
    EXPECT_EQ(note->color.get(), rgb(0xCAC2D1));
    EXPECT_TRUE(note->outline.get());
  }
  EXPECT_TRUE(row.label().outline.get());
  EXPECT_EQ(row.label().family.get(), Family::Serif);
  // The note at nominal ≥ 2.8 × font even when the label makes the row taller.
  quit.label = std::string(100, 'q');
  quit.lines = strings({std::string(38, 'q'), std::string(38, 'q'), std::string(24, 'q')});
  row.value.set(quit);
  row.nominal_height.set(56);
  rig.update();
  EXPECT_NE(row.note(), nullptr);
  EXPECT_EQ(row.minimum_height.get(), 4 + 60 + 20);
}

TEST(MenuRow, RowHeightAndNaturalWidth) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& row = mounted_row(rig, row_entry(0, "Speed", {"Speed"}, {"Off", "On"}));
  struct Case {
    float min_height, nominal;
    bool large;
    std::string label;
    float minimum, preferred;
  };
  const std::string wraps = std::string(30, 'w') + " " + std::string(30, 'w');  // two lines at 310
  for (const auto& c : std::vector<Case>{{0, 30, false, "Speed", 24, 30},
                                         {44, 30, false, "Speed", 44, 44},
                                         {0, 0, true, "Speed", 48, 48},
                                         {10, 50, true, "Speed", 48, 50},
                                         {0, 30, false, wraps, 44, 44},
                                         {0, 0, false, "", 4, 4}}) {
    row.min_height.set(c.min_height);
    row.nominal_height.set(c.nominal);
    rig.style().large_metrics.set(c.large);
    row.value.set(row_entry(0, c.label, {std::string(30, 'w')}, {"Off", "On"}));
    rig.update();
    SCOPED_TRACE(testing::Message() << c.min_height << " " << c.nominal << " " << c.large << " " << c.label);
    EXPECT_EQ(row.minimum_height.get(), c.minimum);
    EXPECT_EQ(row.own_info(true), (LayoutInfo{c.minimum, c.preferred, c.preferred, 1}));
    // The answer does not depend on the width asked.
    EXPECT_EQ(row.height_for_width(100), c.preferred);
    EXPECT_EQ(row.height_for_width(5000), c.preferred);
  }
  // A navigation row is at least as high as its chevron (0.85 × font on one line).
  row.min_height.set(0);
  row.nominal_height.set(0);
  rig.style().large_metrics.set(false);
  row.value.set(row_entry(2, ""));
  rig.update();
  EXPECT_EQ(row.minimum_height.get(), 24);
  // Natural width: the widest of the label, its lines and the choices side by side.
  for (auto [label, choices, want] : {std::tuple{std::string("Speed"), std::vector<std::string>{"Off", "On"}, 300.0f},
                                      std::tuple{std::string(40, 'l'), std::vector<std::string>{"Off"}, 400.0f},
                                      std::tuple{std::string("S"), std::vector<std::string>(20, "abc"), 20 * 30 + 19 * 24.0f}}) {
    row.value.set(row_entry(0, label, {std::string(30, 'w')}, choices));
    rig.update();
    EXPECT_EQ(row.own_info(false), (LayoutInfo{want, want, kNoMaximum, 0})) << label;
  }
}

TEST(MenuRow, EditorHostKindSwitchesAndTheTargetId) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& row = mounted_row(rig, row_entry(2, "Touch layout"), 100);
  EXPECT_EQ(find_by_id(rig.menu.window_element(), "target|item|1"), &row.target());
  EXPECT_EQ(row.target().accessible_label.get(), "Touch layout");
  row.number.set(12);
  EXPECT_EQ(row.target().accessible_id.get(), "target|item|12");
  // Kind 2 → 0: the chevron goes and the editor comes in one update, which reports it.
  ASSERT_NE(row.chevron(), nullptr);
  row.value.set(row_entry(0, "Speed", {"Speed"}, {"Off", "Player", "All"}));
  EXPECT_TRUE(rig.update());
  EXPECT_EQ(row.chevron(), nullptr);
  ValueEditor* editor = row.editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->font_size.get(), 18.6f);
  EXPECT_EQ(rect_of(*editor), (Rect{110, 102, 330, 56}));
  EXPECT_TRUE(editor->align_end.get());
  EXPECT_FALSE(editor->highlighted.get());
  row.current.set(true);
  EXPECT_TRUE(editor->highlighted.get());
  // Fitting buttons are packed against the editor's right edge.
  auto buttons = editor->option_selector()->buttons();
  ASSERT_EQ(buttons.size(), 3u);
  Rect last = rect_of(*buttons.back());
  EXPECT_EQ(last.x + last.w, 440);
  // Switching large metrics shows a track's steps in the same editor.
  row.value.set(row_entry(1, "Volume", {"Volume"}));
  rig.update();
  ASSERT_EQ(row.editor(), editor);
  TrackControl* track = editor->track_control();
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->left(), nullptr);
  auto made = counters().instance_creations;
  rig.style().large_metrics.set(true);
  rig.update();
  EXPECT_EQ(row.editor(), editor);
  EXPECT_EQ(editor->track_control(), track);
  EXPECT_NE(track->left(), nullptr);
  EXPECT_NE(track->right(), nullptr);
  // The two step buttons and the inline value label; nothing of the row's own.
  EXPECT_EQ(counters().instance_creations, made + 3);
  // 0 ↔ 1 keeps the editor; 4 drops it.
  row.value.set(row_entry(0, "Speed", {"Speed"}, {"Off"}));
  rig.update();
  EXPECT_EQ(row.editor(), editor);
  row.value.set(row_entry(4, "Resume"));
  rig.update();
  EXPECT_EQ(row.editor(), nullptr);
}

TEST(MenuRow, HostileValuesStayFiniteAndDraw) {
  Rig rig;
  auto& row = mounted_row(rig, row_entry(0, "Speed"));
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  std::string cjk;
  for (int i = 0; i < 300; ++i) cjk += "\xE6\xBC\xA2\xE2\x81\xA0";  // one joined phrase
  // Hundreds of choices cost time once, at a sane size; the odd lengths come with a few.
  std::vector<std::string> many(400, "\xE9\x81\xB8\xE6\x8A\x9E");
  row.value.set(row_entry(0, cjk, {cjk}, many));
  rig.update();
  EXPECT_TRUE(row.use_stepper.get());
  for (std::int32_t kind : {0, 1, 2, 3, 4, -7, 1000}) {
    for (float length : {nan, -50.0f, 0.0f, inf, 1e30f}) {
      MenuEntry v = row_entry(kind, kind % 2 == 0 ? cjk : "", {cjk, ""}, {"\xE9\x81\xB8", "", cjk});
      v.caption = kind == 3 ? cjk : "";
      row.value.set(v);
      row.width.set(length);
      row.height.set(length);
      row.content_width.set(length);
      row.content_x.set(length);
      row.font_size.set(length);
      row.note_font_size.set(length);
      row.nominal_height.set(length);
      row.min_height.set(length);
      row.shielded.set(!row.shielded.get());  // the shield comes and goes between passes
      rig.update();
      SCOPED_TRACE(testing::Message() << kind << " " << length);
      LayoutInfo v_info = row.own_info(true), h_info = row.own_info(false);
      for (float f : {v_info.min, v_info.preferred, v_info.max, h_info.min, h_info.preferred, row.label_column_width.get(),
                      row.editor_width.get()}) {
        EXPECT_TRUE(std::isfinite(f)) << f;
      }
      EXPECT_GE(row.editor_width.get(), 0);
    }
  }
  GlyphAtlas atlas;
  MenuFrame frame;
  tessellate(rig.menu.window(), atlas, frame);
  for (const auto& vx : frame.vertices) ASSERT_TRUE(std::isfinite(vx.x) && std::isfinite(vx.y));
}

TEST(MenuRow, AGroupRemeasuresOnlyTheChangedRowAndRestsWithoutWork) {
  Rig rig;
  auto& group = rig.mount<VBox>();
  group.align.set(Align::Start);
  group.width.set(480);
  group.height.set(700);
  std::vector<MenuRow*> rows;
  for (int i = 0; i < 10; ++i) {
    auto& row = group.add<MenuRow>(rig.link());
    std::int32_t kind = i % 5;
    row.value.set(row_entry(kind, "Row " + std::to_string(i), {"Row " + std::to_string(i)}, {"Off", "Low", "High"}));
    row.number.set(i + 1);
    row.content_x.set(40);
    row.content_width.set(400);
    row.font_size.set(20);
    row.note_font_size.set(17);
    row.nominal_height.set(56);
    row.min_height.set(56);
    rows.push_back(&row);
  }
  rig.update();
  rig.update();
  EXPECT_EQ(rect_of(*rows[3]), (Rect{0, 3 * 56, 480, 56}));
  // At rest: no binding runs, nothing is measured, nothing changes.
  Counters before = counters();
  EXPECT_FALSE(rig.update());
  EXPECT_EQ(counters().binding_evaluations, before.binding_evaluations);
  EXPECT_EQ(counters().text_measurements, before.text_measurements);
  // A new label measures that row's texts only: the same count whichever row it is.
  auto relabel = [&](std::size_t i, const std::string& label) {
    MenuEntry v = rows[i]->value.get();
    v.label = label;
    v.lines = strings({label});
    auto measured = counters().text_measurements;
    rows[i]->value.set(v);
    rig.update();
    return counters().text_measurements - measured;
  };
  auto first = relabel(1, "Shot speed");
  EXPECT_GT(first, 0u);
  EXPECT_EQ(relabel(6, "Bomb speed"), first);
  EXPECT_EQ(rows[6]->label().text.get(), "Bomb speed");
  before = counters();
  EXPECT_FALSE(rig.update());
  EXPECT_EQ(counters().binding_evaluations, before.binding_evaluations);
}
