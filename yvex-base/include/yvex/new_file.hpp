#pragma once
// A new file, written whole or not at all and never over an existing one: the bytes go to a
// hidden temporary of a unique name in the target's folder (".NAME.yvex-new-XXXXXX"), are
// flushed to the disk, and the temporary then takes the target's name only while no entry has
// it. A crash leaves at most that temporary, never part of a file under the name; the next
// writer into the folder removes it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <system_error>

#include "yvex/result.hpp"

namespace yvex {

// The file operations of a write, in their order.
enum class NewFileStep : std::uint8_t {
  Create,           // the temporary
  Write,            // the bytes
  Sync,             // to the disk
  Place,            // the temporary renamed (or linked) to the target, never replacing it
  RemoveTemporary,  // the temporary's name, where it was linked
  SyncFolder,       // the folder's entries
};

// Tests: answers true to stop the write before the step as a kill would (nothing after it
// runs, not even the removal of the temporary); the write then fails with
// std::errc::operation_canceled.
using NewFileStop = std::function<bool(NewFileStep)>;

// Writes `bytes` as the new file `path` (its folder must exist). A name already taken fails
// with std::errc::file_exists and changes nothing; any other failure removes the temporary.
Result<void, std::error_code> write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                             const NewFileStop& stop = {});

// Removes the temporaries of writes into `folder` that ended without finishing (a crash): one
// that a running write still holds is left alone.
void remove_stale_new_files(const std::filesystem::path& folder);

// Whether a file name is one of those temporaries.
bool is_new_file_temporary(std::string_view name);

}  // namespace yvex
