/*
 * Tests how session state becomes the HUD view: toasts with their timing, the input display, and
 * the replay transport bar. update_toasts is called with made-up times, so no test has to wait. It
 * returns true only when the picture has to change, and the session and view keep the running
 * state between calls. Calls must therefore follow each other in time order.
 */
#include <gtest/gtest.h>

#include "yvex/file.hpp"
#include "yvex_app/input/port_hud.hpp"
#include "yvex_app/shell/session_start.hpp"

using namespace yvex;

namespace {

using namespace std::chrono_literals;

GameSession music_session() {
  GameSession s;
  s.session_config.now_playing = true;
  s.now_playing_slot = std::make_shared<NowPlayingSlot>();
  s.music_titles = {{"th_01", "First Theme"}, {"th_02", ""}};
  return s;
}

// Puts the track's key in the slot, not its title; update_toasts looks the title up in
// music_titles. The mutex guards the text, so it is held for the write.
void start_track(GameSession& s, const char* key) {
  std::lock_guard lock(s.now_playing_slot->mutex);
  s.now_playing_slot->text = key;
}

// Width, height and scale, with no insets, so the HUD area is the whole 640 by 480.
const HudWindow kWindow{640, 480, 1, {}};

}  // namespace

TEST(PortHud, ATrackStartedTwiceRestartsItsToast) {
  GameSession s = music_session();
  PortHudView view;
  const auto t0 = MonoClock::now();
  start_track(s, "th_01");
  EXPECT_TRUE(update_toasts(s, view, kWindow, UiLanguage::English, t0));
  EXPECT_EQ(view.now_playing, "Now playing: First Theme");
  start_track(s, "th_01");
  // The return value reports a changed picture, not a renewed toast. The restart moves the end
  // time but leaves the text alone, so the answer is false.
  EXPECT_FALSE(update_toasts(s, view, kWindow, UiLanguage::English, t0 + 3s));  // same text
  // A toast lasts four seconds, so the first start would have ended at 4 s; still showing at 6 s
  // proves the restart.
  EXPECT_FALSE(update_toasts(s, view, kWindow, UiLanguage::English, t0 + 6s));
  EXPECT_TRUE(view.now_playing);  // restarted at 3 s: ends at 7 s
  EXPECT_TRUE(update_toasts(s, view, kWindow, UiLanguage::English, t0 + 7s));
  EXPECT_FALSE(view.now_playing);
  // An empty title and an unknown key show nothing; the setting off removes a toast.
  start_track(s, "th_02");
  EXPECT_FALSE(update_toasts(s, view, kWindow, UiLanguage::English, t0 + 8s));
  start_track(s, "th_01");
  update_toasts(s, view, kWindow, UiLanguage::English, t0 + 9s);
  s.session_config.now_playing = false;
  EXPECT_TRUE(update_toasts(s, view, kWindow, UiLanguage::English, t0 + 9s));
  EXPECT_FALSE(view.now_playing);
}

TEST(PortHud, FailedSavesFollowEachOtherFiveSecondsApart) {
  // Save failures wait in a queue shared by the whole process. Leftovers from other tests would
  // come first and shift every time below, so it is drained.
  while (take_save_failure()) {
  }
  note_save_failure("score.dat", "disk full");
  note_save_failure("port.cfg", "disk full");
  note_save_failure("replay/a.rpy", "disk full");
  GameSession s;
  PortHudView view;
  const auto t0 = MonoClock::now();
  std::vector<std::string> shown;
  for (int second = 0; second < 16; ++second) {
    // The update at 15 s also returns true, because the last message disappears, but there is no
    // failure text then and nothing is recorded.
    if (update_toasts(s, view, kWindow, UiLanguage::English, t0 + second * 1s) && view.save_failure) {
      shown.push_back(std::to_string(second) + " " + *view.save_failure);
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"0 Could not save score.dat: disk full",
                                             "5 Could not save port.cfg: disk full",
                                             "10 Could not save replay/a.rpy: disk full"}));
  EXPECT_FALSE(view.save_failure);
}

TEST(PortHud, AnIdleGameAnswersFalse) {
  GameSession s;
  PortHudView view;
  const auto t0 = MonoClock::now();
  // This call fills in the area, as checked below, yet answers false: setting the area does not
  // count as a visible change.
  EXPECT_FALSE(update_toasts(s, view, kWindow, UiLanguage::English, t0));
  EXPECT_FALSE(update_toasts(s, view, kWindow, UiLanguage::English, t0 + 1s));
  EXPECT_TRUE(hud_is_empty(view));
  EXPECT_EQ(view.area, (std::array<float, 4>{0, 0, 640, 480}));
  // The input display shows the key word, with its corner and opacity.
  s.session_config.input_display = 0;
  s.world.state.input.held_keys = 17;
  EXPECT_TRUE(update_toasts(s, view, kWindow, UiLanguage::English, t0 + 2s));
  EXPECT_EQ(view.input_keys, 17);
  // The same keys a second later need no redraw.
  EXPECT_FALSE(update_toasts(s, view, kWindow, UiLanguage::English, t0 + 3s));
}

TEST(PortHud, ThePausedReplayShowsItsBarAndLabel) {
  GameSession s;
  s.replay_active = true;
  s.transport_paused = true;
  PortHudView view;
  const HudWindow window{1000, 600, 2, {40, 10, 20, 0}};
  EXPECT_TRUE(update_toasts(s, view, window, UiLanguage::English, MonoClock::now()));
  EXPECT_EQ(view.label, "Paused");
  ASSERT_TRUE(view.buttons);
  const auto& b = *view.buttons;
  // Usable width 940 from x 40: the 400-wide bar starts at 40 + 270, 16 below the top inset.
  EXPECT_FLOAT_EQ(b[0].x, 310);
  EXPECT_FLOAT_EQ(b[0].y, 26);
  EXPECT_FLOAT_EQ(b[0].width, 88);
  // Buttons are 104 apart and 88 wide, which leaves gaps of 16: 3 * 104 + 88 gives the full 400.
  EXPECT_FLOAT_EQ(b[3].x, 310 + 3 * 104);
  EXPECT_EQ(b[0].command, TransportCommand::Slower);
  EXPECT_EQ(b[1].command, TransportCommand::TogglePause);
  EXPECT_EQ(b[2].command, TransportCommand::Step);
  EXPECT_EQ(b[3].command, TransportCommand::Faster);
  // The hit test takes no window, so it relies on the layout that the update_toasts call above
  // left in the session.
  EXPECT_EQ(transport_button_at(s, 312, 30), TransportCommand::Slower);
  // A window narrower than the bar puts its left edge left of the safe area.
  const auto narrow = layout_transport_bar({100, 100, 1, {10, 0, 0, 0}});
  // 10 + (90 - 200) / 2 is -45: the bar stays centred and is neither shrunk nor moved to fit.
  EXPECT_FLOAT_EQ(narrow[0].x, 10 + (90 - 200) / 2.0f);
}
