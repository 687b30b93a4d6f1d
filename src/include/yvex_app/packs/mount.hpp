#pragma once
// Choosing the presentation pack of a run and reading it, within fixed limits, into the
// mounted pack; every outcome is logged under "yvex::packs".
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <yvex_render/gfx.hpp>

#include "yvex_app/packs/format.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_app/shell/platform.hpp"

namespace yvex {

// A ZIP or folder pack holds at most this many entries and this many bytes.
inline constexpr std::uint64_t kPackEntryLimit = 65536;
inline constexpr std::uint64_t kPackByteLimit = 512ull << 20;

// "packs" in the configuration folder (when known), then in the game folder (when set).
std::vector<std::filesystem::path> pack_folders(const PortConfig& config);
// The folders in list notation: ["a", "b"], each quoted with its escapes.
std::string pack_folder_list(const std::vector<std::filesystem::path>& folders);

// One installed pack of the wanted language, as the game-text search weighs it.
struct PackCandidate {
  std::filesystem::path path;
  std::string date;      // the first "9999-99-99" (with " 99:99" when it follows) of `source`
  std::string revision;  // the `revision` text, or empty
};
std::string pack_source_date(std::string_view source);
// Whether a later candidate takes the place of the one chosen so far.
bool pack_candidate_replaces(const PackCandidate& chosen, const PackCandidate& later);

// The pack path the configuration asks for, or none (with the log line that says why).
std::optional<std::filesystem::path> choose_pack_path(const PortConfig& config, const EnvLookup& env = process_env);

// A pack's files, sorted by name, and what was passed over while reading them.
struct PackFiles {
  std::vector<PackItem> items;
  std::vector<std::string> skipped;  // entries that are neither a file nor a folder of the pack
};
struct PackLimits {
  std::uint64_t entries = kPackEntryLimit;
  std::uint64_t bytes = kPackByteLimit;
};
// Reads the folder or ZIP at `path` whole, within the entry and byte limits.
Result<PackFiles, Error> read_pack_files(const std::filesystem::path& path, const PackLimits& limits = {});
// The stem of the path's last component ("lang_ru.zip" gives "lang_ru").
std::string default_pack_id(const std::filesystem::path& path);

// Chooses, reads and parses the pack; never fails outward: every problem is logged and gives
// none, and the game then shows its own texts.
std::optional<MountedPack> mount_pack(const PortConfig& config, const EnvLookup& env = process_env);

// Gives the renderer's text layer the pack's texts, fonts and fit modes, replacing what it held
// (with no pack it goes back to the game's own, so a pack of an earlier session does not stay),
// and answers the pack for the game when it has texts or images.
std::shared_ptr<const MountedPack> hand_pack_to_text_layer(std::optional<MountedPack> pack,
                                                           yvex_render::Gfx* text_layer);
// `mount_pack` on a worker thread, so that a large pack is not read on the event-loop thread
// (the session start yields until it is done; the result is the same). When no thread can be
// made the pack is read at once. Dropped while it runs, the worker finishes on its own.
class PackMountWorker {
 public:
  explicit PackMountWorker(PortConfig config);
  ~PackMountWorker();
  PackMountWorker(const PackMountWorker&) = delete;
  PackMountWorker& operator=(const PackMountWorker&) = delete;
  bool finished() const;
  // The mounted pack, once finished.
  std::optional<MountedPack> take();

 private:
  struct Shared {
    std::atomic<bool> done{false};
    std::optional<MountedPack> pack;
  };
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// Mounts the pack that the configuration chooses before a game session boots.
std::shared_ptr<const MountedPack> mount_session_pack(const PortConfig& config, yvex_render::Gfx* text_layer,
                                                      const EnvLookup& env = process_env);

}  // namespace yvex
