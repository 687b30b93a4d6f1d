#pragma once
// The game folder as a source of files, the opened game data (pack or archive) and its
// fingerprint, and the presentation pack's images beside the game's files.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex/text.hpp"
#include "yvex_formats/archive.hpp"
#include "yvex_formats/pack.hpp"
#include "yvex_out/drawlist.hpp"
#include "yvex_out/pack.hpp"
#include "yvex_out/textref.hpp"

namespace yvex_formats::game_keys {
struct DataFileDigest;
}

namespace yvex_core {

using Bytes = std::vector<std::uint8_t>;
using yvex_out::SharedBytes;

struct ReadRange {
  // Absent: the whole file.
  std::optional<std::uint64_t> offset;
  std::uint64_t length = 0;
  static ReadRange whole() { return {}; }
  static ReadRange range(std::uint64_t offset, std::uint64_t length) { return {offset, length}; }
};

// One asynchronous read: polled until it completes.
class SourceRead {
 public:
  virtual ~SourceRead() = default;
  // Nothing while the read is under way; then the bytes or the error, once.
  virtual std::optional<yvex::Result<Bytes, yvex::Error>> poll() = 0;
};

// The game folder as the application hands it to the game. Shared between threads.
class GameSource {
 public:
  virtual ~GameSource() = default;
  // Empty when the folder cannot be listed.
  virtual std::vector<std::string> list_names() = 0;
  virtual std::unique_ptr<SourceRead> read(std::string_view path, ReadRange range) = 0;
  // Where `name` lies, for messages that must name the file (a folder gives its path).
  virtual std::string location(std::string_view name) { return std::string(name); }
};

// A folder on disk. Names are found without regard to ASCII case, as the game's own platform
// does; reads complete at their first poll. A range must lie inside the file; errors read
// "path: system message".
std::shared_ptr<GameSource> folder_source(std::string folder);
// The path of `name` in `folder`: the exact name when it exists, else the first entry of the
// folder whose name equals it with A-Z lower-cased, else the exact name.
std::string find_game_file(const std::string& folder, std::string_view name);

inline std::unique_ptr<SourceRead> read_source_file(GameSource& source, std::string_view path) {
  return source.read(path, ReadRange::whole());
}
inline std::unique_ptr<SourceRead> read_source_range(GameSource& source, std::string_view path, std::uint64_t offset,
                                                     std::uint64_t length) {
  return source.read(path, ReadRange::range(offset, length));
}
// Reads in one go, for callers that may block (tests, tools).
yvex::Result<Bytes, yvex::Error> read_source_file_now(GameSource& source, std::string_view path);

// The active presentation pack: the game reads its images by game file name.
using yvex_out::MountedPack;

struct GameData {
  std::variant<yvex_formats::PackFile, yvex_formats::DataArchive> v;
  bool is_pack() const { return v.index() == 0; }
};

struct GameContent {
  std::shared_ptr<GameData> game_data;
  // Empty, or the 32-byte digest of what differs from the release's files.
  Bytes fingerprint;
  std::shared_ptr<const MountedPack> mounted_pack;
};

struct LoadedDataFile {
  Bytes bytes;
  SharedBytes pack_image;
};

// Opens the bytes of yvex.pak (pack) or yvex.dat.
yvex::Result<GameData, yvex::Error> open_game_data_bytes(bool pack, Bytes bytes);
// Whether a listing holds a name that equals `lower_name` when its letters A-Z are lower-cased.
bool listing_has(std::span<const std::string> names, std::string_view lower_name);
using yvex::ascii_lower;

yvex::Result<Bytes, yvex_formats::ArchiveError> read_data_file(const GameData& data, std::string_view name);
// The read error of a game-data file with the file named once: a missing file's error names it
// already, any other error gets the name as its context.
yvex::Error data_file_error(const yvex_formats::ArchiveError& error, std::string_view name);
yvex::Result<LoadedDataFile, yvex::Error> load_data_file(const GameData& data, const MountedPack* pack,
                                                         std::string_view name);
Bytes fingerprint_game_data(const yvex_formats::PackFile& pack);
// The same against another table of the same shape.
Bytes fingerprint_game_data(const yvex_formats::PackFile& pack,
                            std::span<const yvex_formats::game_keys::DataFileDigest> manifest);

// A pollable operation: opens the game data from a source (yvex.pak when the folder lists it
// in any case, else yvex.dat) and computes the fingerprint; the mounted pack is left absent.
class OpenContent {
 public:
  explicit OpenContent(std::shared_ptr<GameSource> source);
  ~OpenContent();
  OpenContent(OpenContent&&) noexcept;
  OpenContent& operator=(OpenContent&&) noexcept;
  std::optional<yvex::Result<GameContent, yvex::Error>> poll();

 private:
  std::shared_ptr<GameSource> source_;
  std::unique_ptr<SourceRead> read_;
  bool pack_ = false;
};

inline OpenContent open_game_content(std::shared_ptr<GameSource> source) { return OpenContent(std::move(source)); }
// The same in one go, for callers that may block (the launcher's own reads, tests, tools).
yvex::Result<GameContent, yvex::Error> open_game_content_now(std::shared_ptr<GameSource> source);

}  // namespace yvex_core
