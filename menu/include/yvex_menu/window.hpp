#pragma once
// A menu window: its root element, the update pass, pointer input, the platform it runs on and
// its timers.
//
// The update pass runs in a fixed order: conditional and repeated children (conditions and
// models read now), then layout (each box solved only when its input changed, top down, again
// while sizes settle), then the change handlers that woke, then the resting pointer is hit again
// when anything changed. It reports whether anything changed. Its walks reach only the elements
// that asked for a visit since the last one (see `Element::request_update_visit`), so their cost
// follows what changed, not the size of the tree.
//
// Hover: from the topmost enabled touch area under the pointer downwards, every area is hovered
// while areas have handlers; the first one without handlers is hovered too and stops the walk
// (it blocks those below). Press and click go to the topmost enabled area, with or without
// handlers. Invisible subtrees and zero-size clips are never hit; keys never reach the window.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include <yvex/result.hpp>

#include "yvex_menu/element.hpp"
#include "yvex_menu/text.hpp"

namespace yvex::menu {

class MenuRenderer;

enum class ColorScheme : std::uint8_t { Unknown, Light, Dark };

// What the runtime needs of the host's window.
class WindowAdapter {
 public:
  virtual ~WindowAdapter() = default;
  virtual void set_visible(bool visible) = 0;
  // Physical pixels.
  virtual std::uint32_t physical_width() const = 0;
  virtual std::uint32_t physical_height() const = 0;
  virtual float scale_factor() const = 0;
  virtual ColorScheme color_scheme() const { return ColorScheme::Unknown; }
  virtual void request_redraw() = 0;
  // The renderer that draws this window, if the host has one.
  virtual MenuRenderer* renderer() { return nullptr; }
  // What the window measures text with; null: its own registered fonts.
  virtual GlyphMetrics* glyph_metrics() { return nullptr; }
};

struct PlatformError {
  enum class Kind : std::uint8_t { AlreadyInstalled, NoPlatform, AdapterFailed, NoFonts };
  Kind kind = Kind::NoPlatform;
  std::string detail;
  std::string display() const;
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual yvex::Result<std::unique_ptr<WindowAdapter>, PlatformError> create_window_adapter() = 0;
  virtual std::chrono::milliseconds now() const = 0;
};

// At most once per thread.
yvex::Result<void, PlatformError> install_platform(std::unique_ptr<Platform> platform);
Platform* installed_platform();
// For tests: the thread's platform removed.
void uninstall_platform_for_test();

// Zero-delay one-shot timers on the platform's clock.
void start_single_shot(std::function<void()> fn);
// When the next timer is due, or none.
std::optional<std::chrono::milliseconds> next_timer_due();
// Runs the timers that are due; returns how many ran.
std::size_t run_due_timers();
// Nothing in the menu animates.
inline bool animation_running() { return false; }

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle, Other };

struct PointerMoved {
  float x = 0, y = 0;
};
struct PointerPressed {
  float x = 0, y = 0;
  PointerButton button = PointerButton::Primary;
};
struct PointerReleased {
  float x = 0, y = 0;
  PointerButton button = PointerButton::Primary;
};
struct PointerExited {};
struct PointerScrolled {
  float x = 0, y = 0, dx = 0, dy = 0;  // logical pixels; positive dy scrolls the content down
};
struct Resized {
  std::uint32_t physical_width = 0, physical_height = 0;
  float scale = 1;
};
using WindowEvent = std::variant<PointerMoved, PointerPressed, PointerReleased, PointerExited, PointerScrolled, Resized>;

struct WindowError {
  enum class Kind : std::uint8_t { BadScale, BadPosition };
  Kind kind = Kind::BadScale;
  std::string display() const;
};

// A singleton of a window (a global), with a weak link back to it.
class Global {
 public:
  virtual ~Global() = default;
  Window* window() const { return window_; }

 private:
  friend class Window;
  Window* window_ = nullptr;
};

class Window {
 public:
  // Text is measured with `metrics` (the window's own fonts when null).
  explicit Window(GlyphMetrics* metrics = nullptr);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  Element& root() { return root_; }
  const Element& root() const { return root_; }
  FontFaces& fonts() { return fonts_; }
  TextMeasurer& measurer() { return measurer_; }
  void set_adapter(std::unique_ptr<WindowAdapter> adapter);
  WindowAdapter* adapter() const { return adapter_.get(); }

  // Physical size and scale; the root takes the logical size (1280 × 960 at 2 is 640 × 480).
  yvex::Result<void, WindowError> set_size(std::uint32_t physical_width, std::uint32_t physical_height, float scale);
  float scale() const { return scale_; }
  std::uint32_t physical_width() const { return physical_w_; }
  std::uint32_t physical_height() const { return physical_h_; }

  bool update();
  yvex::Result<void, WindowError> dispatch(const WindowEvent& event);

  template <class G>
  G& global() {
    auto& slot = globals_[std::type_index(typeid(G))];
    if (!slot) {
      slot = std::make_unique<G>();
      slot->window_ = this;
    }
    return static_cast<G&>(*slot);
  }

  // The renderer forgets an element's caches when it leaves the tree.
  void set_element_forgetter(std::function<void(const Element&)> forget) { forget_ = std::move(forget); }
  void forget(const Element& e) const;
  // The touch area holding the press, if any.
  TouchArea* pressed_area() const;

 private:
  friend class Element;
  struct Hit;
  void hit_stack(float x, float y, std::vector<Element*>& out) const;
  void rehover();
  void pointer_moved(float x, float y);
  void pointer_pressed(float x, float y, PointerButton b);
  void pointer_released(float x, float y, PointerButton b);
  void pointer_exited();
  void pointer_scrolled(float x, float y, float dx, float dy);
  void cancel_press();
  bool run_layout();
  // The elements of a subtree marked for a pass (`self` is its "asked" mark), parents first.
  template <class F>
  static void visit_marked(Element& e, std::uint8_t self, const F& visit);

  std::unordered_map<std::type_index, std::unique_ptr<Global>> globals_;
  FontFaces fonts_;
  TextMeasurer measurer_;
  std::unique_ptr<WindowAdapter> adapter_;
  std::function<void(const Element&)> forget_;
  float scale_ = 1;
  std::uint32_t physical_w_ = 0, physical_h_ = 0;
  // The pointer: its last position and whether it is over the window.
  float px_ = 0, py_ = 0;
  bool pointer_in_ = false;
  std::weak_ptr<Element*> grab_;          // the pressed touch area
  std::weak_ptr<Element*> drag_scroll_;   // a scroll area that may take the press over
  bool dragging_ = false;
  float press_x_ = 0, press_y_ = 0, drag_vx_ = 0, drag_vy_ = 0;
  std::vector<std::weak_ptr<Element*>> hovered_;
  std::uint64_t seen_changes_ = 0;
  Element root_;  // last: its tree goes first
};

}  // namespace yvex::menu
