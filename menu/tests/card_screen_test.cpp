#include <gtest/gtest.h>

#include <cmath>

#include "card_screen_rig.hpp"
#include "yvex_menu/card_decorations.hpp"
#include "yvex_menu/card_help_panel.hpp"
#include "yvex_menu/card_lines.hpp"
#include "yvex_menu/text_list_panel.hpp"

using namespace yvex::menu;
using card_screen_rig::labelled;
using card_screen_rig::layout_of_mode;
using card_screen_rig::model_of;
using card_screen_rig::CardRig;

namespace {

int card_instances(const Conditional& c) { return c.instance() != nullptr ? 1 : 0; }

// Which of the ten parts hold an instance, as a string of 0 and 1 (repeaters: their count).
std::string card_parts(CardScreen& s) {
  std::string out;
  for (Conditional* c : {s.field_shade, s.panel_shadow, s.right_side_fill, s.left_side_fill, s.card_panel,
                         s.text_list_panel, s.confirm_panel, s.card}) {
    out += static_cast<char>('0' + card_instances(*c));
  }
  return out;
}

}  // namespace

// ---- parts and their update ------------------------------------------------------------------

TEST(CardScreen, PartsFollowTheLayoutMode) {
  struct Case {
    std::int32_t mode;
    const char* parts;  // shade, shadow, right fill, left fill, card panel, text list, confirm panel, card
    bool backdrop, help_panel;
    const char* panel;  // the test panel that stands
  };
  const Case cases[] = {
      {0, "00101000", true, true, "test-card-panel"},
      {1, "11001000", false, false, "test-card-panel"},
      {2, "00110111", true, false, "test-confirm-panel"},
      {7, "00101000", true, false, "test-card-panel"},
  };
  for (const Case& c : cases) {
    CardRig rig;
    rig.set_layout(layout_of_mode(c.mode));
    rig.update();
    CardScreen& s = rig.screen();
    EXPECT_EQ(card_parts(s), c.parts) << c.mode;
    EXPECT_EQ(shown(*s.backdrop), c.backdrop) << c.mode;
    EXPECT_EQ(shown(*s.help_panel), c.help_panel) << c.mode;
    EXPECT_TRUE(rig.has(c.panel)) << c.mode;
  }
}

TEST(CardScreen, BeforeAnyWriteTheSideLayoutShowsWithEmptyTexts) {
  CardRig rig;
  EXPECT_TRUE(rig.update());
  CardScreen& s = rig.screen();
  EXPECT_EQ(card_parts(s), "00101000");
  EXPECT_TRUE(shown(*s.backdrop));
  EXPECT_TRUE(shown(*s.help_panel));
  EXPECT_EQ(s.title->text.get(), "");
  EXPECT_EQ(s.stage->text.get(), "");
  EXPECT_EQ(s.footer_line->text.get(), "");
  EXPECT_EQ(s.notice_lines->instance_count(), 0);
}

TEST(CardScreen, ASwitchOfLayoutCreatesAndDropsPartsInOnePass) {
  CardRig rig;
  rig.update();
  CardScreen& s = rig.screen();
  Element* panel = s.card_panel->instance();
  // Nothing changed: the pass reports nothing.
  EXPECT_FALSE(rig.update());
  rig.set_layout(layout_of_mode(1));
  EXPECT_TRUE(rig.update());
  EXPECT_EQ(card_parts(s), "11001000");
  EXPECT_EQ(s.card_panel->instance(), panel);  // kept
  EXPECT_EQ(rig.made("test-card-panel made"), 1);
  EXPECT_FALSE(rig.update());

  // 2 → 0 in one pass, in the parts' order: the card panel comes before the wide panels go.
  rig.set_layout(layout_of_mode(2));
  rig.update();
  rig.log->events.clear();
  rig.set_layout(layout_of_mode(0));
  EXPECT_TRUE(rig.update());
  EXPECT_EQ(card_parts(s), "00101000");
  const std::vector<std::string> order = {"test-card-panel made", "test-confirm-panel dropped", "test-card dropped"};
  EXPECT_EQ(rig.log->events, order);
}

TEST(CardScreen, NoticeLinesKeepTheirInstancesAndANewModelRebuildsThem) {
  CardRig rig;
  auto notices = model_of<std::string>({"one", "two"});
  rig.card().notice_lines.set(notices);
  rig.update();
  CardScreen& s = rig.screen();
  ASSERT_EQ(s.notice_lines->instance_count(), 2);
  Element* first = s.notice_lines->children()[0].get();
  Element* second = s.notice_lines->children()[1].get();
  auto made = counters().instance_creations;
  notices->append("three");
  EXPECT_TRUE(rig.update());
  EXPECT_EQ(s.notice_lines->instance_count(), 3);
  EXPECT_EQ(counters().instance_creations - made, 1u);
  EXPECT_EQ(s.notice_lines->children()[0].get(), first);
  EXPECT_EQ(s.notice_lines->children()[1].get(), second);
  notices->remove_last(2);
  rig.update();
  EXPECT_EQ(s.notice_lines->instance_count(), 1);
  EXPECT_EQ(s.notice_lines->children()[0].get(), first);
  // Another model object with the same row: every line is made again.
  made = counters().instance_creations;
  rig.card().notice_lines.set(model_of<std::string>({"one"}));
  EXPECT_TRUE(rig.update());
  EXPECT_EQ(counters().instance_creations - made, 1u);
}

TEST(CardScreen, HiddenTextsAreNeverShownButInspectableWithTheirTexts) {
  CardRig rig;
  rig.card().confirm_question.set("Quit the game?");
  rig.card().confirm_note.set("Your progress is lost.");
  rig.card().help_text.set("Go back to the game.");
  rig.card().device_line.set("Keyboard  v1.2");
  for (std::int32_t mode : {0, 1, 2}) {
    rig.set_layout(layout_of_mode(mode));
    rig.update();
    CardScreen& s = rig.screen();
    float column = s.layout.get().panel_width;
    struct Named {
      const char* name;
      const char* text;
    };
    for (Named n : {Named{"confirm_question", "Quit the game?"}, Named{"confirm_note", "Your progress is lost."},
                    Named{"help_line", "Go back to the game."}, Named{"footer_line", "Keyboard  v1.2"}}) {
      Element* e = rig.named(n.name);
      ASSERT_NE(e, nullptr) << n.name;
      ElementLook l = look(*e);
      EXPECT_FALSE(l.shown) << n.name;
      EXPECT_EQ(e->accessible_label.get(), n.text) << n.name;
      EXPECT_EQ(l.text, n.text) << n.name;
      EXPECT_FLOAT_EQ(l.rect.x, (1280 - column) / 2) << n.name << " mode " << mode;
      EXPECT_FLOAT_EQ(l.rect.w, column) << n.name;
    }
    // The help and footer lines stand centred on the screen's height too.
    ElementLook help = look(*rig.named("help_line"));
    EXPECT_FLOAT_EQ(help.rect.y, (720 - help.rect.h) / 2);
  }
}

// ---- the lengths -------------------------------------------------------------------------------

TEST(CardMetrics, CompactSwitchAndScale) {
  struct Case {
    std::int32_t mode;
    float top, bottom;
    bool compact;
    float scale;
  };
  const Case cases[] = {
      {0, 0, 640, false, 1.0f},     {0, 0, 639.9f, true, 639.9f / 640},
      {0, 100, 600, true, 0.78125f}, {0, 0, 300, true, 0.72f},
      {1, 0, 300, false, 1.0f},     {2, 0, 300, false, 1.0f},
      {7, 0, 300, false, 1.0f},
  };
  for (const Case& c : cases) {
    CardLayout l;
    l.mode = c.mode;
    l.top = c.top;
    l.bottom = c.bottom;
    EXPECT_EQ(card_compact(l), c.compact) << c.mode << " " << c.bottom;
    EXPECT_FLOAT_EQ(card_compact_scale(l), c.scale) << c.mode << " " << c.bottom;
  }
}

TEST(CardMetrics, TextSizesTakeTheirFloors) {
  struct Case {
    std::int32_t mode;
    float ui_scale, scale;
    CardTextSizes sizes;
  };
  const Case cases[] = {
      {0, 1, 1, {42, 17, 18, 15, 28, 16, 34}},
      {0, 3, 1, {54, 33, 36, 33, 42, 33, 48}},
      {1, 1, 1, {34, 15, 14, 14, 22, 14, 28}},
      {2, 1, 1, {48, 21, 14, 16, 32, 19, 44}},
      {0, 0.1f, 0.72f, {42 * 0.72f, 17 * 0.72f, 18 * 0.72f, 15 * 0.72f, 28 * 0.72f, 16 * 0.72f, 34 * 0.72f}},
      // A broken scale takes the floors.
      {0, std::nanf(""), 1, {42, 17, 18, 15, 28, 16, 34}},
      {2, INFINITY, 1, {48, 21, 14, 16, 32, 19, 44}},
  };
  for (const Case& c : cases) EXPECT_EQ(card_text_sizes(c.mode, c.ui_scale, c.scale), c.sizes) << c.mode << " " << c.ui_scale;
}

TEST(CardMetrics, RowHeightsByLayout) {
  struct Case {
    std::int32_t mode;
    bool compact;
    float scale, heading;
    CardRowMetrics rows;
  };
  const Case cases[] = {
      {0, false, 1, 28, {88, 72, 48}},
      {1, false, 1, 22, {54, 42, 42}},
      {2, false, 1, 32, {140, 120, 48}},
      {0, true, 0.75f, 20, {66, 54, 27}},
  };
  for (const Case& c : cases) EXPECT_EQ(card_row_metrics(c.mode, c.compact, c.scale, c.heading), c.rows) << c.mode;
}

TEST(CardMetrics, FittedRowHeightSharesTheFreeHeight) {
  FittedRowInputs in;
  in.content_top = 160;
  in.content_bottom = 560;
  in.header_height = 88;
  in.pad = 60;
  in.row_height = 72;
  in.min_row_height = 48;
  // No rows: the free 252 over one row, held at the preferred height.
  EXPECT_FLOAT_EQ(fitted_row_height(in), 72);
  in.exit_rows = 3;
  in.list_rows = 2;
  EXPECT_FLOAT_EQ(fitted_row_height(in), 252.0f / 5);
  // Labels taller than their minimum rows keep their room first.
  in.row_labels_height = 3 * 48 + 50;
  EXPECT_FLOAT_EQ(fitted_row_height(in), 48);
  in.row_labels_height = 0;
  in.content_bottom = 100;  // a page shorter than its header: the minimum
  EXPECT_FLOAT_EQ(fitted_row_height(in), 48);
}

TEST(CardScreen, LengthsOfTheScreenFollowTheLayout) {
  CardRig rig;
  rig.set_layout(layout_of_mode(0));
  rig.update();
  CardScreen& s = rig.screen();
  // Side, 720 high.
  EXPECT_FALSE(s.compact.get());
  EXPECT_FLOAT_EQ(s.title_block_y.get(), 44);
  EXPECT_FLOAT_EQ(s.content_top.get(), 160);
  EXPECT_FLOAT_EQ(s.panel_width.get(), 1280 - 966);
  EXPECT_FLOAT_EQ(s.panel_inset.get(), 1004 - 966);
  // No rows: divides by one.
  EXPECT_FLOAT_EQ(s.fitted_row_height.get(),
                  std::max(48.0f, std::min(s.content_bottom.get() - 160 - 88 - 60, 72.0f)));
  EXPECT_FLOAT_EQ(s.upper_list_height.get(), 88 + 60);
  EXPECT_FLOAT_EQ(s.card_panel_min_height.get(), 88 + 60);

  // A confirmation: the confirmation column replaces the rows, the rows keep their height.
  rig.card().exit_rows.set(model_of<MenuEntry>({labelled("Retry"), labelled("Quit")}));
  rig.card().confirm_question.set("Quit?");
  rig.card().confirming.set(1);
  rig.update();
  float confirm = s.confirm_column_vinfo.get().preferred;
  // question (a 31.92 px line, rounded up) + note (empty: 0) + gap (0.9 × 18 + 2 × 72) + two
  // spacings of 0.3 × 28
  EXPECT_NEAR(confirm, 32 + 0 + (0.9f * 18 + 144) + 2 * 8.4f, 0.01f);
  EXPECT_FLOAT_EQ(s.card_panel_min_height.get(), 88 + 60 + confirm);
  EXPECT_FLOAT_EQ(s.fitted_row_height.get(), 72);
  EXPECT_FLOAT_EQ(s.header->opacity.get(), 0.3f);

  // Overlay: title block at top + 32; the menu's estimated height is the header and 52 with
  // the confirmation in place of the exit rows.
  rig.set_layout(layout_of_mode(1));
  rig.update();
  EXPECT_FLOAT_EQ(s.title_block_y.get(), s.layout.get().top + 32);
  EXPECT_FLOAT_EQ(s.overlay_menu_height.get(), 54 + 52 + s.confirm_column_vinfo.get().preferred);
  rig.card().confirming.set(0);
  rig.update();
  EXPECT_FLOAT_EQ(s.overlay_menu_height.get(), 54 + 52 + 2 * 42);
  rig.card().exit_rows.set(empty_model<MenuEntry>());
  rig.update();
  EXPECT_FLOAT_EQ(s.overlay_menu_height.get(), 54 + 52);
  EXPECT_FLOAT_EQ(s.content_bottom.get(), s.layout.get().overlay_hints_y);

  // Wide: every fit test is false, however small the page.
  CardLayout w = layout_of_mode(2);
  w.bottom = 10;
  rig.set_layout(w);
  rig.card().confirming.set(1);
  rig.update();
  for (const Property<bool>* p : {&s.drop_hints, &s.drop_notices, &s.drop_help_texts, &s.hide_upper_rows,
                                  &s.hide_upper_rows_overlay}) {
    EXPECT_FALSE(p->get());
  }
  EXPECT_FLOAT_EQ(s.header_height.get(), 140);
  EXPECT_FLOAT_EQ(s.row_text_size.get(), 21);
  EXPECT_FLOAT_EQ(s.content_bottom.get(), 0);
}

TEST(CardScreen, FitTestsDropTheHelpTextsFirst) {
  CardRig rig;
  rig.set_layout(layout_of_mode(0));
  rig.card().notice_lines.set(model_of<std::string>({"No scores are saved."}));
  rig.card().help_text.set("Help");
  rig.card().exit_rows.set(model_of<MenuEntry>({labelled("A"), labelled("B"), labelled("C")}));
  rig.update();
  CardScreen& s = rig.screen();
  // With plenty of room nothing is dropped; a shrinking page loses the help texts before the hints.
  struct Seen {
    bool hints, notices, help;
  };
  std::vector<Seen> seen;
  for (float bottom = 1400; bottom >= 300; bottom -= 10) {
    CardLayout l = rig.card().layout.get();
    l.mode = 0;
    l.top = 0;
    l.bottom = bottom;
    l.panel_width = 232;
    rig.set_layout(l);
    rig.update();
    seen.push_back({s.drop_hints.get(), s.drop_notices.get(), s.drop_help_texts.get()});
    // What the help panel is given follows the tests.
    EXPECT_EQ(s.help_notices.get() == empty_model<std::string>(), s.drop_notices.get());
    EXPECT_EQ(s.help_help_text.get().empty(), s.drop_help_texts.get());
  }
  EXPECT_FALSE(seen.front().hints || seen.front().notices || seen.front().help);
  EXPECT_TRUE(seen.back().hints && seen.back().notices && seen.back().help);
  for (const Seen& v : seen) {
    if (v.hints) {
      EXPECT_TRUE(v.help);  // the help texts need more room than the hints: they go first
    }
  }
}

TEST(CardScreen, OtherLayoutsBlankTheHelpPanelsInputs) {
  CardRig rig;
  rig.set_layout(layout_of_mode(0));
  auto hints = model_of<HintEntry>({HintEntry{"move", nullptr}});
  auto notices = model_of<std::string>({"No scores are saved."});
  rig.card().hints_first.set(hints);
  rig.card().hints_rest.set(hints);
  rig.card().notice_lines.set(notices);
  rig.card().device_word.set("Keyboard");
  rig.card().version_text.set("v1.2");
  rig.card().help_text.set("Help");
  rig.update();
  CardScreen& s = rig.screen();
  EXPECT_EQ(s.help_hints_first.get(), hints);
  EXPECT_EQ(s.help_notices.get(), notices);
  EXPECT_EQ(s.help_device_text.get(), "Keyboard");
  for (std::int32_t mode : {1, 2}) {
    rig.set_layout(layout_of_mode(mode));
    rig.update();
    EXPECT_FALSE(shown(*s.help_panel));
    EXPECT_EQ(s.help_device_text.get(), "");
    EXPECT_EQ(s.help_version_text.get(), "");
    EXPECT_EQ(s.help_hints_first.get(), empty_model<HintEntry>());
    EXPECT_EQ(s.help_hints_rest.get(), empty_model<HintEntry>());
    EXPECT_EQ(s.help_notices.get(), empty_model<std::string>());
    EXPECT_EQ(s.help_help_text.get(), "Help");
  }
  // A rewrite of the layout hands the panel the same empty model: nothing to rebuild.
  const ModelHandle<std::string>* before = &s.help_notices.get();
  ModelHandle<std::string> held = *before;
  CardLayout l = layout_of_mode(2);
  l.bottom += 1;
  rig.set_layout(l);
  rig.update();
  EXPECT_EQ(s.help_notices.get(), held);
}

TEST(CardScreen, MeasuredTextsAndColumns) {
  CardRig rig;
  rig.set_layout(layout_of_mode(0));
  rig.update();
  CardScreen& s = rig.screen();
  // An empty device line measures nothing.
  EXPECT_EQ(s.footer_line_hinfo.get().min, 0);
  EXPECT_EQ(s.footer_line_hinfo.get().preferred, 0);
  rig.card().device_line.set("Keyboard");
  rig.update();
  EXPECT_FLOAT_EQ(s.footer_line_hinfo.get().preferred, 8 * 8);  // 8 characters × 0.5 × 16
  EXPECT_FLOAT_EQ(s.device_line_height.get(), 16);

  // The row-label column: the heading size narrower than the text column, centred on the screen.
  float column = s.layout.get().panel_width;
  ElementLook labels = look(*s.row_label_column);
  EXPECT_FLOAT_EQ(labels.rect.w, column - 28);
  EXPECT_FLOAT_EQ(labels.rect.x, (1280 - (column - 28)) / 2);

  // The row text size never falls below its floor times the scale.
  rig.menu.style().ui_scale.set(0.01f);
  for (std::int32_t mode : {0, 1, 2}) {
    rig.set_layout(layout_of_mode(mode));
    rig.update();
    EXPECT_FLOAT_EQ(s.row_text_size.get(), mode == 0 ? 17.0f : mode == 1 ? 15.0f : 21.0f);
  }
  CardLayout compact = card_screen_rig::side_layout(500);
  rig.set_layout(compact);
  rig.update();
  EXPECT_FLOAT_EQ(s.row_text_size.get(), 17 * 0.78125f);
}

TEST(CardScreen, ALayoutRewriteWithEqualRowsKeepsEveryInstance) {
  CardRig rig;
  rig.card().exit_rows.set(model_of<MenuEntry>({labelled("Retry"), labelled("Quit")}));
  rig.card().notice_lines.set(model_of<std::string>({"a", "b"}));
  rig.card().hints_first.set(model_of<HintEntry>({HintEntry{"move", nullptr}}));
  for (std::int32_t mode : {0, 1, 2}) {
    rig.set_layout(layout_of_mode(mode));
    rig.update();
    auto made = counters().instance_creations;
    // The host moves things a little every frame of a resize; the rows and the withheld models
    // stay the same objects.
    for (float shift : {1.0f, 2.0f, 3.0f}) {
      CardLayout l = layout_of_mode(mode);
      l.bottom -= shift;
      l.game_right += shift;
      rig.set_layout(l);
      rig.update();
    }
    EXPECT_EQ(counters().instance_creations, made) << mode;
  }
}

TEST(CardScreen, AnUnchangedFrameCostsNothing) {
  CardRig rig;
  rig.set_layout(layout_of_mode(0));
  rig.card().title.set("Paused");
  rig.card().exit_rows.set(model_of<MenuEntry>({labelled("Retry"), labelled("Quit")}));
  rig.card().notice_lines.set(model_of<std::string>({"a", "b"}));
  rig.update();
  rig.update();
  Counters before = counters();
  // The host writes the same values again.
  rig.set_layout(rig.card().layout.get());
  rig.card().title.set("Paused");
  EXPECT_FALSE(rig.update());
  EXPECT_EQ(counters().binding_evaluations, before.binding_evaluations);
  EXPECT_EQ(counters().text_measurements, before.text_measurements);
  // Moving the game view alone (same text column width) measures no text again.
  CardLayout l = rig.card().layout.get();
  l.panel_x += 5;
  l.band_left += 5;
  l.game_right += 5;
  rig.set_layout(l);
  before = counters();
  EXPECT_TRUE(rig.update());
  EXPECT_EQ(counters().text_measurements, before.text_measurements);
}

// ---- decorations -------------------------------------------------------------------------------

TEST(CardDecorations, SideFillsFrameTheGameView) {
  CardRig rig;
  rig.set_layout(layout_of_mode(2));
  rig.update();
  CardScreen& s = rig.screen();
  const CardLayout l = s.layout.get();
  Element& right = *s.right_side_fill->instance()->children().front();
  Element& left = *s.left_side_fill->instance()->children().front();
  EXPECT_EQ(look(right).rect, (Rect{l.game_right, 0, 1280 - l.game_right, 720}));
  EXPECT_FLOAT_EQ(look(*right.children()[0]).rect.x, l.game_right);
  EXPECT_FLOAT_EQ(look(*right.children()[1]).rect.x, l.game_right + 3);
  EXPECT_EQ(look(left).rect, (Rect{0, 0, l.game_x, 720}));
  EXPECT_FLOAT_EQ(look(*left.children()[0]).rect.x, l.game_x - 1);
  EXPECT_FLOAT_EQ(look(*left.children()[1]).rect.x, l.game_x - 4);
  EXPECT_EQ(look(*left.children()[0]).brush, solid(rgb(kSideInnerLine)));
  EXPECT_EQ(look(*left.children()[1]).brush, solid(rgb(kSideOuterLine)));

  // A game view up to the screen's edge leaves the right fill nothing to show.
  CardLayout full = l;
  full.game_right = 1280;
  rig.set_layout(full);
  rig.update();
  EXPECT_EQ(look(right).rect.w, 0);
  EXPECT_GE(look(*right.children()[0]).rect.x, 1280);

  // A resize changes the heights without making anything again.
  auto made = counters().instance_creations;
  rig.menu.sync_window_size(1280, 900, 1);
  rig.update();
  EXPECT_EQ(counters().instance_creations, made);
  EXPECT_EQ(look(right).rect.h, 900);
  EXPECT_EQ(look(*left.children()[1]).rect.h, 900);
}

TEST(CardDecorations, OverlayShadeAndShadow) {
  CardRig rig;
  rig.set_layout(layout_of_mode(1));
  rig.update();
  CardScreen& s = rig.screen();
  const CardLayout l = s.layout.get();
  Element& shade = *s.field_shade->instance()->children().front();
  Element& shadow = *s.panel_shadow->instance()->children().front();
  EXPECT_EQ(look(shade).rect, (Rect{l.playfield_x, l.playfield_y, l.playfield_width, l.playfield_height}));
  EXPECT_EQ(look(shade).brush, solid(argb(kFieldShadeColor)));
  EXPECT_EQ(look(shadow).rect, (Rect{l.overlay_box_x, l.overlay_top, l.overlay_box_width, l.overlay_list_height}));
  EXPECT_EQ(look(shadow).brush->kind, Brush::Kind::Radial);
  EXPECT_EQ(look(shadow).brush->from, argb(0x5A000000));
  EXPECT_EQ(look(shadow).brush->to, argb(0x00000000));
}

// ---- measuring lines -------------------------------------------------------------------------

TEST(CardLines, NoticeColumnSumsItsLinesWithTheirGaps) {
  CardRig rig;
  rig.set_layout(layout_of_mode(0));
  auto notices = model_of<std::string>({"one", "two"});
  rig.card().notice_lines.set(notices);
  rig.update();
  CardScreen& s = rig.screen();
  // Side layout: notices at 16, one line each.
  EXPECT_FLOAT_EQ(s.notice_vinfo.get().preferred, 16 + 16 + 8);
  notices->append("three");
  rig.update();
  EXPECT_FLOAT_EQ(s.notice_vinfo.get().preferred, 3 * 16 + 16);
  notices->remove_last(3);
  rig.update();
  EXPECT_EQ(s.notice_vinfo.get().preferred, 0);
  EXPECT_EQ(s.notice_vinfo.get().max, 0);
  // A notice longer than the column wraps: 232 px hold 29 characters at 8 px.
  notices->append(std::string(40, 'x') + " " + std::string(20, 'y'));
  rig.update();
  EXPECT_FLOAT_EQ(s.notice_vinfo.get().preferred, 3 * 16);
  EXPECT_FLOAT_EQ(s.notice_block_height.get(), 3 * 16 + 15 * 3.4f + 24);
}

TEST(CardLines, RowLabelsWrapInTheSerifAtTheNarrowerWidthAndOnlyBetweenPhrases) {
  CardRig rig;
  const std::string wj = "\xE2\x81\xA0";  // U+2060 between the characters of a phrase
  const std::string phrase = "\xE6\x97\xA5" + wj + "\xE6\x9C\xAC" + wj + "\xE8\xAA\x9E";  // 3 CJK characters
  rig.card().exit_rows.set(model_of<MenuEntry>({labelled(phrase + phrase + phrase)}));
  rig.card().notice_lines.set(model_of<std::string>({phrase + phrase + phrase}));
  CardLayout l = layout_of_mode(0);
  // 28 px characters, 14 px wide: the label column (text column − 28) holds five characters,
  // so breaking between any two would take two lines; the notice column (8 px each) all nine.
  l.panel_width = 5 * 14 + 28;
  rig.set_layout(l);
  rig.update();
  CardScreen& s = rig.screen();
  TextElement& label = line_text(*s.row_labels->children().front());
  TextElement& notice = line_text(*s.notice_lines->children().front());
  EXPECT_EQ(label.family.get(), Family::Serif);
  EXPECT_EQ(notice.family.get(), Family::Sans);
  EXPECT_FLOAT_EQ(label.width.get(), 70);
  // Three phrases of three characters (42 px) never share a 70 px line: three lines.
  EXPECT_FLOAT_EQ(s.row_label_vinfo.get().preferred, 3 * 28);
  EXPECT_FLOAT_EQ(s.notice_vinfo.get().preferred, 16);
}

// ---- the text list -------------------------------------------------------------------------------

namespace {

// Sans texts 20 px a line, ten characters of 10 px to the line in a 100 px column.
class CardListMetrics final : public GlyphMetrics {
 public:
  std::int32_t advance_26_6(Family, float, char32_t c) override { return draws_nothing(c) ? 0 : 10 * 64; }
  float line_height(Family, float) override { return 20; }
};

}  // namespace

TEST(TextListPanel, LinesAndFooterStackFromTheTop) {
  CardListMetrics metrics;
  CardRig rig(&metrics);
  CardLayout l = layout_of_mode(2);
  l.panel_width = 100;
  rig.set_layout(l);
  auto notices = model_of<std::string>({"short", "a longer notice"});  // one line, two lines
  rig.card().notice_lines.set(notices);
  rig.card().device_line.set("Keyboard");
  rig.card().title.set("Paused");
  rig.update();
  CardScreen& s = rig.screen();
  ASSERT_NE(s.text_list_panel->instance(), nullptr);
  TextListPanel p = text_list_panel_of(*s.text_list_panel->instance());
  ASSERT_EQ(p.lines->instance_count(), 2);
  auto y_of = [](Element& e) { return e.y.get(); };
  EXPECT_FLOAT_EQ(y_of(*p.lines->children()[0]), 0);
  EXPECT_FLOAT_EQ(p.lines->children()[0]->height.get(), 20);
  EXPECT_FLOAT_EQ(y_of(*p.lines->children()[1]), 24);
  EXPECT_FLOAT_EQ(p.lines->children()[1]->height.get(), 40);
  EXPECT_FLOAT_EQ(y_of(*p.footer), 68);
  // The panel stands 24 below the title block's preferred height.
  EXPECT_FLOAT_EQ(look(*p.column).rect.y, s.title_block_y.get() + s.header_vinfo.get().preferred + 24);
  EXPECT_FLOAT_EQ(look(*p.column).rect.x, l.panel_x);
  MenuText& line = static_cast<MenuText&>(*p.lines->children()[1]->children().front());
  EXPECT_EQ(line.halign.get(), HAlign::Right);
  EXPECT_EQ(line.wrap.get(), Wrap::Word);
  EXPECT_EQ(line.color.get(), rgb(kTextListLineColor));
  EXPECT_EQ(p.footer->color.get(), rgb(kTextListFooterColor));
  EXPECT_EQ(line.accessible_id.get().substr(0, 4), "t|w|");
  EXPECT_NE(line.accessible_id.get().find("|n|"), std::string::npos);

  // A new model of the same length: every line is made again, with the new texts.
  auto made = counters().instance_creations;
  rig.card().notice_lines.set(model_of<std::string>({"new one", "new two"}));
  rig.update();
  EXPECT_EQ(counters().instance_creations - made, 4u);  // its two lines and the two measuring lines
  EXPECT_EQ(static_cast<MenuText&>(*p.lines->children()[1]->children().front()).text.get(), "new two");

  // No notices: the footer at the top.
  rig.card().notice_lines.set(empty_model<std::string>());
  rig.update();
  EXPECT_FLOAT_EQ(y_of(*p.footer), 0);

  // Texts taller than the page run past it.
  std::vector<std::string> many(60, "notice");
  rig.card().notice_lines.set(model_of<std::string>(many));
  rig.update();
  EXPECT_FLOAT_EQ(y_of(*p.footer), 60 * 24);
}

// ---- bad input -------------------------------------------------------------------------------------

TEST(CardScreen, BrokenLayoutsStayFinite) {
  CardRig rig;
  std::vector<std::string> notices(1000, "A notice that wraps over a few lines of the narrow text column");
  std::vector<MenuEntry> rows(1000, labelled("Exit row"));
  rig.card().notice_lines.set(model_of(notices));
  rig.card().exit_rows.set(model_of(rows));
  rig.card().title.set(std::string(5000, 'T'));
  const float nan = std::nanf("");
  std::vector<CardLayout> layouts;
  CardLayout tiny = layout_of_mode(0);
  tiny.panel_width = -50;
  tiny.bottom = 10;
  tiny.top = 200;
  layouts.push_back(tiny);
  CardLayout huge = layout_of_mode(0);
  huge.bottom = 1e30f;
  huge.panel_width = 1e30f;
  layouts.push_back(huge);
  CardLayout broken = layout_of_mode(1);
  broken.top = nan;
  broken.panel_width = INFINITY;
  broken.overlay_limit = -INFINITY;
  layouts.push_back(broken);
  CardLayout seven = layout_of_mode(0);
  seven.mode = 7;
  layouts.push_back(seven);
  for (const CardLayout& l : layouts) {
    rig.card().layout.set(l);
    rig.update();
    CardScreen& s = rig.screen();
    for (const Property<float>* p :
         {&s.title_size, &s.row_text_size, &s.fitted_row_height, &s.content_top, &s.content_bottom,
          &s.card_panel_min_height, &s.overlay_menu_height, &s.help_panel_y, &s.notice_block_height, &s.centered_x,
          &s.title_block_y}) {
      EXPECT_TRUE(std::isfinite(p->get())) << l.mode;
    }
    EXPECT_TRUE(std::isfinite(look(*s.title).rect.x));
  }
  CardScreen& s = rig.screen();
  EXPECT_EQ(card_parts(s), "00101000");  // mode 7: the side parts
  EXPECT_FALSE(shown(*s.help_panel));
  EXPECT_FLOAT_EQ(s.title_size.get(), 48);
}

// ---- the help panel -----------------------------------------------------------------------------

TEST(CardScreen, HelpPanelStandsOnThePageFootAndGrowsUpwards) {
  struct Case {
    float height, margin, gap;
  };
  for (Case c : {Case{720, 24, 8}, Case{500, 12, 6}}) {
    CardRig rig;
    CardLayout l = card_screen_rig::side_layout(c.height);
    rig.set_layout(l);
    auto notices = model_of<std::string>({});
    rig.card().notice_lines.set(notices);
    rig.card().help_text.set("Help");
    rig.card().device_word.set("Keyboard");
    rig.card().version_text.set("v1.2");
    rig.update();
    CardScreen& s = rig.screen();
    auto& panel = static_cast<CardHelpPanel&>(*s.help_panel);
    ASSERT_NE(panel.caption_text(), nullptr);
    EXPECT_EQ(panel.caption_text()->text.get(), "Help");
    ASSERT_NE(panel.detail_label_text(), nullptr);
    EXPECT_EQ(panel.detail_label_text()->text.get(), "Keyboard");
    EXPECT_EQ(panel.detail_value_text()->text.get(), "v1.2");
    // No notices: the empty lines cell keeps its place, so the column has four gaps.
    float cells = 0;
    for (Span1 cell : panel.column()) cells += cell.size;
    ASSERT_EQ(panel.column().size(), 5u);
    EXPECT_FLOAT_EQ(s.help_panel_height.get() - cells, 4 * c.gap) << c.height;
    EXPECT_FLOAT_EQ(s.help_panel_y.get(), l.bottom - c.margin - s.help_panel_height.get());
    EXPECT_EQ(look(panel).rect, (Rect{l.panel_x, s.help_panel_y.get(), l.panel_width, s.help_panel_height.get()}));
    EXPECT_FLOAT_EQ(s.content_bottom.get(), s.help_panel_y.get() - 12);
    // The first notice raises the panel by its height, each further one by its height and a gap.
    float line = s.footer_size.get();  // one stub line
    float notice_gap = c.height < 640 ? 4.0f : 8.0f;
    float y0 = s.help_panel_y.get();
    notices->append("one");
    rig.update();
    EXPECT_FLOAT_EQ(s.help_panel_y.get(), y0 - std::ceil(line)) << c.height;
    float y1 = s.help_panel_y.get();
    notices->append("two");
    rig.update();
    EXPECT_FLOAT_EQ(s.help_panel_y.get(), y1 - std::ceil(line) - notice_gap) << c.height;
  }
}
