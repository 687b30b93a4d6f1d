/*
 * Builds each screen's element tree in its constructor and connects it to the shared menu state
 * later, in init or init_bindings. Steps are appended as strings to one ScreenLog, which the
 * screens hold by shared pointer, so a test can still read the order after a screen is gone. The
 * factories from test_screens hand that same log to every screen they make.
 */
#pragma once
// Test screens for the root's slots: a card screen with a sans title, a serif stage line, a
// help text and a touch area, and a settings screen with a touch area and the two watched
// lengths. Both note their steps in a shared log.
#include <memory>
#include <string>
#include <vector>

#include "yvex_menu/help_text.hpp"
#include "yvex_menu/port_menu.hpp"

namespace menu_test_screens {

using namespace yvex::menu;

struct ScreenLog {
  std::vector<std::string> steps;
  int title_changes = 0;  // seen by a change handler of the card screen
  // Read only by the card screen, so it has to be set before that screen's init runs.
  bool fail_init = false;
};

inline void place(Element& e, float x, float y, float w, float h) {
  e.x.set(x);
  e.y.set(y);
  e.width.set(w);
  e.height.set(h);
}

// The public pointers refer to elements held by the screen's own tree, so they are valid only
// while the screen lives.
class TestCardScreen final : public MenuScreen {
 public:
  TestCardScreen(ComponentLink link, std::shared_ptr<ScreenLog> log) : MenuScreen(std::move(link)), log_(std::move(log)) {
    test_name = "card-screen";
    panel = &add<RectElement>();
    panel->test_name = "card-panel";
    panel->brush.set(solid(rgb(0x202838)));
    place(*panel, 800, 40, 440, 320);
    title = &panel->add<TextElement>();
    title->test_name = "card-title";
    title->size.set(28);
    title->color.set(rgb(0xFFFFFF));
    place(*title, 20, 16, 400, 40);
    stage = &panel->add<TextElement>();
    stage->test_name = "card-stage";
    stage->family.set(Family::Serif);
    stage->size.set(22);
    stage->color.set(rgb(0xFFE080));
    place(*stage, 20, 70, 400, 32);
    help = &panel->add<HelpText>(child_link());
    help->test_name = "card-help";
    help->size.set(14);
    // The help text gets no height here because init_bindings binds it. It starts at 120 and the
    // touch area at 240, which leaves it 120 px.
    help->x.set(20);
    help->y.set(120);
    help->width.set(400);
    area = &panel->add<TouchArea>();
    area->test_name = "card-area";
    place(*area, 20, 240, 400, 60);
  }
  yvex::Result<void, std::string> init() override {
    // Noted before the failure check, so a failed init also shows up in the log.
    log_->steps.push_back("card init");
    if (log_->fail_init) return yvex::err(std::string("test failure"));
    return {};
  }
  yvex::Result<void, std::string> init_bindings() override {
    log_->steps.push_back("card bindings");
    // The bindings and the click handler keep a reference to this object, so it must outlive the
    // elements that use them.
    auto& card = shared().card;
    title->text.bind([&card] { return card.title.get(); });
    stage->text.bind([&card] { return card.stage_line.get(); });
    help->text.bind([&card] { return card.help_text.get(); });
    // The height follows the element's own preferred height, so a text that wraps onto more lines
    // makes the element taller.
    help->height.bind([h = help] { return h->preferred_height.get(); });
    area->clicked.set_handler([&card] { card.activate(0); });
    // Held in a member so that the handler lives as long as the screen. It captures its own copy
    // of the log pointer and does not need the screen itself.
    watch_ = std::make_unique<ChangeHandler<std::string>>(card.title, [log = log_](const std::string&) { ++log->title_changes; });
    return {};
  }
  bool update_pass() override {
    log_->steps.push_back("card pass");
    return false;
  }
  // The body runs before the members are destroyed, so log_ is still usable here.
  ~TestCardScreen() override { log_->steps.push_back("card dropped"); }

  RectElement* panel = nullptr;
  TextElement* title = nullptr;
  TextElement* stage = nullptr;
  HelpText* help = nullptr;
  TouchArea* area = nullptr;

 private:
  std::shared_ptr<ScreenLog> log_;
  std::unique_ptr<Watcher> watch_;
};

// Leaves init_bindings and update_pass to the base class, so it logs only its init and its
// destruction.
class TestSettingsScreen final : public MenuScreen {
 public:
  TestSettingsScreen(ComponentLink link, std::shared_ptr<ScreenLog> log)
      : MenuScreen(std::move(link)), log_(std::move(log)) {
    test_name = "settings-screen";
    panel = &add<RectElement>();
    panel->test_name = "settings-panel";
    panel->brush.set(solid(rgb(0x2E6B3A)));
    place(*panel, 100, 100, 600, 400);
    area = &panel->add<TouchArea>();
    area->test_name = "settings-area";
    place(*area, 50, 50, 200, 100);
  }
  yvex::Result<void, std::string> init() override {
    log_->steps.push_back("settings init");
    auto& s = shared().settings;
    area->clicked.set_handler([&s] { s.activate(3); });
    // Until init has run, viewport is a plain local 0 with no tie to the shared settings.
    viewport.link(s.list_viewport_y);
    return {};
  }
  const Property<float>* watched_viewport_y() const override { return &viewport; }
  // Nothing in this class ties list_height to the settings, so it stays 0 until a test sets it.
  // The returned pointer lives no longer than the screen.
  const Property<float>* watched_list_height() const override { return &list_height; }
  ~TestSettingsScreen() override { log_->steps.push_back("settings dropped"); }

  RectElement* panel = nullptr;
  TouchArea* area = nullptr;
  Property<float> viewport{0};
  Property<float> list_height{0};

 private:
  std::shared_ptr<ScreenLog> log_;
};

// Both lambdas copy the log pointer, so the factories keep the log alive after the caller lets go
// of it. The card factory comes first, the settings factory second.
inline PortMenuScreens test_screens(const std::shared_ptr<ScreenLog>& log) {
  return {[log](ComponentLink l) -> std::unique_ptr<MenuScreen> { return std::make_unique<TestCardScreen>(std::move(l), log); },
          [log](ComponentLink l) -> std::unique_ptr<MenuScreen> {
            return std::make_unique<TestSettingsScreen>(std::move(l), log);
          }};
}

}  // namespace menu_test_screens
