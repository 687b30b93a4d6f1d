/*
 * Runs one update job: it fetches a list of checksums, finds the digest listed for the release's
 * asset, downloads the asset into a folder of its own while hashing it, and starts the file as a
 * separate process once the two digests agree. self_update_thread is the worker's body, and
 * run_job holds the order of the steps and returns the final stage. Progress goes through one
 * mutex-guarded record, written with report_update_progress and read with read_update_progress.
 * The job's cancel flag is handed to both transfers. Once the folder exists, every path that does
 * not end in a started installer removes it again.
 */
#include "yvex_app/selfupdate/self_update.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "yvex/hash.hpp"
#include "yvex/log.hpp"
#include "yvex/text.hpp"

extern char** environ;

namespace yvex {

namespace {

constexpr std::string_view kSelfUpdateTarget = "yvex::selfupdate";
// 10 * 1024 * 1024 bytes. The sums list is gathered in memory, so this bounds what a long response
// can take; a body of exactly this size still passes.
constexpr std::uint64_t kSumsCap = 10485760;

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Hex digits compare without regard to case, so the result does not depend on whether to_hex
// writes "AB" or "ab". Digests of different length never match.
bool digests_match(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

SelfUpdateError network_error(std::string detail) { return {SelfUpdateError::Kind::Network, std::move(detail)}; }

// Takes the code as an argument so that callers read errno straight after the failed call, before
// another library call can overwrite it.
std::string errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

// run_job dereferences asset_name and sums_url after this check, so both must be present here. The
// name becomes the last part of a local path, hence no separators or colons: "setup.exe" passes,
// while "../setup.exe" is refused for its slash and would otherwise leave the job folder.
bool fit_for_update(const ReleaseInfo& release) {
  if (!release.asset_name || release.asset_name->empty() || !release.sums_url) return false;
  const std::string& name = *release.asset_name;
  if (name.find_first_of("/\\:") != std::string::npos) return false;
  return name.ends_with(".exe");
}

// A private folder per job: the shared temporary folder is writable by every user, so a
// fixed name there could be another user's link.
Result<std::filesystem::path, SelfUpdateError> make_job_folder(const EnvLookup& env) {
  std::string base = "/tmp";
  // Only an absolute TMPDIR is used; an unset, empty or relative one falls back to /tmp.
  // run_installer changes the child's directory before the file is executed, and an absolute path
  // still names the same file there.
  if (auto tmp = env("TMPDIR"); tmp && !tmp->empty() && (*tmp)[0] == '/') base = *tmp;
  // mkdtemp replaces the six X characters in this buffer with the name it chose and creates the
  // folder with mode 0700, so the string must be writable and is read again afterwards.
  std::string pattern = base + "/yvex-update-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return err(network_error(errno_text(errno)));
  return std::filesystem::path(pattern);
}

// Errors are dropped on purpose of the error_code overload: it does not throw for file system
// faults, so the caller's own failure is still the one reported.
void remove_job_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

UpdateProgress failed(SelfUpdateError error) {
  UpdateProgress p;
  p.stage = UpdateProgress::Stage::Failed;
  p.error = std::move(error);
  return p;
}

// Needs a non-null job.cancel, since the download dereferences it. The sums list is fetched and
// searched first, so a release without a usable digest fails before anything is written to disk.
UpdateProgress run_job(const SelfUpdateJob& job) {
  if (!fit_for_update(job.release)) return failed({SelfUpdateError::Kind::Sums, {}});
  auto sums = update_http_get(job.agent, *job.release.sums_url, kSumsCap, job.cancel.get());
  if (!sums) return failed(sums.error());
  auto expected = find_sums_digest(sums.value(), *job.release.asset_name);
  if (!expected) return failed({SelfUpdateError::Kind::Sums, {}});
  auto folder = make_job_folder(job.env);
  if (!folder) return failed(folder.error());
  std::filesystem::path file = folder.value() / *job.release.asset_name;
  auto digest = download_with_sha256(job.agent, job.release.download_url, file, *job.cancel, job.progress, job.repaint);
  if (!digest) {
    remove_job_folder(folder.value());
    // An error that holds no SelfUpdateError means the user cancelled, which gets its own stage
    // instead of Failed and so is not logged as a failure.
    if (!digest.error()) {
      UpdateProgress p;
      p.stage = UpdateProgress::Stage::UserCancelled;
      return p;
    }
    return failed(*digest.error());
  }
  UpdateProgress verifying;
  verifying.stage = UpdateProgress::Stage::Verifying;
  // Reported from here because it is an intermediate stage; the stage that run_job returns is
  // reported by self_update_thread.
  report_update_progress(job.progress, job.repaint, verifying);
  if (!digests_match(*expected, digest.value())) {
    remove_job_folder(folder.value());
    return failed({SelfUpdateError::Kind::Hash, {}});
  }
  auto started = run_installer(file);
  if (!started) {
    remove_job_folder(folder.value());
    return failed({SelfUpdateError::Kind::Install, started.error()});
  }
  // The job folder stays in place on this path, because the installer that was just started runs
  // from it.
  UpdateProgress installing;
  installing.stage = UpdateProgress::Stage::Installing;
  return installing;
}

}  // namespace

// Gives a one-line form for the log. Only Network and Install carry their detail; quotes and
// backslashes in it are escaped and a line feed becomes the two characters \n, so a detail of a"b
// is shown as Network("a\"b").
std::string self_update_error_debug(const SelfUpdateError& error) {
  auto quoted = [](std::string_view name, std::string_view detail) {
    std::string out = std::string(name) + "(\"";
    for (char c : detail) {
      if (c == '"' || c == '\\') out += '\\';
      if (c == '\n') {
        out += "\\n";
        continue;
      }
      out += c;
    }
    return out + "\")";
  };
  switch (error.kind) {
    case SelfUpdateError::Kind::Network: return quoted("Network", error.detail);
    case SelfUpdateError::Kind::Sums: return "Sums";
    case SelfUpdateError::Kind::Hash: return "Hash";
    case SelfUpdateError::Kind::Install: break;
  }
  return quoted("Install", error.detail);
}

// Common to the sums fetch and the download, so both run under the same agent limits. The cancel
// flag is not set here; each caller adds its own.
HttpsGetOptions self_update_http_options(const SelfUpdateAgent& agent) {
  HttpsGetOptions options;
  options.user_agent = "yvex-update";
  options.ca_pem = agent.ca_pem;
  options.connect_limit = agent.connect_limit;
  options.header_limit = agent.header_limit;
  options.low_speed_bytes = 1;
  options.low_speed_window = agent.low_speed_window;
  options.buffer_size = 65536;
  return options;
}

void report_update_progress(const UpdateProgressHandle& record, const std::function<void()>& repaint,
                            UpdateProgress stage) {
  {
    // The lock ends before repaint runs. A repaint callback that calls read_update_progress on the
    // same thread would otherwise wait for a mutex that thread already holds.
    std::lock_guard lock(record->mutex);
    record->progress = std::move(stage);
  }
  if (repaint) repaint();
}

// Returns a copy made under the lock, so the caller can use it while the worker writes the next
// stage.
UpdateProgress read_update_progress(const UpdateProgressHandle& record) {
  std::lock_guard lock(record->mutex);
  return record->progress;
}

Result<std::string, SelfUpdateError> update_http_get(const SelfUpdateAgent& agent, const std::string& url,
                                                     std::uint64_t cap, const std::atomic<bool>* cancel) {
  std::string body;
  HttpsGetOptions options = self_update_http_options(agent);
  options.cancel = cancel;
  auto outcome = https_get(
      url, options, [](std::optional<std::uint64_t>) {},
      [&](std::span<const std::uint8_t> bytes) {
        // Returning false stops the transfer, which is reported below as Stopped. The test comes
        // before the append, so body never grows past cap.
        if (body.size() + bytes.size() > cap) return false;
        body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
      });
  switch (outcome.kind) {
    case HttpsGetOutcome::Kind::Done:
      // The check needs the whole body, because a multi-byte character can be split between two
      // chunks.
      if (!is_valid_utf8(body)) return err(network_error("the response is not UTF-8 text"));
      return body;
    case HttpsGetOutcome::Kind::Stopped:
      return err(network_error(fmt::format("the response is longer than {} bytes", cap)));
    case HttpsGetOutcome::Kind::Short:
      return err(network_error(fmt::format("{} of {} bytes", outcome.received, outcome.declared.value_or(0))));
    case HttpsGetOutcome::Kind::Cancelled:
    case HttpsGetOutcome::Kind::Failed: break;
  }
  return err(network_error(outcome.error));
}

// Expects 64 hex digits, a space, then a space or '*', then the name: indexes 0 to 63, 64, 65 and
// from 66 on. The name must match exactly, the first matching line wins, and the digest is
// returned in lower case.
std::optional<std::string> find_sums_digest(std::string_view text, std::string_view name) {
  std::size_t start = 0;
  // The bound includes text.size(), which substr accepts as a start: text ending in a line feed
  // gives one last empty line, which the length test skips, and the loop then breaks.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 66 && line[64] == ' ' && (line[65] == ' ' || line[65] == '*')) {
      bool hex = true;
      for (std::size_t i = 0; i < 64; ++i) hex = hex && hex_digit(line[i]);
      if (hex && line.substr(66) == name) {
        std::string digest(line.substr(0, 64));
        for (char& c : digest) c = ascii_lower(c);
        return digest;
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

// On success returns the hex digest of the received bytes. An error with an empty optional means
// cancelled; otherwise it holds the reason. A partial file is closed but left at path, and the
// caller removes it.
Result<std::string, std::optional<SelfUpdateError>> download_with_sha256(const SelfUpdateAgent& agent,
                                                                         const std::string& url,
                                                                         const std::filesystem::path& path,
                                                                         const std::atomic<bool>& cancel,
                                                                         const UpdateProgressHandle& record,
                                                                         const std::function<void()>& repaint) {
  HttpsGetOptions options = self_update_http_options(agent);
  options.cancel = &cancel;
  int fd = -1;
  std::optional<SelfUpdateError> write_error;
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  std::optional<int> last_percent;
  Sha256 digest;
  // Mode 0700: the installer is started from this file.
  auto open_file = [&]() {
    if (fd >= 0) return true;  // opened once, whatever the transfer reports twice
    // O_EXCL makes the open fail if the name already exists, so the file written is one this call
    // created. O_CLOEXEC keeps the descriptor out of the installer and other child processes.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) write_error = network_error(errno_text(errno));
    return fd >= 0;
  };
  auto outcome = https_get(
      url, options,
      [&](std::optional<std::uint64_t> declared) {
        total = declared;
        open_file();
      },
      [&](std::span<const std::uint8_t> bytes) {
        if (fd < 0) return false;
        digest.update(bytes);
        std::size_t done = 0;
        // write may take only part of the chunk, so the loop goes on from done until all bytes are
        // out. A call interrupted by a signal is simply repeated.
        while (done < bytes.size()) {
          ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            // A return of 0 does not set errno, so a full disk is given as the reason in that
            // case.
            write_error = network_error(errno_text(n < 0 ? errno : ENOSPC));
            return false;
          }
          done += static_cast<std::size_t>(n);
        }
        received += bytes.size();
        std::optional<float> fraction;
        int percent = 0;
        // Without a declared length, or with one of 0, there is no fraction and percent stays 0,
        // so only the first chunk is reported.
        if (total && *total != 0) {
          double f = std::min(1.0, static_cast<double>(received) / static_cast<double>(*total));
          fraction = static_cast<float>(f);
          percent = static_cast<int>(*fraction * 100.0f);
        }
        // Reports only when the whole percent changes, not on each chunk. With 2000 bytes
        // declared, 30 received gives 1 percent, and the next report waits until 40 are in.
        // last_percent starts empty, so the first chunk is reported even at 0.
        if (last_percent != percent) {
          UpdateProgress p;
          p.fraction = fraction;
          report_update_progress(record, repaint, p);
          last_percent = percent;
        }
        return true;
      });
  auto close_file = [&] {
    if (fd >= 0) ::close(fd);
    fd = -1;
  };
  // Tested before write_error, so a cancelled transfer counts as cancelled even if a write had
  // failed as well.
  if (outcome.kind == HttpsGetOutcome::Kind::Cancelled) {
    close_file();
    return err(std::optional<SelfUpdateError>());
  }
  // Gives fsync below a real descriptor when the transfer finished without opening the file. If
  // this open fails, it sets write_error, which the next test returns.
  if (outcome.kind == HttpsGetOutcome::Kind::Done && fd < 0 && !write_error) open_file();  // no headers callback
  if (write_error) {
    close_file();
    return err(std::optional<SelfUpdateError>(*write_error));
  }
  switch (outcome.kind) {
    case HttpsGetOutcome::Kind::Done: break;
    case HttpsGetOutcome::Kind::Short:
      close_file();
      return err(std::optional<SelfUpdateError>(network_error(fmt::format("{} of {} bytes", received, total.value_or(0)))));
    default:
      close_file();
      return err(std::optional<SelfUpdateError>(network_error(outcome.error)));
  }
  // Write errors the system has held back show up here, so a digest is not returned for data that
  // failed to reach the disk.
  if (::fsync(fd) != 0) {
    auto error = network_error(errno_text(errno));
    close_file();
    return err(std::optional<SelfUpdateError>(error));
  }
  close_file();
  if (total && *total != 0 && *total != received)
    return err(std::optional<SelfUpdateError>(network_error(fmt::format("{} of {} bytes", received, *total))));
  auto sum = digest.finish();
  return to_hex(sum);
}

// Success means the process was started, not that it has finished; its exit status is discarded.
Result<void, std::string> run_installer(const std::filesystem::path& path) {
  std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::temp_directory_path();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::string file = path.string();
  char arg_s[] = "/S";
  char arg_update[] = "/UPDATE";
  // posix_spawn takes pointers to non-const char, so the arguments are writable local arrays
  // rather than string literals.
  char* argv[] = {file.data(), arg_s, arg_update, nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, file.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so rc is used here and not errno.
  if (rc != 0) return err(errno_text(rc));
  // Nobody waits for the installer; a reaper keeps it from lingering as a zombie.
  try {
    // pid is captured by value because the detached thread outlives this call. If no thread can be
    // started, the installer still runs and the call still succeeds.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
  }
  return {};
}

// One group for the whole process, made on the first call; the language runs this initialiser once
// even when threads race to it.
ExitStoppedWorkers& self_update_workers() {
  static ExitStoppedWorkers& group = new_exit_stopped_group();
  return group;
}

// Takes the job by value, so the thread owns its copy of it for as long as it runs.
void self_update_thread(SelfUpdateJob job) {
  // The exit cancels a download still running and waits, so that its partial file goes.
  const ExitStoppedWorkers::Scope counted(self_update_workers(), job.cancel);
  UpdateProgress outcome = run_job(job);
  if (outcome.stage == UpdateProgress::Stage::Failed)
    YVEX_LOG(Warn, kSelfUpdateTarget, "update: {}", self_update_error_debug(outcome.error));
  // Comes after the log line because it moves outcome away. It is still inside the scope of
  // counted, so the final stage is recorded before the worker leaves the group.
  report_update_progress(job.progress, job.repaint, std::move(outcome));
}

}  // namespace yvex
