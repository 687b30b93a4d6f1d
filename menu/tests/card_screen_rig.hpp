#pragma once
// The card screen's tests: a port menu on the test platform whose card slot holds the real card
// screen, measured with the deterministic stub metrics (every character 0.5 × size wide, lines
// `size` high) unless a test brings its own, and test panels in the three panel parts that note
// when they are made and dropped.
#include <memory>
#include <string>
#include <vector>

#include "menu_test_platform.hpp"
#include "yvex_menu/card_screen.hpp"
#include "yvex_menu/inspect.hpp"
#include "yvex_menu/port_menu.hpp"

namespace card_screen_rig {

using namespace yvex::menu;

struct PanelLog {
  std::vector<std::string> events;
};

// A test panel: a rectangle filling the band that notes its end.
class TestPanel final : public RectElement {
 public:
  TestPanel(std::string name, std::shared_ptr<PanelLog> log) : name_(std::move(name)), log_(std::move(log)) {
    test_name = name_;
    log_->events.push_back(name_ + " made");
  }
  ~TestPanel() override { log_->events.push_back(name_ + " dropped"); }

 private:
  std::string name_;
  std::shared_ptr<PanelLog> log_;
};

inline CardPanelMakers test_panels(const std::shared_ptr<PanelLog>& log) {
  auto maker = [log](const char* name) {
    return [log, name](CardScreen& screen, Element& inst) {
      auto& p = inst.add<TestPanel>(name, log);
      p.x.bind([&screen] { return screen.layout.get().band_left; });
      p.y.bind([&screen] { return screen.content_top.get(); });
      p.width.bind([&screen] { return screen.panel_width.get(); });
      p.height.bind([&screen] { return screen.card_panel_min_height.get(); });
    };
  };
  return {maker("test-card-panel"), maker("test-confirm-panel"), maker("test-card")};
}

// The three layouts of a 1280 × 720 window as the host computes them: the game view at the left
// (side), a portrait-like field (overlay), the game view in the middle of a wide window (wide).
inline CardLayout frame_layout(std::int32_t mode, float height, float game_x, float game_y, float game_w) {
  MenuFrameLayout f;
  f.window_width = 1280;
  f.window_height = height;
  f.game_x = game_x;
  f.game_y = game_y;
  f.game_width = game_w;
  f.game_height = game_w * 3 / 4;
  f.mode = mode;
  return card_layout(f);
}
inline CardLayout side_layout(float height = 720) { return frame_layout(0, height, 0, 0, height * 4 / 3); }
inline CardLayout overlay_layout() { return frame_layout(1, 720, 160, 0, 960); }
inline CardLayout wide_layout() { return frame_layout(2, 720, 320, 120, 640); }
inline CardLayout layout_of_mode(std::int32_t mode) {
  switch (mode) {
    case 1: return overlay_layout();
    case 2: return wide_layout();
    default: {
      CardLayout l = side_layout();
      l.mode = mode;
      return l;
    }
  }
}

template <class T>
ModelHandle<T> model_of(std::vector<T> rows) {
  return std::make_shared<ListModel<T>>(std::move(rows));
}

inline MenuEntry labelled(std::string label) {
  MenuEntry e;
  e.label = std::move(label);
  return e;
}

struct CardRig {
  // `build_fonts`: measured and drawn with the build's UI fonts.
  explicit CardRig(GlyphMetrics* metrics = nullptr, bool build_fonts = false)
      : stub(0.5f),
        platform(menu_test_platform::metrics_spec(build_fonts ? nullptr : metrics != nullptr ? metrics : &stub)),
        log(std::make_shared<PanelLog>()),
        menu(menu_test_platform::build_fonts(), {card_screen_maker(test_panels(log)), {}}) {}
  CardScreen& screen() {
    if (menu.card_screen() == nullptr) menu.update();
    return static_cast<CardScreen&>(*menu.card_screen());
  }
  CardScreenState& card() { return menu.card(); }
  bool update() { return menu.update(); }
  void set_layout(const CardLayout& l) { record_property_set(card().layout, l); }
  Element* named(std::string_view name) { return find_by_name(menu.window().root(), name); }
  bool has(std::string_view name) { return named(name) != nullptr; }
  int made(const std::string& event) const {
    return static_cast<int>(std::count(log->events.begin(), log->events.end(), event));
  }

  StubMetrics stub;
  menu_test_platform::TestPlatformScope platform;
  std::shared_ptr<PanelLog> log;
  PortMenu menu;
};

}  // namespace card_screen_rig
