/*
 * Checks how a PortMenu obtains its window on demand, how text is measured through the shared
 * handle, and how HelpText turns its measurements into an accessible id. The installed platform is
 * global state, so a test either holds a TestPlatformScope or first uninstalls whatever is there.
 * Fatal errors arrive as yvex::Panic exceptions, which lets a test read their text and carry on.
 */
#include <gtest/gtest.h>

#include <yvex/fatal.hpp>

#include "menu_test_platform.hpp"
#include "yvex_menu/help_text.hpp"
#include "yvex_menu/port_menu.hpp"

using namespace yvex::menu;
using menu_test_platform::AdapterSpec;
using menu_test_platform::TestPlatformScope;

namespace {

using SharedFixedMetrics = menu_test_platform::FixedMetrics;

// Returns the panic's message, or a fixed sentence when f finishes normally, so comparing against
// that sentence tells whether a panic happened. Exceptions of other types pass through to the
// test.
std::string shared_panic_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const yvex::Panic& e) {
    return e.what();
  }
  return "no fatal error";
}

}  // namespace

TEST(PortMenuWindow, MadeOnFirstNeedAndReusedAfter) {
  uninstall_platform_for_test();
  PortMenu m(menu_test_platform::build_fonts());
  TextElement probe;
  probe.text.set("Resume");
  EXPECT_EQ(m.window_if_exists(), nullptr);
  // Measuring needs a window and no platform is installed, so this panics. The same menu must
  // still work once a platform exists, as the next steps show.
  EXPECT_NE(shared_panic_text([&] { m.shared().measured_width(probe); }), "no fatal error");
  TestPlatformScope platform;
  float first = m.shared().measured_width(probe);
  EXPECT_GT(first, 0);
  EXPECT_EQ(platform.log->made, 1);
  Window* w = m.window_if_exists();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(m.shared().measured_width(probe), first);
  EXPECT_EQ(&m.window(), w);
  EXPECT_EQ(platform.log->made, 1);
  // The fonts arrived with the window; the tree is in it, at its logical size.
  EXPECT_EQ(w->fonts().face_count(), 2u);
  EXPECT_EQ(&m.window_element(), w->root().children().front().get());
  EXPECT_EQ(m.window_element().width.get(), 1280);
  // The zero-delay timer brings the window up to date once the loop runs.
  EXPECT_EQ(run_due_timers(), 1u);
}

TEST(PortMenuWindow, ReentrantInitAndAVanishedRootAreFatal) {
  uninstall_platform_for_test();
  auto m = std::make_unique<PortMenu>(menu_test_platform::build_fonts());
  {
    // The hook runs inside create_window_adapter, so the inner window() call arrives while the
    // outer one is still creating the window. The panic unwinds through both calls.
    TestPlatformScope platform(menu_test_platform::hook_spec([&] { m->window(); }));
    EXPECT_EQ(shared_panic_text([&] { m->window(); }), "reentrant init");
  }
  auto kept = m->shared_handle();
  m.reset();
  // A working platform is installed again so that the failure below comes from the destroyed
  // menu's root and not from a lacking platform.
  TestPlatformScope platform;
  EXPECT_NE(shared_panic_text([&] { kept->window(); }).find("root"), std::string::npos);
}

TEST(PortMenuWindow, ComponentsAskTheSharedWindow) {
  uninstall_platform_for_test();
  PortMenu m(menu_test_platform::build_fonts());
  Component c(ComponentLink{m.shared_handle(), m.window_element().weak()});
  // Passing false only looks for a window, while true creates one when there is none.
  EXPECT_EQ(c.menu_window(false), nullptr);
  TestPlatformScope platform;
  Window* made = c.menu_window(true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(c.menu_window(false), made);
  EXPECT_EQ(c.child_link().shared, m.shared_handle());
}

TEST(PortMenuWindow, MeasurementIdsWithAMeasuringStub) {
  // The adapter keeps a raw pointer to the metrics, so they are declared first and destroyed last.
  SharedFixedMetrics metrics(8, 22);
  TestPlatformScope platform(menu_test_platform::metrics_spec(&metrics));
  PortMenu m(menu_test_platform::build_fonts());
  TextElement t;
  t.text.set("fifteen letters");
  t.size.set(16);
  for (bool serif : {false, true}) {
    t.family.set(serif ? Family::Serif : Family::Sans);
    float w = m.shared().measured_width(t), h = m.shared().measured_height(t);
    // 15 characters of 8 px give 120, and one line gives 22. The family changes only the fourth
    // field.
    EXPECT_EQ(measurement_id(false, 16, serif, w, h), serif ? "t|n|16|s|120|22" : "t|n|16|n|120|22");
  }
  t.text.set("");
  EXPECT_EQ(m.shared().measured_width(t), 0);
}

TEST(PortMenuWindow, AWrappedTextGrowsInHeightNotWidth) {
  TestPlatformScope platform;
  PortMenu m(menu_test_platform::build_fonts());
  TextElement t;
  t.text.set("Resume the game where it stopped and keep playing");
  t.size.set(16);
  t.wrap.set(Wrap::Word);
  float wide = m.shared().measured_height(t, 2000.0f), narrow = m.shared().measured_height(t, 120.0f);
  EXPECT_GT(narrow, wide);
  t.width.set(120);
  // Without a width argument the element's own width sets the wrapping, so 120 gives the same
  // height as passing 120.
  EXPECT_EQ(m.shared().measured_height(t), narrow);
  float one = m.shared().measured_width(t);
  t.width.set(60);
  // The measured width is that of the unwrapped text, so halving the element's width leaves it
  // alone.
  EXPECT_EQ(m.shared().measured_width(t), one);
  EXPECT_GT(m.shared().minimum_width(t), 0);
  EXPECT_LE(m.shared().minimum_width(t), one);
  // Long texts of word joiners alone stay finite.
  std::string joiners;
  for (int i = 0; i < 5000; ++i) joiners += "\xE2\x81\xA0";
  t.text.set(joiners);
  EXPECT_EQ(m.shared().measured_width(t), 0);
  EXPECT_TRUE(std::isfinite(m.shared().measured_height(t)));
}

TEST(PortMenuHelpText, LookAndMeasurementId) {
  SharedFixedMetrics metrics(3, 19);
  TestPlatformScope platform(menu_test_platform::metrics_spec(&metrics));
  PortMenu m(menu_test_platform::build_fonts());
  auto& help = m.window_element().add<HelpText>(ComponentLink{m.shared_handle(), m.window_element().weak()});
  // 79 characters of 3 px: 237 px on one line.
  help.text.set(std::string(40, 'a') + " " + std::string(38, 'b'));
  help.size.set(14);
  help.width.set(400);
  EXPECT_EQ(help.accessible_id.get(), "t|w|14|n|237|19");
  help.width.set(150);
  // The 40 letters take 120 px and fit in 150, but the whole text does not, so it breaks at the
  // space: two lines of 19 make 38. The width field stays at the unwrapped 237.
  EXPECT_EQ(help.accessible_id.get(), "t|w|14|n|237|38");
  help.size.set(13.5f);
  EXPECT_EQ(help.accessible_id.get(), "t|w|13.5|n|237|38");
  help.text.set("");
  // Empty text has no height either, rather than one line of 19.
  EXPECT_EQ(help.accessible_id.get(), "t|w|13.5|n|0|0");
  EXPECT_EQ(help.accessible_label.get(), "");
  // The look stays whatever the text and size.
  EXPECT_EQ(help.color.get(), rgb(0xB6AEBF));
  EXPECT_EQ(help.family.get(), Family::Sans);
  EXPECT_EQ(help.halign.get(), HAlign::Right);
  EXPECT_EQ(help.valign.get(), VAlign::Top);
  EXPECT_EQ(help.wrap.get(), Wrap::Word);
}
