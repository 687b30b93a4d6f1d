#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/portmenu/pages.hpp"
#include "yvex_app/settings/settings.hpp"

namespace {

// A new menu context made current, one pixel a point, painting at full opacity.
yvex::GuiContextHandle current_menu_context() {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  yvex::GuiContextHandle context = yvex::new_menu_context(c);
  ImGui::SetCurrentContext(context.get());
  yvex::set_pixels_per_point(1);
  yvex::set_paint_opacity(1);
  return context;
}

// A menu context with one frame and one window open, for pages that paint and interact.
struct PagesFrame {
  ImGuiContext* before = ImGui::GetCurrentContext();
  yvex::GuiContextHandle context = current_menu_context();
  PagesFrame(float width, float height) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##pages test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
  }
  ~PagesFrame() {
    ImGui::End();
    ImGui::Render();
    ImGui::SetCurrentContext(before);
  }
  ImDrawList& painter() { return *ImGui::GetWindowDrawList(); }
};

yvex::MenuState pages_menu_state(bool touch) {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  c.given_texts.clear();
  yvex::MenuState s = yvex::new_menu_state(yvex::store_from_config(c), touch);
  yvex::MenuOptions o;
  o.touch_device = touch;
  o.card_layout = touch;
  o.retry_quit_offered = true;
  o.speed = yvex::SpeedOption{1, 1};
  yvex::find_menu_item(s, o);
  return s;
}

TEST(Pages, TheQuickColumnCutsOptionsIntoAGrid) {
  // Three options whose widest tile is 130 in a column of 300: two columns, the second grid
  // row holds the third option alone and is half the column wide.
  const std::vector<float> widths{118, 80, 60};
  const yvex::OptionGrid g = yvex::option_grid(widths, 300);
  EXPECT_FLOAT_EQ(g.tile, 130);
  EXPECT_EQ(g.columns, 2u);
  EXPECT_EQ(g.rows, 2u);
  ASSERT_EQ(g.row_widths.size(), 2u);
  EXPECT_FLOAT_EQ(g.row_widths[0], 300);
  EXPECT_FLOAT_EQ(g.row_widths[1], 150);
  // Narrow texts still take 120-point tiles; all three fit a wide column on one grid row.
  const yvex::OptionGrid wide = yvex::option_grid(std::vector<float>{10, 10, 10}, 400);
  EXPECT_FLOAT_EQ(wide.tile, 120);
  EXPECT_EQ(wide.columns, 3u);
  EXPECT_EQ(wide.rows, 1u);
  // A column narrower than two tiles stacks them one per grid row; no options is one row.
  EXPECT_EQ(yvex::option_grid(widths, 200).rows, 3u);
  EXPECT_EQ(yvex::option_grid(std::vector<float>{}, 300).rows, 1u);
}

TEST(Pages, SettingsStopsEndWithTheResetLine) {
  const std::vector<float> heights{70, 105, 70};
  EXPECT_EQ(yvex::settings_row_stops(heights, 70), (std::vector<float>{0, 70, 175, 257, 327}));
  // An empty tab still has its reset line.
  EXPECT_EQ(yvex::settings_row_stops({}, 132), (std::vector<float>{12, 144}));
}

TEST(Pages, SettingsRowStyleByLayoutAndWidth) {
  const yvex::SelectorStyle wide = yvex::settings_row_style(yvex::LayoutKind::RightPanel, 25, 900);
  EXPECT_FLOAT_EQ(wide.text_size, 24);
  EXPECT_FLOAT_EQ(wide.value_text_size, 20);
  EXPECT_FLOAT_EQ(wide.min_value_width, 100);
  EXPECT_TRUE(std::isinf(wide.max_value_width));
  EXPECT_TRUE(wide.one_line);
  EXPECT_FALSE(wide.touch);
  EXPECT_FALSE(yvex::settings_row_style(yvex::LayoutKind::Overlay, 25, 700).one_line);
  const yvex::SelectorStyle side = yvex::settings_row_style(yvex::LayoutKind::SidePanels, 28, 900);
  EXPECT_TRUE(side.touch);
  EXPECT_FALSE(side.one_line);
  EXPECT_FLOAT_EQ(side.touch_target_width, 120);
  EXPECT_FLOAT_EQ(side.touch_target_height, 120);
  EXPECT_FLOAT_EQ(side.value_text_size, 28);
}

TEST(Pages, PointerInputKind) {
  struct Case {
    bool touch, pointer, device;
    std::uint8_t kind;
  };
  for (const Case& c : {Case{true, false, false, 1}, Case{true, true, true, 1}, Case{false, true, false, 0},
                        Case{false, true, true, 1}, Case{false, false, true, 2}, Case{false, false, false, 2}}) {
    EXPECT_EQ(yvex::pointer_input_kind(c.touch, c.pointer, c.device), c.kind) << c.touch << c.pointer << c.device;
  }
}

yvex::MenuLayout pages_layout(std::uint32_t w, std::uint32_t h, bool touch) {
  return yvex::compute_menu_layout(w, h, {0, 0, 0, 0}, 1, false, touch);
}

TEST(Pages, TheSettingsPageReportsItsRowsAndScrollsByThem) {
  const yvex::MenuLayout layout = pages_layout(1024, 768, false);
  ASSERT_EQ(layout.kind, yvex::LayoutKind::Overlay);
  PagesFrame f(1024 / yvex::menu_zoom(layout), 768 / yvex::menu_zoom(layout));
  yvex::MenuState s = pages_menu_state(false);
  s.settings_open = true;
  s.input_mode = yvex::InputMode::Keys;
  const auto rects = yvex::page_rects(layout, 1024, 768, {0, 0, 0, 0}, yvex::menu_zoom(layout));
  yvex::PortMenuActions out;
  yvex::draw_settings_page(out, f.painter(), yvex::MenuView{}, s, layout, rects, yvex::UiLanguage::English);
  const auto rows = yvex::current_tab_rows(s);
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(s.row_stops.size(), rows.size() + 2);
  EXPECT_EQ(s.row_stops[0], 0);
  for (std::size_t i = 0; i + 2 < s.row_stops.size(); ++i) {
    const float h = s.row_stops[i + 1] - s.row_stops[i] - (i + 1 == rows.size() ? 12.0f : 0.0f);
    // At least the base height and a whole number of half rows.
    EXPECT_GE(h, 70);
    EXPECT_NEAR(std::fmod(h, 35.0f), 0, 1e-3) << i;
  }
  EXPECT_GT(s.viewport_height, 0);
  EXPECT_TRUE(out.empty());
}

TEST(Pages, TheConfirmationKeepsItsSizesAndWrapsItsNote) {
  // The overlay's column at 640 × 480 is too narrow for the retry note on one line; a wide
  // column holds it.
  const yvex::MenuLayout layout = pages_layout(640, 480, false);
  ASSERT_EQ(layout.kind, yvex::LayoutKind::Overlay);
  const float zoom = yvex::menu_zoom(layout);
  PagesFrame f(640 / zoom, 480 / zoom);
  const auto rects = yvex::page_rects(layout, 640, 480, {0, 0, 0, 0}, zoom);
  const yvex::PageMetrics pm = yvex::page_metrics(layout.kind, layout.window_scale / layout.menu_scale, layout.menu_scale, 1);
  const float column = std::min(384 * rects.game_scale - 48, 396.0f);
  const yvex::PromptTexts wide = yvex::prompt_texts(false, pm, 2000, yvex::UiLanguage::English);
  const yvex::PromptTexts narrow = yvex::prompt_texts(false, pm, column, yvex::UiLanguage::English);
  for (const yvex::PromptTexts* t : {&wide, &narrow}) {
    EXPECT_FLOAT_EQ(t->note_size, pm.help_size);
    EXPECT_FLOAT_EQ(t->title_size, 1.14f * pm.body_size);
  }
  EXPECT_EQ(yvex::measure_text(wide.note, wide.note_size, yvex::GuiFamily::Proportional, wide.note_wrap).lines, 1u);
  const auto note = yvex::measure_text(narrow.note, narrow.note_size, yvex::GuiFamily::Proportional, narrow.note_wrap);
  ASSERT_GT(yvex::measure_text(narrow.note, narrow.note_size, yvex::GuiFamily::Proportional).width, column);
  EXPECT_GE(note.lines, 2u);
  EXPECT_LE(note.width, column);
  EXPECT_FLOAT_EQ(narrow.note_h, note.height);
  // The prompt grows by the note's extra lines.
  EXPECT_FLOAT_EQ(yvex::confirm_prompt_height(column, false, pm, yvex::UiLanguage::English) -
                      yvex::confirm_prompt_height(2000, false, pm, yvex::UiLanguage::English),
                  narrow.note_h - wide.note_h + narrow.title_h - wide.title_h);
}

TEST(Pages, TheCardLayoutDrawsWithAndWithoutAPrompt) {
  const yvex::MenuLayout layout = pages_layout(2400, 1080, true);
  ASSERT_EQ(layout.kind, yvex::LayoutKind::SidePanels);
  const float zoom = yvex::menu_zoom(layout);
  const auto rects = yvex::page_rects(layout, 2400, 1080, {0, 0, 0, 0}, zoom);
  for (auto confirm : {yvex::ConfirmKind::None, yvex::ConfirmKind::Quit}) {
    PagesFrame f(2400 / zoom, 1080 / zoom);
    yvex::MenuState s = pages_menu_state(true);
    s.confirmation = confirm;
    yvex::PortMenuActions out;
    yvex::MenuView view;
    view.touch = true;
    view.retry_quit_offered = true;
    const int before = f.painter().VtxBuffer.Size;
    yvex::draw_pause_page(out, f.painter(), view, s, layout, rects, yvex::UiLanguage::English);
    EXPECT_GT(f.painter().VtxBuffer.Size, before);
    // Nothing was pressed: no action, and with the prompt open no hover either.
    EXPECT_TRUE(out.empty());
    if (confirm != yvex::ConfirmKind::None) {
      EXPECT_EQ(s.pending_hover.kind, yvex::HoverTarget::kNothing);
    }
  }
}

TEST(Pages, BackOnTheSettingsPageEndsItsFrame) {
  const yvex::MenuLayout layout = pages_layout(1024, 768, false);
  const float zoom = yvex::menu_zoom(layout);
  const auto rects = yvex::page_rects(layout, 1024, 768, {0, 0, 0, 0}, zoom);
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  yvex::GuiContextHandle context = yvex::new_menu_context(c);
  ImGuiContext* before = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context.get());
  yvex::set_pixels_per_point(1);
  yvex::MenuState s = pages_menu_state(false);
  s.settings_open = true;
  s.input_mode = yvex::InputMode::Pointer;
  // Press on the back control's text, right-aligned at the column's right end, then let go.
  const ImVec2 back(rects.content.x1 - 28 - 4, rects.content.y0 + 48 + 6);
  for (int frame = 0; frame < 3; ++frame) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(rects.screen.x1, rects.screen.y1);
    io.DeltaTime = 1.0f / 60;
    io.MousePos = back;
    io.MouseDown[0] = frame == 1;
    if (frame == 2) s.row_stops.clear();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##pages back", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    yvex::PortMenuActions out;
    yvex::draw_settings_page(out, *ImGui::GetWindowDrawList(), yvex::MenuView{}, s, layout, rects, yvex::UiLanguage::English);
    ImGui::End();
    ImGui::Render();
    if (frame < 2) {
      EXPECT_TRUE(s.settings_open) << frame;
    }
  }
  // The release went back to the pause page at once: no rows were laid out in that frame.
  EXPECT_FALSE(s.settings_open);
  EXPECT_TRUE(s.row_stops.empty());
  EXPECT_EQ(s.focused, yvex::PortMenuItem::Settings);
  ImGui::SetCurrentContext(before);
}

// Frames of the pages in one menu context, as the port menu draws them: the pointer where it is
// said to stand, then the pages; answers whether the frame asked for the next one.
struct MenuFrames {
  yvex::MenuLayout layout;
  yvex::PageRects rects;
  ImGuiContext* before = ImGui::GetCurrentContext();
  yvex::GuiContextHandle context = current_menu_context();
  MenuFrames(std::uint32_t w, std::uint32_t h)
      : layout(pages_layout(w, h, false)), rects(yvex::page_rects(layout, w, h, {0, 0, 0, 0}, yvex::menu_zoom(layout))) {}
  ~MenuFrames() { ImGui::SetCurrentContext(before); }
  // `moved`: the pointer moved this frame (the mouse's input mode), else it stood still.
  bool frame(yvex::MenuState& s, ImVec2 pointer, bool moved) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(rects.screen.x1, rects.screen.y1);
    io.DeltaTime = 1.0f / 60;
    io.MousePos = pointer;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##pages frames", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    yvex::PortMenuActions out;
    const bool again = yvex::draw_menu_page(out, *ImGui::GetWindowDrawList(), yvex::MenuView{}, s, layout, rects,
                                            yvex::UiLanguage::English, moved ? 0 : 2);
    ImGui::End();
    ImGui::Render();
    return again;
  }
  // A still pointer after it came: how many of the frames after the first two asked for another.
  int asks_after_two(yvex::MenuState& s, ImVec2 pointer) {
    int asks = 0;
    for (int i = 0; i < 8; ++i) {
      const bool again = frame(s, pointer, i == 0);
      if (i >= 2 && again) ++asks;
    }
    return asks;
  }
};

// The settings page on a tab whose every row has a help of many lines: the row's own help,
// written ten times over. The entries live as long as the fixture.
struct LongHelps {
  std::vector<yvex::SettingEntry> entries;
  std::vector<std::string> helps;
  explicit LongHelps(const yvex::SettingsStore& store) {
    entries.reserve(store.slots.size());
    helps.reserve(store.slots.size());
    for (const yvex::SettingSlot& slot : store.slots) {
      std::string help;
      for (int i = 0; i < 10; ++i) help += std::string(slot.entry->help) + " ";
      helps.push_back(std::move(help));
      entries.push_back(*slot.entry);
      entries.back().help = helps.back();
    }
  }
  yvex::MenuState state(std::size_t tab, yvex::InputMode mode, std::optional<std::size_t> selected = {}) const {
    yvex::MenuState s = pages_menu_state(false);
    for (std::size_t i = 0; i < s.store.slots.size(); ++i) s.store.slots[i].entry = &entries[i];
    s.settings_open = true;
    s.tab = tab;
    s.input_mode = mode;
    s.selected_row = selected;
    return s;
  }
};

TEST(Pages, AStillPointerOnTheLastWholeSettingsRowKeepsItHoveredAndAsksForNothing) {
  // Rows whose helps take many lines: sized by the help of the row under the pointer, the list
  // would no longer hold the last whole row of a list sized for three lines of help.
  const LongHelps helps(pages_menu_state(false).store);
  struct Case {
    std::uint32_t w, h;
    std::size_t tab;
  };
  for (const Case& c : {Case{1280, 720, 1}, Case{640, 480, 1}, Case{1280, 960, 0}}) {
    MenuFrames f(c.w, c.h);
    const ImVec2 away(f.rects.view.x0 + 10, f.rects.view.y0 + 10);
    // The keys' list without a selection keeps three lines of help.
    yvex::MenuState keys = helps.state(c.tab, yvex::InputMode::Keys);
    f.frame(keys, away, false);
    const float three_lines = keys.viewport_height;
    yvex::MenuState s = helps.state(c.tab, yvex::InputMode::Pointer);
    f.frame(s, away, true);
    const std::vector<float> stops = s.row_stops;
    const float list = s.viewport_height;
    ASSERT_GE(stops.size(), 3u);
    // Some row's help is taller than three lines: the pointer's list keeps room for it.
    EXPECT_LT(list, three_lines) << c.w << "x" << c.h;
    const float top = f.rects.content.y0 + 126 + 64;
    const float x = f.rects.content.x1 - 8;  // on the row, right of its value
    std::size_t last = 0;
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
      if (stops[i + 1] <= list + 0.5f) last = i;
    }
    // Whatever row the pointer stands on, the list keeps its height.
    for (std::size_t i = 0; i <= last; ++i) {
      yvex::MenuState t = helps.state(c.tab, yvex::InputMode::Pointer);
      const ImVec2 on(x, top + stops[i] + 10);
      EXPECT_EQ(f.asks_after_two(t, on), 0) << c.w << "x" << c.h << " row " << i;
      EXPECT_EQ(t.hover.kind, yvex::HoverTarget::kRow) << i;
      EXPECT_EQ(t.hover.row, i);
      EXPECT_FLOAT_EQ(t.viewport_height, list) << i;
    }
  }
}

// Where the frame painted a glyph of `text` laid out at `size`: the ink rectangles (top-left,
// bottom-right) of every quad with the glyph's place in the atlas.
std::vector<std::pair<ImVec2, ImVec2>> painted_glyph(const ImDrawList& p, std::string_view glyph, float size) {
  std::vector<std::pair<ImVec2, ImVec2>> out;
  const auto laid = yvex::current_gui_text()->layout(glyph, size);
  if (laid->quads.empty()) return out;
  const yvex::GuiQuad& q = laid->quads.front();
  for (int i = 0; i + 2 < p.VtxBuffer.Size; ++i) {
    const ImDrawVert& a = p.VtxBuffer[i];
    const ImDrawVert& b = p.VtxBuffer[i + 2];
    if (a.uv.x == q.u0 && a.uv.y == q.v0 && b.uv.x == q.u1 && b.uv.y == q.v1) out.emplace_back(a.pos, b.pos);
  }
  return out;
}

// The right panel's notices stand above the device line and the key hints however many lines
// they wrap to: the screenshot's notice with its long path took three lines, placed as if it
// took one, and its last lines ran over the hints below.
TEST(Pages, AWrappedNoticeOfTheRightPanelEndsAboveTheDeviceLineAndTheHints) {
  for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{1100, 620}, {1600, 1000}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    MenuFrames f(w, h);
    ASSERT_EQ(f.layout.kind, yvex::LayoutKind::RightPanel);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(f.rects.screen.x1, f.rects.screen.y1);
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##notices", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    ImDrawList& p = *ImGui::GetWindowDrawList();
    yvex::MenuState s = pages_menu_state(false);
    yvex::MenuView view;
    std::string notice;
    for (int i = 0; i < 40; ++i) notice += "Щщщ ";
    view.extra_notice = notice;
    yvex::PortMenuActions out;
    yvex::draw_pause_page(out, p, view, s, f.layout, f.rects, yvex::UiLanguage::English);
    const float ch = f.rects.content.height();
    const float k = f.layout.window_scale / f.layout.menu_scale;
    const yvex::PageMetrics pm =
        yvex::page_metrics(f.layout.kind, k, f.layout.menu_scale, ch < 640 ? std::clamp(ch / 640, 0.72f, 1.0f) : 1.0f);
    const auto notice_glyphs = painted_glyph(p, "Щ", pm.notice_size);
    ASSERT_GE(notice_glyphs.size(), 40u);
    float notice_top = 1e9f, notice_bottom = -1e9f;
    for (const auto& [a, b] : notice_glyphs) {
      notice_top = std::min(notice_top, a.y);
      notice_bottom = std::max(notice_bottom, b.y);
    }
    ASSERT_GT(notice_bottom - notice_top, 2 * pm.notice_size) << "the notice wraps to three lines at least";
    // Below it: the key hints' arrow caps and, unless the footer is tight, the device word.
    const auto arrows = painted_glyph(p, "↑", 0.86f * pm.hint_size);
    ASSERT_FALSE(arrows.empty());
    EXPECT_LE(notice_bottom, arrows.front().first.y);
    for (const auto& [a, b] : painted_glyph(p, "K", pm.notice_size)) EXPECT_LE(notice_bottom, a.y);
    ImGui::End();
    ImGui::Render();
  }
}

TEST(Pages, AStillPointerOnAShrunkPauseRowAsksForNothing) {
  // A right panel whose rows shrink to fit, the more the taller the help line: wherever the
  // pointer stands still on the column, the rows under it stay where they are.
  MenuFrames f(1100, 620);
  ASSERT_EQ(f.layout.kind, yvex::LayoutKind::RightPanel);
  const float x = f.rects.view.x1 + 60;
  for (float y = f.rects.content.y0; y < f.rects.content.y1; y += 6) {
    yvex::MenuState s = pages_menu_state(false);
    s.input_mode = yvex::InputMode::Pointer;
    EXPECT_EQ(f.asks_after_two(s, ImVec2(x, y)), 0) << y;
  }
}

}  // namespace
