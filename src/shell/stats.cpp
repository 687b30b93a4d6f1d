/*
 * Turns the game's state after each step into run events and appends them to a file, one JSON
 * object per line. track_run_stats passes a view of the world to run_stats_events, which compares
 * it with what the RunStatsWriter remembers, and append_run_stats writes the differences. The
 * writer carries the state between calls: the open run, whether a new one may start, the last
 * scene switch count and whether a warning was given. finish_run_stats closes a run that is still
 * open. A file error is logged and does not stop the game.
 */
#include "yvex_app/shell/stats.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include <nlohmann/json.hpp>

#include "yvex/log.hpp"

namespace yvex {
namespace {

constexpr const char* kStatsTarget = "yvex::stats";

// Inherits from each lambda and brings their call operators into one overload set, so std::visit
// picks the lambda by the event's type.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// Lets Overload{...} deduce its bases from the lambdas, whose types cannot be written out.
template <class... F>
Overload(F...) -> Overload<F...>;

nlohmann::json event_object(const RunEvent& e) {
  using J = nlohmann::json;
  static constexpr const char* kModes[] = {"story", "practice", "spell"};
  static constexpr const char* kReasons[] = {"menu", "ending", "retry", "quit"};
  return std::visit(
      Overload{
          [](const RunEvent::Start& s) {
            // The index is capped at the last name, so a mode of 7 reads as "spell" instead of
            // reaching past the table. The end reason below is capped the same way.
            return J{{"ev", "start"}, {"mode", kModes[std::min<int>(s.mode, 2)]}, {"shot", s.shot},
                     {"diff", s.difficulty}, {"stage", s.stage}};
          },
          [](const RunEvent::Stage& s) { return J{{"ev", "stage"}, {"stage", s.stage}}; },
          [](const RunEvent::Death& s) { return J{{"ev", "death"}, {"stage", s.stage}}; },
          [](const RunEvent::Bomb& s) { return J{{"ev", "bomb"}, {"stage", s.stage}}; },
          [](const RunEvent::Spell& s) { return J{{"ev", "spell"}, {"name", s.name}, {"card", s.card}, {"stage", s.stage}}; },
          [](const RunEvent::SpellEnd& s) { return J{{"ev", "spell_end"}, {"card", s.card}, {"captured", s.captured}}; },
          [](const RunEvent::Continue& s) { return J{{"ev", "continue"}, {"stage", s.stage}}; },
          [](const RunEvent::End& s) {
            return J{{"ev", "end"}, {"score", s.score}, {"frames", s.frames}, {"stage", s.stage},
                     {"reason", kReasons[std::min<int>(s.reason, 3)]}};
          },
      },
      e.v);
}

// Only the first failure is logged, since a file that cannot be written would otherwise warn at
// every batch of events.
void warn_once(RunStatsWriter& w, const std::string& error) {
  if (w.warned) return;
  w.warned = true;
  YVEX_LOG(Warn, kStatsTarget, "stats: {}: {}", w.path.string(), error);
}

// Capped before narrowing: a stage of 300 gives 8, where a plain cast would wrap to 44.
std::uint8_t stage_of(const GameView& v) { return static_cast<std::uint8_t>(std::min<std::uint64_t>(v.stage, 8)); }

RunEvent end_event(const RunState& r, std::uint8_t reason) { return {RunEvent::End{r.score, r.frames, r.stage, reason}}; }

// Needs an open run. A spell still active is closed first, as not captured, so that each spell
// event has its end before the run's own. The reason is an index into kReasons.
void end_run(RunStatsWriter& w, std::uint8_t reason, std::vector<RunEvent>& out) {
  if (w.run->spell_active) out.push_back({RunEvent::SpellEnd{w.run->card, false}});
  out.push_back(end_event(*w.run, reason));
  w.run.reset();
}

// The restart (10) and game-again (11) switches land in the game again within their step: seen
// from here the run goes on, so the switch itself ends it, as a pass through a scene outside
// the game would, and arms the next attempt's start.
bool retried(RunStatsWriter& w, const GameView& v) {
  // The first call has no count to compare with and reports no switch. With 4 stored and 5 in the
  // view, a switch for 10 is reported once; the next step compares 5 with 5.
  const bool switched = w.scene_switches && *w.scene_switches != v.scene_switches;
  w.scene_switches = v.scene_switches;
  return switched && (v.switched_for == 10 || v.switched_for == 11);
}

}  // namespace

std::uint64_t system_unix_seconds() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A system clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
  return s <= 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::string run_event_json(const RunEvent& e, std::uint64_t t) {
  nlohmann::json j = event_object(e);
  j["t"] = t;
  j["v"] = 1;
  // An indent of -1 keeps the object on one line. The replace handler puts a replacement character
  // for invalid UTF-8, for example in a spell name, where the default would throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void append_run_stats(RunStatsWriter& w, const std::vector<RunEvent>& events) {
  if (events.empty()) return;
  // Read once, so events of the same call share one time.
  const std::uint64_t t = w.clock ? w.clock() : 0;
  std::error_code ec;
  if (w.path.has_parent_path()) std::filesystem::create_directories(w.path.parent_path(), ec);
  if (ec) return warn_once(w, ec.message());
  // Opened for reading too, because the last byte is read back below. O_NOFOLLOW makes the open
  // fail when the file itself is a symbolic link.
  const int fd = ::open(w.path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return warn_once(w, std::error_code(errno, std::generic_category()).message());
  std::string buf;
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end > 0) {
    // If the file ends in a line that was cut off, a newline goes first, so the new event does not
    // run into it. Starting from a newline means a failed read adds nothing.
    char last = '\n';
    if (::pread(fd, &last, 1, end - 1) == 1 && last != '\n') buf.push_back('\n');
  }
  for (const auto& e : events) {
    buf += run_event_json(e, t);
    buf.push_back('\n');
  }
  const ssize_t n = ::write(fd, buf.data(), buf.size());
  // Kept now, because close may overwrite errno before the write's result is examined.
  const int write_errno = errno;
  // A failed close can be the write's own failure surfacing late (a full disk on a network or
  // delayed-allocation file system): the lines may be lost like those of a failed write.
  const bool closed = ::close(fd) == 0;
  const int close_errno = errno;
  if (n != static_cast<ssize_t>(buf.size())) {
    warn_once(w, n < 0 ? std::error_code(write_errno, std::generic_category()).message() : "short write");
  } else if (!closed) {
    warn_once(w, std::error_code(close_errno, std::generic_category()).message());
  }
}

// Meant to see every step: frames are counted per call, and deaths, bombs and spells are found by
// comparing with the step before.
std::vector<RunEvent> run_stats_events(RunStatsWriter& w, const GameView& v) {
  std::vector<RunEvent> out;
  const bool has_player = v.player.has_value();
  const std::uint64_t score = has_player ? 10u * static_cast<std::uint64_t>(std::max<std::int64_t>(v.player->score_value, 0)) : 0;
  // Numbers above 65535 count as no active card, since the run stores the card in 16 bits.
  const bool card_active = v.spell && v.spell->active && v.spell->number <= 65535;
  const bool captured = v.spell && v.spell->captured;
  const auto difficulty = static_cast<std::uint8_t>(std::clamp(v.difficulty, 0, 4));
  const std::uint8_t stage = stage_of(v);
  const std::uint32_t s = v.scene;
  // Falls through after ending the old run, so a retry can give the old run's end and the new
  // run's start in one call, in that order.
  if (retried(w, v)) {
    w.armed = true;
    if (w.run) end_run(w, 2, out);
  }
  if (s != 2 && s != 3) {
    w.armed = true;
    // Indexes into kReasons: scene 9 gives "ending", 10 and 11 give "retry", the rest "menu".
    if (w.run) end_run(w, s == 9 ? 1 : (s == 10 || s == 11) ? 2 : 0, out);
    return out;
  }
  if (!w.run) {
    if (s != 2 || !v.game_manager || !w.armed) return out;
    // Cleared before the flags are tested, so a demo, a replay or a game without saves is passed
    // over until something arms the writer again.
    w.armed = false;
    if ((v.flags & (game_flags::kDemo | game_flags::kReplay)) != 0 || !v.saves_enabled) return out;
    const std::uint8_t mode = (v.flags & game_flags::kSpellPractice) ? 2 : (v.flags & game_flags::kPractice) ? 1 : 0;
    out.push_back({RunEvent::Start{mode, v.shot, difficulty, stage}});
    RunState r;
    if (has_player) r.snapshot = RunSnapshot{score, v.player->misses, v.player->bombs, v.player->continues};
    r.score = score;
    r.stage = stage;
    if (card_active) {
      r.spell_active = true;
      r.card = static_cast<std::uint16_t>(v.spell->number);
      out.push_back({RunEvent::Spell{v.spell->name, r.card, stage}});
    }
    w.run = r;
    return out;
  }
  RunState& r = *w.run;
  if (v.game_manager && stage != r.stage) {
    r.stage = stage;
    out.push_back({RunEvent::Stage{stage}});
  }
  if (s == 2 && !v.pause_menu && !v.continue_screen) r.frames += 1;
  if (has_player) {
    r.score = score;
    if (r.snapshot) {
      // One event per unit of increase: misses going from 1 to 3 give two deaths, and a count that
      // fell gives none.
      for (std::int32_t i = std::max(r.snapshot->misses, 0); i < v.player->misses; ++i) out.push_back({RunEvent::Death{r.stage}});
      for (std::int32_t i = std::max(r.snapshot->bombs, 0); i < v.player->bombs; ++i) out.push_back({RunEvent::Bomb{r.stage}});
      for (std::uint32_t i = r.snapshot->continues; i < v.player->continues; ++i) out.push_back({RunEvent::Continue{r.stage}});
    }
    r.snapshot = RunSnapshot{score, v.player->misses, v.player->bombs, v.player->continues};
  }
  const std::uint16_t number = card_active ? static_cast<std::uint16_t>(v.spell->number) : 0;
  // A change from card 12 to card 15 within one step gives the end of 12 and then the start of 15.
  if (r.spell_active && (!card_active || number != r.card)) out.push_back({RunEvent::SpellEnd{r.card, captured}});
  if (card_active && (!r.spell_active || number != r.card)) out.push_back({RunEvent::Spell{v.spell->name, number, r.stage}});
  r.spell_active = card_active;
  r.card = number;
  return out;
}

void track_run_stats(RunStatsWriter& w, const yvex_core::World& world) {
  auto events = run_stats_events(w, view_of(world));
  append_run_stats(w, events);
}

void finish_run_stats(RunStatsWriter& w) {
  if (!w.run) return;
  std::vector<RunEvent> out;
  // The run is cleared inside, so a second call finds none and writes nothing.
  end_run(w, 3, out);
  append_run_stats(w, out);
}

}  // namespace yvex
