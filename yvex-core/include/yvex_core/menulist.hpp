#pragma once
// The title's replay list: the replay files of the save folder, each kept small (its info
// record and which stages it holds); the chosen file is read again when it starts.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yvex_core {

class Host;

struct ReplayEntry {
  std::string path;
  // The replay's info record ("header bytes" of the list pages).
  std::vector<std::uint8_t> info;
  // Per stage slot 0..8: its end score when the stage is present.
  std::array<std::optional<std::uint32_t>, 9> stages{};
  bool operator==(const ReplayEntry&) const = default;
};

inline constexpr std::size_t kReplaySlotFiles = 15;
inline constexpr std::size_t kUserReplayFiles = 45;

// The names the list tries: the fifteen slot files, then the ".rpy" files of the user folder
// in byte order, at most 45 of them.
std::vector<std::string> replay_list_candidates(Host& host);
// Reads and parses every candidate; unreadable or broken files are left out.
std::vector<ReplayEntry> load_replay_entries(Host& host, const std::vector<std::string>& names,
                                             std::optional<std::string_view> version_text);
// The card number of a spell-practice replay (info bytes 20..21), negative for a game replay.
std::int16_t replay_entry_card(const ReplayEntry& entry);
bool replay_entry_is_spell(const ReplayEntry& entry);
// The first present stage slot, if any.
std::optional<std::uint64_t> first_replay_stage(const ReplayEntry& entry);
// The row label: "User " for a user file, else "No." and the slot number.
std::string replay_row_label(std::string_view path);

}  // namespace yvex_core
