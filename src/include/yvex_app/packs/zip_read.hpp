#pragma once
// Reading outside archives and files within fixed limits: a ZIP opened only when it is a
// regular file, entry names as text, and entries and files read in pieces up to a cap.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"

struct zip;

namespace yvex {

using ZipArchive = std::unique_ptr<zip, void (*)(zip*)>;

// Opens a ZIP for reading. Anything but a regular file (a folder, a FIFO, a device) is refused
// before it is read, so that no open can block.
Result<ZipArchive, Error> open_zip_file(const std::filesystem::path& path);
std::uint64_t zip_entry_count(zip* archive);
// The entry's name: UTF-8 when its bytes are valid UTF-8, else read as code page 437.
std::string zip_entry_name(zip* archive, std::uint64_t index);
// The index of the entry named exactly `name`, or none.
std::optional<std::uint64_t> find_zip_entry(zip* archive, const std::string& name);

// At most cap + 1 bytes of the entry, read in pieces straight into the answer. The recorded
// size only sizes the first buffer, and only within the cap, 64 MiB and what its compressed
// size can inflate to: a lying one cannot make it read further, nor allocate much before the
// data itself does. More than `cap` bytes in the answer means the entry is larger than the cap.
Result<std::vector<std::uint8_t>, Error> read_zip_entry_capped(zip* archive, std::uint64_t index, std::uint64_t cap);

// The same for a file on disk, which must be a regular file (links followed); its size on
// disk sizes the first buffer.
Result<std::vector<std::uint8_t>, Error> read_regular_file_capped(const std::filesystem::path& path, std::uint64_t cap);

}  // namespace yvex
