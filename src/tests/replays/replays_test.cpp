/*
 * Checks the replay folder with real files in temporary folders: listing and sorting, cleaning and
 * numbering names, size-limited reads, and writes that survive a kill. A damaged file stays in the
 * list, with an error text in place of its header. Importing joins these parts: the source's name
 * is made safe, then made unique in the target folder, and the bytes are placed under it without
 * replacing anything. The last tests cover how paths are shortened for display and where the
 * folder lies.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "yvex_app/replays/replays.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/env.hpp"
#include "yvex_testkit/replay_writer.hpp"

using namespace yvex;
namespace fs = std::filesystem;
namespace tk = yvex_testkit;

namespace {

void replays_put(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  // The stream is a temporary, so the file is flushed and closed by the end of the statement and
  // can be read right after.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
}

void replays_put_text(const fs::path& p, std::string_view text) { std::ofstream(p) << text; }

void replays_set_mtime(const fs::path& p, std::int64_t seconds) {
  // The first entry is the access time, the second the modification time that the list shows.
  const struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
}

// Keeps the order of the entries, so comparing the result also checks the sorting.
std::vector<std::string> replays_names(const std::vector<ReplayListEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.file_name);
  return out;
}

}  // namespace

TEST(Replays, ScanKeepsRegularRpyFilesOfAnyCase) {
  tk::TempDir dir("replays-scan");
  const auto file = tk::listed_replay_file({});
  // The last name has nothing before its ending and is not listed. The link and the folder made
  // below are left out as well, although their names fit.
  for (auto n : {"a.rpy", "B.RPY", "c.Rpy", "d.rpy.bak", ".rpy"}) replays_put(dir.path() / n, file);
  fs::create_directory(dir.path() / "e.rpy");
  fs::create_symlink(dir.path() / "a.rpy", dir.path() / "link.rpy");
  auto entries = scan_replays(dir.path());
  // The files have the same bytes and so the same score, which leaves the name to decide: by byte
  // value "B" comes before "a".
  sort_replays(entries, true);
  EXPECT_EQ(replays_names(entries), (std::vector<std::string>{"B.RPY", "a.rpy", "c.Rpy"}));
  // A missing folder is an empty list, not an error.
  EXPECT_TRUE(scan_replays(dir.path() / "missing").empty());
}

TEST(Replays, HeaderCarriesWhatARowShows) {
  tk::TempDir dir("replays-header");
  replays_put(dir.path() / "x.rpy", tk::listed_replay_file({.stored_score = 1234, .name = "AL  ", .last_stage = 5}));
  replays_put(dir.path() / "none.rpy", tk::listed_replay_file({.last_stage = std::nullopt}));
  // Set after the writing, which would otherwise move the time to now.
  replays_set_mtime(dir.path() / "x.rpy", 1'700'000'000);
  const auto e = read_replay_header(dir.path() / "x.rpy");
  ASSERT_NE(entry_header(e), nullptr) << std::get<std::string>(e.header);
  // The file stores the score without its last digit: 1234 is shown as 12340.
  EXPECT_EQ(entry_header(e)->score, 12340u);
  // The spaces that pad the stored name are cut off.
  EXPECT_EQ(entry_header(e)->name, "AL");
  EXPECT_EQ(entry_header(e)->date, "05/17");
  EXPECT_EQ(entry_header(e)->stage, std::optional<std::uint8_t>(5));
  EXPECT_EQ(e.modified, 1'700'000'000u);
  EXPECT_EQ(e.size, fs::file_size(dir.path() / "x.rpy"));
  const auto none = read_replay_header(dir.path() / "none.rpy");
  ASSERT_NE(entry_header(none), nullptr);
  EXPECT_FALSE(entry_header(none)->stage);
}

TEST(Replays, SortPutsDamagedLastAndBreaksTiesByNameBytes) {
  tk::TempDir dir("replays-sort");
  replays_put(dir.path() / "b.rpy", tk::listed_replay_file({.stored_score = 5}));
  replays_put(dir.path() / "a.rpy", tk::listed_replay_file({.stored_score = 5}));
  replays_put(dir.path() / "ab.rpy", tk::listed_replay_file({.stored_score = 9}));
  replays_put_text(dir.path() / "broken.rpy", "not a replay");
  replays_set_mtime(dir.path() / "a.rpy", 100);
  replays_set_mtime(dir.path() / "b.rpy", 300);
  replays_set_mtime(dir.path() / "ab.rpy", 200);
  replays_set_mtime(dir.path() / "broken.rpy", 999);
  auto entries = scan_replays(dir.path());
  // A scan returns the newest first, 300, 200, 100. The damaged file has the newest time of all,
  // 999, and still goes last.
  EXPECT_EQ(replays_names(entries), (std::vector<std::string>{"b.rpy", "ab.rpy", "a.rpy", "broken.rpy"}));
  EXPECT_EQ(std::get<std::string>(entries.back().header), "not a yvex replay");
  sort_replays(entries, true);
  // With true the highest score leads: "ab" has 9, then "a" and "b" tie at 5 and follow by name.
  EXPECT_EQ(replays_names(entries), (std::vector<std::string>{"ab.rpy", "a.rpy", "b.rpy", "broken.rpy"}));
}

TEST(Replays, SafeNames) {
  // Only the part after the last slash or backslash counts. Leading dots go, an empty stem becomes
  // "replay", and the ending is always a lower-case ".rpy", added if absent. Each character
  // outside the allowed set becomes one underscore, so the two bytes of an é give one and a stray
  // byte gives one too. A long stem is cut to 52 characters, 56 with the ending.
  const std::pair<std::string, std::string> cases[] = {
      {"My Run #1.RPY", "My_Run__1.rpy"},
      {"..hidden.rpy", "hidden.rpy"},
      {".rpy", "replay.rpy"},
      {"x.rpy", "x.rpy"},
      {"r\xc3\xa9sum\xc3\xa9.rpy", "r_sum_.rpy"},
      {"/home/al/dir\\in.rpy", "in.rpy"},
      {"bad\xff" "byte", "bad_byte.rpy"},
      {std::string(60, 'a') + ".rpy", std::string(52, 'a') + ".rpy"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safe_replay_name(in), out) << in;
}

TEST(Replays, UniqueNameSkipsTakenNamesInAnyCase) {
  tk::TempDir dir("replays-unique");
  replays_put_text(dir.path() / "run.rpy", "");
  replays_put_text(dir.path() / "RUN_2.rpy", "");
  // Numbering starts at 2, and "RUN_2.rpy" blocks that number in spite of its capitals, so 3 is
  // the first free one. The result keeps the case that was asked for, as the next line shows.
  EXPECT_EQ(unique_replay_name(dir.path(), "run.rpy"), "run_3.rpy");
  EXPECT_EQ(unique_replay_name(dir.path(), "Run.rpy"), "Run_3.rpy");
  EXPECT_EQ(unique_replay_name(dir.path(), "new.rpy"), "new.rpy");
  EXPECT_EQ(unique_replay_name(dir.path() / "missing", "run.rpy"), "run.rpy");
}

TEST(Replays, ReadRefusesLargeFilesAndFifosWithoutReadingThem) {
  tk::TempDir dir("replays-read");
  // Seeking past the end and writing one byte gives a file of the wanted size without writing 16
  // MiB. The first is exactly at the limit and must be read, the second is one byte over.
  const auto exact = dir.path() / "exact.rpy";
  const auto over = dir.path() / "over.rpy";
  { std::ofstream(exact, std::ios::binary).seekp(static_cast<std::streamoff>(kReplayFileLimit - 1)).put('x'); }
  { std::ofstream(over, std::ios::binary).seekp(static_cast<std::streamoff>(kReplayFileLimit)).put('x'); }
  auto read_exact = read_replay_bytes(exact);
  ASSERT_TRUE(read_exact.ok());
  EXPECT_EQ(read_exact->size(), kReplayFileLimit);
  auto read_over = read_replay_bytes(over);
  ASSERT_FALSE(read_over.ok());
  EXPECT_EQ(read_over.error(), "larger than 16 MiB");
  // The header reader reports the same refusal as a damaged entry, so the file would still appear
  // in a list.
  EXPECT_EQ(std::get<std::string>(read_replay_header(over).header), "larger than 16 MiB");

  const auto fifo = dir.path() / "pipe.rpy";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto read_fifo = read_replay_bytes(fifo);  // would block forever if it were opened for reading
  EXPECT_FALSE(read_fifo.ok());
  // A device that never ends and reports no useful size, so a check of the size alone would not
  // stop it.
  EXPECT_FALSE(read_replay_bytes("/dev/zero").ok());
  EXPECT_FALSE(read_replay_bytes(dir.path() / "missing.rpy").ok());
}

TEST(Replays, CopyNeverReplacesAndKeepsTheTime) {
  tk::TempDir dir("replays-copy");
  const auto src_dir = dir.path() / "src";
  const auto dst = dir.path() / "dst";
  fs::create_directories(src_dir);
  fs::create_directories(dst);
  const auto file = tk::listed_replay_file({});
  replays_put(src_dir / "My Run.rpy", file);
  replays_set_mtime(src_dir / "My Run.rpy", 1'600'000'000);
  // Differs from the cleaned name "My_Run.rpy" only in case. A case-sensitive file system would
  // allow both, but the name still counts as taken and the copy becomes number 2.
  replays_put_text(dst / "my_run.RPY", "kept");
  auto copied = copy_replay_into(src_dir / "My Run.rpy", dst);
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(copied->filename(), "My_Run_2.rpy");
  EXPECT_EQ(tk::read_text(dst / "my_run.RPY"), "kept");
  // The copy keeps the source's time, or an imported old replay would jump to the top of the
  // newest-first list.
  EXPECT_EQ(read_replay_header(*copied).modified, 1'600'000'000u);
  auto again = copy_replay_into(src_dir / "My Run.rpy", dst);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->filename(), "My_Run_3.rpy");
  auto failed = copy_replay_into(src_dir / "My Run.rpy", dir.path() / "no-such-folder");
  ASSERT_FALSE(failed.ok());
  // The message names the target with its cleaned file name, not the source.
  EXPECT_NE(failed.error().find("no-such-folder/My_Run.rpy: "), std::string::npos) << failed.error();
}

// A kill before any file operation of a replay's write: the folder then lists the old replays
// and at most the whole new one, never a damaged file, and the next import takes what is left.
TEST(Replays, AKillAtEveryStepOfAWriteLeavesTheOldOrTheNewState) {
  const auto file = tk::listed_replay_file({});
  // The steps are listed by hand, so a new NewFileStep has to be added here to be covered.
  for (auto step : {NewFileStep::Create, NewFileStep::Write, NewFileStep::Sync, NewFileStep::Place,
                    NewFileStep::RemoveTemporary, NewFileStep::SyncFolder}) {
    const auto at = static_cast<int>(step);
    tk::TempDir dir("replays-kill");
    replays_put(dir.path() / "old.rpy", file);
    (void)write_new_replay(dir.path(), "run.rpy", file, [&](NewFileStep s) { return s == step; });
    const auto listed = scan_replays(dir.path());
    for (const auto& e : listed) EXPECT_TRUE(entry_header(e)) << e.file_name << " at " << at;
    auto names = replays_names(listed);
    std::sort(names.begin(), names.end());
    // Read from the folder and not from the step: it is true once the new file has its final name,
    // and the checks below follow from it.
    const bool placed = names.size() == 2;
    EXPECT_EQ(names, placed ? (std::vector<std::string>{"old.rpy", "run.rpy"}) : std::vector<std::string>{"old.rpy"}) << at;
    if (placed) {
      EXPECT_EQ(tk::read_bytes(dir.path() / "run.rpy"), file) << at;
    }

    // Runs without a kill in the same folder, as the next import would. It has to succeed and
    // clear away what the stopped write left.
    auto again = write_new_replay(dir.path(), "run.rpy", file);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->filename(), placed ? "run_2.rpy" : "run.rpy") << at;
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      // A name with a leading dot would be a leftover temporary file.
      EXPECT_FALSE(e.path().filename().string().starts_with('.')) << e.path() << " at " << at;
      ++entries;
    }
    // With the first write placed: old, run and run_2. Otherwise only old and run.
    EXPECT_EQ(entries, placed ? 3u : 2u) << at;
  }
}

// A path text loses only a leading whole home folder; a message loses every whole occurrence,
// never one inside a longer name.
TEST(Replays, TildeShortensTheHomeFolderOnlyAsAWholeFolder) {
  struct Case {
    std::optional<std::string> home;
    std::string in, path, message;
  };
  // A slash at the end of the home folder makes no difference, and an empty home, "/" or "~"
  // shortens nothing. In a message the folder counts only where the name really ends, as before a
  // slash, comma, quote, bracket or colon; "/home/al.bak" and "/home/al_2" are other names and
  // stay whole.
  const Case cases[] = {
      {"/home/al", "/home/al/x.rpy", "~/x.rpy", "~/x.rpy"},
      {"/home/al", "/home/al", "~", "~"},
      {"/home/al", "/home/alice/x", "/home/alice/x", "/home/alice/x"},
      {"/home/al/", "/home/al/x", "~/x", "~/x"},
      {"/home/al", "/tmp/home/al/x", "/tmp/home/al/x", "/tmp/home/al/x"},
      {std::nullopt, "/home/al/x", "/home/al/x", "/home/al/x"},
      {"", "/home/al/x", "/home/al/x", "/home/al/x"},
      {"/", "/home/al/x", "/home/al/x", "/home/al/x"},
      {"~", "~/x", "~/x", "~/x"},
      {"/home/al", "/home/al/g/yvex.dat: No such file (/home/al/g, '/home/al')",
       "~/g/yvex.dat: No such file (/home/al/g, '/home/al')", "~/g/yvex.dat: No such file (~/g, '~')"},
      {"/home/al", "copy /home/al.bak and /home/al_2 to /home/al: denied", "copy /home/al.bak and /home/al_2 to /home/al: denied",
       "copy /home/al.bak and /home/al_2 to ~: denied"},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> vars;
    // Keeps an unset HOME apart from an empty one; both are among the cases.
    if (c.home) vars["HOME"] = *c.home;
    EXPECT_EQ(tilde_path(c.in, tk::fake_env(vars)), c.path) << c.in;
    EXPECT_EQ(tilde_paths_in_text(c.in, tk::fake_env(vars)), c.message) << c.in;
  }
}

TEST(Replays, FolderIsTheSaveFoldersReplayFolder) {
  PortConfig config = new_config();
  // Without any save folder there is no replay folder either, rather than a relative path.
  EXPECT_FALSE(replay_folder(config));
  config.dirs.save_dir = "/cfg";
  EXPECT_EQ(replay_folder(config), fs::path("/cfg/replay"));
  // The folder set in the config itself wins over the one in dirs.
  config.save_dir = "/saves";
  EXPECT_EQ(replay_folder(config), fs::path("/saves/replay"));
}
