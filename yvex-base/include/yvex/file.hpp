#pragma once
// Safe file writes: the bytes go to a temporary sibling of the write's own
// ("<name>.<pid>-<six letters>.tmp"), are flushed to the disk and then renamed over the target,
// so a crash, a full disk or a second copy of the program writing the same file never leaves
// a half-written or empty file behind. Also the process-wide queue of failed saves that the
// shell shows as notices.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "yvex/result.hpp"

namespace yvex {

// Creates missing parent folders, writes a temporary sibling of this write alone, syncs it and
// renames it over `path`. On failure after the temporary file was made it is removed and the
// target is untouched. Temporaries of `path` left by a process that no longer runs (a crash)
// are removed first; those of a running writer are left to it.
Result<void, std::error_code> write_file_safely(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes);
Result<void, std::error_code> write_file_safely(const std::filesystem::path& path, std::string_view bytes);

// The same removal of dead writers' temporaries in `folder`, for every file name that `ours`
// accepts: the temporary of a name that no later write repeats (one with the time in it) is
// otherwise never removed. Entries of any other form, and those of running writers, stay.
void remove_dead_writers_temporaries(const std::filesystem::path& folder,
                                     const std::function<bool(std::string_view name)>& ours);

// Syncs a folder itself, so that a rename or a removal inside it is on the disk.
Result<void, std::error_code> sync_folder(const std::filesystem::path& folder);
// Syncs every regular file and folder below `root` (links are not followed), and `root` itself:
// a tree written without syncs is on the disk before it is moved into place.
Result<void, std::error_code> sync_folder_tree(const std::filesystem::path& root);

// The file operations of a change made of several steps, as a test sees them.
enum class FileStep : std::uint8_t { Write, Sync, Rename, Remove };
// Called before each step with the path it works on; an error answered makes the step fail with
// it. Tests use it to stop a writer midway or to fail one operation; none is set otherwise.
using FileStepObserver = std::error_code (*)(FileStep step, const std::filesystem::path& path);
void set_file_step_observer(FileStepObserver observer);
// What the observer answers for a step (no error without one).
std::error_code observe_file_step(FileStep step, const std::filesystem::path& path);

// The whole file, or the system's error (std::errc::no_such_file_or_directory when absent).
Result<std::vector<std::uint8_t>, std::error_code> read_file_bytes(const std::filesystem::path& path);

struct RegularFileError {
  enum class Kind : std::uint8_t { System, NotRegular, TooLarge };
  Kind kind = Kind::System;
  std::error_code code;  // System: the system's error
};

// The whole of a regular file of at most `limit` bytes, for files named from outside (a dialog's
// answer, a setting, a folder listing): opened without blocking, so a FIFO or a device is
// refused at once instead of stalling the reader; the size is judged before anything is read,
// and the read stops one byte past the limit, so a file that grows meanwhile is refused too.
Result<std::vector<std::uint8_t>, RegularFileError> read_regular_file(const std::filesystem::path& path,
                                                                       std::uint64_t limit);

// The first `count` bytes of a regular file (all of a shorter one), opened as read_regular_file
// opens it: a file's signature judged without reading a large file whole.
Result<std::vector<std::uint8_t>, RegularFileError> read_regular_file_head(const std::filesystem::path& path,
                                                                            std::size_t count);

// What the opened file's status told, for a caller listing files that shows them too.
struct OpenedFileStatus {
  std::int64_t modified_seconds = 0;  // the modification time, whole seconds since 1970
  std::uint64_t size = 0;
};

// The same, also giving the status of the file it opened (none when it could not be opened),
// whether or not it is then read: one lookup of the path instead of two.
Result<std::vector<std::uint8_t>, RegularFileError> read_regular_file(const std::filesystem::path& path,
                                                                       std::uint64_t limit,
                                                                       std::optional<OpenedFileStatus>& status);

struct SaveFailure {
  std::string name;   // relative file name as the saver gave it ("port.cfg")
  std::string error;  // display text of the error
  bool operator==(const SaveFailure&) const = default;
};

// At most this many failures wait for the notice; the oldest goes first.
inline constexpr std::size_t kMaxSaveFailures = 4;

// Remembers a failed save; a name already queued keeps its first text.
void note_save_failure(std::string_view name, std::string_view error);
// Takes the oldest queued failure out, or nothing.
std::optional<SaveFailure> take_save_failure();

}  // namespace yvex
