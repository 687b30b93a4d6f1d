#pragma once
// `PortMenu`: the root of the declarative port menu. It owns the shared block (the four globals
// and the window), a transparent window element and two screen slots: the card screen while
// `screen` is 0, the settings screen while it is 1, neither for any other value. Only the value
// of `screen` at an update pass counts; a switch drops the old screen whole and makes the new
// one from scratch.
//
// The host's use, in order: construct it (with the two font files and the screen makers),
// install its handlers on the eleven callbacks of `card()` and `settings()` (card ones first),
// set `screen` on the first frame of each page, write the globals every frame, keep the window's
// size with `sync_window_size`, forward input to `window()`, run `update()` and render the
// window; dropping it tears down every component instance.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <yvex/result.hpp>

#include "yvex_menu/globals.hpp"
#include "yvex_menu/menu_shared.hpp"

namespace yvex::menu {

// A screen as the root's slots take it: an init step, a binding step on the globals, its own
// update pass, and its width and height (the root binds them to the window's).
class MenuScreen : public Component {
 public:
  using Component::Component;
  // Run once after the screen is linked to the root; an error stops the program.
  virtual yvex::Result<void, std::string> init() { return {}; }
  // The card screen's second step: its bindings on the globals.
  virtual yvex::Result<void, std::string> init_bindings() { return {}; }
  // Brings the screen's own dynamic children up to date; whether anything changed. (The
  // runtime's pass updates nested conditionals and repeaters by itself.)
  virtual bool update_pass() { return false; }
  // The settings screen's watched lengths: its row list's viewport position and its list
  // height, copied into the globals by the root's two change handlers. Null: none.
  virtual const Property<float>* watched_viewport_y() const { return nullptr; }
  virtual const Property<float>* watched_list_height() const { return nullptr; }
};

// Makes a screen instance with all its properties at their defaults.
using ScreenMaker = std::function<std::unique_ptr<MenuScreen>(ComponentLink link)>;

struct PortMenuScreens {
  ScreenMaker card;      // empty: a blank screen
  ScreenMaker settings;  // empty: a blank screen
};

// One of the root's two conditional slots: at most one screen instance.
class ScreenSlot final : public Element {
 public:
  enum class Which : std::uint8_t { Card, Settings };
  ScreenSlot(Which which, const Property<std::int32_t>& screen, ScreenMaker maker, std::shared_ptr<MenuShared> shared,
             std::weak_ptr<Element*> root);
  ~ScreenSlot() override;
  const Which which;
  MenuScreen* instance() const;
  // The slot's step of the update pass.
  bool update_children() override;
  // Drops the instance and its change handlers.
  void release();

 private:
  void create();
  const Property<std::int32_t>& screen_;
  ScreenMaker maker_;
  std::weak_ptr<MenuShared> shared_;
  std::weak_ptr<Element*> root_;
  std::vector<std::unique_ptr<Watcher>> handlers_;
  bool updating_ = false;
};

// The sizes last sent to the window, and what a change sends: the scale first, then the
// logical size.
struct WindowSizeMessage {
  enum class Kind : std::uint8_t { ScaleFactor, Resize };
  Kind kind = Kind::ScaleFactor;
  float scale = 1;
  float logical_width = 0, logical_height = 0;
  bool operator==(const WindowSizeMessage&) const = default;
};

class PortMenu {
 public:
  // Makes the globals with their defaults, bindings and initial values; makes the window and
  // registers the fonts when a platform is installed (else on the window's first need).
  explicit PortMenu(MenuFonts fonts, PortMenuScreens screens = {});
  ~PortMenu();
  PortMenu(const PortMenu&) = delete;
  PortMenu& operator=(const PortMenu&) = delete;

  // 0 card, 1 settings, anything else neither.
  Property<std::int32_t> screen{0};

  CardScreenState& card() { return shared_->card; }
  SettingsScreenState& settings() { return shared_->settings; }
  MenuStyle& style() { return shared_->style; }
  MenuMetrics& metrics() { return shared_->metrics; }
  MenuShared& shared() { return *shared_; }
  const std::shared_ptr<MenuShared>& shared_handle() const { return shared_; }

  // The window (made now if needed) and its update pass.
  Window& window() { return shared_->window(); }
  Window* window_if_exists() const { return shared_->window_if_exists(); }
  bool update() { return window().update(); }
  // The window element (transparent background, the window's size).
  RectElement& window_element() { return *root_; }

  // The slots (dynamic children 0 and 1); any other index stops the program.
  ScreenSlot& dynamic_child(std::size_t index);
  MenuScreen* card_screen() const;
  MenuScreen* settings_screen() const;

  // Keeps the window at the game window's physical size and scale: when any of the three
  // differs from what was last sent, sends the scale factor, then the logical size. Returns
  // what was sent (nothing when all three are unchanged).
  std::vector<WindowSizeMessage> sync_window_size(std::uint32_t physical_width, std::uint32_t physical_height,
                                                  float scale);

 private:
  void attach(Window& window);
  std::shared_ptr<MenuShared> shared_;
  std::unique_ptr<RectElement> detached_;  // the tree until the window exists
  RectElement* root_ = nullptr;
  ScreenSlot* card_slot_ = nullptr;
  ScreenSlot* settings_slot_ = nullptr;
  std::uint32_t sent_w_ = 0, sent_h_ = 0;
  float sent_scale_ = 0;
};

// The window background: fully transparent, so the game shows where no screen draws.
inline constexpr std::uint32_t kWindowBackground = 0x00000000;

}  // namespace yvex::menu
