#pragma once
// What the menu host's tests share: a declarative session on a headless renderer's device,
// the events the host hands to the menu window, and a model observer that counts notices.
#include <gtest/gtest.h>

#include <memory>
#include <variant>
#include <vector>

#include "yvex_app/menuhost/host.hpp"
#include "yvex_testkit/render.hpp"

namespace menuhost_rig {

struct HostRig {
  std::unique_ptr<yvex_render::Gfx> gfx = yvex_testkit::headless_gfx();
  std::unique_ptr<yvex::DeclarativeMenu> menu;

  // A session on the renderer's device; false (with a test failure) when none could be made.
  bool open() {
    if (!gfx) {
      ADD_FAILURE() << "no EGL device";
      return false;
    }
    auto made = yvex::create_declarative_menu(handles(), gfx->generation);
    if (!made.ok()) {
      ADD_FAILURE() << made.error().display();
      return false;
    }
    menu = std::move(made).value();
    return true;
  }
  yvex::GpuHandles handles() const { return {gfx->instance, gfx->device, gfx->queue}; }
  yvex::menu::PortMenu& root() { return *menu->root; }
};

// The frame geometry of a window of `w` × `h` pixels at scale 1 and no insets.
inline yvex::MenuFrameGeometry frame_geometry(std::uint32_t w, std::uint32_t h, float scale = 1) {
  yvex::MenuFrameGeometry g;
  g.surface_width = w;
  g.surface_height = h;
  g.layout = yvex::compute_menu_layout(w, h, {0, 0, 0, 0}, scale, false, false);
  return g;
}

// The events handed to the menu window, by kind index of `WindowEvent`, while the scope lives.
struct EventLog {
  std::vector<std::size_t> kinds;
  std::vector<yvex::menu::WindowEvent> events;
  EventLog() {
    yvex::set_window_event_observer([this](const yvex::menu::WindowEvent& e) {
      kinds.push_back(e.index());
      events.push_back(e);
    });
  }
  ~EventLog() { yvex::set_window_event_observer(nullptr); }
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
};

struct CountingObserver final : yvex::menu::ModelObserver {
  int added = 0, changed = 0, removed = 0, resets = 0;
  void rows_added(std::size_t, std::size_t) override { ++added; }
  void row_changed(std::size_t) override { ++changed; }
  void rows_removed(std::size_t, std::size_t) override { ++removed; }
  void model_reset() override { ++resets; }
  int total() const { return added + changed + removed + resets; }
};

}  // namespace menuhost_rig
