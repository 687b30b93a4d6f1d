#include <gtest/gtest.h>

#include <thread>

#include "yvex/fatal.hpp"
#include "yvex_core/game.hpp"
#include "yvex_formats/scoredat.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/pack_writer.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_core {
namespace {

using yvex_testkit::Bytes;
using yvex_testkit::LogCapture;
using yvex_testkit::test_session;

// Gives the exact bytes of a yvex.cfg holding this configuration, so a test can plant the file
// before the boot or compare the one written back after it.
Bytes cfg_bytes(const GameConfig& c) {
  const auto r = encode_config_record(c);
  return Bytes(r.begin(), r.end());
}

TEST(Boot, HeadlessWorldFromTheTestFolder) {
  auto session = test_session();
  session.host->unix_ms = 0xabcd5678;
  World w = session.boot();
  const auto& s = w.state;
  EXPECT_EQ(s.frame_counter, 0u);
  EXPECT_FALSE(w.sound_log);
  EXPECT_FALSE(s.score_record.frame_history);
  EXPECT_EQ(s.scene_kind, SceneKind::None);
  ASSERT_FALSE(s.calc_tasks.empty());
  EXPECT_EQ(s.calc_tasks[0].kind, TaskKind(TaskKind::Supervisor));
  // Priorities are gathered in list order, so the comparison fixes the order of the draw tasks as
  // well as their presence.
  std::vector<std::uint16_t> draws;
  for (const auto& e : s.draw_tasks) draws.push_back(e.priority);
  // The supervisor's three, and the text manager's that its set-up registered.
  EXPECT_EQ(draws, (std::vector<std::uint16_t>{0, 2, 14, 16, 20}));
  EXPECT_TRUE(s.supervisor);
  // With no seed in the options the generator starts from the low 16 bits of the host clock:
  // 0xabcd5678 leaves 0x5678.
  EXPECT_EQ(s.rng, (GameRng{std::nullopt, 0, 0, 0x5678}));
  EXPECT_EQ(s.score_record.version_text, yvex_testkit::version_file());
  EXPECT_TRUE(s.saves_enabled);
  EXPECT_EQ(s.sound.tracks.size(), 2u);
  EXPECT_EQ(s.blank_frames, 2);
  EXPECT_TRUE(w.emit);
  EXPECT_FALSE(w.draw_list.slots.empty());  // the white slot 0
  EXPECT_EQ(s.first_clear[0][0], 1);
  // The sound bank, then the initial music volume, reached the sink.
  EXPECT_EQ(session.audio->banks_loaded, 1u);
  EXPECT_EQ(session.audio->commands, (std::vector<SoundCommand>{SoundCommand::bgm({BgmCommand::Volume{0}})}));
  EXPECT_TRUE(session.draw->text_override_set);
  EXPECT_FALSE(session.draw->capturing);
  // No yvex.cfg anywhere: the defaults were written back at once.
  EXPECT_EQ(session.host->writes, (std::vector<std::string>{"yvex.cfg"}));
  EXPECT_EQ(session.host->files["yvex.cfg"], cfg_bytes(default_game_config(false)));
}

TEST(Boot, GivesControlBackTwiceAndCanBePolledOnAnotherThread) {
  // The boot runs once with a folder that answers at once and once with one that makes its reader
  // wait, since the boot has to give control back in both.
  for (unsigned delay : {0u, 3u}) {
    auto session = test_session();
    session.folder->delay_polls = delay;
    BootWorld boot = boot_world(session.request());
    int pending = 0;
    std::optional<yvex::Result<World, yvex::Error>> r;
    // The loop counts the polls that came back empty. Both the count and the result are written on
    // the worker and read here only after the join, so they need no lock.
    std::thread worker([&] {
      while (!(r = boot.poll())) ++pending;
    });
    worker.join();
    ASSERT_TRUE(r->ok());
    EXPECT_GE(pending, 2);
    if (delay) {
      // A delay of 3 must add to the two pauses the boot makes anyway, so at least six empty polls
      // are expected.
      EXPECT_GT(pending, 2 + 3);
    }
    // A boot answers once; polling it again after that is a panic, not a second result.
    EXPECT_THROW(boot.poll(), yvex::Panic);
    // Once it has answered, the boot no longer holds the game folder.
    EXPECT_EQ(session.folder.use_count(), 1);
  }
  // Dropped half-way, the boot releases what it holds.
  auto session = test_session();
  session.folder->delay_polls = 1;
  {
    BootWorld boot = boot_world(session.request());
    // Four polls with a delay of 1 leave the boot unfinished, so the scope ends while it still
    // holds its request.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(boot.poll());
  }
  EXPECT_EQ(session.host.use_count(), 1);
}

TEST(Boot, MissingOrBrokenGameFilesFailTheBoot) {
  // One way to spoil the game folder. The options shape the folder as it is built, and the change,
  // which may be null, edits it afterwards. An empty error means that the boot must fail but its
  // message is left open.
  struct Case {
    yvex_testkit::GameFolderOptions options;
    std::function<void(yvex_testkit::MemoryFolder&)> change;
    std::string error;
  };
  const std::vector<Case> cases{
      {{}, [](auto& f) { f.remove("yvex.dat"); }, "yvex.dat: no such file"},
      {{}, [](auto& f) { f.put("yvex.dat", {'P', 'B', 'G', 'Z'}); }, ""},
      {{.version = false}, nullptr, "error : データのバージョンが違います: yvex_0100d.ver not in archive"},
      {{.bgm_format = false}, nullptr, "lyrix.fmt not in archive"},
      {{}, [](auto& f) { f.put("lyrix.dat", {'Z', 'W', 'A', 'V', 1, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0}); },
       "lyrix.dat: bad header"},
      {{}, [](auto& f) { f.put("lyrix.dat", {'Z', 'W', 'A', 'V', 2, 0, 0, 0, 0, 8, 0, 0}); }, "lyrix.dat: bad header"},
      {{}, [](auto& f) { f.put("lyrix.dat", {'Z', 'W'}); }, "lyrix.dat: bad header"},
      {{}, [](auto& f) { f.put("lyrix.dat", {}); }, "lyrix.dat: bad header"},
  };
  for (const auto& c : cases) {
    auto session = test_session(c.options);
    // An empty std::function throws when called, so cases without a change are skipped. The edit
    // has to come before the request, since the boot reads the folder.
    if (c.change) c.change(*session.folder);
    auto r = boot_world_now(session.request());
    ASSERT_FALSE(r.ok()) << c.error;
    if (!c.error.empty()) {
      EXPECT_EQ(r.error().chain(), c.error);
    }
  }
}

// Builds a small music pack with one frame and one entry. Only kind 2 gets a trailer, so the
// header is ignored for other kinds, and it must not exceed the trailer's 56 bytes because the
// copy does not grow it.
Bytes music_pack(std::uint32_t kind, const Bytes& header) {
  yvex_testkit::PackSpec layout;
  layout.kind = kind;
  layout.frames.push_back({2, {1, 2, 3, 4}, {}, {}});
  layout.entries.push_back({"th_01.wav", 0, 0, 0, 4, {}});
  if (kind == 2) {
    // The zeros go in first and the header is laid over them: a header of 10 bytes leaves 46 zero
    // bytes behind it.
    layout.trailer.assign(56, 0);
    std::copy(header.begin(), header.end(), layout.trailer.begin());
  }
  return yvex_testkit::write_pack(layout);
}

TEST(Boot, MusicPackIsProbedBeforeTheArchive) {
  {
    auto session = test_session({.music_archive = false});
    // The name is planted in mixed case, while the log lines below name it in lower case, so the
    // lookup has to ignore case.
    session.folder->put("Lyrix.PAK", music_pack(2, yvex_testkit::music_archive_header()));
    LogCapture log("warn");
    World w = session.boot();
    // A usable pack stands for the archive: no MIDI fallback.
    EXPECT_EQ(w.state.config.music_mode, 1);
    EXPECT_FALSE(log.has("probing"));
  }
  {
    // A pack of the wrong kind is only a warning when the archive is there to take over, and the
    // music mode stays 1.
    auto session = test_session();
    session.folder->put("lyrix.pak", music_pack(1, {}));
    LogCapture log("warn");
    World w = session.boot();
    EXPECT_TRUE(log.has("yvex_core::content: lyrix.pak: lyrix.pak: not a BGM pack; probing lyrix.dat"));
    EXPECT_EQ(w.state.config.music_mode, 1);
  }
  {
    // With an unreadable pack and no archive, nothing is left to play from, and the mode drops to
    // 2.
    auto session = test_session({.music_archive = false});
    session.folder->put("lyrix.pak", {'Z', 'O', 'P', 'U'});
    LogCapture log("warn");
    World w = session.boot();
    EXPECT_TRUE(log.has("lyrix.pak: "));
    EXPECT_EQ(w.state.config.music_mode, 2);
  }
  {
    auto session = test_session();
    // A pack of the right kind is final: its bad header fails the boot even though a good archive
    // lies beside it, and the error names lyrix.dat.
    session.folder->put("lyrix.pak", music_pack(2, {'Z', 'W', 'A', 'V', 1, 0, 0, 0, 0, 4}));
    auto r = boot_world_now(session.request());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "lyrix.dat: bad header");
  }
}

TEST(Boot, ConfigurationFallsBackToDefaultsAndIsRewritten) {
  const std::string bad = "yvex_core::config: yvex.cfg: コンフィグデータが異常; using defaults";
  const std::string midi = "yvex_core::config: lyrix.dat missing; music mode 2 (MIDI)";
  {
    auto session = test_session({.music_archive = false});
    LogCapture log("warn");
    World w = session.boot();
    EXPECT_EQ(log.target_lines(), (std::vector<std::string>{bad, midi}));
    // The fallback to mode 2 is settled before the file is written back, so the saved record
    // already carries it.
    EXPECT_EQ(session.host->files["yvex.cfg"][31], 2);
    EXPECT_EQ(w.state.sound.music_mode, 2);
  }
  {
    auto session = test_session({.music_archive = false});
    GameConfig c = default_game_config(false);
    c.music_volume = 50;
    // A valid file is believed: in the same folder without an archive, its mode 1 stands and
    // nothing is logged. The flags are cleared here to show that the boot sets bit 0 itself.
    c.flags = 0;
    session.host->files["yvex.cfg"] = cfg_bytes(c);
    LogCapture log("warn");
    World w = session.boot();
    EXPECT_TRUE(log.target_lines().empty());
    EXPECT_EQ(w.state.config.music_mode, 1);
    EXPECT_EQ(w.state.config.flags, 1u);
    EXPECT_EQ(session.audio->commands.back(), SoundCommand::bgm({BgmCommand::Volume{-1250}}));
  }
  {
    // A 61-byte file: defaults, and a 60-byte file is written back.
    auto session = test_session();
    auto long_file = cfg_bytes(default_game_config(false));
    long_file.push_back(0);
    session.host->files["yvex.cfg"] = long_file;
    World w = session.boot();
    EXPECT_EQ(session.host->files["yvex.cfg"].size(), 60u);
  }
  {
    // Without a save folder the game folder's file is read.
    auto session = test_session();
    GameConfig c = default_game_config(false);
    c.lives = 5;
    session.folder->put("YVEX.CFG", cfg_bytes(c));
    session.host->has_save_folder = false;
    World w = session.boot();
    EXPECT_EQ(w.state.config.lives, 5);
  }
}

TEST(Boot, WithoutSaveFilesNothingIsReadOrWritten) {
  auto session = test_session();
  // Both files are planted so that an unwanted read would show up in the host's list of names.
  session.host->files["yvex.cfg"] = cfg_bytes(default_game_config(false));
  session.host->files["score.dat"] = {1, 2, 3};
  LogCapture log("warn");
  World w = session.boot({}, false);
  EXPECT_TRUE(session.host->writes.empty());
  EXPECT_TRUE(session.host->read_names.empty());
  EXPECT_FALSE(w.state.saves_enabled);
  // A configuration that is not read gets the same warning as a damaged one.
  EXPECT_TRUE(log.has("yvex.cfg: コンフィグデータが異常; using defaults"));
  EXPECT_EQ(w.state.score_record.score_data, yvex_formats::new_score_data());
}

TEST(Boot, OptionsSeedClearMasksAndFont) {
  auto session = test_session();
  SessionOptions o;
  // Zero must count as a given seed and not as a missing one, which would take the clock instead.
  o.seed = 0;
  // 13 is 1101 in binary: bit 1 is clear and bit 2 is set, which matches the 0 and 1 expected in
  // first_clear[1] and first_clear[2] below.
  o.clrd = std::vector<std::uint16_t>{13, 3};
  o.font = "font.ttf";
  o.se_log = true;
  World w = session.boot(o);
  EXPECT_EQ(w.state.rng.state, 0);
  for (int d = 0; d < 5; ++d) {
    EXPECT_EQ(w.state.second_clear[1][d], 3);
    EXPECT_EQ(w.state.first_clear[1][d], 0);
    EXPECT_EQ(w.state.first_clear[2][d], 1);
  }
  EXPECT_EQ(session.draw->text_override, "font.ttf");
  EXPECT_TRUE(w.se_log);
  EXPECT_EQ(w.session_options, o);
}

TEST(Boot, DrawLogTurnsCaptureOn) {
  auto session = test_session();
  auto req = session.request();
  // An empty log is enough; its presence in the request is what turns capturing on.
  req.draw_log.emplace();
  auto r = boot_world_now(std::move(req));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(session.draw->capturing);
  EXPECT_TRUE(r.value().draw_log);
}

TEST(Boot, ScoreFileIsLoadedOrKeptAsideWhenBad) {
  {
    auto session = test_session();
    session.host->files["score.dat"] = yvex_testkit::default_score_file();
    World w = session.boot();
    EXPECT_TRUE(w.state.score_record.score_file_loaded);
  }
  {
    auto session = test_session();
    // Three bytes cannot be a score file. The boot still succeeds: it keeps the bytes under
    // another name, starts from new score data and leaves saving on.
    session.host->files["score.dat"] = {9, 9, 9};
    LogCapture log("warn");
    World w = session.boot();
    EXPECT_FALSE(w.state.score_record.score_file_loaded);
    EXPECT_TRUE(log.has("yvex_core::gamemgr: score.dat: "));
    EXPECT_TRUE(log.has("yvex_core::game: score.dat kept as score.dat.bad-2026-12-16_090507"));
    EXPECT_EQ(session.host->files["score.dat.bad-2026-12-16_090507"], (Bytes{9, 9, 9}));
    EXPECT_EQ(w.state.score_record.score_data, yvex_formats::new_score_data());
    EXPECT_TRUE(w.state.saves_enabled);
  }
  {
    // A bad file in the game folder is not copied.
    auto session = test_session();
    session.folder->put("score.dat", {9, 9, 9});
    World w = session.boot();
    EXPECT_EQ(session.host->writes, (std::vector<std::string>{"yvex.cfg"}));
  }
}

}  // namespace
}  // namespace yvex_core
