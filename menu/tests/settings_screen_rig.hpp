#pragma once
// The settings screen's tests: a port menu on the test platform showing the settings screen,
// measured with fixed glyph metrics (every character 10 px wide, every line 30 px high unless
// chosen otherwise; a line height of 0 measures with the build's fonts) in a 1280 × 720 window,
// with a frame layout and rows written as the host writes them.
#include <memory>
#include <string>
#include <vector>

#include "menu_test_platform.hpp"
#include "yvex_menu/inspect.hpp"
#include "yvex_menu/port_menu.hpp"
#include "yvex_menu/settings_screen.hpp"

namespace settings_screen_rig {

using namespace yvex::menu;

inline ModelHandle<std::string> texts(std::vector<std::string> t) {
  return std::make_shared<ListModel<std::string>>(std::move(t));
}

// A setting row: its label (one wrap line), kind and choices.
inline MenuEntry setting(std::string label, std::int32_t kind = 1, std::vector<std::string> choices = {}) {
  MenuEntry e;
  e.label = label;
  e.help = "help of " + label;
  e.lines = texts({label});
  e.kind = kind;
  e.choices = texts(std::move(choices));
  e.text = "100";
  return e;
}

inline MenuEntry reset_line(std::string label = "Reset this page") {
  MenuEntry e;
  e.label = std::move(label);
  e.help = "reset help";
  e.kind = 3;
  e.reset_line = true;
  return e;
}

// Panel from x 500, content 552 … 1232 (680 wide), the whole height.
inline SettingsLayout wide_page() {
  SettingsLayout l;
  l.panel_x = 500;
  l.content_x = 552;
  l.content_width = 680;
  l.top = 0;
  l.bottom = 720;
  return l;
}

struct SettingsRig {
  explicit SettingsRig(float advance = 10, float line = 30, std::uint32_t w = 1280, std::uint32_t h = 720)
      : metrics(advance, line), platform(spec(&metrics, w, h)),
        menu(menu_test_platform::build_fonts(), PortMenuScreens{{}, make_settings_screen}) {
    record_property_set(menu.settings().layout, wide_page());
    menu.screen.set(1);
    menu.update();
  }
  static menu_test_platform::AdapterSpec spec(GlyphMetrics* m, std::uint32_t w, std::uint32_t h) {
    auto s = menu_test_platform::sized_spec(w, h, 1);
    s.metrics = m;
    if (m != nullptr && m->line_height(Family::Sans, 1) <= 0) s.metrics = nullptr;
    return s;
  }
  SettingsScreen& screen() { return static_cast<SettingsScreen&>(*menu.settings_screen()); }
  SettingsScreenState& state() { return menu.settings(); }
  MenuStyle& style() { return menu.style(); }
  // Rows as the host writes them, with the reset line last when `reset` holds.
  ModelHandle<MenuEntry> set_rows(std::vector<MenuEntry> rows) {
    auto model = std::make_shared<ListModel<MenuEntry>>(std::move(rows));
    state().row_entries.set(model);
    update();
    return model;
  }
  bool update() { return menu.update(); }
  SettingsRow& row(std::size_t i) { return *screen().rows().at(i); }
  Rect rect(const Element& e) { return look(e).rect; }
  void move(float x, float y) { (void)menu.window().dispatch(PointerMoved{x, y}); }
  void press(float x, float y) { (void)menu.window().dispatch(PointerPressed{x, y}); }
  void release(float x, float y) { (void)menu.window().dispatch(PointerReleased{x, y}); }
  void wheel(float x, float y, float dy) { (void)menu.window().dispatch(PointerScrolled{x, y, 0, dy}); }
  void click(float x, float y) {
    press(x, y);
    release(x, y);
  }

  menu_test_platform::FixedMetrics metrics;
  menu_test_platform::TestPlatformScope platform;
  PortMenu menu;
};

}  // namespace settings_screen_rig
