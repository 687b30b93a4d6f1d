#pragma once
// Patch repositories as a patch server serves them: repo.js (id, neighbours, patch titles),
// and per patch patch.js (title, dependencies, fonts), files.js (each file's CRC-32, computed
// or overridden) and the files themselves. Mounted on a loopback HTTPS server under a path
// prefix, so several "servers" share one port, or written as a local copy.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <yvex/progress.hpp>
#include <yvex_vantry/lib.hpp>

#include "yvex_testkit/https_server.hpp"
#include "yvex_testkit/patch_writer.hpp"

namespace yvex_testkit {

struct RepoPatch {
  std::string id{};
  std::string title{};                                   // empty: no "title" key
  std::vector<std::string> dependencies{};               // as patch.js lists them ("id" or "repo/id")
  std::vector<std::string> fonts{};                      // the keys of patch.js "fonts"
  std::vector<PatchFile> files{};                        // served and listed
  std::map<std::string, std::uint32_t> crc_overrides{};  // files.js values that lie
  std::vector<std::string> listed_only{};                // listed in files.js (CRC 0) but not served
  std::optional<std::string> patch_js{};                 // raw document instead of the built one
  std::optional<std::string> files_js{};                 // likewise
  bool serve_patch_js = true;
  bool serve_files_js = true;

  RepoPatch& add(std::string name, std::string_view text);
  RepoPatch& add(std::string name, std::vector<std::uint8_t> bytes);
};

struct PatchRepoSpec {
  std::string id{};
  std::vector<std::string> neighbours{};  // addresses as repo.js lists them
  std::vector<RepoPatch> patches{};
  std::optional<std::string> repo_js{};  // raw document instead of the built one
  bool serve_repo_js = true;
};

std::string repo_js_text(const PatchRepoSpec& repo);
std::string patch_js_text(const RepoPatch& patch);
std::string patch_repo_files_js(const RepoPatch& patch);
// A path as a client asks for it: blanks and other bytes outside the unreserved set and "/"
// percent-encoded.
std::string url_encoded_path(std::string_view path);

// Routes "{prefix}repo.js", "{prefix}{id}/patch.js", "{prefix}{id}/files.js" and every file at
// "{prefix}{id}/{encoded name}"; `prefix` starts and ends with "/". Answers the server base
// address the client is given.
std::string mount_patch_repo(HttpsServer& server, const std::string& prefix, const PatchRepoSpec& repo);
// The patches as a local copy under `root`, in the order given: one folder per patch with
// its files and files.js.
std::vector<std::filesystem::path> write_repo_local_copy(const std::filesystem::path& root,
                                                         const std::vector<RepoPatch>& patches);

// A dialogue jdiff per MSG file of the game's texts, every box translated, slot n's line
// being `line_prefix` followed by n and `line_suffix`: (file name, document) pairs.
std::vector<std::pair<std::string, std::string>> translated_dialogue_jdiffs(const yvex_vantry::VanillaTexts& vanilla,
                                                                           std::string_view line_prefix,
                                                                           std::string_view line_suffix = "");

// A reporter that keeps every step line and progress pair; safe for several threads.
class RecordingReporter : public yvex::StepReporter {
 public:
  void step(std::string_view text) override;
  void progress(std::uint64_t done, std::uint64_t total) override;
  std::vector<std::string> steps() const;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress_reports() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> steps_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress_;
};

}  // namespace yvex_testkit
