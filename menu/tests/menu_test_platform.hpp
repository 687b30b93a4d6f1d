#pragma once
// The menu tests' platform: window adapters of a chosen size, scale and colour scheme that
// measure with FreeType (the registered fonts) or with a test measurer, without a GPU. Installed
// for one test by `TestPlatformScope`, removed again when it ends.
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "menu_gpu_rig.hpp"
#include "yvex_menu/menu_shared.hpp"
#include "yvex_menu/window.hpp"

namespace menu_test_platform {

using namespace yvex::menu;

// Every drawn character advances `advance` px and every line is `line` high, whatever the font.
class FixedMetrics final : public GlyphMetrics {
 public:
  FixedMetrics(float advance, float line) : advance_(advance), line_(line) {}
  std::int32_t advance_26_6(Family, float, char32_t c) override {
    return draws_nothing(c) ? 0 : static_cast<std::int32_t>(advance_ * 64);
  }
  float line_height(Family, float) override { return line_; }

 private:
  float advance_, line_;
};

struct AdapterLog {
  int made = 0, redraws = 0, gone = 0;
};

struct AdapterSpec {
  std::uint32_t width = 1280, height = 720;
  float scale = 1;
  ColorScheme scheme = ColorScheme::Unknown;
  GlyphMetrics* metrics = nullptr;  // null: the window's registered fonts
  std::function<void()> on_create;  // runs inside the adapter's creation
};

inline AdapterSpec sized_spec(std::uint32_t width, std::uint32_t height, float scale) {
  AdapterSpec s;
  s.width = width;
  s.height = height;
  s.scale = scale;
  return s;
}
inline AdapterSpec scheme_spec(ColorScheme scheme) {
  AdapterSpec s;
  s.scheme = scheme;
  return s;
}
inline AdapterSpec metrics_spec(GlyphMetrics* metrics) {
  AdapterSpec s;
  s.metrics = metrics;
  return s;
}
inline AdapterSpec hook_spec(std::function<void()> on_create) {
  AdapterSpec s;
  s.on_create = std::move(on_create);
  return s;
}

class TestAdapter final : public WindowAdapter {
 public:
  TestAdapter(const AdapterSpec& spec, std::shared_ptr<AdapterLog> log) : spec_(spec), log_(std::move(log)) {}
  ~TestAdapter() override { ++log_->gone; }
  void set_visible(bool) override {}
  std::uint32_t physical_width() const override { return spec_.width; }
  std::uint32_t physical_height() const override { return spec_.height; }
  float scale_factor() const override { return spec_.scale; }
  ColorScheme color_scheme() const override { return spec_.scheme; }
  void request_redraw() override { ++log_->redraws; }
  GlyphMetrics* glyph_metrics() override { return spec_.metrics; }

 private:
  AdapterSpec spec_;
  std::shared_ptr<AdapterLog> log_;
};

class TestPlatform final : public Platform {
 public:
  TestPlatform(AdapterSpec spec, std::shared_ptr<AdapterLog> log) : spec_(std::move(spec)), log_(std::move(log)) {}
  yvex::Result<std::unique_ptr<WindowAdapter>, PlatformError> create_window_adapter() override {
    ++log_->made;
    if (spec_.on_create) spec_.on_create();
    return std::unique_ptr<WindowAdapter>(std::make_unique<TestAdapter>(spec_, log_));
  }
  std::chrono::milliseconds now() const override { return std::chrono::milliseconds{0}; }

 private:
  AdapterSpec spec_;
  std::shared_ptr<AdapterLog> log_;
};

// Installs a test platform for the scope's life.
struct TestPlatformScope {
  std::shared_ptr<AdapterLog> log = std::make_shared<AdapterLog>();
  explicit TestPlatformScope(AdapterSpec spec = {}) {
    uninstall_platform_for_test();
    (void)install_platform(std::make_unique<TestPlatform>(std::move(spec), log));
  }
  ~TestPlatformScope() { uninstall_platform_for_test(); }
  TestPlatformScope(const TestPlatformScope&) = delete;
  TestPlatformScope& operator=(const TestPlatformScope&) = delete;
};

// The build's two UI font files.
inline MenuFonts build_fonts() {
  return {menu_gpu_rig::font(YVEX_MENU_SANS_FONT), menu_gpu_rig::font(YVEX_MENU_SERIF_FONT)};
}

}  // namespace menu_test_platform
