#pragma once
// The run statistics: one JSON line per event of a run, appended to stats.jsonl in the save
// folder; events come from comparing the World with the run state kept here.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "yvex_app/shell/game_view.hpp"

namespace yvex {

struct RunSnapshot {
  std::uint64_t score = 0;
  std::int32_t misses = 0;
  std::int32_t bombs = 0;
  std::uint8_t continues = 0;
};

struct RunState {
  std::optional<RunSnapshot> snapshot;
  std::uint64_t frames = 0;
  std::uint64_t score = 0;
  bool spell_active = false;
  std::uint16_t card = 0;
  std::uint8_t stage = 0;
};

struct RunEvent {
  struct Start {
    std::uint8_t mode, shot, difficulty, stage;
    bool operator==(const Start&) const = default;
  };
  struct Stage {
    std::uint8_t stage;
    bool operator==(const Stage&) const = default;
  };
  struct Death {
    std::uint8_t stage;
    bool operator==(const Death&) const = default;
  };
  struct Bomb {
    std::uint8_t stage;
    bool operator==(const Bomb&) const = default;
  };
  struct Spell {
    std::string name; std::uint16_t card; std::uint8_t stage;
    bool operator==(const Spell&) const = default;
  };
  struct SpellEnd {
    std::uint16_t card; bool captured;
    bool operator==(const SpellEnd&) const = default;
  };
  struct Continue {
    std::uint8_t stage;
    bool operator==(const Continue&) const = default;
  };
  struct End {
    std::uint64_t score, frames; std::uint8_t stage, reason;
    bool operator==(const End&) const = default;
  };
  std::variant<Start, Stage, Death, Bomb, Spell, SpellEnd, Continue, End> v;
  bool operator==(const RunEvent&) const = default;
};

// The clock of the "t" field, seconds since the epoch (0 before it).
using UnixSeconds = std::function<std::uint64_t()>;
std::uint64_t system_unix_seconds();

struct RunStatsWriter {
  std::optional<RunState> run;
  bool armed = false;
  std::filesystem::path path;
  bool warned = false;
  UnixSeconds clock = system_unix_seconds;
  std::optional<std::uint32_t> scene_switches;  // the World's count as last seen
};

// One compact line without its line feed, keys in ascending order.
std::string run_event_json(const RunEvent& e, std::uint64_t t);
void append_run_stats(RunStatsWriter& w, const std::vector<RunEvent>& events);
std::vector<RunEvent> run_stats_events(RunStatsWriter& w, const GameView& v);
void track_run_stats(RunStatsWriter& w, const yvex_core::World& world);
void finish_run_stats(RunStatsWriter& w);

}  // namespace yvex
