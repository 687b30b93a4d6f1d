#pragma once
// The translation jobs of the launcher: the import, which builds one language's pack from the
// patch server on this device and moves it into place, the removal of an installed pack, and
// the server's list of languages. Each runs to its end on the calling (worker) thread and
// reports only through the shared job record.
//
// Folders, all under the configuration folder: "packs/{id}" an installed pack (id = "lang_"
// and the language code), "packs/.{id}.new" the pack while it is built, "vantry/{id}" the
// downloaded patch files of that language.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <yvex_vantry/manage.hpp>
#include <yvex_vantry/settings.hpp>

#include "yvex_app/shell/exit_stop.hpp"
#include "yvex_app/translations/job.hpp"

namespace yvex {

// Where the jobs fetch from: the built-in server of the importer's settings, trusted through
// the system's certificates unless a certificate is given (a test's loopback server).
struct TranslationServer {
  yvex_vantry::ImporterSettings settings = yvex_vantry::default_importer_settings();
  std::string ca_pem;
  yvex_vantry::RetrySleeper sleeper;  // the pause before a retry; empty: the thread sleeps
};

// A data file handed over whole, in place of a game folder to search.
struct GameDataFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

struct ImportRequest {
  std::string language;
  std::filesystem::path config_folder;
  std::variant<std::filesystem::path, GameDataFile> game_data;  // the game folder, or a file
  SharedTranslationJob job;
  std::function<void()> wake;
  TranslationServer server;
};

struct RemoveRequest {
  std::string language;
  std::filesystem::path config_folder;
  SharedTranslationJob job;
  std::function<void()> wake;
};

// The largest data file an import reads.
inline constexpr std::uint64_t kImportDataLimit = 1ull << 30;

// The whole job: the work under the fatal-error guard, then the job's end.
void import_translation(ImportRequest request);
void remove_installed_pack(RemoveRequest request);
// The work alone, for a job started through `start_translation_job`.
Result<JobOutcome, Error> import_translation_work(ImportRequest& request);
Result<JobOutcome, Error> remove_installed_pack_work(const RemoveRequest& request);
// The listing's worker body: the server's list, or on failure a Failed outcome in the name of
// the server (`community_server_label`), stored into the record; then the generation rises,
// `running` is cleared and the readers are woken.
void list_translations_job(const JobContext& ctx, const TranslationServer& server);
// The same around any way of listing, under the fatal-error guard. A fatal error (a summary
// worker's among them) is logged as "translations: job \"{label}\" internal error: {message}";
// then, under the lock, `failures` rises by one and the Failed outcome names the label, or the
// server when the label is empty; then the listing ends as above.
using ServerLister = std::function<Result<std::vector<ServerTranslation>, Error>()>;
void run_listing_job(const JobContext& ctx, std::string_view label, const std::string& server_label,
                     const ServerLister& list);
// The name a failed listing is shown under: the host of the patch server's address.
std::string community_server_label(const yvex_vantry::ImporterSettings& settings);

// ---- the pieces ----

// The data file of a game folder: "yvex.pak" first, then "yvex.dat", regular files named
// without ASCII case; a folder that does not list holds neither.
Result<std::filesystem::path, Error> find_game_data_file(const std::filesystem::path& game_folder);
// Moves the built folder to the install folder. What an earlier swap cut short is settled first
// (as `recover_pack_installs` does); the built files are synced to the disk; an installed pack
// is then renamed aside (".{name}.old" beside it), the new one moved in, and the old one
// deleted; when the move fails the old one goes back. A crash at any point leaves the old pack
// or the new one installed once the aside is recovered, and at most the build folder besides.
Result<void, Error> replace_pack_folder(const std::filesystem::path& built, const std::filesystem::path& install);
// At start: every ".{name}.old" of the "packs" folder whose "{name}" is missing (a swap cut off
// between its two moves) is moved back to "{name}"; one beside its installed pack is removed.
// Failures are logged.
void recover_pack_installs(const std::filesystem::path& packs);
// The folder of an installed pack of the language that a removal may delete: a real folder
// (not a link) directly inside the configuration folder's "packs", holding a regular
// "pack.toml"; else "{}: no installed pack".
Result<std::filesystem::path, Error> removable_pack_folder(const std::filesystem::path& config_folder,
                                                           std::string_view language);
// Removes every entry of the language's download folder but the copy in use (paths compared
// component by component); failures are passed over.
void prune_download_copies(const std::filesystem::path& id_folder, const std::filesystem::path& in_use);

// The translation jobs' workers: the program's exit stops them (their transfers are
// cancelled) and waits until they have ended.
ExitStoppedWorkers& translation_workers();
// Jobs still running on their detached workers.
std::size_t running_translation_workers();

}  // namespace yvex
