/*
 * Exercises launcher screen logic without a window. Most cases build a LauncherState over a
 * temporary folder, put presses, targets or SDL events into it, call one launcher function and
 * read the result back from the same state. Focus moves over a target list that the test fills by
 * hand, in place of the one a drawn frame leaves. The import and title cases work on real files,
 * and the title cases also wait for a background worker.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/replay_writer.hpp"

using namespace yvex;
namespace fs = std::filesystem;

namespace {

// Save and configuration folders are both the given one, which keeps the state apart from the
// user's own settings and replays.
std::unique_ptr<LauncherState> screen_state(const fs::path& save) {
  PortConfig config = new_config();
  config.dirs.save_dir = save;
  config.dirs.config_dir = save;
  return launcher_start_state(config);
}

void screen_put(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
}

FocusTarget screen_row(std::string_view key) { return FocusTarget{FocusTarget::Kind::Row, key, 0}; }

}  // namespace

TEST(LauncherScreen, ErrorClasses) {
  // The message text alone picks the class. Case is ignored, so NOT FOUND still means missing, and
  // text that fits no class falls back to start_failed_body.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"read failed (os error 5)", "err_denied"},
      {"The system cannot find the path", "err_missing"},
      {"bad PbGz header", "err_damaged"},
      {"archive entry NOT FOUND", "err_missing"},
      {"not a ZOPU pack", "err_damaged"},
      {"pack manifest hash mismatch", "err_damaged"},
      {"something else", "start_failed_body"},
  };
  for (const auto& [message, key] : cases) EXPECT_EQ(error_class_key(message), key) << message;
}

TEST(LauncherScreen, TitleColumnAndMargins) {
  // 759 is still narrow: 0.12 × 759 = 91.08 gives 91. One point more switches to the wide layout,
  // where 760 gives 261 and 1000 gives 344, both about 34.4% of the width.
  EXPECT_EQ(title_column_width(759, 600), 91);
  EXPECT_EQ(title_column_width(760, 420), 261);
  EXPECT_EQ(title_column_width(479, 600), 0);
  const auto p479 = title_panel_geometry({0, 0, 479, 600}, {0, 0, 479, 600});
  EXPECT_EQ(p479.content_left, 24);
  EXPECT_EQ(title_column_width(1000, 600), 344);
  const auto wide = title_panel_geometry({0, 0, 1000, 600}, {0, 0, 1000, 600});
  EXPECT_EQ(wide.content_left, 344 + 42);
  EXPECT_EQ(wide.content_right, 1000 - 38);
  const auto narrow = title_panel_geometry({0, 0, 700, 600}, {0, 0, 700, 600});  // 0.12 × 700 = 84
  EXPECT_EQ(narrow.content_left, 84 + 24);
  EXPECT_EQ(narrow.content_right, 700 - 24);
}

TEST(LauncherScreen, TitleCropOfTheGamesPicture) {
  // Aspect 0.3 over 410 picture rows needs 0.3 × 410 = 123 columns; centred on column 365 they run
  // from 303.5 to 426.5.
  const CropRect tall = title_crop(640, 480, 0.3f);
  EXPECT_NEAR(tall.v1 * 480, 410, 1e-3);
  EXPECT_NEAR((tall.u0 + tall.u1) / 2 * 640, 365, 1e-3);
  // At aspect 2.0 the 410 rows would need 820 columns, more than the picture's 640, so the height
  // has to shrink. The crop may not reach left of column 250.
  const CropRect wide = title_crop(640, 480, 2.0f);  // limited by the width, held inside the picture
  EXPECT_LE(wide.v1 * 480, 410 + 1e-3);
  EXPECT_LE(wide.u1, 1.0f + 1e-6f);
  EXPECT_GE(wide.u0 * 640, 250 - 1e-3);
  const CropRect none = title_crop(640, 480, 0);
  EXPECT_EQ(none.u1, 0);
}

TEST(LauncherScreen, NavigationOverThePreviousFramesTargets) {
  yvex_testkit::TempDir dir("screen-nav");
  auto s = screen_state(dir.path());
  s->presses.down = 1;
  EXPECT_FALSE(navigate_focus(*s));  // no targets: no focus
  EXPECT_FALSE(s->focus);

  s->targets = {FocusTarget::of(FocusTarget::Kind::Play), FocusTarget::of(FocusTarget::Kind::Folder)};
  s->focus = FocusTarget::of(FocusTarget::Kind::Folder);
  // Down on the last target does not wrap round to Play: the focus stays, and 94 units of
  // scrolling are left for take_focus_scroll to collect.
  s->presses.down = 1;
  (void)navigate_focus(*s);
  EXPECT_EQ(s->focus, FocusTarget::of(FocusTarget::Kind::Folder));
  EXPECT_EQ(take_focus_scroll(), 94.0f);

  // After pointer use the first arrow only shows the highlight on what was under the pointer.
  s->focus_mode = FocusMode::Pointer;
  s->last_hover = std::optional<FocusTarget>(FocusTarget::of(FocusTarget::Kind::Play));
  s->presses.down = 1;
  (void)navigate_focus(*s);
  EXPECT_EQ(s->focus_mode, FocusMode::Keys);
  EXPECT_EQ(s->focus, FocusTarget::of(FocusTarget::Kind::Play));

  s->presses.q = 1;
  (void)navigate_focus(*s);
  EXPECT_EQ(s->tab, LauncherTab::Statistics);
  s->presses.e = 1;
  (void)navigate_focus(*s);
  EXPECT_EQ(s->tab, LauncherTab::Settings);

  // Escape belongs to a text field while one is edited; otherwise it asks to quit.
  s->text_editing = true;
  s->presses.escape = 1;
  EXPECT_FALSE(navigate_focus(*s));
  s->text_editing = false;
  s->presses.escape = 1;
  EXPECT_EQ(navigate_focus(*s)->kind, AppAction::Kind::Quit);

  s->focus_mode = FocusMode::Touch;
  EXPECT_FALSE(is_focused(*s, FocusTarget::of(FocusTarget::Kind::Play)));
}

TEST(LauncherScreen, ArrowsStepTheFocusedRowAndPadsDriveTheFocus) {
  yvex_testkit::TempDir dir("screen-step");
  auto s = screen_state(dir.path());
  s->targets = {FocusTarget::of(FocusTarget::Kind::Play), screen_row("vsync")};
  s->focus = FocusTarget::of(FocusTarget::Kind::Play);
  // These button numbers are not SDL's, where 13 is d-pad left, so an SDL button cannot be passed
  // here unconverted.
  pad_press_to_nav(s->presses, 13);  // D-pad down
  (void)navigate_focus(*s);
  EXPECT_EQ(s->focus, screen_row("vsync"));
  const bool before = find_slot(s->store, "vsync").current.on;
  pad_press_to_nav(s->presses, 0);  // South activates: an on/off row flips
  (void)navigate_focus(*s);
  EXPECT_NE(find_slot(s->store, "vsync").current.on, before);
}

TEST(LauncherScreen, HelpLine) {
  yvex_testkit::TempDir dir("screen-help");
  auto s = screen_state(dir.path());
  const UiLanguage en = UiLanguage::English;
  EXPECT_EQ(help_line(*s, FocusTarget::of(FocusTarget::Kind::Play), en), "Select the game folder first");
  EXPECT_EQ(help_line(*s, FocusTarget::of(FocusTarget::Kind::SavesCfg), en).substr(0, 8), "port.cfg");
}

TEST(LauncherScreen, ShortenPath) {
  // Counts one unit per character by skipping UTF-8 continuation bytes, so the three-byte "…" is 1
  // and the limits below are character counts.
  const auto chars = [](std::string_view t) {
    float n = 0;
    for (unsigned char c : t) n += (c & 0xC0) != 0x80 ? 1.0f : 0.0f;
    return n;
  };
  // The middle is elided even with plenty of room: the drive, the first folder and the last name
  // remain.
  EXPECT_EQ(shorten_path("D:\\a\\bb\\ccc", 100, chars), "D:\\a\\…\\ccc");
  EXPECT_EQ(shorten_path("D:\\a\\x\\", 100, chars), "D:\\a\\x");
  // "D:\…\x" is exactly 6 characters and fits; at 5 the drive has to go as well.
  EXPECT_EQ(shorten_path("D:\\abc\\x\\", 6, chars), "D:\\…\\x");
  EXPECT_EQ(shorten_path("D:\\abc\\x\\", 5, chars), "…\\x");
  EXPECT_EQ(shorten_path("C:\\a/b/c/d", 100, chars), "C:/a/…/d");
  // A last name that is too long is cut itself: "…", "/", "ver" and "…" make 6.
  EXPECT_EQ(shorten_path("/verylongname", 6, chars), "…/ver…");
  EXPECT_EQ(shorten_path("", 6, chars), "");
}

TEST(LauncherScreen, ImportTable) {
  yvex_testkit::TempDir dir("screen-import");
  auto s = screen_state(dir.path() / "save");
  const fs::path src = dir.path() / "src";
  fs::create_directories(src);
  const auto good = yvex_testkit::listed_replay_file({});
  screen_put(src / "a.rpy", good);
  screen_put(src / "b.rpy", good);
  screen_put(src / "c.rpy", good);
  screen_put(src / "slow.rpy", yvex_testkit::listed_replay_file({.slow_mode = true}));
  std::ofstream(src / "notes.txt") << "hello";
  // The contents stay intact, so it is the checksum comparison that must refuse this file.
  auto bad_sum = good;
  bad_sum[16] ^= 1;  // the stored checksum
  screen_put(src / "bad.rpy", bad_sum);
  // Access time, then modification time. A known old time on a.rpy shows that the import carries
  // it over to the copy.
  const struct timespec t[2] = {{1'500'000'000, 0}, {1'500'000'000, 0}};
  ::utimensat(AT_FDCWD, (src / "a.rpy").c_str(), t, 0);

  const fs::path three[] = {src / "a.rpy", src / "b.rpy", src / "c.rpy"};
  import_replays(*s, three, UiLanguage::English);
  EXPECT_EQ(s->replays_notice.kind, 0);
  EXPECT_EQ(s->replays_notice.text, "3 replays imported");
  const fs::path folder = dir.path() / "save" / "replay";
  EXPECT_EQ(read_replay_header(folder / "a.rpy").modified, 1'500'000'000u);

  const fs::path mixed[] = {src / "A.RPY", src / "notes.txt"};
  // Needs a case-sensitive file system, where A.RPY and a.rpy are two files. The import compares
  // names without case, so the a.rpy imported earlier blocks the plain name.
  fs::copy_file(src / "a.rpy", src / "A.RPY");
  import_replays(*s, mixed, UiLanguage::English);
  // One refused file makes the notice kind 1 although the other was imported. The count stands on
  // the first line, the refusal after it.
  EXPECT_EQ(s->replays_notice.kind, 1);
  EXPECT_EQ(s->replays_notice.text.substr(0, s->replays_notice.text.find('\n')), "1 replays imported");
  EXPECT_NE(s->replays_notice.text.find("notes.txt not imported: "), std::string::npos);
  EXPECT_TRUE(fs::exists(folder / "A_2.rpy"));  // a clash in any case takes a numbered name

  const fs::path odd[] = {src / "slow.rpy", src / "bad.rpy"};
  import_replays(*s, odd, UiLanguage::English);
  EXPECT_TRUE(fs::exists(folder / "slow.rpy"));
  EXPECT_NE(s->replays_notice.text.find("bad.rpy not imported: replay checksum"), std::string::npos);

  // Seeking to the limit and writing one byte makes a file of limit + 1 bytes, the smallest that
  // is too large.
  const fs::path big = src / "big.rpy";
  { std::ofstream(big, std::ios::binary).seekp(static_cast<std::streamoff>(kReplayFileLimit)).put('x'); }
  const fs::path fifo = src / "pipe.rpy";
  // A plain open of a FIFO for reading blocks until a writer appears, and none does here: the
  // import has to refuse it without waiting, or the test hangs.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path refused[] = {big, fifo};
  import_replays(*s, refused, UiLanguage::English);
  EXPECT_NE(s->replays_notice.text.find("big.rpy not imported: larger than 16 MiB"), std::string::npos);
  EXPECT_NE(s->replays_notice.text.find("pipe.rpy not imported: "), std::string::npos);
}

TEST(LauncherScreen, ImportWithoutASaveFolder) {
  auto s = launcher_start_state(new_config());
  const fs::path one[] = {"/nonexistent.rpy"};
  import_replays(*s, one, UiLanguage::English);
  EXPECT_EQ(s->replays_notice.kind, 1);
  EXPECT_EQ(s->replays_notice.text, "No save folder: replays cannot be imported");
}

TEST(LauncherScreen, DroppedFilesAreCollectedBetweenBeginAndComplete) {
  yvex_testkit::TempDir dir("screen-drop");
  auto s = screen_state(dir.path());
  SDL_Event e{};
  e.type = SDL_DROPBEGIN;
  s->input(e);
  EXPECT_TRUE(s->drop_hovering);
  for (const char* name : {"/x/one.rpy", "/x/two.rpy"}) {
    e = SDL_Event{};
    e.type = SDL_DROPFILE;
    // In SDL2 the receiver of a drop event owns drop.file and releases it with SDL_free, so the
    // string must come from SDL_malloc and not be a literal.
    e.drop.file = static_cast<char*>(SDL_malloc(std::strlen(name) + 1));
    std::strcpy(e.drop.file, name);
    s->input(e);
  }
  e = SDL_Event{};
  e.type = SDL_DROPCOMPLETE;
  s->input(e);
  EXPECT_FALSE(s->drop_hovering);
  EXPECT_EQ(s->dropped.size(), 2u);
}

TEST(LauncherScreen, ATitleWorkerNeverPolledStillEnds) {
  yvex_testkit::TempDir dir("screen-title");
  fs::create_directories(dir.path() / "game");
  std::ofstream(dir.path() / "game" / "yvex.dat") << "not an archive";
  auto s = screen_state(dir.path());
  set_current_value(find_slot(s->store, "game_dir"),
                    SettingValue::of_text(SettingValue::Tag::Path, (dir.path() / "game").string()));
  start_title_art(*s);
  // A weak reference does not keep the mailbox alive. It expires once the last owner lets go, so
  // expiry after s is gone shows that the worker has released its share too.
  std::weak_ptr<TitleArtMailbox> box = s->title_art.mailbox;
  s.reset();  // the panel goes away without polling
  for (int i = 0; i < 500 && !box.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(box.expired());
}

TEST(LauncherScreen, ABrokenTitlePictureFails) {
  yvex_testkit::TempDir dir("screen-title-bad");
  fs::create_directories(dir.path() / "game");
  std::ofstream(dir.path() / "game" / "yvex.dat") << "not an archive";
  EXPECT_FALSE(read_title_picture(dir.path() / "game"));
  auto s = screen_state(dir.path());
  set_current_value(find_slot(s->store, "game_dir"),
                    SettingValue::of_text(SettingValue::Tag::Path, (dir.path() / "game").string()));
  start_title_art(*s);
  // The result reaches the state through poll_title_art, so the loop has to poll while it waits;
  // it gives up after about 500 × 10 ms = 5 seconds.
  for (int i = 0; i < 500 && s->title_art.state == TitleArt::State::Fetching; ++i) {
    poll_title_art(*s);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(s->title_art.state, TitleArt::State::Failed);
}
