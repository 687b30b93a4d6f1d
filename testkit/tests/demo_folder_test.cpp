#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "yvex_core/anmmgr.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_core/content.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/result.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_formats/anm.hpp"
#include "yvex_formats/musiccmt.hpp"
#include "yvex_app/packs/mount.hpp"
#include "yvex_out/builtin.hpp"
#include "yvex_out/drawlist.hpp"
#include "demo_files.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/child_process.hpp"
#include "yvex_testkit/demo_folder.hpp"
#include "yvex_testkit/demo_pack.hpp"
#include "yvex_testkit/demo_sheets.hpp"
#include "yvex_testkit/demo_story.hpp"
#include "yvex_testkit/scene_screens.hpp"
#include "yvex_testkit/world.hpp"
#include "yvex_vantry/build.hpp"
#include "yvex_vantry/lib.hpp"

#include "demo_files.hpp"

namespace {

namespace fs = std::filesystem;
using demo_test::archive;
using demo_test::Bytes;
using demo_test::demo_files;
using demo_test::file_of;
using demo_test::Files;

struct Sheet {
  yvex_formats::AnmEntry entry;
  yvex_formats::ZoxiTexture texture;
};

std::optional<Sheet> sheet(const yvex_core::GameData& data, const std::string& name) {
  auto bytes = yvex_core::read_data_file(data, name);
  if (!bytes.ok()) return std::nullopt;
  const Bytes& b = bytes.value();
  auto entry = yvex_formats::parse_anm_entry(b, 0);
  auto texture = yvex_formats::decode_zoxi_texture(b, 0);
  if (!entry.ok() || !texture.ok() || !texture.value()) return std::nullopt;
  return Sheet{std::move(entry).value(), std::move(*texture.value())};
}

// Visible texels inside a sprite's rectangle: a sprite a screen shows has some.
std::size_t visible_texels(const Sheet& s, std::uint32_t sprite) {
  const auto& r = s.entry.sprites.at(sprite);
  std::size_t n = 0;
  for (auto y = static_cast<std::uint32_t>(r.y); y < static_cast<std::uint32_t>(r.y + r.height); ++y) {
    for (auto x = static_cast<std::uint32_t>(r.x); x < static_cast<std::uint32_t>(r.x + r.width); ++x) {
      if (s.texture.rgba[(std::size_t{y} * s.texture.width + x) * 4 + 3] > 16) ++n;
    }
  }
  return n;
}

// The sprites the scripts of a sheet show (instruction 3 with a plain argument).
std::set<std::uint32_t> shown_sprites(const Sheet& s) {
  std::set<std::uint32_t> out;
  for (const auto& script : s.entry.scripts) {
    std::uint64_t at = 0;
    while (const auto in = yvex_formats::read_anm_instr(script.bytes, at)) {
      if (in->opcode == 0xFFFF || in->size < 8) break;
      if (in->opcode == 3 && (in->var_mask & 1) == 0) out.insert(yvex_formats::anm_instr_arg(at, in->size, script.bytes, 0));
      at += in->size;
    }
  }
  return out;
}

TEST(DemoFolder, TheTypefaceIsInstalled) {
  std::string error;
  EXPECT_NE(yvex_testkit::Typeface::open(yvex_testkit::kDemoFontPath, error), nullptr) << error;
  ASSERT_FALSE(demo_files().empty());
}

// Each screen starts scripts and shows sprites by number: they must be in the sheet, and the
// sprites it shows must hold a picture (a glyph, a word, a shape).
TEST(DemoFolder, EverySheetHoldsTheScriptsAndSpritesItsScreenUses) {
  const auto data = archive();
  ASSERT_NE(data, nullptr);
  struct Need {
    std::string file;
    std::size_t scripts;
    std::vector<std::uint32_t> painted;  // sprites that must hold a picture
    std::vector<std::uint32_t> present;  // sprites that must exist (text is drawn into them)
  };
  std::vector<std::uint32_t> glyphs;
  for (std::uint32_t c = 33; c < 127; ++c) {
    glyphs.push_back(c - 1);
    glyphs.push_back(c + 138);
  }
  for (std::uint32_t k = 136; k < 149; ++k) glyphs.push_back(k);
  for (std::uint32_t k = 283; k < 289; ++k) glyphs.push_back(k);
  std::vector<std::uint32_t> bullets;
  for (std::uint32_t k = 0; k < 128; ++k) bullets.push_back(k);
  for (std::uint32_t k = 146; k < 151; ++k) bullets.push_back(k);
  // The text sprites stay clear: the renderer draws the lines into them.
  std::vector<std::uint32_t> texts;
  for (std::uint32_t k = 21; k < 52; ++k) {
    if (k < 35 || k >= 39) texts.push_back(k);
  }
  std::vector<std::uint32_t> clocks;
  for (std::uint32_t k = 0; k < 16; ++k) clocks.push_back(k);
  const std::vector<Need> needs{
      {"ascii.anm", 27, glyphs, {}},
      {"title01.anm", 145, {}, {}},
      {"text.anm", 34, {}, texts},
      {"front.anm", 16, {13, 14, 15}, {}},
      {"capture.anm", 1, {0}, {}},
      {"times.anm", 3, clocks, {}},
      {"etama.anm", 121, bullets, {}},
      {"result00.anm", 72, {32}, {}},
      {"player00.anm", 30, {}, {}},
      {"enemy.anm", 5, {}, {}},
      {"nowloading.anm", 1, {}, {}},
  };
  for (const Need& n : needs) {
    SCOPED_TRACE(n.file);
    const auto s = sheet(*data, n.file);
    ASSERT_TRUE(s.has_value());
    EXPECT_GE(s->entry.scripts.size(), n.scripts);
    for (std::uint32_t k : n.painted) {
      ASSERT_LT(k, s->entry.sprites.size()) << "sprite " << k;
      EXPECT_GT(visible_texels(*s, k), 0u) << "sprite " << k << " is blank";
    }
    for (std::uint32_t k : n.present) {
      ASSERT_LT(k, s->entry.sprites.size()) << "sprite " << k;
      EXPECT_GE(s->entry.sprites[k].width, 256.0f) << "sprite " << k << " is too narrow for a line of text";
    }
    for (std::uint32_t k : shown_sprites(*s)) {
      if (std::find(n.present.begin(), n.present.end(), k) != n.present.end()) continue;
      ASSERT_LT(k, s->entry.sprites.size()) << "a script shows sprite " << k;
      EXPECT_GT(visible_texels(*s, k), 0u) << "a script shows the blank sprite " << k;
    }
  }
}

// The team choice shows its clear badge as a sprite of the title's sheet by number (145 to 148):
// those numbers hold four badges of their own, which no script of the sheet shows. They held
// four characters' name plates, so a team with a clear had a lone character's name beside it.
TEST(DemoFolder, TheTitleSheetHoldsTheTeamChoicesClearBadges) {
  const auto data = archive();
  ASSERT_NE(data, nullptr);
  const auto s = sheet(*data, "title01.anm");
  ASSERT_TRUE(s.has_value());
  ASSERT_GE(s->entry.sprites.size(), yvex_testkit::kDemoBadgeEnd);
  const std::set<std::uint32_t> shown = shown_sprites(*s);
  std::set<std::pair<float, float>> places;
  for (std::uint32_t k = yvex_testkit::kDemoBadgeFirst; k < yvex_testkit::kDemoBadgeEnd; ++k) {
    EXPECT_GT(visible_texels(*s, k), 0u) << "badge " << k << " is blank";
    EXPECT_EQ(shown.count(k), 0u) << "a script of the sheet shows badge " << k;
    places.insert({s->entry.sprites[k].x, s->entry.sprites[k].y});
  }
  EXPECT_EQ(places.size(), std::size_t{yvex_testkit::kDemoBadgeEnd - yvex_testkit::kDemoBadgeFirst}) << "each badge is a picture of its own";
}

// The screens draw their pictures at the origin at the pictures' own size. A logo smaller than
// the screen showed as a small copy of the title in the corner of a game's loading picture,
// which copies the screen the logo lies under.
TEST(DemoFolder, TheScreensPicturesFillTheScreen) {
  const auto data = archive();
  ASSERT_NE(data, nullptr);
  std::vector<std::string> names{"yvexlogo.jpg", "title00.png", "select00.png", "title00.jpg", "info00.jpg", "info01.jpg",
                                 "info02.jpg",   "result.jpg"};
  for (const std::string& ending : yvex_testkit::demo_ending_pictures()) names.push_back(ending);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto bytes = yvex_core::read_data_file(*data, name);
    ASSERT_TRUE(bytes.ok());
    const auto size = yvex_out::probe_image_size(bytes.value());
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size.value().width, 640u);
    EXPECT_EQ(size.value().height, 480u);
  }
}

// The result screen draws its score table and card history only while their anchor (item 40)
// stands inside the screen, so the anchor must leave it whenever neither is shown: standing
// still, it kept the table under the final result page and the replay save list.
TEST(DemoFolder, TheResultScreensTableShowsOnlyWhenItsAnchorIsSentIn) {
  const auto data = archive();
  ASSERT_NE(data, nullptr);
  yvex_core::AnmManager anm;
  yvex_out::DrawList draw = yvex_out::new_draw_list();
  yvex_core::GameRng rng{};
  ASSERT_TRUE(yvex_core::load_anm_slot(anm, draw, *data, nullptr, 21, "result00.anm").ok());
  yvex_core::AnmVm vm;
  yvex_core::start_anm_vm(anm, rng, vm, 21, 40);
  auto inside_after = [&](std::int16_t interrupt) {
    if (interrupt != 0) vm.pending_interrupt = interrupt;
    for (int frame = 0; frame < 12; ++frame) (void)yvex_core::run_anm_vm(vm, anm, rng);
    return vm.pos.x < 640.0f;
  };
  // What the screen sends: 1 on its menus, 3..7 a table of a difficulty, 10 a history page,
  // 2 on leaving a page or the name entry, 13 and 17 the save list.
  const std::vector<std::pair<std::int16_t, bool>> steps{{0, false}, {1, false}, {4, true},  {2, false}, {3, true},
                                                         {7, true},  {1, false}, {10, true}, {13, false}, {6, true},
                                                         {17, false}};
  for (std::size_t k = 0; k < steps.size(); ++k) {
    EXPECT_EQ(inside_after(steps[k].first), steps[k].second) << "step " << k << ", interrupt " << steps[k].first;
  }
}

TEST(DemoFolder, EachStageAndTheTitleHaveATuneOfTheirOwn) {
  const auto data = archive();
  ASSERT_NE(data, nullptr);
  auto fmt = yvex_core::read_data_file(*data, "lyrix.fmt");
  ASSERT_TRUE(fmt.ok());
  const yvex_core::SoundManager sm = yvex_core::load_bgm_format_table(fmt.value());
  std::set<std::string> tracks;
  for (const auto& t : sm.tracks) tracks.insert(t.name);
  // The title's tune, the one each stage file names, and the endings'.
  std::vector<std::string> paths{"bgm/yvex_01.mid", yvex_testkit::kDemoEndingTune};
  for (std::uint64_t stage = 0; stage < 9; ++stage) {
    auto file = yvex_core::read_data_file(*data, yvex_core::stage_file_name(stage, false));
    ASSERT_TRUE(file.ok()) << stage;
    auto parsed = yvex_core::parse_std(file.value());
    ASSERT_TRUE(parsed.ok()) << stage;
    paths.push_back(parsed.value().music[0]);
  }
  std::set<std::string> tunes;
  for (const std::string& path : paths) {
    const std::string key = yvex_core::bgm_track_key(path);
    EXPECT_TRUE(tracks.count(key)) << key;
    EXPECT_TRUE(yvex_core::read_data_file(*data, path).ok()) << path;
    tunes.insert(key);
  }
  EXPECT_EQ(tunes.size(), paths.size());
  const Bytes& music = file_of(demo_files(), "lyrix.dat");
  // Loop points count stereo frames of four bytes from the track's start.
  for (const auto& t : sm.tracks) EXPECT_LE(std::uint64_t{t.offset} + 4ull * t.loop_end, music.size()) << t.name;
}

// The music room and the now-playing line show each track by its title, not by its file.
TEST(DemoFolder, EveryTrackHasATitleOfItsOwn) {
  const auto data = archive();
  ASSERT_NE(data, nullptr);
  auto text = yvex_core::read_data_file(*data, "musiccmt.txt");
  ASSERT_TRUE(text.ok());
  std::set<std::string> titles;
  for (const auto& block : yvex_formats::parse_music_comments(text.value())) {
    const std::string header(block.header.begin(), block.header.end()), title(block.title.begin(), block.title.end());
    const std::string stem = yvex_core::bgm_track_key(header);
    SCOPED_TRACE(header);
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(title.find(stem.substr(0, stem.find('.'))), std::string::npos) << title;
    titles.insert(title);
  }
  EXPECT_GE(titles.size(), 11u) << "the title, nine stages and the endings";
}

TEST(DemoFolder, SameBytesOnEveryRun) {
  std::string error;
  const auto face = yvex_testkit::Typeface::open(yvex_testkit::kDemoFontPath, error);
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(yvex_testkit::demo_folder_files(*face) == demo_files());
}

struct Scratch {
  yvex_testkit::TempDir owned{"demo-test"};
  fs::path root = owned.path();
  ~Scratch() {
    std::error_code ec;
    for (const char* locked : {"locked", "hidden"}) fs::permissions(root / locked, fs::perms::owner_all, ec);
  }
};

std::set<std::string> listing(const fs::path& p) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(p, ec)) out.insert(e.path().filename().string());
  return out;
}

// Root without the two capabilities that let it pass over permission bits, in its effective and
// permitted sets (access() looks at the permitted one): the owner's bits then bind it. It stays
// the owner of the test's folder, which it can still reach where the temporary folder itself
// is private to its user (TMPDIR of mode 0700), as another user could not.
bool drop_permission_override() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  const std::uint32_t mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  data[0].effective &= ~mask;
  data[0].permitted &= ~mask;
  data[0].inheritable &= ~mask;
  return ::syscall(SYS_capset, &header, data) == 0;
}

// The child's part of `as_unprivileged_user`: the tool's answer for the first note's folder,
// written into the second note's file.
[[noreturn]] void answer_unprivileged(const std::vector<std::string>& notes) {
  if (notes.size() != 2 || !drop_permission_override()) std::exit(3);
  const std::string error = yvex_testkit::write_demo_folder_or_error(notes[0]);
  std::ofstream answer(notes[1], std::ios::binary);
  answer << error;
  std::exit(answer.flush() ? 0 : 4);
}

// The tool's answer for `folder`. Permission bits do not bind root, so under root the tool runs
// in a child (this test run again) that has given up passing over them.
std::string as_unprivileged_user(const std::string& folder) {
  if (::geteuid() != 0) return yvex_testkit::write_demo_folder_or_error(folder);
  const yvex_testkit::TempDir answers("demo-answer");
  const fs::path answer = answers.path() / "answer";
  const auto end = yvex_testkit::run_this_test_in_child({folder, answer.string()});
  if (const auto exited = yvex_testkit::child_exited_with(end, 0); !exited) return exited.message();
  return yvex_testkit::read_text(answer);
}

// A folder the tool did not write may hold a real game: it is refused and left as it was.
TEST(DemoFolder, RefusesFoldersItMayNotWriteAndWritesNothingThere) {
  if (const auto notes = yvex_testkit::child_notes()) answer_unprivileged(*notes);
  Scratch s;
  fs::create_directories(s.root / "game");
  std::ofstream(s.root / "game" / "yvex.dat") << "the real game";
  std::ofstream(s.root / "file") << "x";
  fs::create_directories(s.root / "locked");
  fs::create_directories(s.root / "hidden");
  // The tool may look into "locked" but not write there; "hidden" it may not even list.
  fs::permissions(s.root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(s.root / "hidden", fs::perms::none);
  struct Case {
    fs::path folder;
    std::string says;
  };
  std::vector<Case> cases{{s.root / "game", "is not empty and is no demo folder"},
                          {s.root / "file", "is not a folder"},
                          {s.root / "file" / "below", "is not a folder"},
                          {"/proc/self/yvex-demo", "cannot be made in"}};
  cases.push_back({s.root / "locked", "cannot be written"});
  cases.push_back({s.root / "locked" / "new", "cannot be made in"});
  cases.push_back({s.root / "hidden", "cannot be read"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    const std::string error = as_unprivileged_user(c.folder.string());
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find(c.folder.string()), std::string::npos) << "the message names the folder: " << error;
  }
  EXPECT_EQ(listing(s.root / "game"), (std::set<std::string>{"yvex.dat"}));
  std::ifstream kept(s.root / "game" / "yvex.dat");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "the real game");
  EXPECT_TRUE(listing(s.root / "locked").empty());
  EXPECT_FALSE(fs::exists(s.root / "file" / "below"));
}

TEST(DemoFolder, WritesANewOrEmptyFolderAndItsOwnAgain) {
  Scratch s;
  fs::create_directories(s.root / "empty");
  for (const fs::path& p : {s.root / "empty", s.root / "new" / "deeper"}) {
    EXPECT_EQ(yvex_testkit::demo_folder_refusal(p.string()), "") << p;
  }
  const fs::path demo = s.root / "demo";
  ASSERT_EQ(yvex_testkit::write_demo_folder_or_error(demo.string()), "");
  EXPECT_EQ(listing(demo), (std::set<std::string>{"lyrix.dat", "packs", "yvex-demo.txt", "yvex.dat"}));
  EXPECT_EQ(fs::file_size(demo / "yvex.dat"), file_of(demo_files(), "yvex.dat").size());
  // A folder with the tool's note is the tool's: it is written again.
  EXPECT_EQ(yvex_testkit::demo_folder_refusal(demo.string()), "");
}

// ---- the result screen ----

// The result scene after a practice game on the demo's own files, stepped frame by frame.
struct DemoResult {
  yvex_testkit::TestSession session;
  yvex_core::World w;
  DemoResult() : session(demo_test::demo_session()), w(session.boot()) {
    using namespace yvex_core;
    w.dispatch.row(TaskKind::Scene) = yvex_testkit::scene_screens_row();
    if (!anm_slot(w.state.anm_manager, 0) && !load_world_anm_slot(w, 0, "text.anm").ok()) ADD_FAILURE() << "text.anm";
    w.state.game_flags = 1;
    w.state.difficulty = 1;
    w.state.score_record.score_data.last_name = {'O', 'L', 'D', 'N', 'A', 'M', 'E', '!'};
    w.state.last_game.score = 12345;
    w.state.scene = Box<ResultScene>(std::make_unique<ResultScene>(new_result_scene(true)));
    w.state.scene_kind = SceneKind::Result;
    w.state.current_scene = w.state.scene_request = 6;
    if (!register_task(w, false, 16, 0, TaskKind::Scene).ok()) ADD_FAILURE() << "the result scene's set-up";
  }
  yvex_core::ResultScene& s() { return **std::get_if<yvex_core::Box<yvex_core::ResultScene>>(&w.state.scene); }
  void frame(std::uint16_t keys = 0) {
    w.state.input.previous_held_keys = w.state.input.held_keys;
    w.state.input.held_keys = keys;
    yvex_core::result_scene_calc(w, 0);
    w.state.screen_texts.clear();
    yvex_core::result_scene_draw(w, 0);
  }
  void until(std::int32_t n) {
    for (int guard = 0; guard < 1000 && s().frames_in_state < n; ++guard) frame();
  }
  void press(std::uint16_t keys) {
    frame(keys);
    frame();
  }
  // The lines that stand on the screen, whole.
  std::vector<yvex_core::ScreenText> shown() const {
    std::vector<yvex_core::ScreenText> out;
    for (const auto& t : w.state.screen_texts) {
      if (t.x >= 0 && t.x < 640 && t.y >= 0 && t.y < 480) out.push_back(t);
    }
    return out;
  }
};

float right_edge(const yvex_core::ScreenText& t) { return t.x + t.advance * t.scale_x * static_cast<float>(t.text.size()); }

// The save list shows its fifteen slots inside the screen; on the name's grid only the slot
// being named stays, above the grid, with the name as it is typed.
TEST(DemoResultScreen, TheNameBeingTypedShowsInExactlyOneSlotRowAboveTheGrid) {
  DemoResult r;
  r.until(12);
  r.frame(yvex_core::keys::kShot);  // save the replay: yes
  ASSERT_EQ(r.s().state, 12);
  r.until(20);
  std::size_t slots = 0;
  for (const auto& t : r.shown()) {
    if (!t.text.starts_with("No.")) continue;
    ++slots;
    EXPECT_LE(right_edge(t), 640.0f) << t.text;
  }
  EXPECT_EQ(slots, 16u);  // the header and fifteen rows
  r.press(yvex_core::keys::kShot);  // the first slot, empty: its name
  ASSERT_EQ(r.s().state, 13);
  r.until(30);
  for (int k = 0; k < 3; ++k) r.press(yvex_core::keys::kShot);  // "AAA" over the old name
  ASSERT_EQ(r.s().name_length, 3);
  std::vector<yvex_core::ScreenText> rows, grid;
  for (const auto& t : r.shown()) {
    if (t.text.find("AAANAME!") != std::string::npos) rows.push_back(t);
    if (t.text == "Z") grid.push_back(t);
  }
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_LE(right_edge(rows[0]), 640.0f);
  ASSERT_EQ(grid.size(), 1u);
  EXPECT_LT(rows[0].y + 16, grid[0].y - 18) << "the row stands above the letter grid";
}

// ---- the English pack ----

// A session on the demo folder with the English screen language, as the program makes it.
yvex::PortConfig english_session(const fs::path& root) {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  c.dirs.config_dir = root / "config";
  c.game_dir = root / "demo";
  c.language = yvex::UiLanguage::English;
  return c;
}

// No screen a newcomer reaches may show a text's key: the pack gives English words for every
// key of the built-in table and for every text of the demo's own files.
TEST(DemoPack, HasAnEnglishTextForEveryBuiltInKeyAndEveryTextOfTheDemo) {
  auto pack = yvex::parse_pack_toml(demo_test::pack_items(demo_files()), "yvex-demo-en");
  ASSERT_TRUE(pack.ok()) << pack.error().display();
  const yvex::MountedPack& p = pack.value();
  EXPECT_EQ(p.language, "en");
  EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
  const auto has = [&](const std::string& key) {
    const auto at = p.texts.find(key);
    return at && !at->starts_with("[");
  };
  for (const std::uint32_t id : yvex_out::builtin_ids()) {
    const std::string key = "builtin/" + yvex_out::builtin_ui_key(id);
    EXPECT_TRUE(has(key)) << "the demo pack lacks " << key;
  }
  auto vanilla = yvex_vantry::read_vanilla_texts("yvex.dat", file_of(demo_files(), "yvex.dat"));
  ASSERT_TRUE(vanilla.ok()) << vanilla.error().display();
  const auto keys = yvex_vantry::vanilla_slot_keys(vanilla.value());
  EXPECT_GT(std::count_if(keys.begin(), keys.end(), [](const std::string& k) { return k.starts_with("msg/"); }), 0);
  // Every card has its keys; the demo's bosses declare one card each, and each card of the last
  // group is practised as itself.
  std::vector<std::int16_t> named(yvex_testkit::kDemoCards.begin(), yvex_testkit::kDemoCards.end());
  for (std::int16_t card = yvex_testkit::kDemoLastCardFirst; card < yvex_testkit::kDemoLastCardEnd; ++card) named.push_back(card);
  std::set<std::string> cards;
  for (const std::int16_t card : named) {
    cards.insert(fmt::format("spell/{}/name", card));
    cards.insert(fmt::format("spell/{}/owner", card));
  }
  for (const std::string& key : keys) {
    if (key.starts_with("spell/") && !cards.count(key)) continue;
    EXPECT_TRUE(has(key)) << "the demo pack lacks " << key;
  }
  for (const std::string& key : cards) EXPECT_TRUE(has(key)) << "the demo pack lacks " << key;
}

// A newcomer's first session: the folder's pack is mounted as an installed translation is.
TEST(DemoPack, AnEnglishSessionOnTheFolderMountsIt) {
  Scratch s;
  ASSERT_EQ(yvex_testkit::write_demo_folder_or_error((s.root / "demo").string()), "");
  yvex_testkit::LogCapture log("info");
  const auto pack = yvex::mount_pack(english_session(s.root));
  ASSERT_TRUE(pack.has_value());
  EXPECT_EQ(pack->id, "yvex-demo-en");
  const auto bomb = yvex_out::builtin_text(yvex_out::builtin_id(3, 0, 0));
  EXPECT_EQ(yvex_out::format_builtin_for_render(pack->texts, bomb.reference, bomb.text), "Lantern Sign \"Dusk Flare\"");
  const auto row = yvex_out::format_builtin(26, {{yvex_out::builtin_text(yvex_out::builtin_id(20, 0))}, {std::int64_t{3}},
                                                 {std::int64_t{12}}, {std::int64_t{0}}, {std::int64_t{0}},
                                                 {std::int64_t{0}}, {std::int64_t{15}}});
  EXPECT_EQ(yvex_out::format_builtin_for_render(pack->texts, row.reference, row.text),
            "Talvi & Oresse       3     12      0      0      0     15");
}

// A damaged pack is the packs' warning and the built-in texts; the session goes on.
TEST(DemoPack, ADamagedPackGivesTheWarningAndTheBuiltInTexts) {
  Scratch s;
  ASSERT_EQ(yvex_testkit::write_demo_folder_or_error((s.root / "demo").string()), "");
  const fs::path pack = s.root / "demo" / yvex_testkit::kDemoPackFolder;
  const auto bomb = yvex_out::builtin_text(yvex_out::builtin_id(3, 1, 0));
  const std::string builtin(bomb.text.begin(), bomb.text.end());
  const auto cut = [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); };
  {
    cut(pack / "text" / "builtin.json");
    yvex_testkit::LogCapture log("info");
    const auto mounted = yvex::mount_pack(english_session(s.root));
    ASSERT_TRUE(mounted.has_value()) << "a broken table leaves the rest of the pack";
    EXPECT_EQ(yvex_out::format_builtin_for_render(mounted->texts, bomb.reference, bomb.text), builtin);
    bool warned = false;
    for (const auto& l : log.lines()) warned |= l.target == "yvex::packs" && l.level == yvex::LogLevel::Warn &&
                                                l.message.find("text/builtin.json") != std::string::npos;
    EXPECT_TRUE(warned);
  }
  {
    cut(pack / "pack.toml");
    std::ofstream(pack / "pack.toml", std::ios::app) << "language = [\n";
    yvex_testkit::LogCapture log("info");
    // The search reads each pack's description; one that does not read is no pack of the language.
    EXPECT_FALSE(yvex::mount_pack(english_session(s.root)).has_value());
    bool told = false;
    for (const auto& l : log.lines()) told |= l.target == "yvex::packs" && l.message.starts_with("no en presentation pack");
    EXPECT_TRUE(told);
  }
}

}  // namespace
