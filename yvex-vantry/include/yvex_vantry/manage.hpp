#pragma once
// The patch-server side of the importer: the shared client, whole-document fetches with
// retries, the download workers with their CRC-32 checks and size caps, the repository lookup
// through the root repository's neighbours, the dependency chain, the fetch of a language's
// chain into the download cache, and the survey behind the server's list of languages.
// Everything here blocks and runs on worker threads, never on the UI thread; reports go
// through a `yvex::StepReporter`.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <yvex/error.hpp>
#include <yvex/progress.hpp>
#include <yvex/result.hpp>
#include <yvex_net/https.hpp>

#include "yvex_vantry/fontchain.hpp"
#include "yvex_vantry/lib.hpp"
#include "yvex_vantry/settings.hpp"

namespace yvex_vantry {

inline constexpr std::uint64_t kBodyLimit = 32ull << 20;       // one response body
inline constexpr std::uint64_t kLanguageLimit = 512ull << 20;  // one download run
inline constexpr int kFetchAttempts = 3;
inline constexpr std::size_t kDownloadWorkers = 8;
inline constexpr std::size_t kChainFileCountLimit = 5000;
inline constexpr unsigned kDependencyDepth = 8;
// A longer neighbour list is cut here: each dead neighbour costs three attempts of up to the
// whole time limit.
inline constexpr std::size_t kNeighbourLimit = 64;
inline constexpr std::uint64_t kListedFileCap = 47;  // the game's translatable text files
inline constexpr std::size_t kFoldVisitLimit = 9;    // the patch and 8 dependencies

// The pause before a retry; tests pass a quicker one.
using RetrySleeper = std::function<void(std::chrono::milliseconds)>;

struct PatchClientOptions {
  std::string server_base;      // the built-in patch server, ends in "/"
  std::string server_domain;    // its host, for ordering neighbours
  std::string root_repository;  // the repository it serves
  std::string ca_pem;           // the trusted certificates; empty: the system's store
  std::chrono::milliseconds time_limit{60000};  // each whole request, body included
  RetrySleeper sleeper;                         // empty: the thread sleeps
  std::uint64_t language_limit = kLanguageLimit;
  // When set and raised, every transfer ends at once and no further attempt is made.
  const std::atomic<bool>* cancel = nullptr;
};
PatchClientOptions patch_client_options(const ImporterSettings& settings = default_importer_settings());

// Shared by reference between every fetch and worker of one import or one listing.
struct PatchClient {
  explicit PatchClient(PatchClientOptions options);
  PatchClientOptions options;
  yvex::HttpsShare agent;
  // repository id → server base address; the root repository's entry never changes.
  std::mutex servers_mutex;
  std::map<std::string, std::string> servers;
  // The root repository's neighbour list once read, and the neighbours that failed a probe
  // (not asked again by this client).
  std::mutex neighbours_mutex;
  std::optional<std::vector<std::string>> neighbours;
  std::set<std::string> failed_neighbours;
};

std::shared_ptr<PatchClient> default_patch_servers(PatchClientOptions options = patch_client_options());

// The whole body of a GET, three attempts after pauses of 0.5 s and 1 s. A request failure
// reads "GET {url}: {client's message}", a body failure only its own message.
yvex::Result<std::vector<std::uint8_t>, yvex::Error> http_get(PatchClient& client, const std::string& url);

// "/"-separated path bytes for an address: every byte outside the unreserved set and "/"
// percent-encoded (a blank as "%20").
std::string encode_url_path(std::string_view path);

// ---- downloads -----------------------------------------------------------------------------

struct DownloadEntry {
  std::string url;
  std::filesystem::path destination;
  std::uint32_t crc32 = 0;
  // The cache folder the destination lies in (empty: none): see `write_cache_file`.
  std::filesystem::path cache_root{};
};

struct DownloadShared {
  std::atomic<std::uint64_t> next{0};
  std::span<const DownloadEntry* const> entries;
  PatchClient& client;
  std::atomic<std::uint64_t> total_bytes{0};
  yvex::StepReporter& report;
  bool report_progress = true;
  std::mutex errors_mutex{};
  std::vector<std::string> errors{};
  std::atomic<std::uint64_t> done{0};
};

// Creates the parent folders and writes the bytes under a fresh temporary name beside the
// file, then renames it into place: a link at the file's place is replaced, never followed.
// Below `cache_root` no folder may be a link either (see `make_cache_folders`). Errors are the
// system's message alone.
yvex::Result<void, yvex::Error> write_cache_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                                 const std::filesystem::path& cache_root = {});
// Makes `folder` with its missing parents. The folders below `root` are looked at one by one
// before anything is made in them: a link among them is refused as a link at a cache file's
// own place is (the system's "too many levels of symbolic links"), so that nothing is written
// where a planted link points.
yvex::Result<void, yvex::Error> make_cache_folders(const std::filesystem::path& root, const std::filesystem::path& folder);

// Claims entries until none is left; every failure becomes one text in `errors`.
void download_worker(DownloadShared& shared);
// False when the destination is a regular file (not a link) whose CRC-32 is the entry's.
bool needs_download(const DownloadEntry& entry);
// Runs `count` copies of `work` on threads of their own and joins them all; an exception that
// ends one of them (a fatal error) is thrown again here, after the join.
void run_scoped_workers(std::size_t count, const std::function<void()>& work);
// Leaves out intact files, reports (0, number left), runs eight workers and gives their
// failures. Without `report_progress` no progress is reported at all.
std::vector<std::string> run_scoped_downloads(PatchClient& client, std::span<const DownloadEntry> entries,
                                              yvex::StepReporter& report, bool report_progress = true);

// ---- repositories and patches --------------------------------------------------------------

struct FetchedPatch {
  std::string repo;
  std::string patch;
  std::string base_url;  // "{server}{patch}/"
  std::vector<std::uint8_t> files_js;
  Json patch_js;
  FileMap files;
};

std::vector<std::string> neighbour_urls(const Json& repo_js);
// Addresses on the built-in domain first, each group in its own order.
void order_neighbours(std::vector<std::string>& urls, std::string_view server_domain);
yvex::Result<std::string, yvex::Error> find_repository_server(PatchClient& client, const std::string& repo);
yvex::Result<FetchedPatch, yvex::Error> fetch_patch(PatchClient& client, const std::string& repo,
                                                    const std::string& patch);

struct ChainContext {
  std::vector<FetchedPatch> chain{};
  std::set<std::string> visited{};  // "{repo}/{patch}"
  yvex::StepReporter& report;
};
// Depth-first from the patch: every patch after the ones it depends on; only the starting
// patch's failure is an error, a dependency's is a warning line.
yvex::Result<void, yvex::Error> resolve_patch_dependencies(PatchClient& client, const std::string& repo,
                                                           const std::string& patch, ChainContext& context,
                                                           unsigned depth);

// ---- the chain fetch -----------------------------------------------------------------------

// A picture of the game folder: a safe name of at least 5 bytes that, lower-cased, starts with
// "yvex/" and ends with ".png" or ".jpg".
bool is_patch_image(std::string_view name);

// "lang_" and at least one more character, each a lower-case ASCII letter, a digit or "-".
bool is_language_patch_id(std::string_view id);
// "de" → "lang_de", "lang_de" → "lang_de"; anything else is "{}: not a language code".
yvex::Result<std::string, yvex::Error> patch_id_for_language(std::string_view language);

struct PatchChain {
  std::filesystem::path cache_dir;                // root / patch id / revision
  std::vector<std::filesystem::path> patch_dirs;  // every language patch's folder, chain order
  std::string title;
  FontDeclarations fonts;  // the declared fonts and the face of the per-game document
};

// Resolves, downloads (reusing intact files) and records the chain of one language patch
// under `root` (the configuration folder's "vantry").
yvex::Result<PatchChain, yvex::Error> fetch_translation_chain(PatchClient& client, const std::string& patch_id,
                                                              const std::filesystem::path& root,
                                                              yvex::StepReporter& report);

// ---- the server's languages ----------------------------------------------------------------

struct ServerPatch {
  std::string id;
  std::string title;
};

struct ServerPatchInfo {
  std::string title;
  std::vector<std::string> language_dependencies;
  std::set<std::string> files;
  std::uint64_t image_count = 0;
  std::string revision;
};

struct SurveyShared {
  std::atomic<std::uint64_t> next{0};
  std::span<const ServerPatch> patches;
  PatchClient& client;
  std::mutex results_mutex{};
  std::map<std::string, ServerPatchInfo> results{};
};

// One survey worker: claims patches until none is left; a patch whose files.js cannot be had
// is left out.
void survey_server_patches(SurveyShared& shared);

// One language of the server's list.
struct ServerTranslation {
  std::string id;
  std::string title;
  std::vector<std::string> bases;  // the language patches reached through dependencies (≤ 8)
  std::string revision;
  std::uint64_t file_count = 0;   // the patch's own usable files, at most 47
  std::uint64_t total_files = 0;  // with those of its bases, at most 47
  std::uint64_t images = 0;       // the most images of the patch or one of its bases
  bool operator==(const ServerTranslation&) const = default;
};

// The languages of the built-in server, ordered by id, or why there is no list.
yvex::Result<std::vector<ServerTranslation>, yvex::Error> list_server_translations(PatchClient& client);

}  // namespace yvex_vantry
