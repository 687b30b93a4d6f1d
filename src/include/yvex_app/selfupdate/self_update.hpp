#pragma once
// The self-update's worker: fetches the release's checksum list, streams the installer through
// SHA-256 into a private folder of its own, compares the digests and starts the installer
// without waiting for it. Every stage goes into a shared progress record the update card
// draws; a cancel flag ends the download from the transfer itself, also while it stalls.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "yvex/result.hpp"
#include "yvex_app/shell/exit_stop.hpp"
#include "yvex_app/shell/platform.hpp"
#include <yvex_net/https.hpp>
#include "yvex_app/update/update_check.hpp"

namespace yvex {

struct SelfUpdateError {
  enum class Kind : std::uint8_t { Network = 0, Sums = 1, Hash = 2, Install = 3 };
  Kind kind = Kind::Network;
  std::string detail;  // Network and Install
  bool operator==(const SelfUpdateError&) const = default;
};
// The variant's name, with Network's and Install's detail as a quoted, escaped string.
std::string self_update_error_debug(const SelfUpdateError& error);

struct UpdateProgress {
  enum class Stage : std::uint8_t { Failed = 0, Downloading = 1, Verifying = 2, Installing = 3, UserCancelled = 4 };
  Stage stage = Stage::Downloading;
  std::optional<float> fraction;  // Downloading
  SelfUpdateError error;          // Failed
  bool operator==(const UpdateProgress&) const = default;
};

struct UpdateProgressRecord {
  std::mutex mutex;
  UpdateProgress progress;
};
using UpdateProgressHandle = std::shared_ptr<UpdateProgressRecord>;
using UpdateCancelFlag = std::shared_ptr<std::atomic<bool>>;

// The client settings of a job; tests shorten the limits and trust their loopback server.
struct SelfUpdateAgent {
  std::string ca_pem;
  std::chrono::milliseconds connect_limit{15000};
  std::chrono::milliseconds header_limit{30000};
  // Under 1 byte a second for this long fails the download: a stalled server would
  // otherwise hold the job forever.
  std::chrono::seconds low_speed_window{60};
};
HttpsGetOptions self_update_http_options(const SelfUpdateAgent& agent);

struct SelfUpdateJob {
  ReleaseInfo release;
  UpdateProgressHandle progress;
  std::function<void()> repaint;
  UpdateCancelFlag cancel;
  SelfUpdateAgent agent;
  EnvLookup env = process_env;  // TMPDIR
};

// The job's worker body. It counts in the self-update workers, which the program's exit
// cancels and waits for: a download cut short there removes its partial file like any other.
void self_update_thread(SelfUpdateJob job);
ExitStoppedWorkers& self_update_workers();
void report_update_progress(const UpdateProgressHandle& record, const std::function<void()>& repaint,
                            UpdateProgress stage);
UpdateProgress read_update_progress(const UpdateProgressHandle& record);

// A GET whose body is read whole up to `cap` bytes as UTF-8 text.
// `cancel`, when given and raised, ends the request at once.
Result<std::string, SelfUpdateError> update_http_get(const SelfUpdateAgent& agent, const std::string& url,
                                                     std::uint64_t cap, const std::atomic<bool>* cancel = nullptr);
std::optional<std::string> find_sums_digest(std::string_view text, std::string_view name);

// The digest in lower-case hex, or the error; an error of none means the user cancelled.
Result<std::string, std::optional<SelfUpdateError>> download_with_sha256(const SelfUpdateAgent& agent,
                                                                         const std::string& url,
                                                                         const std::filesystem::path& path,
                                                                         const std::atomic<bool>& cancel,
                                                                         const UpdateProgressHandle& record,
                                                                         const std::function<void()>& repaint);
// Starts the file with "/S" and "/UPDATE" in its own folder; the child is reaped, not awaited.
Result<void, std::string> run_installer(const std::filesystem::path& path);

}  // namespace yvex
