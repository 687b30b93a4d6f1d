#pragma once
// The base widgets' tests: a port menu on the test platform whose window element holds the
// widget under test, measured with fixed glyph metrics (or the build's fonts), and pointer
// input at logical positions.
#include <memory>
#include <utility>

#include "menu_test_platform.hpp"
#include "yvex_menu/inspect.hpp"
#include "yvex_menu/port_menu.hpp"

namespace base_widget_rig {

using namespace yvex::menu;

using RigMetrics = menu_test_platform::FixedMetrics;

struct Rig {
  // Null metrics: the build's fonts.
  explicit Rig(GlyphMetrics* metrics = nullptr)
      : platform(menu_test_platform::metrics_spec(metrics)), menu(menu_test_platform::build_fonts()) {}
  ComponentLink link() { return {menu.shared_handle(), menu.window_element().weak()}; }
  template <class W, class... A>
  W& mount(A&&... args) {
    return menu.window_element().add<W>(std::forward<A>(args)...);
  }
  MenuStyle& style() { return menu.style(); }
  bool update() { return menu.update(); }
  void press(float x, float y) { (void)menu.window().dispatch(PointerPressed{x, y}); }
  void move(float x, float y) { (void)menu.window().dispatch(PointerMoved{x, y}); }
  void release(float x, float y) { (void)menu.window().dispatch(PointerReleased{x, y}); }
  void exit() { (void)menu.window().dispatch(PointerExited{}); }
  void click(float x, float y) {
    press(x, y);
    release(x, y);
  }

  menu_test_platform::TestPlatformScope platform;
  PortMenu menu;
};

inline Rect rect_of(const Element& e) { return look(e).rect; }

// A record of a kind with choices.
inline MenuEntry entry_of(std::int32_t kind, std::vector<std::string> choices = {}, std::int32_t selected = -1) {
  MenuEntry e;
  e.kind = kind;
  e.choices = std::make_shared<ListModel<std::string>>(std::move(choices));
  e.selected = selected;
  return e;
}

}  // namespace base_widget_rig
