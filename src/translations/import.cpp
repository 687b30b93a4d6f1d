/*
 * Installs, removes and lists community translation packs as background jobs. An import reads the
 * game's own texts, fetches the chain of patches for a language, builds a pack in a hidden folder
 * under "packs" and then swaps it in by renames. The swap parks the old pack under a second hidden
 * name, so a run that was cut short can be repaired later from the folder names alone. Import,
 * removal and listing each hold a scope on one shared worker group, whose stop flag also cancels
 * transfers. Results reach the launcher through the job record, which the listing job fills under
 * its mutex before waking it.
 */
#include "yvex_app/translations/import.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include <yvex/file.hpp>
#include <yvex/log.hpp>
#include <yvex/text.hpp>
#include <yvex_vantry/build.hpp>
#include <yvex_vantry/lib.hpp>
#include <yvex_vantry/manage.hpp>

#include "yvex_app/translations/import_probes.hpp"

namespace yvex {

namespace fs = std::filesystem;

namespace {

constexpr const char* kImportLog = "yvex::translations";

struct ImportWorkerScope : ExitStoppedWorkers::Scope {
  ImportWorkerScope() : Scope(translation_workers()) {}
};

// The patch client of a job: its transfers end when the program's exit stops the job.
std::shared_ptr<yvex_vantry::PatchClient> job_patch_client(const TranslationServer& server) {
  auto options = yvex_vantry::patch_client_options(server.settings);
  options.ca_pem = server.ca_pem;
  options.sleeper = server.sleeper;
  // The client keeps a pointer to the group's own flag, not a copy, so a stop raised in the middle
  // of a transfer is seen.
  options.cancel = &translation_workers().stopping();
  return yvex_vantry::default_patch_servers(std::move(options));
}

std::string import_path_text(const fs::path& p) { return p.string(); }

Error import_fs_error(std::string what, const std::error_code& ec) { return Error(ec.message()).context(std::move(what)); }

// Looks at the name itself without following links, so a dangling symlink counts as existing. A
// status that can't be read, such as one denied by permissions, counts as absent.
bool import_exists(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// Takes the texts from bytes already in memory, or else finds and reads the data file in the game
// folder. The in-memory bytes are moved out of the request, so this can run once per request.
Result<yvex_vantry::VanillaTexts, Error> import_game_texts(ImportRequest& request) {
  if (auto* file = std::get_if<GameDataFile>(&request.game_data)) {
    return yvex_vantry::read_vanilla_texts(file->name, std::move(file->bytes));
  }
  auto found = find_game_data_file(std::get<fs::path>(request.game_data));
  if (!found) return err(std::move(found).error());
  auto bytes = read_regular_file(*found, kImportDataLimit);
  if (!bytes) {
    const RegularFileError& e = bytes.error();
    const std::string cause = e.kind == RegularFileError::Kind::TooLarge    ? fmt::format("larger than {} bytes", kImportDataLimit)
                              : e.kind == RegularFileError::Kind::NotRegular ? std::string("not a regular file")
                                                                             : e.code.message();
    return err(Error(cause).context(fmt::format("read {}", import_path_text(*found))));
  }
  const std::string name = found->filename().string();
  return yvex_vantry::read_vanilla_texts(name, std::move(bytes).value());
}

}  // namespace

// The game texts are read before anything is downloaded, so a wrong game folder fails without
// network use. Every failure up to the swap leaves the installed pack as it was, because the work
// goes on in the build folder.
Result<JobOutcome, Error> import_translation_work(ImportRequest& request) {
  ImportWorkerScope counted;
  JobContext ctx(request.job, request.wake);
  auto vanilla = import_game_texts(request);
  if (!vanilla) return err(std::move(vanilla).error());
  auto client = job_patch_client(request.server);
  auto id = yvex_vantry::patch_id_for_language(request.language);
  if (!id) return err(std::move(id).error());
  const fs::path vantry = request.config_folder / "vantry";
  auto chain = yvex_vantry::fetch_translation_chain(*client, *id, vantry, ctx);
  if (!chain) return err(std::move(chain).error());

  const fs::path packs = request.config_folder / "packs";
  std::error_code ec;
  // A folder that already exists is not an error here; ec is set only when it can't be made.
  fs::create_directories(packs, ec);
  if (ec) return err(import_fs_error(fmt::format("create {}", import_path_text(packs)), ec));
  // What an interrupted import left under the build folder's name goes first.
  const fs::path build = packs / fmt::format(".{}.new", *id);
  if (import_exists(build)) {
    fs::remove_all(build, ec);
    if (ec) return err(import_fs_error(fmt::format("remove {}", import_path_text(build)), ec));
  }
  yvex_vantry::BuildOptions build_options{importer_probes(), request.server.settings, ""};
  auto built = yvex_vantry::build_pack(*id, chain->title, chain->patch_dirs, chain->fonts, *vanilla, build, ctx,
                                       build_options);
  if (!built) {
    // The outcome of this cleanup is dropped so that the caller gets the build's error. Leftovers
    // are cleared by the next import of the same id.
    fs::remove_all(build, ec);
    return err(std::move(built).error());
  }
  if (auto placed = replace_pack_folder(build, packs / *id); !placed) {
    // A build that could not be put in place (a full disk, a failed move) goes: the installed
    // pack stayed as it was.
    fs::remove_all(build, ec);
    return err(std::move(placed).error());
  }
  // Runs only after the new pack is in place, so a failed import keeps the earlier downloads.
  prune_download_copies(vantry / *id, chain->cache_dir);
  return JobOutcome{JobOutcome::Installed{request.language, built->coverage}};
}

Result<JobOutcome, Error> remove_installed_pack_work(const RemoveRequest& request) {
  ImportWorkerScope counted;
  auto folder = removable_pack_folder(request.config_folder, request.language);
  if (!folder) return err(std::move(folder).error());
  std::error_code ec;
  fs::remove_all(*folder, ec);
  if (ec) return err(import_fs_error(fmt::format("remove {}", import_path_text(*folder)), ec));
  // Needs no check: removable_pack_folder has already turned this same language into an id, and
  // returned early if it could not.
  const auto id = yvex_vantry::patch_id_for_language(request.language);
  fs::remove_all(request.config_folder / "vantry" / *id, ec);  // the downloads may stay
  return JobOutcome{JobOutcome::Removed{request.language}};
}

// A folder that can't be listed is treated as an empty one, so it ends in the same "no yvex.dat or
// yvex.pak" error.
Result<fs::path, Error> find_game_data_file(const fs::path& game_folder) {
  auto entries = yvex_vantry::list_dir_entries(game_folder);
  std::vector<fs::path> listed = entries ? std::move(entries).value() : std::vector<fs::path>();
  // The order is the preference: with both files present, yvex.pak wins. Case is ignored in the
  // match.
  for (const char* name : {"yvex.pak", "yvex.dat"}) {
    if (auto found = yvex_vantry::find_file_nocase(listed, name)) return *found;
  }
  return err(Error(fmt::format("{}: no yvex.dat or yvex.pak", import_path_text(game_folder))));
}

namespace {

// For "packs/xx" this gives "packs/.xx.old". Staying in the same parent keeps the move a plain
// rename, and recover_pack_installs relies on this exact pattern to get the name back.
fs::path aside_folder_of(const fs::path& install) {
  return install.parent_path() / fmt::format(".{}.old", install.filename().string());
}

// One step of the swap, as a test may stop or fail it, then the operation itself.
void rename_step(const fs::path& from, const fs::path& to, std::error_code& ec) {
  ec = observe_file_step(FileStep::Rename, to);
  if (!ec) fs::rename(from, to, ec);
}

void remove_step(const fs::path& folder, std::error_code& ec) {
  ec = observe_file_step(FileStep::Remove, folder);
  if (!ec) fs::remove_all(folder, ec);
}

// What a swap cut short left beside the install folder: the old pack set aside with no pack in
// its place goes back (the new one never arrived); beside an installed pack it is the old one,
// whose removal did not finish.
Result<void, Error> recover_aside(const fs::path& install) {
  const fs::path aside = aside_folder_of(install);
  if (!import_exists(aside)) return {};
  std::error_code ec;
  if (!import_exists(install)) {
    rename_step(aside, install, ec);
    if (ec) return err(import_fs_error(fmt::format("move {} to {}", import_path_text(aside), import_path_text(install)), ec));
    (void)sync_folder(install.parent_path());
    YVEX_LOG(Info, kImportLog, "translations: {} restored from {}", import_path_text(install), import_path_text(aside));
    return {};
  }
  remove_step(aside, ec);
  if (ec) return err(import_fs_error(fmt::format("remove {}", import_path_text(aside)), ec));
  return {};
}

}  // namespace

// Swaps a finished build into place: repair leftovers, sync the build, move the old pack aside,
// move the new one in, delete the old. Recovery must come first, since a leftover aside folder
// would block the rename of the current pack onto that name.
Result<void, Error> replace_pack_folder(const fs::path& built, const fs::path& install) {
  YVEX_CHECK(recover_aside(install));
  // The build's files are written without syncs: they reach the disk before the swap, so a
  // crash after it never finds a pack of empty or missing files.
  if (auto synced = sync_folder_tree(built); !synced) {
    return err(import_fs_error(fmt::format("sync {}", import_path_text(built)), synced.error()));
  }
  std::error_code ec;
  const fs::path aside = aside_folder_of(install);
  const bool had_old = import_exists(install);
  if (had_old) {
    rename_step(install, aside, ec);
    if (ec) return err(import_fs_error(fmt::format("remove {}", import_path_text(install)), ec));
  }
  // Between the two renames no pack is installed. If the program dies here, the aside folder
  // without an install folder is what tells recover_aside to move the old pack back.
  rename_step(built, install, ec);
  if (ec) {
    Error failed = import_fs_error(fmt::format("move {} to {}", import_path_text(built), import_path_text(install)), ec);
    if (had_old) {
      std::error_code back;
      // Uses its own error code so that the caller still gets the reason the new pack failed to
      // move. If this fails too, the old pack waits under its aside name for recover_aside.
      rename_step(aside, install, back);
      if (back) {
        YVEX_LOG(Error, kImportLog, "translations: the old pack stays at {}: {}", import_path_text(aside), back.message());
      }
    }
    return err(std::move(failed));
  }
  (void)sync_folder(install.parent_path());
  if (had_old) {
    remove_step(aside, ec);
    // Only a warning, since the new pack is already installed; a later recover_aside deletes what
    // remains.
    if (ec) YVEX_LOG(Warn, kImportLog, "translations: remove {}: {}", import_path_text(aside), ec.message());
  }
  return {};
}

// Finds packs whose swap was cut short and repairs each one. A failure is logged and the loop goes
// on, so one bad folder does not hold up the others.
void recover_pack_installs(const fs::path& packs) {
  auto entries = yvex_vantry::list_dir_entries(packs);
  if (!entries) return;
  for (const auto& entry : *entries) {
    const std::string name = entry.filename().string();
    // The leading dot and ".old" take five characters, so a longer name has at least one character
    // of id. ".xx.old" has seven: the substr below starts at 1, takes 7 - 5 = 2 and yields "xx".
    if (name.size() <= 5 || name.front() != '.' || !name.ends_with(".old")) continue;
    const fs::path install = packs / name.substr(1, name.size() - 5);
    if (auto r = recover_aside(install); !r) YVEX_LOG(Warn, kImportLog, "translations: {}", r.error().chain());
  }
}

Result<fs::path, Error> removable_pack_folder(const fs::path& config_folder, std::string_view language) {
  // The id admits only a-z, 0-9 and "-": no separator and no "..", so the folder is one name
  // directly inside "packs".
  auto id = yvex_vantry::patch_id_for_language(language);
  if (!id) return err(std::move(id).error());
  const fs::path folder = config_folder / "packs" / *id;
  std::error_code ec;
  // The link itself is examined, so a symlink to a folder is refused, as is a folder whose status
  // can't be read. The pack.toml test then keeps a folder that isn't a pack from being deleted.
  const bool real_folder = fs::symlink_status(folder, ec).type() == fs::file_type::directory;
  if (!real_folder || !yvex_vantry::is_plain_file(folder / "pack.toml")) {
    return err(Error(fmt::format("{}: no installed pack", import_path_text(folder))));
  }
  return folder;
}

// Deletes everything in id_folder except in_use, ignoring failures. The comparison is on path
// text, not on the disk: in_use must be spelled from the same root as id_folder, or it will not
// match its own entry and goes with the rest.
void prune_download_copies(const fs::path& id_folder, const fs::path& in_use) {
  auto entries = yvex_vantry::list_dir_entries(id_folder);
  if (!entries) return;
  const fs::path keep = in_use.lexically_normal();
  for (const auto& entry : *entries) {
    if (entry.lexically_normal() == keep) continue;
    std::error_code ec;
    fs::remove_all(entry, ec);
  }
}

void import_translation(ImportRequest request) {
  JobContext ctx(request.job, request.wake);
  const std::string language = request.language;
  run_translation_job(ctx, language, [&] { return import_translation_work(request); });
}

void remove_installed_pack(RemoveRequest request) {
  JobContext ctx(request.job, request.wake);
  run_translation_job(ctx, request.language, [&] { return remove_installed_pack_work(request); });
}

void list_translations_job(const JobContext& ctx, const TranslationServer& server) {
  run_listing_job(ctx, "", community_server_label(server.settings), [&] {
    // Built inside the callback so that an exception thrown while making the client is caught by
    // run_listing_job.
    auto client = job_patch_client(server);
    return yvex_vantry::list_server_translations(*client);
  });
}

// Runs the lister and stores its result in the job. There are three endings: a list, a returned
// error, or an exception, and all of them clear the running state and wake the launcher.
void run_listing_job(const JobContext& ctx, std::string_view label, const std::string& server_label,
                     const ServerLister& list) {
  // Counted until the listing is stored and the launcher woken, so that the exit waits for it.
  ImportWorkerScope counted;
  // Stays empty when the lister throws, which tells the store step below that the handler has
  // already set the outcome.
  std::optional<Result<std::vector<ServerTranslation>, Error>> listed;
  try {
    listed.emplace(list());
  } catch (...) {
    // The worker's entry point: a fatal error ends this listing, never the launcher.
    const std::string text = fmt::format("internal error: {}", panic_message(std::current_exception()));
    YVEX_LOG(Error, kImportLog, "translations: job \"{}\" {}", excerpt(label), text);
    std::lock_guard lock(ctx.job()->mutex);
    TranslationJob& j = ctx.job()->job;
    ++j.failures;
    j.outcome = JobOutcome{JobOutcome::Failed{label.empty() ? server_label : std::string(label), text}};
  }
  {
    std::lock_guard lock(ctx.job()->mutex);
    TranslationJob& j = ctx.job()->job;
    if (listed && listed->ok()) {
      j.server_list = std::move(*listed).value();
    } else if (listed) {
      j.outcome = JobOutcome{JobOutcome::Failed{server_label, listed->error().chain()}};
    }
    // Reached on all three endings, under the same lock as the result, so a reader that sees the
    // new generation also sees what belongs to it.
    ++j.generation;
    j.running.reset();
  }
  ctx.wake();
}

// Cuts a server address down to its host for display, dropping any user part so that credentials
// don't show. After the scheme, "u@host:81/x" becomes "u@host:81", then "host:81", then "host".
// The path goes before the search for "@", so an "@" in the path is not mistaken for the user's.
// Text without "://" comes back whole.
std::string community_server_label(const yvex_vantry::ImporterSettings& settings) {
  std::string_view rest = settings.server_base;
  const auto scheme = rest.find("://");
  if (scheme == std::string_view::npos) return std::string(rest);
  rest = rest.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // A bracketed address keeps its brackets; any other host ends at its port.
  const auto end = rest.starts_with('[') ? rest.find(']') + 1 : rest.find(':');
  return std::string(rest.substr(0, end == 0 ? std::string_view::npos : end));
}

// The static is set up once, even with several threads calling, so every scope and every cancel
// pointer refers to the same group.
ExitStoppedWorkers& translation_workers() {
  static ExitStoppedWorkers& group = new_exit_stopped_group();
  return group;
}

std::size_t running_translation_workers() { return translation_workers().running(); }

}  // namespace yvex
