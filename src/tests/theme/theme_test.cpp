/*
 * Checks text fitting, compact metrics, selector choices, theme styles and paint helpers against
 * real ImGui contexts, without a window or renderer. Tests that measure text first make a menu
 * context current, since the measures depend on it. Paint tests go further and keep a frame with
 * one window open, then judge each call by the vertices it adds to that window's draw list.
 * Expected values are mostly ratios, floors and colours, so they hold whatever the exact glyph
 * widths are.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <limits>

#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/portmenu/pages.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_app/settings/settings_store.hpp"
#include "yvex_app/theme/theme.hpp"

namespace {

using yvex::GuiFamily;

// A menu context made current for the text measures.
struct MenuContext {
  yvex::GuiContextHandle context;
  // Read by its initialiser before the constructor body runs, so it holds the context that was
  // current before the new one took over.
  ImGuiContext* before = ImGui::GetCurrentContext();
  MenuContext() {
    yvex::PortConfig c = yvex::new_config();
    yvex::apply_defaults(c);
    context = yvex::new_menu_context(c);
    ImGui::SetCurrentContext(context.get());
    yvex::set_pixels_per_point(1);
  }
  // The body runs before the members are destroyed, so the previous context is current again by
  // the time the handle lets go of this one.
  ~MenuContext() { ImGui::SetCurrentContext(before); }
};

// Has several spaces, so the text can break between words when it is too wide for one line.
constexpr std::string_view kLine = "Quit to title and lose this run";

TEST(ThemeText, ATenthTooWideShrinksOntoOneLine) {
  MenuContext m;
  const float size = 20;
  const float full = yvex::measure_text(kLine, size, GuiFamily::Proportional).width;
  ASSERT_GT(full, 0);
  // Width grows in proportion to size, so a text 1.1 times too wide fits at 20 / 1.1 = 18.18. That
  // stays above 0.88 * 20 = 17.6, and one line is kept.
  const float s = yvex::fit_wrapped_size(kLine, size, GuiFamily::Proportional, full / 1.1f);
  EXPECT_NEAR(s, size / 1.1f, 0.01f);
  EXPECT_GT(s, 0.88f * size);
}

TEST(ThemeText, AFifthTooWideWrapsAtNoLessThanSevenTenths) {
  MenuContext m;
  const float size = 20;
  const float full = yvex::measure_text(kLine, size, GuiFamily::Proportional).width;
  // One line would need 20 / 1.2 = 16.67, which is under 0.88 of the size, so the text has to wrap
  // instead. The size may still shrink, but not below 0.7 * 20 = 14.
  const float s = yvex::fit_wrapped_size(kLine, size, GuiFamily::Proportional, full / 1.2f);
  EXPECT_GE(s, 0.7f * size);
  EXPECT_LE(s, size);
  // Wrapped at that width the text takes more than one line.
  EXPECT_GT(yvex::measure_text(kLine, s, GuiFamily::Proportional, full / 1.2f).lines, 1u);
}

TEST(ThemePages, ShortContentCompactsTheMetrics) {
  EXPECT_FLOAT_EQ(yvex::compact_factor(480), 0.75f);
  // The factor has a floor: in proportion to the 480 case, 300 would give about 0.47, but it stops
  // at 0.72.
  EXPECT_FLOAT_EQ(yvex::compact_factor(300), 0.72f);
  EXPECT_FLOAT_EQ(yvex::compact_factor(700), 1);
  // A height that is not a number leaves the metrics at full size instead of spreading NaN through
  // the layout.
  EXPECT_FLOAT_EQ(yvex::compact_factor(std::numeric_limits<float>::quiet_NaN()), 1);
  // 300 points is tight; 480 is tight only when the hints take a second line; 700 never.
  EXPECT_TRUE(yvex::tight_footer(300, 0));
  EXPECT_FALSE(yvex::tight_footer(480, 0));
  EXPECT_TRUE(yvex::tight_footer(480, 25.5f));
  EXPECT_FALSE(yvex::tight_footer(700, 25.5f));
}

TEST(ThemeSelector, ActionsBecomeTheModelsValueChanges) {
  yvex::SelectorAction a;
  // A default action means nothing was chosen, so no value change comes out.
  EXPECT_FALSE(yvex::selector_value_change(a));
  a.kind = yvex::SelectorAction::Kind::Pick;
  a.index = 3;
  EXPECT_EQ(yvex::selector_value_change(a)->tag, yvex::ValueInput::Pick);
  EXPECT_EQ(yvex::selector_value_change(a)->index, 3u);
  a.kind = yvex::SelectorAction::Kind::Step;
  a.step = -1;
  EXPECT_EQ(yvex::selector_value_change(a)->step, -1);
  // The same action still carries index 3 and step -1 from above; the kind alone decides which
  // field is turned into the change.
  a.kind = yvex::SelectorAction::Kind::Fraction;
  a.fraction = 0.25f;
  EXPECT_EQ(yvex::selector_value_change(a)->tag, yvex::ValueInput::Slider);
}

TEST(ThemeSelector, FiveOptionsShowAsChipsSixBetweenArrows) {
  MenuContext m;
  yvex::ValueChooser c;
  c.kind = yvex::ValueChooser::Kind::Options;
  c.options = {"A", "B", "C", "D", "E"};
  c.current = 0;
  const yvex::SelectorStyle style;
  // The width is ample in both checks, so the count alone tips the choice: five options stay chips
  // and the sixth brings the arrows.
  EXPECT_TRUE(yvex::selector_shows_chips(c, style, 600));
  c.options.push_back("F");
  EXPECT_FALSE(yvex::selector_shows_chips(c, style, 600));
  // Chips that need a second line are arrows on a one-line row.
  c.options = {"Alpha", "Bravo", "Charlie"};
  yvex::SelectorStyle one_line;
  one_line.one_line = true;
  EXPECT_TRUE(yvex::selector_shows_chips(c, one_line, 600));
  // Three options are well under the limit of five, so here it is the 60 point width that rules
  // the chips out.
  EXPECT_FALSE(yvex::selector_shows_chips(c, one_line, 60));
}

TEST(ThemeStyle, TheLookGoesOnTheLaunchersAndTheMenusContexts) {
  const yvex::SettingsStore store = yvex::store_from_config(yvex::PortConfig{});
  for (bool touch : {false, true}) {
    const yvex::GuiContextHandle launcher = yvex::new_launcher_context(store, touch);
    // The interact height differs by mode, 48 for touch and 32 otherwise, while the font size and
    // square corners checked below are the same for both.
    yvex::apply_theme(*launcher, touch ? 48 : 32, touch);
    EXPECT_EQ(yvex::gui_touch_styles(*launcher), touch);
    EXPECT_FLOAT_EQ(yvex::gui_font_size(*launcher), 16);
    EXPECT_EQ(launcher->Style.FrameRounding, 0);
  }
}

TEST(ThemeStyle, TheLookLiesOnTheOneStyle) {
  ImGuiStyle themed;
  yvex::apply_theme_style(themed, 32, false);
  EXPECT_EQ(themed.FrameRounding, 0);
  EXPECT_EQ(themed.ItemSpacing.y, 8);
  // The tolerance is finer than one 8-bit colour step (1 / 255 is about 0.0039), so a neighbouring
  // shade would fail.
  EXPECT_NEAR(themed.Colors[ImGuiCol_Text].x, 196 / 255.0f, 1e-3f);
  // The frame padding centres the body text in the interact height.
  const float body = yvex::text_style(yvex::TextStyle::Body).size;
  // The padding never drops below 4: a body size of 16 would give (32 - 16) / 2 = 8, and the floor
  // takes over once the body exceeds 24.
  EXPECT_FLOAT_EQ(themed.FramePadding.y, std::max(4.0f, (32 - body) / 2));
  ImGuiStyle touch;
  yvex::apply_theme_style(touch, 48, true);
  EXPECT_EQ(touch.ItemSpacing.y, 6);
  EXPECT_GT(touch.FramePadding.y, themed.FramePadding.y);
}

// A frame with one window open, so painting has a draw list.
struct ThemeFrame {
  // As a member it is built before the constructor body asks for the IO, and destroyed only after
  // the destructor body has closed the window and the frame.
  MenuContext menu;
  ThemeFrame() {
    ImGuiIO& io = ImGui::GetIO();
    // No platform backend fills these in, so the display size and time step are set by hand before
    // the frame starts.
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::Begin("##theme test", nullptr, ImGuiWindowFlags_NoDecoration);
  }
  ~ThemeFrame() {
    ImGui::End();
    // The frame is ended without rendering, since the tests read only the draw list's buffers.
    ImGui::EndFrame();
  }
  ImDrawList& painter() { return *ImGui::GetWindowDrawList(); }
  // The vertices that one paint call adds.
  template <typename F>
  int vertices_of(F&& paint) {
    // Counting the growth rather than the total lets one frame serve several paint calls in a row.
    const int before = painter().VtxBuffer.Size;
    paint(painter());
    return painter().VtxBuffer.Size - before;
  }
};

TEST(ThemePaint, OutlinesShadowsAndHalosAreCopiesOfTheText) {
  ThemeFrame f;
  using yvex::palette::kTextFocus;
  // The unit for the counts below: each copy of the text adds this many vertices, so shadow, eight
  // halo copies and text make 1 + 8 + 1 = 10 units, and the thick halo 10 + 16 = 26.
  const int plain = f.vertices_of([](ImDrawList& p) { yvex::paint_text(p, "Resume", 10, 10, 24, GuiFamily::Serif, kTextFocus); });
  ASSERT_GT(plain, 0);
  // Shadow and text; shadow, thin halo of eight and text; twice eight more for the thick halo.
  EXPECT_EQ(f.vertices_of([](ImDrawList& p) { yvex::paint_text_shadowed(p, "Resume", 10, 10, 24, GuiFamily::Serif, kTextFocus); }),
            2 * plain);
  EXPECT_EQ(f.vertices_of([](ImDrawList& p) {
              yvex::paint_text_outlined(p, "Resume", 10, 10, 24, GuiFamily::Serif, kTextFocus, false);
            }),
            10 * plain);
  EXPECT_EQ(f.vertices_of([](ImDrawList& p) {
              yvex::paint_text_outlined(p, "Resume", 10, 10, 24, GuiFamily::Serif, kTextFocus, true);
            }),
            26 * plain);
  EXPECT_EQ(f.vertices_of([](ImDrawList& p) { yvex::paint_outline_glyphs(p, "Resume", 10, 10, 24, GuiFamily::Serif); }),
            10 * plain);
  // Empty text adds nothing at all, not even a shadow or halo.
  EXPECT_EQ(f.vertices_of([](ImDrawList& p) { yvex::paint_text_outlined(p, "", 10, 10, 24, GuiFamily::Serif, kTextFocus, true); }),
            0);
}

TEST(ThemePaint, TheCaptionStartsUnderTheTitlesGlyphs) {
  ThemeFrame f;
  const float caption = yvex::measure_text("Stage 1", 16, GuiFamily::Serif).height;
  const float h = yvex::paint_heading(f.painter(), 0, 0, "Paused", "Stage 1", 40, 16, 0);
  // The caption begins at least 1.18 * 40 = 47.2 below the top, so the heading is that plus the
  // caption's own height; the small slack absorbs float rounding.
  EXPECT_GE(h, 1.18f * 40 + caption - 1e-3f);
  EXPECT_FLOAT_EQ(yvex::paint_heading(f.painter(), 0, 0, "Paused", "", 40, 16, 0),
                  yvex::measure_text("Paused", 40, GuiFamily::Serif).height);
}

TEST(ThemePaint, RowHighlightFills) {
  ThemeFrame f;
  // Returns the colour of the first vertex the call adds, which belongs to the first shape
  // painted, or 0 when nothing was painted.
  const auto first_colour = [&](bool focused, bool hovered, bool selected) {
    ImDrawList& p = f.painter();
    const int before = p.VtxBuffer.Size;
    yvex::paint_row_highlight(p, 0, 0, 100, 40, 4, focused, hovered, selected);
    return p.VtxBuffer.Size > before ? p.VtxBuffer[before].col : 0u;
  };
  using namespace yvex::palette;
  EXPECT_EQ(first_colour(false, false, false), 0u);
  EXPECT_EQ(first_colour(true, false, false), yvex::theme_colour(kFocusFill));
  // Selection outranks focus and hover: with all three set the fill is the same as for a row that
  // is only selected.
  EXPECT_EQ(first_colour(true, true, true), yvex::theme_colour(kFocusFillPressed));
  EXPECT_EQ(first_colour(false, false, true), yvex::theme_colour(kFocusFillPressed));
  // Hovered alone is a faint fill of its own, not the focus fill.
  EXPECT_EQ(first_colour(false, true, false), yvex::theme_colour({24, 13, 15, 140}));
}

TEST(ThemePaint, KeyCapsAreNeverNarrowerThanTall) {
  ThemeFrame f;
  // The minimum for size 20 is 26, which holds for an empty label as well as for a single letter.
  EXPECT_FLOAT_EQ(yvex::key_cap_width("", 20), 26);
  EXPECT_FLOAT_EQ(yvex::key_cap_width("E", 20), 26);
  const float wide = yvex::key_cap_width("Esc Tab", 20);
  EXPECT_GT(wide, 26);
  // Painting returns the same width that the measuring function gives, so a layout can reserve the
  // space before it paints.
  EXPECT_FLOAT_EQ(yvex::paint_key_cap(f.painter(), 0, 20, "Esc Tab", 20), wide);
  EXPECT_FLOAT_EQ(yvex::paint_key_hint(f.painter(), 0, 20, "Q E", "Tabs", 14), yvex::key_hint_width("Q E", "Tabs", 14));
}

}  // namespace
