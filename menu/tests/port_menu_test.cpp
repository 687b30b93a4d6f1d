/*
 * Drives PortMenu without a GPU, through a test platform and test screens that write each step of
 * their life into a shared log. Writing the screen value only takes effect at the next update,
 * which drops the old screen and makes the new one, so the tests set values, run a pass, and then
 * look at the slots and the log. Values reached through card() and settings() belong to the menu
 * and outlast the screens that show them. Other tests cover window size messages, fonts, fatal
 * errors, teardown order, and the cost of idle frames.
 */
#include <gtest/gtest.h>

#include <yvex/fatal.hpp>

#include "menu_test_platform.hpp"
#include "menu_test_screens.hpp"
#include "yvex_menu/inspect.hpp"
#include "yvex_menu/port_menu.hpp"

using namespace yvex::menu;
using menu_test_platform::TestPlatformScope;
using menu_test_screens::ScreenLog;

namespace {

// The order of the members matters: the platform is built first and destroyed last, so the menu
// never outlives it, and the log exists before the screens that are given it.
struct PortMenuRig {
  TestPlatformScope platform;
  std::shared_ptr<ScreenLog> log = std::make_shared<ScreenLog>();
  std::unique_ptr<PortMenu> menu;
  explicit PortMenuRig(menu_test_platform::AdapterSpec spec = {}) : platform(spec) {
    menu = std::make_unique<PortMenu>(menu_test_platform::build_fonts(), menu_test_screens::test_screens(log));
  }
  int count(const std::string& step) const { return static_cast<int>(std::count(log->steps.begin(), log->steps.end(), step)); }
};

}  // namespace

TEST(PortMenuRoot, ScreenValuesPickTheSlots) {
  PortMenuRig rig;
  auto& m = *rig.menu;
  // The first pass makes the card screen, with empty texts.
  EXPECT_EQ(m.card_screen(), nullptr);
  // The first pass reports a change because it fills the card slot.
  EXPECT_TRUE(m.update());
  ASSERT_NE(m.card_screen(), nullptr);
  // The cast holds only because test_screens put a TestCardScreen in this slot.
  auto* card = static_cast<menu_test_screens::TestCardScreen*>(m.card_screen());
  EXPECT_EQ(card->title->text.get(), "");
  EXPECT_EQ(card->help->text.get(), "");
  EXPECT_EQ(rig.log->steps.front(), "card init");
  EXPECT_EQ(rig.log->steps.at(1), "card bindings");
  EXPECT_EQ(card->width.get(), 1280);
  EXPECT_EQ(card->height.get(), 720);
  struct Case {
    std::int32_t screen;
    bool card, settings;
  };
  // The order of the cases carries the counts below. Value 2 drops the first card, -1 changes
  // nothing more, 1 makes the settings screen, and 0 drops that and makes a second card.
  for (auto c : {Case{2, false, false}, Case{-1, false, false}, Case{1, false, true}, Case{0, true, false}}) {
    m.screen.set(c.screen);
    m.update();
    EXPECT_EQ(m.card_screen() != nullptr, c.card) << c.screen;
    EXPECT_EQ(m.settings_screen() != nullptr, c.settings) << c.screen;
  }
  // Back at 0 after neither: a fresh card screen with fresh state.
  EXPECT_EQ(rig.count("card init"), 2);
  EXPECT_EQ(rig.count("card dropped"), 1);
  EXPECT_EQ(rig.count("settings init"), 1);
  EXPECT_EQ(rig.count("settings dropped"), 1);
}

TEST(PortMenuRoot, OnlyTheValueAtThePassCounts) {
  PortMenuRig rig;
  auto& m = *rig.menu;
  m.update();
  MenuScreen* first = m.card_screen();
  // The value goes to 1 and back with no pass between, so the slots see 0 both times and the same
  // card object must remain.
  m.screen.set(1);
  m.screen.set(0);
  m.update();
  EXPECT_EQ(m.card_screen(), first);
  EXPECT_EQ(rig.count("settings init"), 0);
  EXPECT_EQ(rig.count("card init"), 1);
  // An unchanged pass still runs the card screen's own pass.
  EXPECT_GE(rig.count("card pass"), 2);
}

TEST(PortMenuRoot, ASwitchSilencesTheOldScreensHandlers) {
  PortMenuRig rig;
  auto& m = *rig.menu;
  m.update();
  m.card().title.set("Paused");
  m.update();
  EXPECT_EQ(rig.log->title_changes, 1);
  int activations = 0;
  m.card().activate.set_handler([&](std::int32_t) { ++activations; });
  m.screen.set(1);
  m.update();
  // The title belongs to the menu and can still be written after the card is gone. The count
  // staying at 1 shows that the dropped screen's handler went with it.
  m.card().title.set("Paused again");
  m.update();
  EXPECT_EQ(rig.log->title_changes, 1);
  // The old card's touch area is gone: a press where it stood reaches nothing.
  ASSERT_TRUE(m.window().dispatch(PointerPressed{900, 300}).ok());
  ASSERT_TRUE(m.window().dispatch(PointerReleased{900, 300}).ok());
  EXPECT_EQ(activations, 0);
}

TEST(PortMenuRoot, SettingsScreenHandlersCopyTheWatchedLengths) {
  PortMenuRig rig;
  auto& m = *rig.menu;
  m.screen.set(1);
  m.update();
  auto* s = static_cast<menu_test_screens::TestSettingsScreen*>(m.settings_screen());
  ASSERT_NE(s, nullptr);
  // Silent at attach.
  EXPECT_EQ(m.settings().scroll_offset.get(), 0);
  // The viewport moves up as the list scrolls down, so the offset is its negated y: -120 gives
  // 120.
  m.settings().list_viewport_y.set(-120);
  s->list_height.set(300);
  m.update();
  EXPECT_EQ(m.settings().scroll_offset.get(), 120);
  EXPECT_EQ(m.settings().list_height.get(), 300);
  // The list's two-way link writes the global.
  s->viewport.set(-40);
  m.update();
  EXPECT_EQ(m.settings().list_viewport_y.get(), -40);
  EXPECT_EQ(m.settings().scroll_offset.get(), 40);
}

TEST(PortMenuRoot, AScaleChangeAloneSendsScaleThenResize) {
  PortMenuRig rig;
  auto& m = *rig.menu;
  using K = WindowSizeMessage::Kind;
  auto first = m.sync_window_size(1280, 720, 1);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_TRUE(m.sync_window_size(1280, 720, 1).empty());
  // The size passed in is physical and the window keeps the logical one: 1280 × 720 at scale 2 is
  // 640 × 360. The resize is therefore sent although the physical size is unchanged, and it
  // follows the scale message.
  auto scaled = m.sync_window_size(1280, 720, 2);
  ASSERT_EQ(scaled.size(), 2u);
  EXPECT_EQ(scaled[0], (WindowSizeMessage{K::ScaleFactor, 2, 0, 0}));
  EXPECT_EQ(scaled[1], (WindowSizeMessage{K::Resize, 2, 640, 360}));
  EXPECT_EQ(m.window_element().width.get(), 640);
  EXPECT_EQ(m.window_element().height.get(), 360);
  // A NaN scale produces no message at all.
  EXPECT_TRUE(m.sync_window_size(1280, 720, std::nanf("")).empty());
}

TEST(PortMenuRoot, WindowOnAScaledAdapterHasTheLogicalSize) {
  PortMenuRig rig(menu_test_platform::sized_spec(1280, 960, 2));
  EXPECT_EQ(rig.menu->window_element().width.get(), 640);
  EXPECT_EQ(rig.menu->window_element().height.get(), 480);
  // The window background is constant and fully transparent.
  EXPECT_EQ(rig.menu->window_element().brush.get(), solid(argb(0x00000000)));
}

TEST(PortMenuRoot, FontsRegisterOnceByFamilyAndWeight) {
  PortMenuRig rig;
  auto& fonts = rig.menu->window().fonts();
  EXPECT_EQ(fonts.face_count(), 2u);
  // The constructor has already registered both faces, so a second call must find them and add
  // none.
  rig.menu->shared().register_fonts();
  EXPECT_EQ(fonts.face_count(), 2u);
  EXPECT_TRUE(fonts.has(Family::Sans));
  EXPECT_TRUE(fonts.has(Family::Serif));
}

TEST(PortMenuRoot, ABrokenFontOrAFailedInitStopsTheProgram) {
  {
    TestPlatformScope platform;
    // Sixty-four equal bytes are no font, and the menu must refuse them while it is being
    // constructed.
    auto junk = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(64, 0x5A));
    EXPECT_THROW(PortMenu(MenuFonts{junk, junk}), yvex::Panic);
  }
  PortMenuRig rig;
  // Set after the menu is built but still in time, since a screen is not initialised until the
  // first update.
  rig.log->fail_init = true;
  EXPECT_THROW(rig.menu->update(), yvex::Panic);
}

TEST(PortMenuRoot, DynamicChildrenBeyondTheTwoSlotsAreFatal) {
  PortMenuRig rig;
  EXPECT_EQ(rig.menu->dynamic_child(0).which, ScreenSlot::Which::Card);
  EXPECT_EQ(rig.menu->dynamic_child(1).which, ScreenSlot::Which::Settings);
  try {
    rig.menu->dynamic_child(2);
    FAIL() << "no fatal error";
  } catch (const yvex::Panic& e) {
    // The message has to carry the index that was asked for, not just any fatal error.
    EXPECT_NE(std::string(e.what()).find("index 2"), std::string::npos) << e.what();
  }
  EXPECT_THROW(embedding_unsupported(), yvex::Panic);
  EXPECT_THROW(plain_element_on_dynamic(), yvex::Panic);
}

TEST(PortMenuRoot, ASlotReachedFromItsOwnUpdateIsFatal) {
  TestPlatformScope platform;
  // A screen whose own pass visits its slot (its parent) again.
  struct Reentering final : MenuScreen {
    using MenuScreen::MenuScreen;
    // The slot is in the middle of updating this screen when the screen calls back into it. That
    // must end in a panic rather than in endless recursion.
    bool update_pass() override { return parent()->update_children(); }
  };
  PortMenu m(menu_test_platform::build_fonts(),
             {[](ComponentLink l) -> std::unique_ptr<MenuScreen> { return std::make_unique<Reentering>(std::move(l)); }, {}});
  EXPECT_THROW(m.update(), yvex::Panic);
}

TEST(PortMenuRoot, DroppingWithoutAWindowReleasesBothSlotsSilently) {
  // With no platform installed no window can be created, which is the state this whole test needs.
  uninstall_platform_for_test();
  auto log = std::make_shared<ScreenLog>();
  {
    PortMenu m(menu_test_platform::build_fonts(), menu_test_screens::test_screens(log));
    EXPECT_EQ(m.window_if_exists(), nullptr);
    // Measuring before the platform exists stops the program.
    TextElement probe;
    EXPECT_THROW(m.shared().measured_width(probe), yvex::Panic);
    EXPECT_EQ(m.window_if_exists(), nullptr);
    // A conditional made and destroyed before the window exists frees its component silently.
    const long holders = m.shared_handle().use_count();
    auto& cond = m.window_element().add<Conditional>([&m](Element& inst) {
      inst.add<HelpText>(ComponentLink{m.shared_handle(), inst.weak()});
    });
    cond.condition.set(true);
    // Setting the condition makes nothing by itself; the instance appears and disappears in
    // update_children.
    EXPECT_TRUE(cond.update_children());
    EXPECT_EQ(m.shared_handle().use_count(), holders + 1);
    cond.condition.set(false);
    EXPECT_TRUE(cond.update_children());
    EXPECT_EQ(cond.instance(), nullptr);
    EXPECT_EQ(m.shared_handle().use_count(), holders);
    EXPECT_EQ(m.window_if_exists(), nullptr);
  }
  // No menu update ran, so no screen was ever made and there was none to log being dropped.
  EXPECT_TRUE(log->steps.empty());
}

TEST(PortMenuRoot, DroppingTellsTheWindowOfEveryElementBeforeItGoes) {
  PortMenuRig rig;
  rig.menu->update();
  Window& w = rig.menu->window();
  std::size_t elements = 0;
  std::function<void(const Element&)> count = [&](const Element& e) {
    ++elements;
    for (const auto& c : e.children()) count(*c);
  };
  // Counting starts at the root's children, so the root itself is not part of the expected total.
  for (const auto& c : w.root().children()) count(*c);
  ASSERT_GT(elements, 8u);
  std::size_t told = 0;
  bool window_alive_each_time = true;
  // Taken as a copy because it is read after the menu has gone. The window reference must not be
  // used past the reset.
  auto log = rig.platform.log;
  w.set_element_forgetter([&](const Element&) {
    ++told;
    // Each element has to be reported while the window still exists, so its gone count must be 0
    // at every call.
    window_alive_each_time &= log->gone == 0;
  });
  rig.menu.reset();
  EXPECT_EQ(told, elements);
  EXPECT_TRUE(window_alive_each_time);
  EXPECT_EQ(log->gone, 1);
  EXPECT_EQ(rig.log->steps.back(), "card dropped");
}

TEST(PortMenuRoot, UnchangedFramesEvaluateAndMeasureNothing) {
  PortMenuRig rig;
  auto& m = *rig.menu;
  m.card().title.set("Paused");
  m.card().help_text.set("Resume the game where it stopped.");
  m.update();
  m.update();
  // Two passes have settled the new texts by now. The counters are copied here, so the hundred
  // frames below are compared with fixed numbers.
  auto before = counters();
  for (int i = 0; i < 100; ++i) {
    m.card().title.set("Paused");  // equal writes wake nothing
    m.update();
  }
  EXPECT_EQ(counters().binding_evaluations, before.binding_evaluations);
  EXPECT_EQ(counters().text_measurements, before.text_measurements);
  EXPECT_EQ(counters().layout_solves, before.layout_solves);
}
