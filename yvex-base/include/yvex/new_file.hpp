#pragma once
// A new file, written whole or not at all and never over an existing one: the bytes go to a
// hidden temporary of a unique name in the target's folder (".NAME.yvex-new-XXXXXX"), are
// flushed to the disk, and the temporary then takes the target's name only while no entry has
// it. A crash leaves at most that temporary, never part of a file under the name; the next
// writer into the folder removes it.
//
// The name is taken by a rename that refuses an existing target; a file system without one
// gets a hard link instead, which refuses the same way. Some (FUSE and SMB mounts) have
// neither: there the name is first taken by an empty file made exclusively and held locked,
// and the temporary is renamed over that file of our own. A crash between the two leaves the
// empty file beside the temporary that names it; the next writer's clean removes both.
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
  Place,            // the temporary renamed to the target, never replacing it
  Link,             // without such a rename: the temporary linked to the target
  RemoveTemporary,  // the temporary's name, where it was linked
  Reserve,          // without links either: the target made as an empty file of ours
  Replace,          // the temporary renamed over that empty file
  SyncFolder,       // the folder's entries
};

// Tests: answers true to stop the write before the step as a kill would (nothing after it
// runs, not even the removal of the temporary); the write then fails with
// std::errc::operation_canceled.
using NewFileStop = std::function<bool(NewFileStep)>;
// Tests: the error number that the file system answers a step's call with, as a mount that
// lacks the call would (EINVAL for the refusing rename, EPERM for the link); 0 makes the call.
using NewFileFault = std::function<int(NewFileStep)>;

// Writes `bytes` as the new file `path` (its folder must exist). A name already taken fails
// with std::errc::file_exists and changes nothing; any other failure removes the temporary
// (and the empty file of ours, where one took the name).
Result<void, std::error_code> write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                             const NewFileStop& stop = {}, const NewFileFault& fault = {});

// Removes the temporaries of writes into `folder` that ended without finishing (a crash): one
// that a running write still holds is left alone. With a temporary goes the empty file of ours
// that took its target's name (the placing cut short): an empty regular file under that name,
// not the temporary itself and not held by a running write.
void remove_stale_new_files(const std::filesystem::path& folder);

// Whether a file name is one of those temporaries.
bool is_new_file_temporary(std::string_view name);

}  // namespace yvex
