// The GUI task: its registration and set-up, the events it applies, its calc and draw steps,
// and the counters under the card's name plate.
#include <optional>
#include <utility>

#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/bullet.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/item.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/gui.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_core/task.hpp"
#include "yvex_out/builtin.hpp"

namespace yvex_core {

namespace {

// Turns queued GUI events into sprite scripts and text lines, and steps and draws them once per
// frame. In gui_calc the events go to the score records, except in a replay, and then to handlers
// that start scripts or post interrupts on the sprites. The current card is stepped next, and the
// scripts run after that, so they see the interrupts of the same frame. gui_draw hands over the
// text lines the handlers pushed, moves the plates along with their text sprites and sets the tint
// for the card plate.
constexpr std::uint64_t kFaceSlot = 15;
constexpr std::uint64_t kDefaultCutInSlot = 18;
constexpr std::uint32_t kGameFlagReplay = 0x8, kGameFlagTimeStop = 0x400, kGameFlagSpellPractice = 0x4000;
constexpr std::uint32_t kEventSound = 14;
// The order the GUI's sprites run in each frame; 12 (the digits) is only drawn.
constexpr std::array<std::size_t, 13> kRunOrder{0, 2, 4, 6, 10, 1, 3, 5, 7, 8, 9, 11, 13};

void blank_vm(AnmVm& vm) {
  reset_anm_vm(vm);
  vm.owner_tag = -1;
}

void start_tagged(GuiTask& gui, GuiEventContext& cx, std::size_t vm, std::uint64_t slot, std::uint64_t script) {
  gui.vms[vm].owner_tag = static_cast<std::int16_t>(script);
  start_anm_vm(cx.anm, cx.rng, gui.vms[vm], slot, script);
}

void start_with_sprite(GuiTask& gui, GuiEventContext& cx, std::size_t vm, std::uint64_t slot, std::uint64_t script,
                       std::int64_t sprite) {
  start_anm_vm(cx.anm, cx.rng, gui.vms[vm], slot, script);
  set_vm_sprite(cx.anm, gui.vms[vm], sprite);
}

// Position and offset are zeroed before script 0 starts, so a sprite that an earlier portrait or
// cut-in moved begins again from the origin.
void start_cleared(GuiTask& gui, GuiEventContext& cx, std::size_t vm, std::uint64_t slot, std::int64_t sprite) {
  AnmVm& v = gui.vms[vm];
  v.owner_tag = 0;
  v.pos = Vec3f{};
  v.pos_offset = Vec3f{};
  start_with_sprite(gui, cx, vm, slot, 0, sprite);
}

void push_line(GuiTask& gui, yvex_out::GameText text, std::uint64_t vm, float x, std::array<std::uint8_t, 3> colour,
               std::uint32_t alignment, float width) {
  gui.lines.push_back(GuiLine{std::move(text), vm, x, colour, alignment, width});
}

void on_dialogue_line(GuiTask& gui, GuiEventContext& cx, const GuiEvent::DialogueLine& e) {
  // A negative speaker leaves the portrait in sprite 0 as it is. Speaker 2 takes slot 18, the same
  // slot a cut-in uses when there is no dialogue.
  if (e.speaker >= 0) start_cleared(gui, cx, 0, 16 + static_cast<std::uint64_t>(e.speaker), 0);
  start_with_sprite(gui, cx, 2, kFaceSlot, 0, e.face);
  start_with_sprite(gui, cx, 4, kFaceSlot, 2, e.face);
  start_anm_vm(cx.anm, cx.rng, gui.vms[6], 0, 4);
  // The group fills the upper 16 bits, so text 5 of group 2 becomes 0x00020005.
  const std::uint32_t id = e.text | (static_cast<std::uint32_t>(e.text_group) << 16);
  push_line(gui, yvex_out::builtin_text(id), 6, 0.0f, {0xff, 0xf0, 0xf0}, 0, 0.0f);
  gui.vms[10].pending_interrupt = 1;
  cx.screen_timer = 2;
  queue_sound_effect(cx.se_queue, kEventSound, 0);
}

void on_spell_declared(GuiTask& gui, GuiEventContext& cx, const GuiEvent::SpellDeclared& e) {
  // The declaration's card index is the cut-in sprite, its id the card's record.
  if (e.card_index >= 0) {
    const std::uint64_t slot = cx.dialogue ? cx.dialogue->speaker_slots[2] : kDefaultCutInSlot;
    start_cleared(gui, cx, 1, slot, e.card_index);
  }
  start_with_sprite(gui, cx, 2, kFaceSlot, 1, 0);
  start_with_sprite(gui, cx, 4, kFaceSlot, 3, 0);
  // Ids 205 to 221, both ends included, start sprites 7, 8 and 9; other ids start sprite 7 alone.
  // Sprite 7 runs either way, which matters because the name line and the plate's position both
  // hang on it.
  if (e.card_id >= 205 && e.card_id <= 221) {
    start_anm_vm(cx.anm, cx.rng, gui.vms[7], 0, 6);
    start_anm_vm(cx.anm, cx.rng, gui.vms[8], 0, 7);
    start_anm_vm(cx.anm, cx.rng, gui.vms[9], 0, 8);
  } else {
    start_anm_vm(cx.anm, cx.rng, gui.vms[7], 0, 5);
  }
  yvex_out::GameText name;
  name.text.assign(e.name.begin(), e.name.end());
  if (e.text_ref) name.reference = *e.text_ref;
  // The start moves left by 7.5 for each unit of the name's size and is cut to a whole number:
  // size 20 gives 170, size 21 gives 162.5 and so 162.
  const float x = static_cast<float>(static_cast<std::int32_t>(320.0f - 7.5f * static_cast<float>(e.name.size())));
  push_line(gui, std::move(name), 7, x, {0xf0, 0xf0, 0xff}, 2, 320.0f);
  gui.vms[11].pending_interrupt = 1;
  // A hidden card neither opens the counter panel nor becomes the current card, so gui.card keeps
  // its earlier value. The stored flag is read again when the spell ends and when the counters are
  // drawn.
  if (e.hidden == 0) {
    gui.vms[13].pending_interrupt = 1;
    gui.card = e.card_id;
  }
  gui.hidden = e.hidden;
  cx.screen_timer = 2;
  queue_sound_effect(cx.se_queue, kEventSound, 0);
}

// The shown counts of the current card, from the block in use.
void refresh_counts(GuiTask& gui, const std::vector<yvex_formats::SpellCardRecord>& records, bool practice) {
  // A negative card leaves the shown counts untouched, while a card past the end of the records
  // shows zeros.
  if (gui.card < 0) return;
  if (static_cast<std::size_t>(gui.card) >= records.size()) {
    gui.captures_shown = 0;
    gui.attempts_shown = 0;
    return;
  }
  const auto& r = records[static_cast<std::size_t>(gui.card)];
  // The counts come from the column of this shot type, not from the sum in column 12.
  const std::size_t s = gui.shot_type % 12;
  gui.captures_shown = practice ? r.practice_captures[s] : r.game_captures[s];
  gui.attempts_shown = practice ? r.practice_attempts[s] : r.game_attempts[s];
}

void run_sprites(GuiTask& gui, AnmManager& anm, GameRng& rng) {
  for (std::size_t k : kRunOrder) {
    AnmVm& vm = gui.vms[k];
    // A script that reports its end is dropped, so the sprite is not run again and gui_draw no
    // longer takes it as shown until an event restarts it.
    if (vm.script && run_anm_vm(vm, anm, rng)) vm.script.reset();
  }
}

// Place `count` digits of `value` at x + 7k, leaving out leading zeros but keeping the last
// `keep` places.
void digits(std::vector<CounterGlyph>& out, std::uint32_t value, std::size_t places, float x, float y, std::size_t keep) {
  std::uint32_t scale = 1;
  // The scale starts at the highest place, 100 for three places. Digits above that are lost
  // through the modulo, so 1234 in three places would give 234; callers must limit the value where
  // that matters.
  for (std::size_t k = 1; k < places; ++k) scale *= 10;
  bool started = false;
  for (std::size_t k = 0; k < places; ++k, scale /= 10) {
    const std::uint32_t d = (value / scale) % 10;
    if (d != 0) started = true;
    // With three places and keep 1, the value 42 skips the first place and puts 4 at x + 7 and 2
    // at x + 14. With keep 2, the value 5 comes out as 05. A keep of at least 1 makes zero show
    // one digit.
    if (started || places - k <= keep) out.push_back(CounterGlyph{x + 7.0f * static_cast<float>(k), y, d});
  }
}

GuiEventContext event_context(WorldState& s) {
  return GuiEventContext{s.anm_manager, s.rng, s.se_requests, s.hud_state.timer, s.dialogue ? &*s.dialogue : nullptr};
}

}  // namespace

yvex::Result<void, yvex::Error> new_gui_task(World& w) {
  WorldState& s = w.state;
  // Events queued before this task existed are thrown away, so they cannot reach the new sprites.
  s.gui_events.clear();
  auto gui = std::make_unique<GuiTask>();
  for (AnmVm& vm : gui->vms) blank_vm(vm);
  gui->shot_type = s.shot_type;
  // The task must be in the world state before its row's setup runs, since setup takes it from
  // there.
  s.gui.put(std::move(gui));
  YVEX_CHECK(register_task(w, false, 12, 0, TaskKind::Gui));
  YVEX_CHECK(register_task(w, true, 15, 0, TaskKind::Gui));
  return {};
}

yvex::Result<void, yvex::Error> setup_gui_task(World& w, GuiTask& gui) {
  // The face slot has to be loaded before dialogue or card events start scripts from it; teardown
  // releases it again.
  YVEX_CHECK(load_world_anm_slot(w, kFaceSlot, "face_cdbg.anm"));
  for (std::size_t k = 0; k < 8; ++k) blank_vm(gui.vms[k]);
  GuiEventContext cx = event_context(w.state);
  start_tagged(gui, cx, 6, 0, 4);
  // Sprite 6 starts out invisible, so gui_draw does not yet pull the dialogue plate, sprite 10, to
  // its position.
  gui.vms[6].flags &= ~anm_flag::kVisible;
  start_tagged(gui, cx, 10, 1, 1);
  start_tagged(gui, cx, 11, 1, 0);
  start_tagged(gui, cx, 12, 1, 4);
  start_tagged(gui, cx, 13, 1, 2);
  return {};
}

// Picks the handler by the event's type at compile time. Types without a branch, such as
// SpellCapture, change nothing on screen here and matter to the score records instead.
void apply_gui_event(GuiTask& gui, GuiEventContext& cx, const GuiEvent& event) {
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, GuiEvent::DialogueLine>) {
          on_dialogue_line(gui, cx, e);
        } else if constexpr (std::is_same_v<T, GuiEvent::DialogueEnd>) {
          gui.vms[6].pending_interrupt = 1;
          gui.vms[10].pending_interrupt = 2;
        } else if constexpr (std::is_same_v<T, GuiEvent::SpellDeclared>) {
          on_spell_declared(gui, cx, e);
        } else if constexpr (std::is_same_v<T, GuiEvent::SpellEnded>) {
          gui.vms[7].pending_interrupt = 1;
          gui.vms[11].pending_interrupt = 2;
          // Mirrors the declaration: the counter panel is told to close only for a card that was
          // not hidden, as a hidden one did not open it.
          if (gui.hidden == 0) gui.vms[13].pending_interrupt = 2;
        } else if constexpr (std::is_same_v<T, GuiEvent::SpellAttempt>) {
          gui.plate_colour = kPlateColour;
        }
      },
      event.v);
}

void gui_calc(World& w) {
  WorldState& s = w.state;
  if (!s.gui) return;
  run_taken(s.gui, "", [&](GuiTask& gui) {
    const bool replay = (s.game_flags & kGameFlagReplay) != 0;
    const bool practice = (s.game_flags & kGameFlagSpellPractice) != 0;
    GuiEventContext cx = event_context(s);
    // The queue is swapped for an empty one before the loop. What gui_card_step queues further
    // down therefore waits for the next frame, except in the frame where a card ends.
    for (const GuiEvent& e : std::exchange(s.gui_events, {})) {
      // A replay still shows its events, but must not add attempts or captures to the player's
      // history.
      if (!replay) {
        record_gui_event(s.score_record.score_data.spell_cards, s.score_record.card_bytes, e, s.shot_type, s.difficulty,
                         practice);
      }
      apply_gui_event(gui, cx, e);
    }
    // Runs after the events are recorded, so an attempt counted in this frame is already in the
    // number shown.
    refresh_counts(gui, s.score_record.score_data.spell_cards, practice);
    if (!s.player) yvex::fatal("no player in this Sys");
    CardStep step;
    // Stopped time or a nonzero counter_a holds back the card step alone; the scripts and the card
    // clock below still go on.
    if ((s.game_flags & kGameFlagTimeStop) == 0 && s.counter_a == 0) {
      if (!s.enemies) yvex::fatal("no enemy manager");
      // The card's item bursts go to the bullet manager's store.
      std::optional<ItemListSink> items;
      // The sink exists only when there is a bullet manager; otherwise the card step gets a null
      // pointer for it.
      if (s.bullets) items.emplace(s.bullets->items);
      step = gui_card_step(gui, *s.enemies, s.effects, *s.player, s.anm_manager, s.rng, s.gui_events,
                           items ? &*items : nullptr, static_cast<bool>(s.bullets));
      // The finished card's result is paid by the enemy manager's settlement, which owns the
      // score side; the GUI only ends the wait for it.
      if (step.settle) settle_world_card_bonus(w);
    }
    // The card's own end is shown in the frame it happens.
    if (step.ended) {
      for (const GuiEvent& e : std::exchange(s.gui_events, {})) apply_gui_event(gui, cx, e);
    }
    run_sprites(gui, s.anm_manager, s.rng);
    if (!s.enemies) yvex::fatal("no enemy manager");
    count_down_card_clock(*s.enemies, s.anm_manager);
    refresh_shown_bonus(gui, *s.enemies);
    return 0;
  });
}

void gui_draw(World& w) {
  WorldState& s = w.state;
  if (!s.gui) return;
  run_taken(s.gui, "", [&](GuiTask& gui) {
    // Read again here, so the drawn bonus follows the enemy manager's state at draw time and not
    // the one left by gui_calc.
    if (s.enemies) refresh_shown_bonus(gui, *s.enemies);
    const AnmSpriteView view(s.anm_manager);
    // Taking the list out empties it, so a line is queued for drawing once and its text can be
    // moved away.
    for (GuiLine& line : std::exchange(gui.lines, {})) {
      if (line.vm >= kGuiVms) yvex::fatal("GUI line names a sprite beyond 13");
      const AnmVm& vm = gui.vms[line.vm];
      yvex_out::queue_gui_text_sprite(w.draw_list, view, yvex_out::VmSprite{static_cast<std::int16_t>(vm.slot), vm.sprite},
                                      std::move(line.text), line.x, line.alignment, line.width, line.colour);
    }
    const auto runs_shown = [](const AnmVm& vm) { return vm.script && (vm.flags & anm_flag::kVisible) != 0; };
    if (runs_shown(gui.vms[6])) {
      // The dialogue plate stays 32 units to the left of its text sprite, whose script moves both.
      gui.vms[10].pos = Vec3f{gui.vms[6].pos.x - 32.0f, gui.vms[6].pos.y, gui.vms[6].pos.z};
    }
    if (runs_shown(gui.vms[7])) {
      gui.vms[11].pos = gui.vms[7].pos;
      if (gui.hidden == 0) {
        const std::vector<CounterGlyph> glyphs = draw_spell_card_counters(gui);
        if (!glyphs.empty()) {
          // Sprite 12 is left with the digit and position of the last glyph in the list, the final
          // digit of the attempts.
          set_vm_sprite(s.anm_manager, gui.vms[12], kFirstDigitSprite + glyphs.back().digit);
          gui.vms[12].pos = Vec3f{glyphs.back().x, glyphs.back().y, 0.0f};
        }
      }
      // The plate's draw takes the tint over from the draw tasks before it.
      gui.tint_switch = s.anm_manager.colour_modulation;
      gui.tint_colour = s.anm_manager.global_colour;
      s.anm_manager.colour_modulation = 0;
      s.anm_manager.global_colour = kPlateColour;
    } else {
      gui.tint_switch = 0;
    }
    return 0;
  });
}

std::vector<CounterGlyph> draw_spell_card_counters(const GuiTask& gui) {
  const AnmVm& panel = gui.vms[13];
  const float x = panel.pos.x, y = panel.pos.y + 1.0f;
  std::vector<CounterGlyph> out;
  const std::uint32_t bonus =
      gui.bonus_running != 0 && gui.bonus_shown > 0 ? static_cast<std::uint32_t>(gui.bonus_shown) : 0u;
  digits(out, bonus, 8, x - 40.0f, y, 1);
  // Stored counts go up to 9999 but there are three places here. The limit shows 1234 as 999,
  // where digits would otherwise print 234.
  const std::uint32_t captures = std::min<std::uint32_t>(gui.captures_shown, 999);
  digits(out, captures, 3, x + 48.0f, y, 1);
  const std::uint32_t attempts = std::min<std::uint32_t>(gui.attempts_shown, 999);
  digits(out, attempts, 3, x + 75.0f, y, captures >= 100 ? 2 : 1);
  return out;
}

TaskRow gui_task_row() {
  TaskRow r;
  r.setup = [](World& w, TaskKind, bool is_draw) -> yvex::Result<void, yvex::Error> {
    // Setup and teardown do their work for the calc registration alone, so the face slot is loaded
    // once and released once although the task is registered twice.
    if (is_draw) return {};
    return setup_taken(w.state.gui, nullptr, [&](GuiTask& gui) { return setup_gui_task(w, gui); });
  };
  r.calc = [](World& w, TaskKind, std::uint8_t) {
    gui_calc(w);
    return TaskResult::Next;
  };
  r.draw = [](World& w, TaskKind, std::uint8_t) {
    gui_draw(w);
    return TaskResult::Next;
  };
  r.emit = [](const World& w, TaskKind, std::uint8_t, yvex_out::DrawList& list) { emit_gui(w, list); };
  r.teardown = [](World& w, TaskKind, bool from_draw, std::uint8_t) {
    if (from_draw || !w.state.gui) return;
    run_taken(w.state.gui, "", [&](GuiTask&) { release_anm_slot(w.state.anm_manager, w.draw_list, kFaceSlot); });
  };
  return r;
}

}  // namespace yvex_core
