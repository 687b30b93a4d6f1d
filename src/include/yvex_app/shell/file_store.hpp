#pragma once
// The game's files in the save folder: reads, safe writes, folder creation and listings, with
// failed saves logged and queued for the save-failure toast.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace yvex {

struct FileStore {
  std::optional<std::filesystem::path> root;
};

// Names come from the game: an absolute name or one with a ".." part is refused.
bool store_name_ok(std::string_view name);

std::optional<std::vector<std::uint8_t>> file_store_read(const FileStore& store, std::string_view name);
std::vector<std::string> file_store_list(const FileStore& store, std::string_view pattern);
void file_store_create_dir(const FileStore& store, std::string_view name);
void file_store_write(const FileStore& store, std::string_view name, std::span<const std::uint8_t> bytes);

}  // namespace yvex
