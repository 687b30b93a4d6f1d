/*
 * Checks the four globals a PortMenu owns (card, settings, style and metrics) and the two pure
 * layout functions that fill the layout records. Tests that need a window system install a
 * platform scope before building the menu, so the scope also outlives it. Values are set on a
 * global and read back through its derived properties, its callbacks or a binding that counts its
 * own evaluations. The layout tests need no menu: they flatten each record into an array and
 * compare it with a table per mode.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "menu_test_platform.hpp"
#include "yvex_menu/port_menu.hpp"

using namespace yvex::menu;
using menu_test_platform::TestPlatformScope;

namespace {

// The order here is the column order of the `card` table in the field-by-field test, and a failure
// names the field by its place counted from 1. Moving an entry means moving its column in every
// row. `mode` is cast so that it fits the float array.
std::array<float, 25> globals_card_fields(const CardLayout& c) {
  return {c.band_left,        c.band_right,          c.bottom,          c.overlay_limit,    c.game_height,
          c.game_x,           c.game_right,          c.game_y,          c.overlay_hints_y,  c.playfield_height,
          c.playfield_width,  c.playfield_x,         c.playfield_y,     c.right_band_left,  c.right_band_right,
          c.right_panel_width, c.right_panel_x,      static_cast<float>(c.mode), c.overlay_list_height,
          c.overlay_box_width, c.overlay_box_x,      c.overlay_top,     c.top,              c.panel_width,
          c.panel_x};
}

// Same contract as above, with the `settings` table.
std::array<float, 8> globals_settings_fields(const SettingsLayout& l) {
  return {l.bottom, l.panel_x, l.side_width, l.game_x, l.left_margin, l.top, l.content_width, l.content_x};
}

// 1280 × 720 with insets 10, 20, 30, 40 and the game picture at (100, 60), 800 × 600 (s = 1.25).
MenuFrameLayout globals_frame(std::int32_t mode) {
  // The insets are all different, so a swapped pair shows up in the results. `mode` comes last and
  // is the only thing that varies between the table rows.
  return {1280, 720, 10, 20, 30, 40, 100, 60, 800, 600, mode};
}

}  // namespace

TEST(PortMenuGlobals, TargetSizeIsFixedWhileSmall) {
  TestPlatformScope platform;
  PortMenu m(menu_test_platform::build_fonts());
  struct Case {
    bool large;
    float scale, size;
  };
  // Small metrics ignore the scale and stay at 40. Large ones multiply it: 48 × 1.5 = 72.
  for (auto c : {Case{false, 1, 40}, Case{false, 1.5f, 40}, Case{false, 3, 40}, Case{true, 1, 48}, Case{true, 1.5f, 72}}) {
    m.style().large_metrics.set(c.large);
    m.style().ui_scale.set(c.scale);
    EXPECT_EQ(m.style().target_size.get(), c.size) << c.large << " " << c.scale;
  }
  EXPECT_TRUE(m.style().show_focus.get());
  m.style().hide_focus.set(true);
  EXPECT_FALSE(m.style().show_focus.get());
  EXPECT_EQ(m.style().input_mode.get(), 0);
}

TEST(PortMenuGlobals, PaletteFollowsTheReportedScheme) {
  struct Case {
    ColorScheme scheme;
    std::uint8_t reported;
    Brush background, foreground;
  };
  // An unknown scheme is reported as 0 but gets the light palette, so `dark` is true for Dark
  // alone. The light foreground is black at alpha 0xE6, about 90 %, while the dark one is opaque
  // white.
  const Case cases[] = {
      {ColorScheme::Unknown, 0, solid(rgb(0xFAFAFA)), solid(argb(0xE6000000))},
      {ColorScheme::Light, 2, solid(rgb(0xFAFAFA)), solid(argb(0xE6000000))},
      {ColorScheme::Dark, 1, solid(rgb(0x1C1C1C)), solid(rgb(0xFFFFFF))},
  };
  for (const auto& c : cases) {
    TestPlatformScope platform(menu_test_platform::scheme_spec(c.scheme));
    PortMenu m(menu_test_platform::build_fonts());
    EXPECT_EQ(m.metrics().color_scheme.get(), c.reported);
    EXPECT_EQ(m.metrics().dark.get(), c.scheme == ColorScheme::Dark);
    EXPECT_EQ(m.metrics().background.get(), c.background);
    EXPECT_EQ(m.metrics().foreground.get(), c.foreground);
  }
  // Before the window exists nothing is reported; its arrival changes the palette.
  uninstall_platform_for_test();
  // Built with no platform installed, which must work and report scheme 0.
  PortMenu early(menu_test_platform::build_fonts());
  EXPECT_EQ(early.metrics().color_scheme.get(), 0);
  TestPlatformScope dark(menu_test_platform::scheme_spec(ColorScheme::Dark));
  // Called for its effect only: the palette read next is the dark one, without the menu being
  // rebuilt.
  early.window();
  EXPECT_EQ(early.metrics().foreground.get(), solid(rgb(0xFFFFFF)));
}

TEST(PortMenuGlobals, InitialValues) {
  TestPlatformScope platform;
  PortMenu m(menu_test_platform::build_fonts());
  // -1 stands for no row or answer. The settings' `current_row` differs: it starts on row 0.
  EXPECT_EQ(m.card().current_row.get(), -1);
  EXPECT_EQ(m.card().hovered_row.get(), -1);
  EXPECT_EQ(m.card().hovered_answer.get(), -1);
  EXPECT_EQ(m.settings().current_row.get(), 0);
  EXPECT_EQ(m.settings().help_row.get(), -1);
  EXPECT_EQ(m.settings().hovered_row.get(), -1);
  EXPECT_EQ(m.card().confirming.get(), 0);
  EXPECT_EQ(m.card().exit_rows.get()->size(), 0u);
  EXPECT_EQ(m.card().layout.get(), CardLayout{});
  // Even the default row carries a list model, not a null pointer.
  EXPECT_FALSE(m.card().resume_row.get().lines == nullptr);
  // Every global reaches the block.
  for (MenuGlobal* g : std::initializer_list<MenuGlobal*>{&m.card(), &m.settings(), &m.style(), &m.metrics()}) {
    // `shared` has to be locked to be used, and each global must lead to the very block the menu
    // holds.
    EXPECT_EQ(g->shared.lock(), m.shared_handle());
  }
}

TEST(PortMenuGlobals, EachCallbackReachesItsHandlerWithItsArguments) {
  TestPlatformScope platform;
  PortMenu m(menu_test_platform::build_fonts());
  auto& c = m.card();
  auto& s = m.settings();
  std::vector<std::string> seen;
  auto note = [&](std::string what) { seen.push_back(std::move(what)); };
  // Run twice, first without and then with handlers. Most calls carry a row of their own, so a
  // handler wired to the wrong callback changes the text it notes.
  auto raise_all = [&] {
    c.activate(-1);
    c.answer(true);
    c.choose(3, 2);
    c.slide(2, 0.5f);
    c.step(4, -1);
    s.step(5, 1);
    s.choose(6, 0);
    s.slide(7, 0.25f);
    s.activate(8);
    s.back();
    s.select_tab(2);
  };
  // Without handlers nothing happens.
  raise_all();
  EXPECT_TRUE(seen.empty());
  c.activate.set_handler([&](std::int32_t r) { note("card activate " + std::to_string(r)); });
  c.answer.set_handler([&](bool f) { note(std::string("card answer ") + (f ? "true" : "false")); });
  c.choose.set_handler([&](std::int32_t r, std::int32_t o) { note("card choose " + std::to_string(r) + " " + std::to_string(o)); });
  c.slide.set_handler([&](std::int32_t r, float p) { note("card slide " + std::to_string(r) + " " + format_number(p)); });
  c.step.set_handler([&](std::int32_t r, std::int32_t d) { note("card step " + std::to_string(r) + " " + std::to_string(d)); });
  s.step.set_handler([&](std::int32_t r, std::int32_t d) { note("settings step " + std::to_string(r) + " " + std::to_string(d)); });
  s.choose.set_handler([&](std::int32_t r, std::int32_t o) { note("settings choose " + std::to_string(r) + " " + std::to_string(o)); });
  s.slide.set_handler([&](std::int32_t r, float p) { note("settings slide " + std::to_string(r) + " " + format_number(p)); });
  s.activate.set_handler([&](std::int32_t r) { note("settings activate " + std::to_string(r)); });
  s.back.set_handler([&] { note("settings back"); });
  s.select_tab.set_handler([&](std::int32_t t) { note("settings select-tab " + std::to_string(t)); });
  raise_all();
  // Compared as a whole, so order, count and arguments all matter. The order is that of
  // `raise_all`, not that in which the handlers were set.
  const std::vector<std::string> want = {
      "card activate -1",   "card answer true",   "card choose 3 2",    "card slide 2 0.5",
      "card step 4 -1",     "settings step 5 1",  "settings choose 6 0", "settings slide 7 0.25",
      "settings activate 8", "settings back",     "settings select-tab 2"};
  EXPECT_EQ(seen, want);
}

TEST(PortMenuGlobals, AnEqualRecordRewriteWakesNothing) {
  TestPlatformScope platform;
  PortMenu m(menu_test_platform::build_fonts());
  auto& c = m.card();
  int reads = 0;
  Property<float> panel;
  // The binding counts its evaluations. It runs on demand: `reads` ends at 1 although `get()` is
  // called twice, and the first of those calls comes after the layout is set.
  panel.bind([&] {
    ++reads;
    return c.layout.get().panel_x;
  });
  auto labels = std::make_shared<ListModel<std::string>>(std::vector<std::string>{"Volume"});
  MenuEntry entry;
  entry.label = "Volume";
  entry.text = "80";
  entry.suffix = "%";
  entry.lines = labels;
  entry.fraction = 0.8f;
  entry.kind = 1;
  Property<std::string> text;
  int text_reads = 0;
  text.bind([&] {
    ++text_reads;
    return c.resume_row.get().text;
  });
  record_property_set(c.layout, card_layout(globals_frame(0)));
  record_property_set(c.resume_row, entry);
  EXPECT_EQ(panel.get(), 944);
  EXPECT_EQ(text.get(), "80");
  // A freshly computed record with equal fields, so the comparison is by value.
  record_property_set(c.layout, card_layout(globals_frame(0)));
  record_property_set(c.resume_row, entry);
  // Asked before the next `get()`, which would bring a dirty binding up to date and hide the
  // wake-up.
  EXPECT_FALSE(panel.dirty());
  EXPECT_FALSE(text.dirty());
  EXPECT_EQ(panel.get(), 944);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(text_reads, 1);
  // A model of equal rows is another model: the record differs.
  entry.lines = std::make_shared<ListModel<std::string>>(std::vector<std::string>{"Volume"});
  // List models compare by identity, not by content. The binding turns dirty although the `text`
  // it reads is still "80", because the record is one property and wakes its readers as a whole.
  record_property_set(c.resume_row, entry);
  EXPECT_TRUE(text.dirty());
}

TEST(PortMenuGlobals, LayoutsOfEachModeFieldByField) {
  // Bottom (720 - 40 = 680) and the game edges are the same in each mode. Only mode 1 fills the
  // overlay and playfield fields: the playfield is 384 × 1.25 = 480 wide and starts at 100 + 32 ×
  // 1.25 = 140. Only mode 2 fills the right band and panel. Fields a mode does not use stay 0.
  const std::array<float, 25> card[3] = {
      {906, 1280, 680, 0, 600, 100, 900, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 262, 944},
      {149.25f, 585.25f, 680, 510, 600, 100, 900, 60, 492, 560, 480, 140, 80, 0, 0, 0, 0, 1, 405, 516, 109.25f, 120, 140,
       396, 173.25f},
      {10, 94, 680, 0, 600, 100, 900, 60, 0, 0, 0, 0, 0, 906, 1280, 310, 920, 2, 0, 0, 0, 0, 20, 34, 30},
  };
  // Only the panel's x and the content's x and width depend on the mode. In mode 0 the content
  // ends at 678.6625 + 527.3375 = 1206.
  const std::array<float, 8> settings[3] = {
      {680, 626.6625f, 34, 100, 30, 20, 527.3375f, 678.6625f},
      {680, 550, 34, 100, 30, 20, 636, 586},
      {680, 620, 34, 100, 30, 20, 548, 668},
  };
  for (std::int32_t mode = 0; mode < 3; ++mode) {
    auto got = globals_card_fields(card_layout(globals_frame(mode)));
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], card[mode][i]) << "mode " << mode << " field " << i + 1;
    auto sgot = globals_settings_fields(settings_layout(globals_frame(mode)));
    for (std::size_t i = 0; i < sgot.size(); ++i) {
      EXPECT_FLOAT_EQ(sgot[i], settings[mode][i]) << "mode " << mode << " field " << i + 1;
    }
  }
  // NaN and negative inputs lay out as 0, never as NaN.
  MenuFrameLayout bad = globals_frame(1);
  // One NaN and one negative value go in together, in the mode that fills the most card fields.
  bad.game_x = std::nanf("");
  bad.game_width = -50;
  for (float v : globals_card_fields(card_layout(bad))) EXPECT_TRUE(std::isfinite(v) && v >= 0) << v;
  for (float v : globals_settings_fields(settings_layout(bad))) EXPECT_TRUE(std::isfinite(v) && v >= 0) << v;
}
