#pragma once
// The GUI task and its event queue.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "yvex_out/textref.hpp"

#include <array>
#include <span>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_formats/scoredat.hpp"

namespace yvex_core {

// One event queued for the GUI task, drained by it each frame.
struct GuiEvent {
  // A portrait line that no dialogue script gives (the bomb cut-in).
  struct DialogueLine {
    std::int32_t speaker = -1;  // < 0: none
    std::uint16_t text = 0;
    std::uint8_t text_group = 0;
    std::uint8_t face = 0;
    bool operator==(const DialogueLine&) const = default;
  };
  struct DialogueEnd {
    bool operator==(const DialogueEnd&) const = default;
  };
  // A spell card was declared: its name (Shift_JIS bytes) and where the text comes from.
  struct SpellDeclared {
    std::string name;
    std::optional<yvex_out::TextRef> text_ref;  // absent for a card without an id
    std::int32_t card_index = 0;
    std::int32_t card_id = 0;
    std::uint8_t hidden = 0;  // 1: the name without the card's bonus display
    bool operator==(const SpellDeclared&) const = default;
  };
  // The attempt counted for a card, with its owner text.
  struct SpellAttempt {
    std::string name, owner;
    std::int32_t card_number = 0;
    bool operator==(const SpellAttempt&) const = default;
  };
  struct SpellEnded {
    bool operator==(const SpellEnded&) const = default;
  };
  struct SpellCapture {
    std::string name, owner;
    std::int32_t card_number = 0;
    std::int32_t bonus = 0;
    bool operator==(const SpellCapture&) const = default;
  };
  std::variant<DialogueLine, DialogueEnd, SpellDeclared, SpellAttempt, SpellEnded, SpellCapture> v;
  bool operator==(const GuiEvent&) const = default;
};

// A text waiting to become a text sprite of one of the GUI's VMs.
struct GuiLine {
  yvex_out::GameText text;
  std::uint64_t vm = 0;  // 0..13
  float x = 0;
  std::array<std::uint8_t, 3> colour{};
  std::uint32_t alignment = 0;
  float width = 0;
  bool operator==(const GuiLine&) const = default;
};

// VMs: 0 speaker portrait; 1 boss cut-in; 2, 4 face overlays; 6 line box; 7 card name plate;
// 8, 9 extra plates of the last cards; 10 line frame; 11 card banner; 12 digits; 13 counter panel.
inline constexpr std::size_t kGuiVms = 14;
inline constexpr std::uint32_t kPlateColour = 0x80808080;

struct GuiTask {
  std::array<AnmVm, kGuiVms> vms{};
  std::vector<GuiLine> lines;
  std::uint32_t captures_shown = 0;
  std::uint32_t attempts_shown = 0;
  std::int32_t card = -1;  // record index of the shown card
  std::int32_t bonus_shown = 0;
  std::uint32_t plate_colour = kPlateColour;  // only the alpha changes
  std::uint8_t hidden = 0;
  std::uint8_t bonus_running = 0;
  std::uint8_t shot_type = 0;
  // The manager's tint, taken over by the draw step for the portraits and the cut-in.
  std::uint32_t tint_switch = 0;
  std::uint32_t tint_colour = 0;
  bool operator==(const GuiTask&) const = default;
};

struct World;
struct AnmManager;
struct GameRng;
struct SeRequest;
struct DialogueRunner;
struct EnemyManager;
struct EffectManager;
struct Player;
struct ItemSink;
struct Sys;

// Drops the events still queued, builds the GUI (VMs blank, no card) and registers task kind 11
// (calc 12, draw 15).
yvex::Result<void, yvex::Error> new_gui_task(World& world);
// The registration's set-up: "face_cdbg.anm" into slot 15 and the GUI's own sprites.
yvex::Result<void, yvex::Error> setup_gui_task(World& world, GuiTask& gui);

// The card history of one event (skipped in replay playback by the caller). `practice` picks the
// spell-practice statistics block.
void record_gui_event(std::vector<yvex_formats::SpellCardRecord>& records, std::span<std::uint8_t> seen_cards,
                      const GuiEvent& event, std::uint8_t shot_type, std::int32_t difficulty, bool practice);

// What an event does to the GUI's sprites and lines.
struct GuiEventContext {
  AnmManager& anm;
  GameRng& rng;
  std::vector<SeRequest>& se_queue;
  std::int32_t& screen_timer;
  const DialogueRunner* dialogue = nullptr;
};
void apply_gui_event(GuiTask& gui, GuiEventContext& cx, const GuiEvent& event);

// The card step of one frame: the plate's fade, the bonus count-down, the end of the card, the
// charge effect and the settlement with its item bursts.
struct CardStep {
  bool ended = false;   // the card's boss is gone: a SpellEnded was queued
  bool settle = false;  // frame 130 of the settlement: the caller pays the card's result
};
CardStep gui_card_step(GuiTask& gui, EnemyManager& enemies, EffectManager& effects, Player& player, AnmManager& anm,
                       GameRng& rng, std::vector<GuiEvent>& events, ItemSink* items, bool bullets_present);

// The enemy manager's card clock counts down by one frame at the game speed.
void count_down_card_clock(EnemyManager& enemies, const AnmManager& anm);

// The calc of task kind 11.
void gui_calc(World& world);
// The draw step of task kind 11: lines into text jobs, followers, counters, the tint take-over.
void gui_draw(World& world);

struct CounterGlyph {
  float x = 0, y = 0;
  std::uint32_t digit = 0;
  bool operator==(const CounterGlyph&) const = default;
};
// The bonus, captures and attempts under the name plate as digit glyphs.
std::vector<CounterGlyph> draw_spell_card_counters(const GuiTask& gui);

// The bonus shown: the running card's, else the last result's unless that result is spent.
void refresh_shown_bonus(GuiTask& gui, const EnemyManager& enemies);

}  // namespace yvex_core
