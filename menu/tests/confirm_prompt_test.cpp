#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "list_widget_rig.hpp"
#include "yvex_menu/renderer.hpp"

using namespace yvex::menu;
using base_widget_rig::rect_of;
using base_widget_rig::Rig;
using base_widget_rig::RigMetrics;

namespace {

// The quit prompt at y 100, as high as it asks to be: 10 px per character and 20 px lines, so
// the note wraps onto two lines.
ConfirmPrompt& quit_prompt(Rig& rig) { return list_widget_rig::mounted_prompt(rig, 100, 160.4f); }

}  // namespace

TEST(ConfirmPrompt, TextsAnswersAndTheirPlaces) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& p = quit_prompt(rig);
  // Text block: 20 (title) + 6 + 40 (note) + 14.4 below; two answer rows of `target-size`.
  EXPECT_EQ(rect_of(p.title_text()), (Rect{40, 100, 400, 20}));
  EXPECT_EQ(rect_of(p.note_text()), (Rect{40, 126, 400, 40}));
  EXPECT_EQ(rect_of(*p.keep().row), (Rect{0, 180.4f, 480, 40}));
  EXPECT_EQ(rect_of(*p.act().row), (Rect{0, 220.4f, 480, 40}));
  EXPECT_EQ(rect_of(*p.keep().frame), (Rect{0, 180.4f, 480, 40}));
  EXPECT_EQ(rect_of(*p.act().target), (Rect{0, 220.4f, 480, 40}));
  EXPECT_EQ(rect_of(*p.keep().text), (Rect{40, 190.4f, 400, 20}));
  EXPECT_EQ(p.own_info(true), (LayoutInfo{160.4f, 160.4f, kNoMaximum, 4}));
  EXPECT_EQ(p.own_info(false).min, 40 + 40 + 60);  // the widest words: "title?", "replay", "saved."
  EXPECT_EQ(p.own_info(false).preferred, 40 + 40 + 440);
  // Looks.
  EXPECT_EQ(p.title_text().size.get(), 22.8f);
  EXPECT_EQ(p.title_text().color.get(), rgb(0xF6C1C1));
  EXPECT_TRUE(p.title_text().outline.get());
  EXPECT_EQ(p.title_text().family.get(), Family::Serif);
  EXPECT_EQ(p.note_text().family.get(), Family::Sans);
  EXPECT_FALSE(p.note_text().outline.get());
  EXPECT_EQ(p.note_text().color.get(), rgb(0xB6AEBF));
  for (const PromptAnswer* a : {&p.keep(), &p.act()}) {
    EXPECT_EQ(a->text->size.get(), 21.4f);
    EXPECT_TRUE(a->text->outline.get());
    EXPECT_EQ(a->text->wrap.get(), Wrap::Word);
  }
  EXPECT_EQ(p.keep().target->accessible_id.get(), "target|answer|keep");
  EXPECT_EQ(p.act().target->accessible_id.get(), "target|answer|act");
  EXPECT_EQ(p.act().target->accessible_label.get(), "Quit to title");
  // An empty note keeps both gaps; the rows never go below `target-size`.
  p.note.set("");
  p.min_answer_height.set(0);
  EXPECT_EQ(p.text_block().own_info(true).preferred, 20 + 6 + 14.4f);
  EXPECT_EQ(p.own_info(true).min, 20 + 6 + 14.4f + 80);
  rig.style().large_metrics.set(true);
  EXPECT_EQ(p.answer_min_height.get(), 48);
  p.min_answer_height.set(70);
  EXPECT_EQ(p.answer_min_height.get(), 70);
  // One call per click.
  std::vector<bool> answers;
  p.answered.set_handler([&](bool a) { answers.push_back(a); });
  p.min_answer_height.set(0);
  rig.style().large_metrics.set(false);
  p.note.set("This run ends here. Its replay is not saved.");
  rig.update();
  rig.click(200, 200);
  rig.click(200, 240);
  rig.click(200, 240);
  rig.click(200, 120);
  EXPECT_EQ(answers, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(p.keep().row->parent(), &p);
}

TEST(ConfirmPrompt, HighlightsByInputMode) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& p = quit_prompt(rig);
  const Brush clear = solid(argb(0)), lit = solid(rgb(0x2C181B)), pressed = solid(rgb(0x3A2226));
  auto fills = [&] { return std::pair{p.keep().frame->brush.get(), p.act().frame->brush.get()}; };
  // Keys: the selection follows `act_selected`; the pointer changes nothing.
  rig.move(200, 240);
  for (bool act : {false, true}) {
    p.act_selected.set(act);
    rig.update();
    EXPECT_EQ(fills(), (act ? std::pair{clear, lit} : std::pair{lit, clear}));
    EXPECT_EQ(p.keep().frame->bar() != nullptr, !act);
    EXPECT_EQ(p.act().frame->bar() != nullptr, act);
    EXPECT_EQ(p.act().text->color.get(), rgb(act ? 0xFCFCFC : 0xECC0C3));
    EXPECT_EQ(p.keep().text->color.get(), rgb(0xFCFCFC));
  }
  struct Case {
    std::uint8_t mode;
    bool large;
    float y;  // the pointer's height: 0 outside, 200 keep, 240 act
    bool press;
    Brush keep, act;
    bool act_bright;
  };
  for (const auto& c : std::vector<Case>{
           {1, false, 0, false, clear, clear, false},
           {1, false, 200, false, lit, clear, false},
           {1, false, 240, false, clear, lit, true},
           {1, false, 240, true, clear, lit, true},
           {1, true, 0, false, lit, clear, false},
           {1, true, 240, false, lit, lit, true},
           {2, false, 240, false, clear, clear, false},
           {2, false, 240, true, clear, pressed, false},
           {2, false, 200, true, pressed, clear, false},
           {2, true, 0, false, lit, clear, false},
           {2, true, 240, true, lit, pressed, false},
           {0, true, 200, false, clear, lit, true},
       }) {
    rig.style().input_mode.set(c.mode);
    rig.style().large_metrics.set(c.large);
    if (c.y > 0) {
      rig.move(200, c.y);
    } else {
      rig.exit();
    }
    if (c.press) rig.press(200, c.y);
    rig.update();
    SCOPED_TRACE(testing::Message() << int(c.mode) << c.large << " " << c.y << c.press);
    EXPECT_EQ(fills(), (std::pair{c.keep, c.act}));
    EXPECT_EQ(p.act().text->color.get(), rgb(c.act_bright ? 0xFCFCFC : 0xECC0C3));
    // No selection outside key mode.
    EXPECT_EQ(p.keep().frame->bar() != nullptr, c.mode == 0 && !p.act_selected.get());
    if (c.press) rig.release(200, c.y);
  }
  p.soft_highlight.set(true);
  rig.style().input_mode.set(1);
  rig.move(200, 200);
  EXPECT_EQ(p.keep().frame->brush.get().kind, Brush::Kind::Linear);
}

TEST(ConfirmPrompt, HoveredAnswerAndItsReportToTheCard) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& card = rig.menu.card();
  // Attaching the report writes nothing.
  card.hovered_answer.set(7);
  auto& p = quit_prompt(rig);
  EXPECT_EQ(card.hovered_answer.get(), 7);
  rig.style().input_mode.set(1);
  struct Step {
    float x, y;
    std::int32_t hovered;
    std::int32_t card;  // 9: nothing written since the last step
  };
  for (auto s : {Step{200, 120, -1, 9}, Step{200, 200, 0, 0}, Step{300, 205, 0, 9}, Step{200, 240, 1, 1},
                 Step{10, 250, 1, 9}, Step{700, 240, -1, -1}, Step{200, 190, 0, 0}}) {
    card.hovered_answer.set(9);
    rig.move(s.x, s.y);
    rig.update();
    EXPECT_EQ(p.hovered_answer.get(), s.hovered) << s.x << "," << s.y;
    EXPECT_EQ(card.hovered_answer.get(), s.card) << s.x << "," << s.y;
  }
  // The value follows the pointer in every input mode; the report goes with the prompt.
  rig.style().input_mode.set(0);
  rig.move(200, 240);
  EXPECT_EQ(p.hovered_answer.get(), 1);
  // The prompt is the window element's last child (its first ones are the root's screen slots).
  Element& holder = rig.menu.window_element();
  ASSERT_EQ(holder.children().back().get(), &p);
  drop_children_from(holder, holder.children().size() - 1);
  card.hovered_answer.set(3);
  rig.update();
  EXPECT_EQ(card.hovered_answer.get(), 3);
}

TEST(ConfirmPrompt, LayoutAtAnotherWidth) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& p = quit_prompt(rig);
  EXPECT_EQ(confirm_prompt_layout(p, 480), (LayoutInfo{160.4f, 160.4f, kNoMaximum, 4}));
  EXPECT_EQ(p.height_for_width(480), 160.4f);
  // Narrower: the right inset stays 40, the column is 160 and the texts take more lines.
  LayoutInfo narrow = confirm_prompt_layout(p, 240);
  EXPECT_GT(narrow.preferred, 160.4f);
  EXPECT_EQ(narrow.min, narrow.preferred);
  // Title "Quit to title?" at 160: one line; the note: "This run ends", "here. Its replay",
  // "is not saved." (three lines).
  EXPECT_EQ(narrow.preferred, 20 + 60 + 6 + 14.4f + 80);
  // No column left (the insets take the whole width): the texts break at every word, as in a
  // one-pixel column, never measured as one unwrapped line.
  const LayoutInfo none = confirm_prompt_layout(p, 80);
  EXPECT_EQ(none, confirm_prompt_layout(p, 81));
  EXPECT_EQ(none, confirm_prompt_layout(p, -100));
  EXPECT_GT(none.preferred, narrow.preferred);
  for (float w : {std::nanf(""), -100.0f, std::numeric_limits<float>::infinity()}) {
    LayoutInfo l = confirm_prompt_layout(p, w);
    EXPECT_TRUE(std::isfinite(l.min) && std::isfinite(l.preferred)) << w;
  }
}

TEST(ConfirmPrompt, HostileValuesStayFiniteAndDraw) {
  Rig rig;
  auto& p = quit_prompt(rig);
  const float nan = std::nanf("");
  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += "\xE7\xB5\x82\xE4\xBA\x86 ";
  for (float length : {nan, -50.0f, 0.0f, std::numeric_limits<float>::infinity(), 1e30f}) {
    p.title.set(long_text);
    p.note.set(length < 0 ? "" : long_text);
    p.keep_label.set(long_text);
    for (Property<float>* f : {&p.width, &p.height, &p.text_x, &p.text_width, &p.font_size, &p.note_font_size,
                               &p.min_answer_height}) {
      f->set(length);
    }
    rig.update();
    LayoutInfo v = p.own_info(true), h = p.own_info(false);
    for (float f : {v.min, v.preferred, h.min, h.preferred, confirm_prompt_layout(p, length).preferred}) {
      EXPECT_TRUE(std::isfinite(f)) << length << " " << f;
    }
  }
  GlyphAtlas atlas;
  MenuFrame frame;
  tessellate(rig.menu.window(), atlas, frame);
  for (const auto& vx : frame.vertices) ASSERT_TRUE(std::isfinite(vx.x) && std::isfinite(vx.y));
}
