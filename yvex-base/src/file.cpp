/*
 * Reads whole files into memory, replaces files so that a reader finds either the old bytes or the
 * new ones, and flushes folder trees to the disk. A replacing write goes through a sibling
 * temporary: create, write, fsync, close, rename, then a sync of the folder; an observer asked
 * before the write, sync and rename steps can turn each into a failure. The temporary's name
 * carries its writer's pid, by which a later write to the same target finds and deletes what dead
 * processes left. Apart from this, a mutex-guarded queue keeps save failures until they are taken.
 */
#include "yvex/file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>

namespace yvex {
namespace {

// Reads errno at the moment of the call, so it has to run before a close or any other call that
// may overwrite it.
std::error_code last_errno() { return {errno, std::generic_category()}; }

// write may take fewer bytes than asked, so the loop goes on from `done`; EINTR repeats the same
// request. On an error the bytes already written stay in the file, which is why write_file_safely
// deletes the temporary then.
Result<void, std::error_code> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(last_errno());
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Atomic, so that the observer can be exchanged while other threads are writing; null stands for
// no observer.
std::atomic<FileStepObserver>& step_observer() {
  static std::atomic<FileStepObserver> observer{nullptr};
  return observer;
}

// A bare name such as "a.dat" has an empty parent path, which cannot be opened as a folder.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Six letters that no other write of any process is likely to draw at the same moment; the
// exclusive creation settles the rare clash.
constexpr std::string_view kTemporaryAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string temporary_letters() {
  static constexpr std::string_view kLetters = kTemporaryAlphabet;
  static std::atomic<std::uint64_t> counter{0};
  std::array<std::uint8_t, 6> bytes{};
  // When the random source cannot fill all six bytes at once, counter and clock stand in; the
  // counter gives two calls within one clock tick different values.
  if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) != static_cast<ssize_t>(bytes.size())) {
    std::uint64_t v = ++counter ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (auto& b : bytes) {
      b = static_cast<std::uint8_t>(v);
      v >>= 8;
    }
  }
  std::string out;
  // Byte 200 gives 200 % 36 = 20, the letter 'u'. The first four characters come up slightly more
  // often, since 256 is 7 * 36 + 4; that does no harm, as the letters only have to differ, not to
  // be secret.
  for (std::uint8_t b : bytes) out.push_back(kLetters[b % kLetters.size()]);
  return out;
}

constexpr std::string_view kTemporaryEnd = ".tmp";
// Has to equal the number of bytes drawn in temporary_letters, or temporary_of no longer
// recognises the names that create_temporary makes.
constexpr std::size_t kTemporaryLetters = 6;

struct TemporaryOf {
  // A view into the entry given to temporary_of: it must be used before that buffer changes, here
  // before the next readdir.
  std::string_view name;  // the file that the temporary was to become
  pid_t writer = 0;
};

// The parts of a temporary's name ("<name>.<pid>-<six letters>.tmp"), or none when `entry` is
// not one.
std::optional<TemporaryOf> temporary_of(std::string_view entry) {
  if (!entry.ends_with(kTemporaryEnd)) return std::nullopt;
  std::string_view rest = entry.substr(0, entry.size() - kTemporaryEnd.size());
  if (rest.size() < kTemporaryLetters + 1 || rest[rest.size() - kTemporaryLetters - 1] != '-') return std::nullopt;
  for (char c : rest.substr(rest.size() - kTemporaryLetters)) {
    if (kTemporaryAlphabet.find(c) == std::string_view::npos) return std::nullopt;
  }
  rest.remove_suffix(kTemporaryLetters + 1);
  // Searched from the right because the target's own name may hold dots:
  // "save.dat.4321-ab12cd.tmp" has been cut to "save.dat.4321" by now, which splits into
  // "save.dat" and 4321.
  const auto dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view digits = rest.substr(dot + 1);
  // Nine digits reach 999999999 at most, which fits a 32-bit pid_t, so the sum below cannot
  // overflow.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  pid_t pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  // kill takes pid 0 as the caller's whole process group, so zero cannot stand for a writer.
  if (pid <= 0) return std::nullopt;
  return TemporaryOf{rest.substr(0, dot), pid};
}

// Signal 0 delivers nothing and only asks whether the process exists; EPERM means that it does but
// belongs to another user.
bool process_running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A crash between a temporary's creation and its rename leaves it behind; a temporary of a
// writer that still runs is that writer's to finish.
void remove_dead_temporaries(const std::filesystem::path& folder, const std::function<bool(std::string_view)>& ours) {
  DIR* d = ::opendir(folder.c_str());
  // Cleaning is best effort: a folder that cannot be opened, like an unlink that fails, is not
  // reported.
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const auto t = temporary_of(e->d_name);
    // Temporaries of this very process count as running, so a write in another thread keeps its
    // own. The unlink goes through the open folder, so it reaches the folder that was listed even
    // if its path has changed meanwhile.
    if (t && ours(t->name) && !process_running(t->writer)) ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

void remove_stale_temporaries(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  remove_dead_temporaries(folder_of(path), [&](std::string_view of) { return of == name; });
}

// A new temporary sibling of `path`, opened for writing; never an existing file or link.
Result<int, std::error_code> create_temporary(const std::filesystem::path& path, std::filesystem::path& tmp) {
  const std::string prefix = path.filename().string() + "." + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = folder_of(path) / (prefix + temporary_letters() + std::string(kTemporaryEnd));
    // O_EXCL makes the open fail on any existing name, a dangling link included. The umask still
    // narrows the mode 0666.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    // Only a name clash is worth new letters; another error, such as a missing folder, would come
    // back on each attempt.
    if (errno != EEXIST) return err(last_errno());
  }
  return err(std::make_error_code(std::errc::file_exists));
}

std::error_code sync_path(const std::filesystem::path& path, bool folder) {
  if (auto e = observe_file_step(FileStep::Sync, path)) return e;
  // A folder named by the caller may be reached through a link (a save folder elsewhere); a file
  // of a tree walk never is.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : O_NOFOLLOW));
  if (fd < 0) return last_errno();
  std::error_code e;
  if (::fsync(fd) != 0) e = last_errno();
  ::close(fd);
  return e;
}

// Closes the descriptor on every way out of the reading functions. It cannot be copied, since two
// owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// For refusals decided here and not by the system, so the error code stays empty and the kind
// alone tells the reason.
RegularFileError regular_file_error(RegularFileError::Kind kind) { return {kind, {}}; }

// A file named from outside, opened without blocking (a FIFO or a device would stall the reader)
// and its status taken: the descriptor, which the caller owns, or the system's error.
Result<int, RegularFileError> open_for_reading(const std::filesystem::path& path, struct stat& st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return err(RegularFileError{RegularFileError::Kind::System, last_errno()});
  // The status is taken from the descriptor, not the path, so it describes the file that will be
  // read even if the name is given to another one meanwhile.
  if (::fstat(fd, &st) != 0) {
    const std::error_code e = last_errno();
    ::close(fd);
    return err(RegularFileError{RegularFileError::Kind::System, e});
  }
  return fd;
}

// Both functions that touch `entries` hold `mutex` for their whole run.
struct SaveFailureQueue {
  std::mutex mutex;
  std::deque<SaveFailure> entries;
};

SaveFailureQueue& failures() {
  static SaveFailureQueue q;
  return q;
}

}  // namespace

// Until the rename succeeds the target keeps its old content, and a failure removes the temporary.
// The target becomes a new file: its mode comes from create_temporary and not from the file
// replaced, and a link at `path` is itself replaced, not followed.
Result<void, std::error_code> write_file_safely(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return err(ec);
  }
  remove_stale_temporaries(path);
  std::filesystem::path tmp;
  auto created = create_temporary(path, tmp);
  if (!created) return err(created.error());
  const int fd = created.value();
  // Does not close `fd`: a caller that still has it open closes it first. After the close further
  // down it must not be closed again, even if that close failed.
  auto fail = [&](std::error_code e) -> Result<void, std::error_code> {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return err(e);
  };
  if (auto e = observe_file_step(FileStep::Write, tmp)) {
    ::close(fd);
    return fail(e);
  }
  if (auto w = write_all(fd, bytes); !w.ok()) {
    ::close(fd);
    return fail(w.error());
  }
  // The bytes must be on the disk before the rename, or a power loss could leave the target's name
  // on a file whose content never arrived.
  std::error_code synced = observe_file_step(FileStep::Sync, tmp);
  if (!synced && ::fsync(fd) != 0) synced = last_errno();
  if (synced) {
    ::close(fd);
    return fail(synced);
  }
  // Some file systems report a delayed write error only at close, so the answer is checked while
  // the old file is still in place.
  if (::close(fd) != 0) return fail(last_errno());
  // This step is told with the target's path, whereas the write and sync steps pass the
  // temporary's.
  if (auto e = observe_file_step(FileStep::Rename, path)) return fail(e);
  // Both names lie in the same folder, so the rename replaces the target in one step.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) return fail(last_errno());
  // Makes the rename itself durable; a folder that cannot be synced changes nothing.
  (void)sync_folder(folder_of(path));
  return {};
}

// `ours` is asked with the name the temporary was to become, not with the temporary's own name.
void remove_dead_writers_temporaries(const std::filesystem::path& folder,
                                     const std::function<bool(std::string_view name)>& ours) {
  remove_dead_temporaries(folder, ours);
}

Result<void, std::error_code> write_file_safely(const std::filesystem::path& path, std::string_view bytes) {
  return write_file_safely(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<void, std::error_code> sync_folder(const std::filesystem::path& folder) {
  if (auto e = sync_path(folder, true)) return err(e);
  return {};
}

// Files are synced as the walk meets them and folders after it; the first failure ends the work
// and leaves the rest unsynced.
Result<void, std::error_code> sync_folder_tree(const std::filesystem::path& root) {
  std::error_code ec;
  std::vector<std::filesystem::path> folders;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    // The status of a link itself, not of what it leads to: links are passed over, and so are
    // FIFOs and sockets.
    const auto type = it->symlink_status(ec).type();
    if (ec) break;
    if (type == std::filesystem::file_type::directory) {
      // The walk gives a folder before what lies in it, so reading the list backwards puts
      // subfolders before their parents: a, a/b, c turns into c, a/b, a.
      folders.push_back(it->path());
    } else if (type == std::filesystem::file_type::regular) {
      if (auto e = sync_path(it->path(), false)) return err(e);
    }
  }
  if (ec) return err(ec);
  // The deepest first, the root last: a folder's entries are on the disk before it is moved.
  for (auto f = folders.rbegin(); f != folders.rend(); ++f) {
    if (auto e = sync_path(*f, true)) return err(e);
  }
  return sync_folder(root);
}

void set_file_step_observer(FileStepObserver observer) { step_observer().store(observer); }

std::error_code observe_file_step(FileStep step, const std::filesystem::path& path) {
  // Loaded once, so that the pointer tested is the pointer called even if another thread clears
  // the observer in between.
  const FileStepObserver observer = step_observer().load();
  return observer ? observer(step, path) : std::error_code{};
}

// Reads until the end with no limit on the size and no check of the kind of file;
// read_regular_file has both.
Result<std::vector<std::uint8_t>, std::error_code> read_file_bytes(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err(last_errno());
  std::vector<std::uint8_t> out;
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::error_code e = last_errno();
      ::close(fd);
      return err(e);
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

Result<std::vector<std::uint8_t>, RegularFileError> read_regular_file(const std::filesystem::path& path,
                                                                       std::uint64_t limit) {
  std::optional<OpenedFileStatus> status;
  return read_regular_file(path, limit, status);
}

// A file shorter than `count` gives the bytes it has, without an error. The buffer is allocated at
// full `count` before the first read.
Result<std::vector<std::uint8_t>, RegularFileError> read_regular_file_head(const std::filesystem::path& path,
                                                                            std::size_t count) {
  struct stat st {};
  YVEX_TRY(const int opened, open_for_reading(path, st));
  // Takes over the descriptor from open_for_reading, so each return below closes it.
  const FileDescriptor fd(opened);
  if (!S_ISREG(st.st_mode)) return err(regular_file_error(RegularFileError::Kind::NotRegular));
  std::vector<std::uint8_t> bytes(count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(RegularFileError{RegularFileError::Kind::System, last_errno()});
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

Result<std::vector<std::uint8_t>, RegularFileError> read_regular_file(const std::filesystem::path& path,
                                                                       std::uint64_t limit,
                                                                       std::optional<OpenedFileStatus>& status) {
  using Kind = RegularFileError::Kind;
  // Cleared first, so that a file that could not be opened leaves it empty. It is filled before
  // the checks below, so the caller learns time and size of a refused file too.
  status.reset();
  struct stat st {};
  YVEX_TRY(const int opened, open_for_reading(path, st));
  const FileDescriptor fd(opened);
  status = OpenedFileStatus{static_cast<std::int64_t>(st.st_mtim.tv_sec), st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size)};
  if (!S_ISREG(st.st_mode)) return err(regular_file_error(Kind::NotRegular));
  // Checked before the buffer is made, so that a file over the limit costs no memory.
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > limit) return err(regular_file_error(Kind::TooLarge));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  std::array<std::uint8_t, 4096> probe;
  // With limit 10 and a told size of 4, the first read fills the buffer. The next goes to the
  // probe with room for 7; if 3 bytes come, the buffer grows to 11 and they are copied to offset
  // 4. An 11th byte makes `got` exceed the limit. A file that tells size 0 yet has content, as
  // many under /proc do, starts with the probe.
  for (;;) {
    if (got > limit) return err(regular_file_error(Kind::TooLarge));
    // Full at the size told: a small read on the stack tells the end from a file that has grown
    // (read on, up to one byte beyond the limit), without moving what is read already.
    const bool full = got == bytes.size();
    std::uint8_t* into = full ? probe.data() : bytes.data() + got;
    const std::size_t room = full ? static_cast<std::size_t>(std::min<std::uint64_t>(probe.size(), limit + 1 - got)) : bytes.size() - got;
    const ssize_t n = ::read(fd.get(), into, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(RegularFileError{Kind::System, last_errno()});
    }
    if (n == 0) break;
    if (full) {
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, std::max<std::uint64_t>(got + 64 * 1024, got + static_cast<std::size_t>(n)))));
      std::copy(probe.begin(), probe.begin() + n, bytes.begin() + static_cast<std::ptrdiff_t>(got));
    }
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) return err(regular_file_error(Kind::TooLarge));
  // Drops the room not filled, be it from the growth above or because the file shrank after its
  // status was taken.
  bytes.resize(got);
  return bytes;
}

// The first failure noted for a name stays until it is taken; later ones for that name are
// dropped, so a save failing again and again does not push out other entries.
void note_save_failure(std::string_view name, std::string_view error) {
  auto& q = failures();
  std::lock_guard lock(q.mutex);
  for (const auto& e : q.entries) {
    if (e.name == name) return;
  }
  // A full queue gives up its oldest entry for the new one.
  if (q.entries.size() >= kMaxSaveFailures) q.entries.pop_front();
  q.entries.push_back({std::string(name), std::string(error)});
}

// Gives the oldest failure and forgets it, so that the same name can be noted again.
std::optional<SaveFailure> take_save_failure() {
  auto& q = failures();
  std::lock_guard lock(q.mutex);
  if (q.entries.empty()) return std::nullopt;
  SaveFailure f = std::move(q.entries.front());
  q.entries.pop_front();
  return f;
}

}  // namespace yvex
