/*
 * Checks how the desktop host turns held keys into input bits, runs its clock, guards score files
 * and takes settings by name. The key tests share one path: a preset's texts are parsed into
 * twelve key lists, build_key_map makes a map of them, set_key marks keys as held, and
 * key_map_bits joins the bits of the held keys. The clock tests pass in made-up time points, so
 * their results don't depend on how fast they run.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "yvex_app/shell/desktop_host.hpp"
#include "yvex/file.hpp"
#include "yvex_testkit/capture.hpp"

using namespace yvex;

namespace {

// The name must be one that key_code knows, as the result is dereferenced without a check.
KeyCode code(std::string_view name) { return *key_code(name); }

// The lists keep the order of KEY_PRESETS, since build_key_map tells the rows apart by position
// alone.
std::array<KeyList, 12> preset_lists(bool wasd) {
  std::array<KeyList, 12> out;
  for (std::size_t i = 0; i < 12; ++i) {
    out[i] = parse_key_list(wasd ? KEY_PRESETS[i].keys_wasd : KEY_PRESETS[i].keys_original).value();
  }
  return out;
}

// The map is taken by value, so keys held for one case don't stay held in the next.
std::uint16_t bits_of(KeyMap map, std::initializer_list<std::string_view> held) {
  for (auto k : held) set_key(map, code(k), true);
  return key_map_bits(map);
}

TEST(DesktopHost, KeyMapBits) {
  const KeyMap original = build_key_map(preset_lists(false));
  const KeyMap wasd = build_key_map(preset_lists(true));
  // The bits of held keys add up: ArrowUp is 16 and KeyZ is 1, giving 17. One key may also give
  // two bits, as Numpad7 does with 64 + 16 = 80. KeyS shows that the preset decides the meaning:
  // 1024 in one, 32 in the other.
  struct Case {
    const KeyMap* map;
    std::initializer_list<std::string_view> keys;
    std::uint16_t bits;
  } cases[] = {
      {&original, {"ArrowUp", "KeyZ"}, 17}, {&original, {"Numpad7"}, 80}, {&original, {"KeyS"}, 1024},
      {&wasd, {"KeyS"}, 32},                {&original, {"KeyP"}, 2048}, {&original, {"KeyD"}, 8192},
  };
  for (const auto& c : cases) EXPECT_EQ(bits_of(*c.map, c.keys), c.bits);
}

TEST(DesktopHost, AKeyInTwoRowsSetsBothBits) {
  auto lists = preset_lists(false);
  // KeyZ stays in its own row as well, so one press gives 1 + 4096. The row index is not the bit
  // number: row 9 sets 4096, which is bit 12.
  lists[9] = {code("KeyZ")};  // key_enter
  KeyMap map = build_key_map(lists);
  EXPECT_EQ(bits_of(map, {"KeyZ"}), 1 | 4096);
}

TEST(DesktopHost, FocusLossReleasesHeldKeys) {
  KeyMap map = build_key_map(preset_lists(false));
  set_key(map, code("KeyZ"), true);
  set_key(map, code("KeyQ"), false);  // never pressed: nothing
  EXPECT_EQ(key_map_bits(map), 1);
  // Focus lost: held keys go, the keyboard is ignored.
  map.held = 0;
  // Clearing the held keys is not enough: a press that arrives while the focus is away must not
  // count either.
  map.ignored = true;
  set_key(map, code("KeyZ"), true);
  EXPECT_EQ(key_map_bits(map), 0);
  // Focus back: the key still down counts only after a new press.
  map.ignored = false;
  map.held = 0;
  EXPECT_EQ(key_map_bits(map), 0);
  set_key(map, code("KeyZ"), true);
  EXPECT_EQ(key_map_bits(map), 1);
}

TEST(DesktopHost, FixedClockStepsThenContinuesLive) {
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::seconds(100);
  HostClock c;
  // Starting one second before t0 makes the clock read 1000 when it is frozen.
  c.start = t0 - std::chrono::milliseconds(1000);
  freeze_clock(c, t0);
  EXPECT_EQ(host_clock_value(c, t0), 1000u);
  // Frozen, the clock follows steps and not real time: three steps add 50 ms although five seconds
  // go by.
  c.step_count += 3;
  EXPECT_EQ(host_clock_value(c, t0 + std::chrono::seconds(5)), 1050u);
  const auto t1 = t0 + std::chrono::seconds(5);
  // Release carries on from the frozen value. Counting from the old start would jump to 6000
  // instead of staying at 1050.
  release_clock(c, t1);
  EXPECT_EQ(host_clock_value(c, t1), 1050u);
  EXPECT_EQ(host_clock_value(c, t1 + std::chrono::milliseconds(20)), 1070u);
}

TEST(DesktopHost, SlowMotionRefusesScoresAndReplays) {
  yvex_testkit::TempDir dir("host-slow");
  yvex_testkit::LogCapture log("info");
  PortConfig config = new_config();
  apply_defaults(config);
  config.save_dir = dir.path();
  DesktopHost host(config, std::chrono::steady_clock::now());
  host.slow_motion_used = true;
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  // The refusal goes by the exact name: score.dat is held back, while score.dat.old and the
  // configuration are still written. A refused replay doesn't even leave its folder behind.
  for (auto name : {"score.dat", "score.txt", "replay/yvx_ud01.rpy", "score.dat.old", "yvex.cfg"}) {
    host.write_file(name, bytes);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "score.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "replay"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "score.dat.old"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "yvex.cfg"));
  EXPECT_TRUE(log.contains("replay/yvx_ud01.rpy: not written (slow motion was used)"));
}

TEST(DesktopHost, ScancodeNames) {
  EXPECT_EQ(scancode_name(SDL_SCANCODE_F12), "F12");
  EXPECT_EQ(scancode_name(SDL_SCANCODE_KP_ENTER), "NumpadEnter");
  EXPECT_EQ(scancode_name(SDL_SCANCODE_LSHIFT), "ShiftLeft");
  EXPECT_EQ(bindable_code(SDL_SCANCODE_F1), std::nullopt);
  EXPECT_EQ(bindable_code(SDL_SCANCODE_Z), code("KeyZ"));
}

TEST(DesktopHost, ApplyNamedSetting) {
  PortConfig config = new_config();
  apply_defaults(config);
  // The name is matched without regard to case or to dash against underscore, and the value is
  // trimmed. The given text is kept under the plain name game_dir, already trimmed, along with its
  // source.
  ASSERT_TRUE(apply_named_setting(config, ValueSource::SettingsScreen, "Game-Dir", "  /games/v  ").ok());
  EXPECT_EQ(config.game_dir, std::filesystem::path("/games/v"));
  EXPECT_EQ(config.given_texts["game_dir"].text, "/games/v");
  EXPECT_EQ(config.given_texts["game_dir"].source, ValueSource::SettingsScreen);
  auto r = apply_named_setting(config, ValueSource::SettingsScreen, "no_such_row", "1");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "unknown setting no_such_row");
}

}  // namespace
