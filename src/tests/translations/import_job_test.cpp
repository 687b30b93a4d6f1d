// The import, removal and listing jobs against a loopback patch server, as the panel runs
// them: every end is an outcome in the record, and an installed pack goes only to a
// successful build.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <yvex/fatal.hpp>
#include <yvex/file.hpp>
#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/child_process.hpp>

#include "translation_rig.hpp"
#include "yvex_app/launcher/translations.hpp"
#include "yvex_app/packs/format.hpp"
#include "yvex_app/translations/import.hpp"

using namespace yvex;
namespace tk = yvex_testkit;
namespace fs = std::filesystem;
using yvex_translation_rig::TranslationRig;

namespace {

TranslationJob run_import(const TranslationRig& rig, std::string language,
                          std::variant<fs::path, GameDataFile> data = fs::path()) {
  auto job = new_translation_job();
  if (std::holds_alternative<fs::path>(data) && std::get<fs::path>(data).empty()) data = rig.game;
  import_translation({std::move(language), rig.config, std::move(data), job, {}, rig.choice});
  return pack_job_state(job);
}

TranslationJob run_removal(const fs::path& config, std::string language) {
  auto job = new_translation_job();
  remove_installed_pack({std::move(language), config, job, {}});
  return pack_job_state(job);
}

std::string failed_text(const TranslationJob& j) {
  if (!j.outcome) return "no outcome";
  const auto* f = std::get_if<JobOutcome::Failed>(&j.outcome->v);
  return f ? f->error : "not failed";
}

void write_text_file(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

TEST(ImportJob, TheGameDataFileIsFoundWithoutCasePakFirstAndOnlyAsARegularFile) {
  tk::TempDir dir("import-data-file");
  struct Case {
    const char* name;
    std::vector<std::string> files, folders;
    std::vector<std::pair<std::string, std::string>> links;
    std::string found;  // empty: none
  };
  const Case cases[] = {
      {"both", {"YVEX.PAK", "yvex.dat"}, {}, {}, "YVEX.PAK"},
      {"dat", {"Yvex.Dat"}, {}, {}, "Yvex.Dat"},
      {"neither", {"other.dat"}, {}, {}, ""},
      {"folder", {"yvex.dat"}, {"yvex.pak"}, {}, "yvex.dat"},
      {"link", {"real.dat"}, {}, {{"yvex.dat", "real.dat"}}, ""},
  };
  for (const auto& c : cases) {
    const fs::path game = dir.path() / c.name;
    fs::create_directories(game);
    for (const auto& f : c.files) write_text_file(game / f, "x");
    for (const auto& f : c.folders) fs::create_directories(game / f);
    for (const auto& [link, target] : c.links) fs::create_symlink(game / target, game / link);
    auto found = find_game_data_file(game);
    if (c.found.empty()) {
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(found.error().chain(), fmt::format("{}: no yvex.dat or yvex.pak", game.string())) << c.name;
    } else {
      ASSERT_TRUE(found) << c.name;
      EXPECT_EQ(found->filename(), c.found) << c.name;
    }
  }
  EXPECT_FALSE(find_game_data_file(dir.path() / "missing"));
}

TEST(ImportJob, AnImportReplacesTheStaleBuildAndOldCopiesAndInstallsThePack) {
  TranslationRig rig("import-job");
  // An interrupted import's build folder and an older download of the language.
  write_text_file(rig.packs() / ".lang_de.new" / "half.json", "{");
  write_text_file(rig.config / "vantry" / "lang_de" / "0000older" / "yvex" / "x.jdiff", "{}");
  // An installed pack of an earlier import, replaced by this one.
  write_text_file(rig.packs() / "lang_de" / "pack.toml", "id = \"lang_de\"\nlanguage = \"de\"\nrevision = \"old\"\n");
  write_text_file(rig.packs() / "lang_de" / "stale.txt", "from before");

  const TranslationJob j = run_import(rig, "de");
  ASSERT_TRUE(j.outcome);
  const auto* installed = std::get_if<JobOutcome::Installed>(&j.outcome->v);
  ASSERT_TRUE(installed) << failed_text(j);
  EXPECT_EQ(installed->language, "de");
  EXPECT_GT(installed->percent, 0);
  EXPECT_FALSE(j.running);
  EXPECT_EQ(j.generation, 1u);

  EXPECT_FALSE(fs::exists(rig.packs() / ".lang_de.new"));
  EXPECT_FALSE(fs::exists(rig.packs() / ".lang_de.old"));
  EXPECT_FALSE(fs::exists(rig.packs() / "lang_de" / "stale.txt"));
  auto toml = read_pack_toml(rig.packs() / "lang_de");
  ASSERT_TRUE(toml);
  EXPECT_EQ(toml->get_as<std::string>("language")->get(), "de");
  // Only the copy the build used stays in the language's download folder.
  std::vector<fs::path> copies;
  for (const auto& e : fs::directory_iterator(rig.config / "vantry" / "lang_de")) copies.push_back(e.path().filename());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0], "0000older");

  // A second import of the same language updates in place.
  const TranslationJob again = run_import(rig, "de");
  ASSERT_TRUE(again.outcome && std::holds_alternative<JobOutcome::Installed>(again.outcome->v)) << failed_text(again);
  EXPECT_TRUE(fs::exists(rig.packs() / "lang_de" / "pack.toml"));
}

TEST(ImportJob, FailuresEndAsFailedAndTheInstalledPackStays) {
  TranslationRig rig("import-fail");
  const fs::path keep = rig.packs() / "lang_de" / "pack.toml";
  write_text_file(keep, "id = \"lang_de\"\nlanguage = \"de\"\n");
  const fs::path empty_game = rig.dir.path() / "empty";
  fs::create_directories(empty_game);
  rig.write("pakgame/YVEX.PAK", "not a pack");
  rig.write("pakgame/yvex.dat", rig.data);

  struct Case {
    const char* name;
    std::string language;
    std::variant<fs::path, GameDataFile> data;
    std::string error_start;
  };
  const Case cases[] = {
      {"no data", "de", empty_game, fmt::format("{}: no yvex.dat or yvex.pak", empty_game.string())},
      {"bad code", "de/../x", fs::path(), "de/../x: not a language code"},
      {"upper case", "DE", fs::path(), "DE: not a language code"},
      {"not on the server", "fr", fs::path(), ""},
      {"data file given", "de", GameDataFile{"yvex.dat", {1, 2, 3}}, ""},
  };
  for (const auto& c : cases) {
    const TranslationJob j = run_import(rig, c.language, c.data);
    ASSERT_TRUE(j.outcome) << c.name;
    const auto* f = std::get_if<JobOutcome::Failed>(&j.outcome->v);
    ASSERT_TRUE(f) << c.name;
    EXPECT_EQ(f->language, c.language);
    EXPECT_TRUE(f->error.starts_with(c.error_start)) << c.name << ": " << f->error;
    EXPECT_FALSE(f->error.empty());
    EXPECT_FALSE(j.running);
    EXPECT_TRUE(fs::exists(keep)) << c.name;
  }

  // With both files the pack file is the one read, and this one is no pack.
  const TranslationJob pak = run_import(rig, "de", rig.dir.path() / "pakgame");
  EXPECT_NE(failed_text(pak), "not failed");
  EXPECT_TRUE(fs::exists(keep));

  // The server breaks off mid-download: the fetch's error reaches the outcome.
  rig.server.route("/root/lang_de/" + rig.repo.patches[1].files.front().name, {.status = 500});
  const TranslationJob broken = run_import(rig, "de");
  EXPECT_NE(failed_text(broken).find("500"), std::string::npos) << failed_text(broken);
  EXPECT_EQ(tk::read_text(keep), "id = \"lang_de\"\nlanguage = \"de\"\n");
  EXPECT_FALSE(fs::exists(rig.packs() / ".lang_de.new"));
}

namespace {

using Tree = std::map<std::string, std::string>;

// Every regular file below a folder, by its relative path, with its text.
Tree tree_of(const fs::path& root) {
  Tree out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) out[fs::relative(it->path(), root).string()] = tk::read_text(it->path());
  }
  return out;
}

const Tree kOldPack{{"pack.toml", "old"}, {"texts/msg.json", "old lines"}};
const Tree kNewPack{{"pack.toml", "new"}, {"texts/msg.json", "new lines"}, {"fonts/f.ttf", "glyphs"}};

void lay_out(const fs::path& folder, const Tree& files) {
  for (const auto& [name, text] : files) write_text_file(folder / name, text);
}

// An installed pack and a finished build of its successor.
struct Install {
  tk::TempDir dir{"install-swap"};
  fs::path packs = dir.path() / "packs";
  fs::path build = packs / ".lang_de.new";
  fs::path install = packs / "lang_de";
  Install() {
    lay_out(install, kOldPack);
    lay_out(build, kNewPack);
  }
  // What a user finds: the names in "packs" (a build folder may stay) and the pack installed.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(packs)) out.insert(e.path().filename().string());
    return out;
  }
};

// The step a sweep stops at, and what it does there: ends the process as a kill would, or fails
// the step as a full disk would.
struct Sweep {
  int stop_at = 0;
  int seen = 0;
  bool fail = false;
  std::vector<std::pair<FileStep, fs::path>> steps;
};
Sweep sweep;

std::error_code sweep_step(FileStep step, const fs::path& path) {
  sweep.steps.emplace_back(step, path);
  if (++sweep.seen != sweep.stop_at) return {};
  if (sweep.fail) return std::make_error_code(std::errc::no_space_on_device);
  ::_exit(0);
}

// The child's part of the sweep below: the swap of the notes' build folder for their installed
// pack, the process ended at the step they give as a kill would end it.
[[noreturn]] void install_until_killed(const std::vector<std::string>& notes) {
  if (notes.size() != 3) ::_exit(2);
  sweep = Sweep{};
  sweep.stop_at = std::stoi(notes[0]);
  set_file_step_observer(sweep_step);
  ::_exit(replace_pack_folder(notes[1], notes[2]) ? 7 : 8);
}

}  // namespace

// A kill before each file operation of the swap, then the next start: the old pack or the new
// one is installed, whole, and nothing but a build folder is left beside it.
TEST(ImportJob, AKillAtEveryStepOfAnInstallLeavesTheOldPackOrTheNew) {
  if (const auto notes = tk::child_notes()) install_until_killed(*notes);
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 100) << "the install never finished";
    Install at;
    const tk::ChildEnd end = tk::run_this_test_in_child({std::to_string(n), at.build.string(), at.install.string()});
    ASSERT_TRUE(end.ended && WIFEXITED(end.status)) << "step " << n << ": " << tk::child_end_text(end) << "\n" << end.output;
    const int code = WEXITSTATUS(end.status);
    ASSERT_TRUE(code == 0 || code == 7) << "step " << n << ": exit " << code << "\n" << end.output;
    recover_pack_installs(at.packs);
    const Tree got = tree_of(at.install);
    EXPECT_TRUE(got == kOldPack || got == kNewPack) << "step " << n;
    const std::set<std::string> names = at.names();
    const bool only_the_pack = names == std::set<std::string>{"lang_de"};
    EXPECT_TRUE(only_the_pack || names == (std::set<std::string>{"lang_de", ".lang_de.new"})) << "step " << n;
    if (code == 7) {
      EXPECT_EQ(got, kNewPack);
      break;
    }
  }
}

// A failure at each step (a full disk): the install fails with the old pack in place, or, when
// only the removal of the old one failed, succeeds; the next start leaves one pack either way.
TEST(ImportJob, AFailureAtEveryStepOfAnInstallKeepsThePack) {
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 100) << "the install never finished";
    Install at;
    sweep = Sweep{};
    sweep.stop_at = n;
    sweep.fail = true;
    set_file_step_observer(sweep_step);
    const auto placed = replace_pack_folder(at.build, at.install);
    set_file_step_observer(nullptr);
    if (!placed) {
      EXPECT_NE(placed.error().chain().find(std::make_error_code(std::errc::no_space_on_device).message()), std::string::npos);
      EXPECT_EQ(tree_of(at.install), kOldPack) << "step " << n;
    }
    recover_pack_installs(at.packs);
    EXPECT_EQ(tree_of(at.install), placed ? kNewPack : kOldPack) << "step " << n;
    EXPECT_FALSE(fs::exists(at.packs / ".lang_de.old")) << "step " << n;
    if (sweep.seen < n) break;  // no step was failed: the whole install ran
  }
}

TEST(ImportJob, TheBuiltFilesReachTheDiskBeforeTheSwap) {
  Install at;
  sweep = Sweep{};
  set_file_step_observer(sweep_step);
  ASSERT_TRUE(replace_pack_folder(at.build, at.install));
  set_file_step_observer(nullptr);
  const auto first_rename = std::find_if(sweep.steps.begin(), sweep.steps.end(), [](const auto& s) { return s.first == FileStep::Rename; });
  std::set<std::string> synced;
  for (auto s = sweep.steps.begin(); s != first_rename; ++s) {
    if (s->first == FileStep::Sync) synced.insert(fs::relative(s->second, at.build).string());
  }
  for (const auto& [name, text] : kNewPack) EXPECT_TRUE(synced.contains(name)) << name;
  EXPECT_TRUE(synced.contains("texts"));
}

// An earlier install cut off between its moves left the old pack aside and none installed: the
// next install brings it back before anything else, so its own failure keeps that pack.
TEST(ImportJob, AnInstallAfterACutOffSwapKeepsTheOldPack) {
  Install at;
  fs::rename(at.install, at.packs / ".lang_de.old");
  fs::remove_all(at.build);  // this build is gone by the time of its move
  auto failed = replace_pack_folder(at.build, at.install);
  ASSERT_FALSE(failed);
  EXPECT_EQ(tree_of(at.install), kOldPack);
  EXPECT_EQ(at.names(), (std::set<std::string>{"lang_de"}));

  lay_out(at.build, kNewPack);
  ASSERT_TRUE(replace_pack_folder(at.build, at.install));
  EXPECT_EQ(tree_of(at.install), kNewPack);
  EXPECT_EQ(at.names(), (std::set<std::string>{"lang_de"}));
}

// A full disk when the pack is put in place: the import fails with the disk's error, the
// installed pack stays and the build folder goes.
TEST(ImportJob, AnImportOntoAFullDiskKeepsTheInstalledPack) {
  TranslationRig rig("import-full");
  lay_out(rig.packs() / "lang_de", kOldPack);
  set_file_step_observer([](FileStep step, const fs::path&) {
    return step == FileStep::Sync ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  const TranslationJob j = run_import(rig, "de");
  set_file_step_observer(nullptr);
  EXPECT_NE(failed_text(j).find(std::make_error_code(std::errc::no_space_on_device).message()), std::string::npos) << failed_text(j);
  EXPECT_EQ(tree_of(rig.packs() / "lang_de"), kOldPack);
  EXPECT_FALSE(fs::exists(rig.packs() / ".lang_de.new"));
}

TEST(RemoveJob, OnlyARealPackFolderInsidePacksIsRemoved) {
  tk::TempDir dir("remove-job");
  const fs::path config = dir.path() / "config", packs = config / "packs";
  write_text_file(packs / "lang_de" / "pack.toml", "language = \"de\"\n");
  write_text_file(config / "vantry" / "lang_de" / "rev" / "f.jdiff", "{}");
  write_text_file(packs / "lang_fr" / "texts.json", "{}");  // no pack.toml
  write_text_file(dir.path() / "elsewhere" / "pack.toml", "language = \"ru\"\n");
  fs::create_symlink(dir.path() / "elsewhere", packs / "lang_ru");
  write_text_file(dir.path() / "victim" / "pack.toml", "x");

  struct Case {
    std::string language;
    std::string error;  // empty: removed
  };
  const Case cases[] = {
      {"fr", fmt::format("{}: no installed pack", (packs / "lang_fr").string())},
      {"ru", fmt::format("{}: no installed pack", (packs / "lang_ru").string())},
      {"ja", fmt::format("{}: no installed pack", (packs / "lang_ja").string())},
      {"../../victim", "../../victim: not a language code"},
      {"a/b", "a/b: not a language code"},
      {"a\\b", "a\\b: not a language code"},
      {"..", "..: not a language code"},
      {"de", ""},
  };
  for (const auto& c : cases) {
    const TranslationJob j = run_removal(config, c.language);
    ASSERT_TRUE(j.outcome) << c.language;
    if (c.error.empty()) {
      EXPECT_EQ(j.outcome->v, (JobOutcome{JobOutcome::Removed{"de"}}.v));
    } else {
      EXPECT_EQ(failed_text(j), c.error);
    }
    EXPECT_EQ(j.generation, 1u);
    EXPECT_FALSE(j.running);
  }
  EXPECT_FALSE(fs::exists(packs / "lang_de"));
  EXPECT_FALSE(fs::exists(config / "vantry" / "lang_de"));
  EXPECT_TRUE(fs::exists(packs / "lang_fr" / "texts.json"));
  EXPECT_TRUE(fs::exists(dir.path() / "elsewhere" / "pack.toml"));
  EXPECT_TRUE(fs::is_symlink(packs / "lang_ru"));
  EXPECT_TRUE(fs::exists(dir.path() / "victim" / "pack.toml"));
}

TEST(ServerListing, TheListFillsTheRecordAndAFailureIsAnOutcomeThatASecondListingClears) {
  TranslationRig rig("listing-job");
  const JobContext ctx(new_translation_job());
  list_translations_job(ctx, rig.choice);
  TranslationJob j = pack_job_state(ctx.job());
  ASSERT_TRUE(j.server_list) << failed_text(j);
  ASSERT_EQ(j.server_list->size(), 1u);
  EXPECT_EQ(j.server_list->front().id, "lang_de");
  EXPECT_EQ(j.server_list->front().title, "Deutsch");
  EXPECT_GT(j.server_list->front().file_count, 0u);
  EXPECT_EQ(j.generation, 1u);
  EXPECT_FALSE(j.outcome);

  rig.server.route("/root/repo.js", {.status = 500, .body = "broken"});
  {
    std::lock_guard lock(ctx.job()->mutex);
    ctx.job()->job.running = "";
  }
  list_translations_job(ctx, rig.choice);
  j = pack_job_state(ctx.job());
  EXPECT_NE(failed_text(j).find("500"), std::string::npos) << failed_text(j);
  // In the server's name, as the panel shows it.
  EXPECT_EQ(std::get<JobOutcome::Failed>(j.outcome->v).language, "127.0.0.1");
  EXPECT_TRUE(translation_job_line(UiLanguage::English, j).text.starts_with("127.0.0.1: GET https://127.0.0.1:"))
      << translation_job_line(UiLanguage::English, j).text;
  EXPECT_TRUE(j.server_list);  // the earlier list stays
  EXPECT_FALSE(j.running);
  EXPECT_EQ(j.generation, 2u);

  rig.mount();
  list_translations_job(ctx, rig.choice);
  j = pack_job_state(ctx.job());
  EXPECT_TRUE(j.server_list);
  EXPECT_EQ(j.generation, 3u);
}

// A summary worker's fatal error ends its scope, and so the listing, abnormally: the record
// counts it and shows why, in the name of the label or of the server, and keeps the old list;
// a listing that fails in the ordinary way counts nothing.
TEST(ServerListing, AWorkerEndingAbnormallyCountsOneFailure) {
  tk::LogCapture log("error");
  std::atomic<int> wakes{0};
  const JobContext ctx(new_translation_job(), [&] { ++wakes; });
  const ServerTranslation old{"lang_de", "Deutsch", {}, "r1", 3, 3, 0};
  ctx.job()->job.server_list = std::vector{old};
  const auto broken_worker = []() -> Result<std::vector<ServerTranslation>, Error> {
    yvex_vantry::run_scoped_workers(8, [] { fatal("summary map broken"); });
    return std::vector<ServerTranslation>{};
  };
  struct Case {
    std::string label;
    ServerLister list;
    std::uint64_t failures;
    JobOutcome::Failed outcome;
  };
  const Case cases[] = {
      {"", broken_worker, 1, {"patches.example.org", "internal error: summary map broken"}},
      {"nightly", []() -> Result<std::vector<ServerTranslation>, Error> { throw 7; }, 2, {"nightly", "internal error: panic"}},
      {"", [] { return Result<std::vector<ServerTranslation>, Error>(err(Error("repo.js: no patches"))); }, 2,
       {"patches.example.org", "repo.js: no patches"}},
  };
  std::uint64_t generation = 0;
  for (const auto& c : cases) {
    ctx.job()->job.running = "";
    run_listing_job(ctx, c.label, "patches.example.org", c.list);
    const TranslationJob j = pack_job_state(ctx.job());
    EXPECT_EQ(j.failures, c.failures) << c.outcome.error;
    EXPECT_EQ(j.outcome, JobOutcome{c.outcome});
    EXPECT_EQ(j.server_list, std::vector{old}) << c.outcome.error;
    EXPECT_FALSE(j.running);
    EXPECT_EQ(j.generation, ++generation);
    EXPECT_EQ(wakes, static_cast<int>(generation));
  }
  EXPECT_TRUE(log.has("translations: job \"\" internal error: summary map broken"));
  EXPECT_TRUE(log.has("translations: job \"nightly\" internal error: panic"));
}

TEST(ServerListing, AFailureIsShownUnderTheServersHostName) {
  struct Case {
    const char* base;
    const char* label;
  } cases[] = {
      {"https://patches.example.org/", "patches.example.org"},
      {"https://127.0.0.1:4443/root/", "127.0.0.1"},
      {"https://[::1]:8443/root/", "[::1]"},
      {"https://someone@mirror.example.net/p/", "mirror.example.net"},
      {"patches", "patches"},
  };
  for (const auto& c : cases) {
    yvex_vantry::ImporterSettings settings;
    settings.server_base = c.base;
    EXPECT_EQ(community_server_label(settings), c.label) << c.base;
  }
}

namespace {

constexpr const char* kStalledPatch = "/root/lang_de/patch.js";

// The child's part of the test below: the program, its import of the notes' language waiting
// in the fetch of the patch document, ends once the parent has seen that fetch come. The job's
// end goes to the note file, where the parent reads it: an exit that cut the job off notes
// nothing.
[[noreturn]] void end_mid_import(const std::vector<std::string>& notes) {
  if (notes.size() != 5) std::exit(2);
  tk::skip_leak_check_at_exit();
  const fs::path config = notes[0], game = notes[1], note = notes[4];
  auto job = new_translation_job();
  ImportRequest request{"de", config, game, job, {}, yvex_translation_rig::rig_server_choice(notes[2], notes[3])};
  {
    std::lock_guard lock(job->mutex);
    job->job.running = "de";
  }
  const JobContext ctx(job, [job, note] {
    const auto outcome = pack_job_state(job).outcome;
    const auto* failed = outcome ? std::get_if<JobOutcome::Failed>(&outcome->v) : nullptr;
    if (failed) std::ofstream(note) << failed->error;
  });
  tk::child_step("starting the import");
  if (!start_translation_job(ctx, "de", [request]() mutable { return import_translation_work(request); })) std::exit(3);
  tk::child_step("waiting for the parent to see the fetch");
  if (tk::child_hears() != "fetching") std::exit(4);
  if (pack_job_state(job).outcome) std::exit(5);
  // The launcher closed while the worker still fetches: the program's exit.
  tk::child_step("stopping the workers before the exit");
  stop_workers_before_exit();
  tk::child_step("exiting");
  std::exit(0);
}

}  // namespace

TEST(ImportJob, AProgramEndingMidImportEndsCleanly) {
  if (const auto notes = tk::child_notes()) end_mid_import(*notes);
  TranslationRig rig("import-exit");
  // The language's patch document never comes: the import waits in its fetch.
  rig.server.route(kStalledPatch, {.stall_before_headers = true});
  const fs::path note = rig.config / "exit-note";
  fs::create_directories(rig.config);
  tk::TestChild child(tk::running_test_name(), {rig.config.string(), rig.game.string(), rig.choice.settings.server_base,
                                                rig.choice.ca_pem, note.string()});
  const bool fetching = rig.server.wait_for_request(kStalledPatch, std::chrono::minutes(2));
  if (fetching) child.tell("fetching");
  const tk::ChildEnd end = child.wait();
  EXPECT_TRUE(fetching) << "the import never asked for its patch document";
  EXPECT_TRUE(tk::child_exited_with(end, 0));
  // The exit stopped the job and waited for its end, which the job reported as a failure.
  EXPECT_NE(tk::read_text(note).find("cancelled"), std::string::npos) << tk::read_text(note);
}

TEST(ImportJob, AJobOfAnEarlierLauncherStillCountsForThePanel) {
  yvex_translation_rig::TranslationRig rig("panel-earlier");
  rig.server.route("/root/lang_de/patch.js", {.body = tk::patch_js_text(rig.repo.patches[1]), .stall_before_headers = true,
                                             .stall_for = std::chrono::milliseconds(1500)});  // the import waits a while
  const TranslationsState first{rig.config, new_translation_job(), [] {}, rig.choice};
  ASSERT_TRUE(start_pack_action(first, {PackAction::Kind::Install, "de"}, rig.game.string()));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (running_translation_workers() == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The launcher came back after a game with a record of its own: nothing starts meanwhile.
  const TranslationsState second{rig.config, new_translation_job(), [] {}, rig.choice};
  const ThreadStarter held = [](std::function<void()>) {};
  EXPECT_FALSE(start_server_listing(second, held));
  EXPECT_FALSE(start_pack_action(second, {PackAction::Kind::Remove, "de"}, std::nullopt, held));
  EXPECT_FALSE(pack_job_state(second.job).running);

  // The first job ends (the document comes after its pause) and the next may start.
  while (pack_job_state(first.job).running && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(pack_job_state(first.job).running);
  while (running_translation_workers() > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(start_server_listing(second, held));
}
