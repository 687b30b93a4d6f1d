#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base_widget_rig.hpp"
#include "settings_screen_rig.hpp"
#include "yvex_menu/settings_header.hpp"

using namespace yvex::menu;
namespace ssr = settings_screen_rig;
using base_widget_rig::rect_of;

namespace {

// The page as the host writes it: texts, glyphs and three tabs (every character 10 px, every
// line 30 px; the panel from 500, its content 552 … 1232).
void write_header_texts(ssr::SettingsRig& rig) {
  SettingsScreenState& st = rig.state();
  st.heading.set("Settings");           // 80 px
  st.caption.set("Adjust the port");    // 150 px
  st.paused_title.set("Paused");        // "‹ Paused": 80 px
  st.back_glyph.set("X");
  st.prev_tab_glyph.set("Q");
  st.next_tab_glyph.set("E");
  st.device_line.set("v1 keyboard");
  st.tabs.set(ssr::texts({"Sound", "Video", "Input"}));
  st.current_row.set(-1);
  rig.set_rows({ssr::setting("A"), ssr::reset_line()});
}

}  // namespace

TEST(SettingsHeaderFonts, FloorsAndScale) {
  struct Case {
    float scale, heading, caption, back, device;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{1, 40, 16, 17, 19}, Case{4, 72, 44, 44, 32}, Case{0, 40, 16, 17, 19},
                        Case{nan, 40, 16, 17, 19}}) {
    HeaderFonts f = header_fonts(c.scale);
    EXPECT_FLOAT_EQ(f.heading, c.heading) << c.scale;
    EXPECT_FLOAT_EQ(f.caption, c.caption) << c.scale;
    EXPECT_FLOAT_EQ(f.back, c.back) << c.scale;
    EXPECT_FLOAT_EQ(f.device, c.device) << c.scale;
  }
}

TEST(HeaderBadge, BadgeLabelPackingAndHeights) {
  base_widget_rig::RigMetrics metrics(10, 30);
  base_widget_rig::Rig rig(&metrics);
  auto& b = rig.mount<HeaderBadge>(rig.link());
  b.font_size.set(20);
  b.label.set("Paused");
  b.width.set(300);
  b.height.set(60);
  rig.update();
  EXPECT_EQ(b.accessible_id.get(), "target|back");
  EXPECT_EQ(b.accessible_label.get(), "back");
  EXPECT_EQ(b.text().text.get(), "\xE2\x80\xB9 Paused");
  // No glyph: the label alone, packed to the end (plain) or the start (emphasized).
  EXPECT_EQ(b.badge(), nullptr);
  EXPECT_EQ(rect_of(b.text()), (Rect{220, 0, 80, 60}));
  EXPECT_EQ(b.layout_h.get().min, 80);
  EXPECT_EQ(b.text().color.get(), rgb(kBackPlain));
  EXPECT_EQ(b.text().family.get(), Family::Sans);
  b.emphasized.set(true);
  rig.update();
  EXPECT_EQ(rect_of(b.text()).x, 0);
  EXPECT_EQ(b.text().color.get(), rgb(kBackEmphasized));
  EXPECT_EQ(b.text().family.get(), Family::Serif);
  b.emphasized.set(false);
  // "B": the badge left of the label, 0.6 × the font apart; a single space is a glyph too.
  for (const char* glyph : {"B", " "}) {
    b.glyph.set(glyph);
    rig.update();
    ASSERT_NE(b.badge(), nullptr) << glyph;
    const Rect badge = rect_of(*b.badge()), label = rect_of(b.text());
    EXPECT_FLOAT_EQ(label.x - (badge.x + badge.w), 12) << glyph;
    EXPECT_FLOAT_EQ(badge.y, (60 - 30) * 0.5f);
    EXPECT_FLOAT_EQ(b.layout_h.get().min, 80 + 12 + badge.w);
  }
  // Lower than 1.5 × the font: the badge at the top, reaching below.
  b.height.set(20);
  rig.update();
  EXPECT_FLOAT_EQ(rect_of(*b.badge()).y, 0);
  EXPECT_FLOAT_EQ(b.layout_v.get().min, 48);
  rig.style().large_metrics.set(true);
  rig.update();
  EXPECT_FLOAT_EQ(b.layout_v.get().min, 120);
  b.glyph.set("");
  b.label.set("");
  rig.update();
  EXPECT_EQ(b.badge(), nullptr);
  EXPECT_EQ(b.text().text.get(), "\xE2\x80\xB9 ");
}

TEST(PanelHeader, HeadingCaptionBackTabsAndDividerInTheirPlaces) {
  ssr::SettingsRig rig;
  write_header_texts(rig);
  SettingsScreen& s = rig.screen();
  ASSERT_NE(s.panel_header(), nullptr);
  EXPECT_EQ(s.side_header(), nullptr);
  PanelHeader& h = *s.panel_header();
  // The title column as wide as the caption with its 1.15 × 40 indent; both lines right-aligned,
  // the heading 4 px above the row (30 px down).
  EXPECT_EQ(rig.rect(h.heading()), (Rect{552, 26, 196, 30}));
  EXPECT_EQ(rig.rect(h.caption()), (Rect{552 + 46, 54, 150, 30}));
  EXPECT_EQ(h.heading().halign.get(), HAlign::Right);
  EXPECT_EQ(h.caption().halign.get(), HAlign::Right);
  EXPECT_EQ(h.heading().color.get(), rgb(kHeading));
  EXPECT_FLOAT_EQ(h.heading().size.get(), 40);
  EXPECT_FLOAT_EQ(h.caption().size.get(), 16);
  // The back control at the row's far end with its key badge.
  ASSERT_NE(h.back().badge(), nullptr);
  const Rect back = rig.rect(h.back());
  EXPECT_FLOAT_EQ(back.x + back.w, 1232);
  EXPECT_FLOAT_EQ(back.h, 48);
  EXPECT_FLOAT_EQ(h.back().font_size.get(), 17);
  // Tabs 12 px under the 54 px row, 52 high; the divider 12 px under them; the list after it.
  EXPECT_EQ(rig.rect(h.tabs()), (Rect{552, 96, 680, 52}));
  EXPECT_EQ(rig.rect(h.divider()), (Rect{552, 160, 680, 1}));
  EXPECT_EQ(h.divider().brush.get(), solid(argb(kHeaderDivider)));
  EXPECT_FLOAT_EQ(rig.rect(h).h, 161);
  EXPECT_FLOAT_EQ(s.list_top(), 161);
  ASSERT_NE(h.tabs().row_form(), nullptr);
  EXPECT_NE(h.tabs().row_form()->prev_badge(), nullptr);
  EXPECT_TRUE(h.tabs().keyboard_focus.get());
  EXPECT_FLOAT_EQ(h.tabs().tab_font_size.get(), 22);
  // A compact strip makes the header 32 taller; large metrics make the row at least 120.
  rig.state().tabs.set(ssr::texts({std::string(40, 'a'), std::string(40, 'b'), std::string(40, 'c')}));
  rig.update();
  ASSERT_TRUE(h.tabs().compact.get());
  EXPECT_FLOAT_EQ(rig.rect(h).h, 161 + 32);
  rig.style().large_metrics.set(true);
  rig.state().tabs.set(ssr::texts({"Sound"}));
  rig.update();
  EXPECT_FLOAT_EQ(rig.rect(h).h, 120 + 52 + 55);
}

TEST(PanelHeader, NarrowPanelElidesTheCaptionNotTheHeading) {
  ssr::SettingsRig rig;
  write_header_texts(rig);
  rig.state().back_glyph.set("");
  SettingsLayout narrow = ssr::wide_page();
  narrow.content_width = 200;
  record_property_set(rig.state().layout, narrow);
  rig.update();
  PanelHeader& h = *rig.screen().panel_header();
  // 200 px for a 196 px title column and an 80 px back control, the filler between them asking
  // for no more than the 0.6 × 17 px gap: the column gives up what its caption can lose, the
  // 46 px indent first; the heading keeps its full width and ends the gap before the back
  // control. The caption's line stands beside the back control's, so it stays in the column.
  const float gap = 0.6f * 17;
  const Rect heading = rig.rect(h.heading()), caption = rig.rect(h.caption());
  EXPECT_FLOAT_EQ(heading.w, 200 - 80 - gap);
  EXPECT_FLOAT_EQ(caption.w, 200 - 80 - gap);
  EXPECT_FLOAT_EQ(caption.x, heading.x);
  EXPECT_LT(caption.w, h.caption().text_width.get());
  EXPECT_FLOAT_EQ(rig.rect(h.back()).x, heading.x + heading.w + gap);
  EXPECT_EQ(h.caption().overflow.get(), Overflow::Elide);
  EXPECT_FLOAT_EQ(caption.x + caption.w, heading.x + heading.w);
  EXPECT_FLOAT_EQ(rig.rect(h.back()).x + rig.rect(h.back()).w, 552 + 200);
}

TEST(PanelHeader, TheHeadingKeepsClearOfTheBackBadgeAndTheCaptionRunsOnUnderIt) {
  // The build's fonts and the page's own English texts, in the content column of the overlay's
  // panel (470 px at every window size) and in wider ones.
  for (float width : {470.0f, 560.0f, 680.0f, 1000.0f}) {
    ssr::SettingsRig rig(10, 0, static_cast<std::uint32_t>(552 + width + 48), 720);
    SettingsLayout l = ssr::wide_page();
    l.content_width = width;
    record_property_set(rig.state().layout, l);
    write_header_texts(rig);
    rig.state().heading.set("Settings");
    rig.state().caption.set("Changes apply at once and are saved to port.cfg.");
    rig.state().paused_title.set("Game paused");
    rig.update();
    PanelHeader& h = *rig.screen().panel_header();
    const Rect heading = rig.rect(h.heading()), caption = rig.rect(h.caption()), back = rig.rect(h.back());
    ASSERT_NE(h.back().badge(), nullptr);
    // The back control packs its badge to its start: the heading ends at least the gap before it.
    EXPECT_LE(heading.x + heading.w + back_gap(17), back.x + 0.01f) << width;
    EXPECT_FLOAT_EQ(back.x + back.w, 552 + width) << width;
    // The caption's line lies below the back control's, so it may take the row to its end: whole,
    // from the indent, while the row holds it; elided at the row's end when even that is short.
    const float text = h.caption().text_width.get(), indent = h.caption_indent.get();
    EXPECT_FLOAT_EQ(h.caption_room.get(), width) << width;
    if (text + indent <= width) {
      EXPECT_FLOAT_EQ(caption.w, text) << width;
      EXPECT_FLOAT_EQ(caption.x, 552 + indent) << width;
    } else {
      EXPECT_FLOAT_EQ(caption.w, std::min(text, width - (caption.x - 552))) << width;
    }
    EXPECT_LE(caption.x + caption.w, 552 + width + 0.01f) << width;
  }
}

TEST(SettingsHeader, VariantSwitchClicksAndTheSideColumn) {
  ssr::SettingsRig rig;
  write_header_texts(rig);
  SettingsScreen& s = rig.screen();
  std::vector<std::int32_t> tabs;
  int backs = 0;
  rig.state().select_tab.set_handler([&tabs](std::int32_t i) { tabs.push_back(i); });
  rig.state().back.set_handler([&backs] { ++backs; });
  rig.state().current_tab.set(1);
  rig.update();
  // Clicks on the top header: the selected tab still reports, back goes back.
  PanelHeader& top = *s.panel_header();
  auto buttons = top.tabs().buttons();
  ASSERT_EQ(buttons.size(), 3u);
  Rect t1 = rig.rect(*buttons[1]), t2 = rig.rect(*buttons[2]);
  rig.click(t1.x + 5, t1.y + 10);
  rig.click(t2.x + 5, t2.y + 10);
  Rect back = rig.rect(top.back());
  rig.click(back.x + back.w - 5, back.y + 10);
  EXPECT_EQ(tabs, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(backs, 1);

  // The wide-target layout: one update drops the top header and makes the side header.
  SettingsLayout wide = ssr::wide_page();
  wide.game_x = 400;
  wide.left_margin = 20;
  wide.side_width = 344;
  wide.top = 10;
  wide.bottom = 700;
  record_property_set(rig.state().layout, wide);
  rig.style().wide_targets.set(true);
  rig.update();
  EXPECT_EQ(s.panel_header(), nullptr);
  ASSERT_NE(s.side_header(), nullptr);
  EXPECT_NE(s.spacer(), nullptr);
  SideHeader& side = *s.side_header();
  EXPECT_EQ(rig.rect(side.background()), (Rect{0, 0, 400, 720}));
  EXPECT_EQ(side.background().brush.get(), solid(argb(kHeaderBackground)));
  EXPECT_EQ(rig.rect(side.edge()), (Rect{399, 0, 1, 720}));
  EXPECT_EQ(rig.rect(side.column()), (Rect{20, 34, 344, 666}));
  // The back control emphasized at 1.14 × the row size, never badged.
  EXPECT_EQ(side.back().badge(), nullptr);
  EXPECT_TRUE(side.back().emphasized.get());
  EXPECT_FLOAT_EQ(side.back().font_size.get(), static_cast<float>(28 * 1.14));
  EXPECT_EQ(rig.rect(side.back()), (Rect{20, 34, 344, 48}));
  // The stacked tabs in the clipped cell between the divider and the device line at the foot.
  ASSERT_TRUE(side.tabs().stacked.get());
  ASSERT_NE(side.tabs().stacked_form(), nullptr);
  const Rect cell = rig.rect(side.tabs_cell());
  EXPECT_FLOAT_EQ(cell.y, 34 + 48 + 12 + 1 + 12);
  const Rect device = rig.rect(side.device_line());
  EXPECT_FLOAT_EQ(device.y + device.h, 700);
  EXPECT_FLOAT_EQ(cell.y + cell.h + 12, device.y);
  EXPECT_EQ(side.device_line().text.get(), "v1 keyboard");
  EXPECT_FLOAT_EQ(side.device_line().size.get(), 19);
  EXPECT_EQ(side.device_line().family.get(), Family::Sans);
  EXPECT_FALSE(side.device_line().outline.get());
  EXPECT_EQ(side.device_line().color.get(), rgb(kDeviceLine));
  // A side tab click and the side back control.
  Rect st = rig.rect(*side.tabs().buttons()[2]);
  rig.click(st.x + 5, st.y + 10);
  rig.click(30, 40);
  EXPECT_EQ(tabs, (std::vector<std::int32_t>{1, 2, 2}));
  EXPECT_EQ(backs, 2);
  // Focus on the tabs only with keys and no current row.
  EXPECT_TRUE(side.tabs().keyboard_focus.get());
  rig.state().current_row.set(0);
  rig.update();
  EXPECT_FALSE(side.tabs().keyboard_focus.get());
  // Tabs past the clipped cell are neither drawn nor hit.
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("Tab " + std::to_string(i));
  rig.state().tabs.set(ssr::texts(many));
  rig.update();
  auto all = side.tabs().buttons();
  ASSERT_EQ(all.size(), 40u);
  const TabButton* past = nullptr;
  for (const TabButton* b : all) {
    if (rig.rect(*b).y >= cell.y + cell.h) {
      past = b;
      break;
    }
  }
  ASSERT_NE(past, nullptr);
  const Rect cut = rig.rect(*past);
  ASSERT_LT(cut.y + 10, 720);
  const auto before = tabs.size();
  rig.click(cut.x + 5, cut.y + 10);
  EXPECT_EQ(tabs.size(), before);

  // And back: the top header returns in one update.
  rig.style().wide_targets.set(false);
  rig.update();
  EXPECT_NE(s.panel_header(), nullptr);
  EXPECT_EQ(s.side_header(), nullptr);
  EXPECT_EQ(s.spacer(), nullptr);
}

TEST(PanelHeader, NarrowingWindowsShrinkTheTabsThenMakeThemCompact) {
  struct Case {
    std::uint32_t width;
    bool shrunk, compact;
  };
  for (const Case& c : {Case{1280, false, false}, Case{900, true, false}, Case{640, true, true}}) {
    ssr::SettingsRig rig(10, 0, c.width, 720);  // the build's fonts: labels shrink with their size
    SettingsLayout l = ssr::wide_page();
    l.panel_x = std::round(static_cast<float>(c.width) * 0.39f);
    l.content_x = l.panel_x + 52;
    l.content_width = static_cast<float>(c.width) - 44 - l.content_x;
    record_property_set(rig.state().layout, l);
    write_header_texts(rig);
    rig.state().tabs.set(ssr::texts({"Sound", "Display", "Accessibility", "Language"}));
    rig.update();
    TabStrip& tabs = rig.screen().panel_header()->tabs();
    EXPECT_FLOAT_EQ(tabs.width.get(), l.content_width) << c.width;
    EXPECT_EQ(tabs.fit_ratio.get() < 1, c.shrunk) << c.width << " fit " << tabs.fit_ratio.get();
    EXPECT_EQ(tabs.compact.get(), c.compact) << c.width << " fit " << tabs.fit_ratio.get();
    // Whatever the fit, the row ends inside the strip.
    const Rect strip = rig.rect(tabs);
    GlyphBadge* next = tabs.row_form()->next_badge();
    ASSERT_NE(next, nullptr);
    EXPECT_LE(rig.rect(*next).x + rig.rect(*next).w, strip.x + strip.w + 0.01f) << c.width;
  }
}
