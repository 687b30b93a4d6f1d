#pragma once
// Safe file writes: the bytes go to "<name>.tmp", are flushed to the disk and then renamed
// over the target, so a crash or a full disk never leaves a half-written file behind.
// Also the process-wide queue of failed saves that the shell shows as notices.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "yvex/result.hpp"

namespace yvex {

// Creates missing parent folders, writes "<path>.tmp", syncs it and renames it over `path`.
// On failure after the temporary file was made it is removed and the target is untouched.
Result<void, std::error_code> write_file_safely(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes);
Result<void, std::error_code> write_file_safely(const std::filesystem::path& path, std::string_view bytes);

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
