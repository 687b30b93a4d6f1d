// Spell-card, boss and enemy-phase instructions: declaring a card and ending it with the
// capture test and its result, the card options, boss registration with its marker, life,
// timers, thresholds and their subs, death kind and sub, the life-bar marks, and the kill of
// the other enemies.
#include <algorithm>
#include <string>

#include "eclvm/ops.hpp"
#include "eclvm/vars.hpp"
#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/ascii.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_core/task.hpp"
#include "yvex_formats/game_keys_scripts.hpp"

namespace yvex_core {

namespace eclvm {

namespace {

constexpr const char* kTarget = "yvex_core::eclvm::ops_spell";
// new_card_record and keep_bullets use this as the bonus cap of a card whose declarer keeps its
// bullets. Other cards are capped at their own starting bonus.
constexpr std::uint32_t kKeptBulletsCap = 99'999'990;
// Op 176 sets kSpecialCard, a capture replaces it with kSpecialCaptured, and a failure clears
// both. Testing kSpecialBits therefore still finds a special card after its capture.
constexpr std::uint32_t kSpecialCard = 1u << 7, kSpecialCaptured = 1u << 8, kSpecialBits = kSpecialCard | kSpecialCaptured;
constexpr std::uint32_t kFinalCards = 1u << 13, kSpellPractice = 1u << 14;
// The HUD's notices of a card not captured: "Spell Bonus Failed", "Last Spell Failed".
constexpr std::uint32_t kCardFailed = 0x501, kLastCardFailed = 0x601;

// In spell practice of a special card the script-changing parts of ops 129, 130, 133 and 134
// are left out.
bool practice_guard(std::uint32_t game_flags) {
  return (game_flags & kSpellPractice) != 0 && (game_flags & kSpecialBits) != 0;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Overwrites the shape of an effect that is already running and restarts its clock, so the new
// duration counts from now. The caller checks that the effect is active.
void apply_card_effect(Effect& e, const Vec3f& at, const yvex_formats::game_keys::CardEffectValues& v) {
  e.segments = v.segments;
  e.radius = v.radius;
  e.radius2 = v.radius2;
  e.width = v.width;
  e.waves = v.waves;
  e.duration = v.duration;
  e.clock = kFreshClock;
  e.origin = at;
  e.sprite.colour = v.colour;
  // An interrupt of 0 means none, and leaves one that is already pending in place.
  if (v.interrupt != 0) e.sprite.pending_interrupt = v.interrupt;
}

// Takes a snapshot of everything the capture test and the bonus need later. The enemy's time limit
// and keep-bullets flag are read here, so the script must set the time limit before it declares
// the card. The miss and bomb counts are starting values for end_running_card to compare against.
SpellCardState new_card_record(EclContext& ctx, const yvex_formats::SpellCardTexts& t, const Player& player) {
  const Enemy& e = ctx.enemy;
  SpellCardState c;
  c.card_name = text_of(t.name);
  c.card_owner = text_of(t.owner);
  c.card_comment1 = text_of(t.comment_1);
  c.card_comment2 = text_of(t.comment_2);
  c.card_id = t.id;
  c.card_index = t.number;
  const auto b = static_cast<std::uint32_t>(t.bonus);
  const std::int32_t seconds = e.time_limit / 60;
  // At least one second, so that a zero, negative or very short limit can't divide by zero below.
  const auto s = static_cast<std::uint32_t>(seconds < 2 ? 1 : seconds);
  c.bonus = b;
  // Spreads six sevenths of the bonus over the card's seconds. A bonus of 7,000,000 with a limit
  // of 3600 gives (7,000,000 - 1,000,000) / 60 = 100,000 a step.
  c.bonus_step = static_cast<std::int32_t>((b - b / 7u) / s);
  c.bonus_cap = (e.flags & enemy_flag::kKeepBullets) ? kKeptBulletsCap : b;
  c.declarer_slot_field = e.slot;
  c.time_limit = std::max(e.time_limit, 0);
  c.start_misses = player.miss_count;
  c.start_bombs = player.bombs_used;
  c.declarer_slot = ctx.slot;
  c.capturable = 1;
  c.timed_out = 0;
  c.failed = 0;
  c.special_at_start = (ctx.sys.game_flags & kSpecialCard) ? 1 : 0;
  return c;
}

// Builds the new record first, settles what the previous card left in the manager, then resets the
// per-card state and stores the record. A card still running is replaced without going through the
// capture test.
Flow declare_card(EclContext& ctx, EclVm&, const Insn& in) {
  EnemyManager& m = ctx.manager;
  Enemy& e = ctx.enemy;
  Sys& sys = ctx.sys;
  const yvex_formats::SpellCardTexts t = yvex_formats::decode_spell_card_texts(instruction_copy(ctx, in));
  Player& player = sys_player(sys);
  SpellCardState card = new_card_record(ctx, t, player);
  YVEX_LOG(Info, kTarget, "spell card {} ({} bytes name, bonus {}) at enemy frame {}", card.card_id,
           card.card_name.size(), t.bonus, m.frame);
  // Must come before the resets below and before the new record is stored, so that it still works
  // on the previous card's state.
  settle_card_bonus(m, false, sys);
  m.keep_bullets = (e.flags & enemy_flag::kKeepBullets) ? 1 : 0;
  m.card_slot = ctx.slot;
  m.card_aux_flag = 0;
  m.bonus_blocked = 0;
  m.captured = 0;
  sys.hud_state.state_a = 3;
  sys.hud_state.state_b = 3;
  GuiEvent::SpellDeclared declared;
  declared.name = card.card_name;
  // A negative id has no text reference: the cast to 16 bits would turn it into some other card's
  // number.
  if (card.card_id >= 0) {
    declared.text_ref = yvex_out::TextRef{
        yvex_out::TextRef::Spell{static_cast<std::uint16_t>(card.card_id), yvex_out::SpellPart::Name, 0}};
  }
  declared.card_index = card.card_index;
  declared.card_id = card.card_id;
  sys.gui_events.push_back(GuiEvent{std::move(declared)});
  sys.gui_events.push_back(GuiEvent{GuiEvent::SpellAttempt{card.card_name, card.card_owner, card.card_id}});
  // The record is moved only after the log line and both events have copied their strings from it.
  m.spell_card = std::move(card);
  m.stage_gauge.state = 2;
  m.card_clock = restarted_clock(e.time_limit);
  if (sys.stage) restart_card_background(*sys.stage, ctx.anm, sys.rng);
  EffectDesc desc;
  desc.position = e.pos;
  desc.type = (sys.game_flags & kSpecialBits) ? 52 : 39;
  start_effect(sys.effects, ctx.anm, sys.rng, effect_slot::kCardCharge, desc);
  Effect& fx = sys.effects.effects[effect_slot::kCardCharge];
  // start_effect may leave the slot inactive, in which case there is nothing to shape.
  if (fx.active) apply_card_effect(fx, e.pos, yvex_formats::game_keys::kCardDeclareEffect);
  cancel_bullets_to_items(sys_bullets(sys), ctx.anm, sys.rng, player, 1);
  e.rank_speed_bonus = {-0.5f, 0.5f};
  e.rank_ways_bonus = {0, 0};
  e.rank_layers_bonus = {0, 0};
  return Flow::Next;
}

// 700 when the declarer kept its bullets; otherwise 1000 down to 100 by the time left r
// against k = t − t/7, in wrapping arithmetic (a script may give any time limit).
std::int32_t capture_extra(const SpellCardState& card, std::uint8_t keep_bullets, std::int32_t r) {
  if (keep_bullets) return 700;
  const std::int32_t t = card.time_limit;
  const std::int32_t k = yvex::wrap_sub(t, t / 7);
  if (r >= k) return 1000;
  if (r < 180) return 100;
  const std::int32_t span = std::max(yvex::wrap_sub(k, 180), 1);
  return yvex::wrap_add(100, yvex::wrap_div(yvex::wrap_mul(900, yvex::wrap_sub(r, 180)), span));
}

void card_captured(EclContext& ctx, const SpellCardState& card, Player& player) {
  EnemyManager& m = ctx.manager;
  Sys& sys = ctx.sys;
  if (sys.game_flags & kSpecialBits) sys.game_flags = (sys.game_flags & ~kSpecialBits) | kSpecialCaptured;
  m.captured = 1;
  const auto bonus = static_cast<std::int32_t>(card.bonus);
  sys.gui_events.push_back(GuiEvent{GuiEvent::SpellCapture{card.card_name, card.card_owner, card.card_id, bonus}});
  // Reads the manager's keep_bullets, which end_card clears only after this has run.
  const std::int32_t extra = capture_extra(card, m.keep_bullets, m.card_clock.current);
  queue_sound_effect(sys.se_queue, 35, 0);
  player.cards_captured = yvex::wrap_add(player.cards_captured, 1);
  // Four numbers drawn and dropped: replays count them.
  for (int i = 0; i < 4; ++i) (void)rng_next(sys.rng);
  Effect& fx = sys.effects.effects[effect_slot::kCardCharge];
  // The effect's own origin is passed back in, so the capture effect plays where the declaration
  // put it.
  if (fx.active) apply_card_effect(fx, fx.origin, yvex_formats::game_keys::kCardCaptureEffect);
  m.card_result_pending = 1;
  m.card_result_bonus = bonus;
  m.card_result_extra = extra;
}

void card_failed(EclContext& ctx, const SpellCardState& card, Player& player) {
  Sys& sys = ctx.sys;
  sys.game_flags &= ~kSpecialBits;
  Effect& fx = sys.effects.effects[effect_slot::kCardCharge];
  // The charge effect is switched off at once, while a capture reshapes it and lets it play on.
  if (fx.active) fx.active = 0;
  // The banner follows the flag saved at declaration, since the game's special bits have just been
  // cleared.
  push_banner(player, card.special_at_start ? kLastCardFailed : kCardFailed, 0);
}

// Works on its own copy of the record, because end_card has already emptied the manager's.
void end_running_card(EclContext& ctx, EclVm& vm, SpellCardState card) {
  EnemyManager& m = ctx.manager;
  Sys& sys = ctx.sys;
  m.stage_gauge = StageGauge{card.bonus, card.bonus_cap, card.bonus_step, card.capturable};
  sys.gui_events.push_back(GuiEvent{GuiEvent::SpellEnded{}});
  sys.hud_state.state_a = 3;
  sys.hud_state.state_b = 3;
  queue_sound_effect(sys.se_queue, 15, 0);
  if (sys.stage) end_card_background(*sys.stage);
  // Bullets turn into points only if the card ended before its time ran out.
  if (card.timed_out == 0) {
    sys_bullets(sys);
    with_running_enemy_in_slot(ctx, vm, [&] { bullets_to_points(ctx.manager, ctx.anm, ctx.sys, ctx.items); });
  }
  Player& player = sys_player(sys);
  player.respawn_clear = 16;
  // Only a player in the normal state gets the 70 frames of invulnerability. Any other state keeps
  // its own timer.
  if (player.state == PlayerState::Normal) {
    player.state = PlayerState::Invulnerable;
    player.state_timer = restarted_clock(70);
  }
  // Any change in either count since the declaration fails the card: starting with 3 bombs used
  // and ending with 4 is enough. A timeout is not tested here.
  const bool captured = card.capturable != 0 && player.miss_count == card.start_misses &&
                        player.bombs_used == card.start_bombs;
  if (captured) {
    card_captured(ctx, card, player);
  } else {
    card_failed(ctx, card, player);
  }
}

Flow end_card(EclContext& ctx, EclVm& vm, const Insn&) {
  EnemyManager& m = ctx.manager;
  ctx.sys.overlay.darkness = 0;
  std::optional<SpellCardState> card = std::move(m.spell_card);
  // Moving out of an optional leaves it engaged, so it needs the reset. Code called while the card
  // ends then finds no running card.
  m.spell_card.reset();
  if (card) end_running_card(ctx, vm, std::move(*card));
  const EnemySlot declarer = m.card_slot;
  m.card_slot.reset();
  if (declarer) {
    // The card may be ended by an enemy other than its declarer. The running enemy is changed
    // through ctx.enemy, any other through its slot.
    if (*declarer == ctx.slot) {
      ctx.enemy.flags &= ~enemy_flag::kKeepBullets;
    } else {
      m.enemies.at(*declarer)->flags &= ~enemy_flag::kKeepBullets;
    }
    m.keep_bullets = 0;
  }
  m.bonus_blocked = 0;
  return Flow::Next;
}

// The switch is kept in two places: the enemy's flag, which is read when a card is declared, and
// the manager's copy, which capture_extra reads when it ends. Both are set so that the op works
// before or during a card.
Flow keep_bullets(EclContext& ctx, EclVm&, const Insn& in) {
  const bool on = (raw_arg(ctx, in, 0) & 0xFFu) != 0;
  Enemy& e = ctx.enemy;
  e.flags = on ? (e.flags | enemy_flag::kKeepBullets) : (e.flags & ~enemy_flag::kKeepBullets);
  ctx.manager.keep_bullets = on ? 1 : 0;
  if (ctx.manager.spell_card) ctx.manager.spell_card->bonus_cap = kKeptBulletsCap;
  return Flow::Next;
}

Flow card_aux(EclContext& ctx, EclVm& vm, const Insn& in) {
  ctx.manager.card_aux_flag = static_cast<std::uint8_t>(int_arg(ctx, vm, in, 0) & 1);
  ctx.manager.mark_counter += 1;
  return Flow::Next;
}

Flow block_bonus(EclContext& ctx, EclVm& vm, const Insn& in) {
  ctx.manager.bonus_blocked = static_cast<std::uint8_t>(int_arg(ctx, vm, in, 0) & 1);
  return Flow::Next;
}

// Spell practice goes by the card number, both ranges inclusive, and normal play by the stage
// index.
bool final_card_set(const EnemyManager& m, std::uint32_t game_flags) {
  if (game_flags & kSpellPractice) {
    const std::uint16_t c = m.practice_card;
    return (c >= 143 && c <= 146) || (c >= 171 && c <= 190);
  }
  return m.stage_index == 6 || m.stage_index == 7;
}

Flow special_card(EclContext& ctx, EclVm&, const Insn&) {
  std::uint32_t& flags = ctx.sys.game_flags;
  // Clears what an earlier special card left, so a stale captured or final bit can't carry over.
  flags = (flags & ~(kSpecialBits | kFinalCards)) | kSpecialCard;
  if (final_card_set(ctx.manager, flags)) flags |= kFinalCards;
  ctx.enemy.flags |= enemy_flag::kHeldByBomb;
  return Flow::Next;
}

// ---- bosses and phases ----

Flow kill_all(EclContext& ctx, EclVm& vm, const Insn&) {
  // kill_enemies is handed the manager and not the running enemy, hence the wrapper, as in
  // end_running_card.
  with_running_enemy_in_slot(ctx, vm, [&] { (void)kill_enemies(ctx.manager, ctx.anm, ctx.sys, ctx.items); });
  return Flow::Next;
}

// Expects n from 0 to 3, which boss checks, as it indexes boss_slots directly. Only boss 0 drives
// the active flag and the life ratio.
void register_boss(EclContext& ctx, std::uint32_t n) {
  EnemyManager& m = ctx.manager;
  Enemy& e = ctx.enemy;
  show_boss_marker(ctx.sys.overlay, n);
  m.boss_slots[n] = ctx.slot;
  e.flags |= enemy_flag::kBoss;
  e.boss_index = n;
  e.no_fire_radius_sq = 0.0f;
  if (n == 0) {
    m.boss_active = 1;
    m.boss_life_ratio = 1.0f;
  }
}

void release_boss(EclContext& ctx) {
  EnemyManager& m = ctx.manager;
  Enemy& e = ctx.enemy;
  for (EnemySlot& s : m.boss_slots) {
    if (s && *s == ctx.slot) {
      s.reset();
      m.boss_active = 0;
    }
  }
  e.flags &= ~enemy_flag::kBoss;
  if (e.boss_index < 4) hide_boss_marker(ctx.sys.overlay, e.boss_index);
  std::vector<Effect>& effects = ctx.sys.effects.effects;
  for (const std::uint64_t i : e.aura_effects) {
    // Auras fade out instead of vanishing. The stored indices are checked against the list first,
    // and cleared afterwards so that the enemy lets go of them.
    if (i < effects.size() && effects[i].active) effects[i].fading = 1;
  }
  e.aura_effects.clear();
}

// A negative number releases the boss, 0 to 3 registers it, and 4 or more does nothing.
Flow boss(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t n = int_arg(ctx, vm, in, 0);
  if (n < 0) {
    release_boss(ctx);
  } else if (n < 4) {
    register_boss(ctx, static_cast<std::uint32_t>(n));
  }
  return Flow::Next;
}

Flow death_kind(EclContext& ctx, EclVm&, const Insn& in) {
  if (practice_guard(ctx.sys.game_flags)) return Flow::Next;
  Enemy& e = ctx.enemy;
  // Three bits are kept, so that the shifted value can't spill into other flags: 9 becomes 1.
  const std::uint32_t n = raw_arg(ctx, in, 0) & 7u;
  e.flags = (e.flags & ~enemy_flag::kDeathKindMask) | (n << enemy_flag::kDeathKindShift);
  return Flow::Next;
}

Flow death_sub(EclContext& ctx, EclVm&, const Insn& in) {
  if (practice_guard(ctx.sys.game_flags)) return Flow::Next;
  // The low 16 bits are taken as signed, so 0xFFFF becomes -1.
  ctx.enemy.death_sub = static_cast<std::int16_t>(raw_arg(ctx, in, 0) & 0xFFFFu);
  return Flow::Next;
}

Flow set_life(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = ctx.enemy;
  const std::int32_t v = int_arg(ctx, vm, in, 0);
  e.life = e.max_life = e.phase_life = v;
  // Marks are stored as fractions of the old max life, so boss 0 drops them. A script must
  // therefore set life before its marks.
  if ((e.flags & enemy_flag::kBoss) && e.boss_index == 0) ctx.manager.life_marks.fill(LifeBarMark{});
  return Flow::Next;
}

Flow set_timer(EclContext& ctx, EclVm& vm, const Insn& in) {
  ctx.enemy.timer = restarted_clock(int_arg(ctx, vm, in, 0));
  return Flow::Next;
}

Flow life_threshold(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t i = int_arg(ctx, vm, in, 0);
  const std::int32_t v = int_arg(ctx, vm, in, 1);
  const std::int32_t s = int_arg(ctx, vm, in, 2);
  // The unsigned cast also rejects negative indices.
  if (static_cast<std::uint32_t>(i) >= 4) return Flow::Next;
  const auto k = static_cast<std::size_t>(i);
  ctx.enemy.life_thresholds[k] = v;
  // Under the practice guard the threshold itself still changes, but the sub it had stays.
  if (!practice_guard(ctx.sys.game_flags)) ctx.enemy.threshold_subs[k] = s;
  return Flow::Next;
}

Flow time_limit(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = ctx.enemy;
  e.time_limit = int_arg(ctx, vm, in, 0);
  const std::int32_t s = int_arg(ctx, vm, in, 1);
  if (!practice_guard(ctx.sys.game_flags)) e.timeout_sub = s;
  e.timer = kFreshClock;
  return Flow::Next;
}

Flow timeout_is_death(EclContext& ctx, EclVm&, const Insn&) {
  // Copies the death sub as it is now; a later op 130 does not change the timeout sub. The time
  // limit stays, but its timer starts again.
  ctx.enemy.timeout_sub = ctx.enemy.death_sub;
  ctx.enemy.timer = kFreshClock;
  return Flow::Next;
}

Flow life_mark(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t i = int_arg(ctx, vm, in, 0);
  const std::int32_t a = int_arg(ctx, vm, in, 1);
  const std::int32_t b = int_arg(ctx, vm, in, 2);
  const std::int32_t c = int_arg(ctx, vm, in, 3);
  if (static_cast<std::uint32_t>(i) > 7) return Flow::Next;
  // A max life of 0 gives infinities or NaN, which the life bar draws as it can.
  const auto max_life = static_cast<float>(ctx.enemy.max_life);
  // With a max life of 1000, a = 250 and b = 750 are stored as 0.75 and 0.25, the later argument
  // first.
  ctx.manager.life_marks[static_cast<std::size_t>(i)] =
      LifeBarMark{static_cast<float>(b) / max_life, static_cast<float>(a) / max_life, c};
  return Flow::Next;
}

}  // namespace

// The indices are the instruction numbers used by scripts. The handlers are local to this file, so
// this table is the way to reach them, and entries not named here are left as they were.
void fill_spell_ops(OpTable& t) {
  t.ops[95] = kill_all;
  t.ops[122] = declare_card;
  t.ops[123] = end_card;
  t.ops[127] = boss;
  t.ops[129] = death_kind;
  t.ops[130] = death_sub;
  t.ops[131] = set_life;
  t.ops[132] = set_timer;
  t.ops[133] = life_threshold;
  t.ops[134] = time_limit;
  t.ops[153] = timeout_is_death;
  t.ops[155] = keep_bullets;
  t.ops[158] = life_mark;
  t.ops[164] = card_aux;
  t.ops[176] = special_card;
  t.ops[184] = block_bonus;
}

}  // namespace eclvm

}  // namespace yvex_core
