/*
 * Brings a list of files into the cache with a fixed number of threads. run_scoped_downloads first
 * drops the entries whose cached copy already matches, then starts download_worker on several
 * threads that share one DownloadShared. The workers claim entries through an atomic index, fetch
 * over HTTP and store through write_cache_file, which puts the parent folders in place first. A
 * failed file adds a text to the shared error list and the run goes on; an exception ends the
 * worker it hits and is rethrown once the threads have joined.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include <yvex/file.hpp>
#include <yvex/hash.hpp>

#include "yvex_vantry/manage.hpp"

namespace fs = std::filesystem;

namespace yvex_vantry {

namespace {

yvex::Error downloads_system_error(int code) { return yvex::Error(std::error_code(code, std::system_category()).message()); }

// A single write may take fewer bytes than asked, so the loop goes on from what was accepted. On
// false, errno still holds the cause, which the caller reads.
bool downloads_write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Creates the root with its parents in one call, then walks the parts below it one by one,
// refusing a symbolic link or a non-folder. For root /c and folder /c/a/b it checks /c/a, then
// /c/a/b. A folder that is not under the root is created directly, without this walk.
yvex::Result<void, yvex::Error> make_cache_folders(const fs::path& root, const fs::path& folder) {
  const fs::path below = folder.lexically_relative(root);
  const bool inside = !root.empty() && !below.empty() && *below.begin() != "..";
  std::error_code ec;
  fs::create_directories(inside ? root : folder, ec);
  if (ec) return yvex::err(yvex::Error(ec.message()));
  if (!inside || below == ".") return {};
  fs::path at = root;
  for (const fs::path& part : below) {
    at /= part;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      // EEXIST counts as success because another worker may have made the same folder in between;
      // the second lstat then looks at what is really there.
      if (errno != ENOENT || (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST)) return yvex::err(downloads_system_error(errno));
      if (::lstat(at.c_str(), &st) != 0) return yvex::err(downloads_system_error(errno));
    }
    if (S_ISLNK(st.st_mode)) return yvex::err(downloads_system_error(ELOOP));
    if (!S_ISDIR(st.st_mode)) return yvex::err(downloads_system_error(ENOTDIR));
  }
  return {};
}

yvex::Result<void, yvex::Error> write_cache_file(const fs::path& path, std::span<const std::uint8_t> bytes,
                                                 const fs::path& cache_root) {
  if (path.has_parent_path()) YVEX_CHECK(make_cache_folders(cache_root, path.parent_path()));
  static std::atomic<std::uint64_t> serial{0};
  // The temporary file sits beside its target so that the rename stays within one folder and swaps
  // the content in one step. Process id and serial keep names apart between processes and threads:
  // a.js in process 7 gives .a.js.7-0.part first.
  const fs::path temp =
      path.parent_path() / fmt::format(".{}.{}-{}.part", path.filename().string(), ::getpid(), serial.fetch_add(1));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return yvex::err(downloads_system_error(errno));
  if (!downloads_write_all(fd, bytes)) {
    // Saved at once, since close and unlink may overwrite errno.
    const int e = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return yvex::err(downloads_system_error(e));
  }
  if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    return yvex::err(downloads_system_error(e));
  }
  return {};
}

// True for a missing file, a link or other non-regular file, a failed read or a CRC32 mismatch. A
// file that was kept despite the CRC warning is therefore fetched again while its entry lists the
// same CRC32.
bool needs_download(const DownloadEntry& entry) {
  struct stat st {};
  if (::lstat(entry.destination.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  auto bytes = yvex::read_regular_file(entry.destination, kBodyLimit);
  if (!bytes) return true;
  return yvex::crc32(*bytes) != entry.crc32;
}

void download_worker(DownloadShared& shared) {
  const std::uint64_t count = shared.entries.size();
  for (;;) {
    // The atomic increment gives an index to one worker alone; the first index past the end stops
    // that worker.
    const std::uint64_t index = shared.next.fetch_add(1);
    if (index >= count) return;
    const DownloadEntry& entry = *shared.entries[index];
    std::optional<yvex::Error> failure;
    auto body = http_get(shared.client, entry.url);
    if (!body) {
      failure = std::move(body).error();
    } else {
      const std::uint64_t length = body->size();
      const std::uint64_t before = shared.total_bytes.fetch_add(length);
      // The addition stays even when it fails the file, so every later file fails too.
      if (before + length > shared.client.options.language_limit) {
        failure = yvex::Error(
            fmt::format("{}: language larger than {} MiB", entry.url, shared.client.options.language_limit >> 20));
      } else {
        if (yvex::crc32(*body) != entry.crc32)
          shared.report.step(fmt::format("  warning: {}: CRC32 differs from files.js (kept)", entry.url));
        auto written = write_cache_file(entry.destination, *body, entry.cache_root);
        if (!written) failure = std::move(written).error();
      }
    }
    if (failure) {
      std::string text = failure->chain();
      std::lock_guard lock(shared.errors_mutex);
      shared.errors.push_back(std::move(text));
    }
    const std::uint64_t done = shared.done.fetch_add(1) + 1;
    if (shared.report_progress) shared.report.progress(done, count);
  }
}

void run_scoped_workers(std::size_t count, const std::function<void()>& work) {
  std::mutex failure_mutex;
  std::exception_ptr failure;
  auto body = [&] {
    try {
      work();
    } catch (...) {
      std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  // Reserved outside the try, so a throw here happens while no thread is running yet.
  threads.reserve(count);
  try {
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back(body);
  } catch (...) {
    // A thread that cannot be started ends the run like a worker's fatal error, after the
    // started ones have finished.
    std::lock_guard lock(failure_mutex);
    if (!failure) failure = std::current_exception();
  }
  // Joining comes before the rethrow because the threads use this function's locals and whatever
  // the work refers to in the caller.
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

std::vector<std::string> run_scoped_downloads(PatchClient& client, std::span<const DownloadEntry> entries,
                                              yvex::StepReporter& report, bool report_progress) {
  std::vector<const DownloadEntry*> wanted;
  // The list holds pointers into entries, which therefore has to stay in place until the workers
  // are done.
  for (const DownloadEntry& e : entries)
    if (needs_download(e)) wanted.push_back(&e);
  if (report_progress) report.progress(0, wanted.size());
  DownloadShared shared{.entries = wanted, .client = client, .report = report, .report_progress = report_progress};
  run_scoped_workers(kDownloadWorkers, [&] { download_worker(shared); });
  // No lock is needed here, as the workers have been joined. An empty result means that no file
  // failed.
  return std::move(shared.errors);
}

}  // namespace yvex_vantry
