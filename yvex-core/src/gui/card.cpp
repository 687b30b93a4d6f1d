// The running spell card as the GUI sees it: the plate's fade, the bonus count-down, the end of
// the card, its charge effect, and the settlement with its two item bursts.
#include <algorithm>
#include <cmath>

#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/gui.hpp"
#include "yvex_core/player.hpp"

namespace yvex_core {

namespace {

constexpr float kPi = 3.14159265f;
constexpr std::size_t kChannelPos = 0, kChannelScale = 4;
constexpr std::uint8_t kCardItemType = 10;
constexpr std::int32_t kBurstSize = 7;
constexpr std::int32_t kSecondBurstSize = 6;
// The frame of the charge effect's clock that settles a finished card; a frame missed while
// the GUI was held settles at the next one it sees.
constexpr std::int32_t kSettleFrame = 130;

void start_channel(AnmVm& vm, std::size_t c, std::int32_t duration, std::uint8_t ease) {
  vm.ease[c] = ease;
  vm.channel_clocks[c] = kFreshClock;
  vm.channel_ends[c] = restarted_clock(duration);
}

void start_position(AnmVm& vm, Vec3f from, Vec3f to, std::int32_t duration, std::uint8_t ease) {
  vm.pos_from = from;
  vm.pos_to = to;
  start_channel(vm, kChannelPos, duration, ease);
}

// From (x, the old start y) to (to_x, the old end y).
void start_scale_x(AnmVm& vm, float from_x, float to_x, std::int32_t duration) {
  vm.scale_from.x = from_x;
  vm.scale_to.x = to_x;
  start_channel(vm, kChannelScale, duration, 1);
  vm.flags |= anm_flag::kScaleChanged;
}

Vec3f toward(Vec3f from, Vec3f to, float share) {
  return Vec3f{from.x + (to.x - from.x) * share, from.y + (to.y - from.y) * share, 0.0f};
}

// The plate fades out while the player stands under it.
void fade_plate(GuiTask& gui, const Player& player) {
  std::uint32_t alpha = gui.plate_colour >> 24;
  if (player.position.x >= 64.0f && player.position.y < 64.0f) {
    if (alpha > 0x20) alpha -= 4;
  } else if (alpha < 0x80) {
    alpha += 4;
  }
  gui.plate_colour = (gui.plate_colour & 0x00FFFFFFu) | (alpha << 24);
}

const Enemy* declarer_of(const EnemyManager& m, const SpellCardState& card) {
  if (card.declarer_slot >= m.enemies.size()) return nullptr;
  const Box<Enemy>& e = m.enemies[card.declarer_slot];
  return e ? &*e : nullptr;
}

// The bonus falls by the card's step each second, spread over the frames at the game speed.
void count_down_bonus(SpellCardState& card, float speed) {
  const std::int32_t per_frame = card.bonus_step / 60;
  const std::uint32_t drop = yvex::f32_to_u32(static_cast<float>(per_frame) * speed);
  // Unsigned as the game has it: a bonus below the drop wraps; the history counts a wrapped
  // (negative) capture bonus as 0.
  card.bonus = (card.bonus - drop) / 10 * 10;
}

// A card that can no longer be captured shows the widened sprite of its charge effect.
void widen_charge_sprite(Effect& fx, const AnmManager& anm) {
  if (fx.active == 0 || fx.sprite.sprite != 221) return;
  set_vm_sprite(anm, fx.sprite, 222);
  fx.sprite.scale.x = 4.0f;
  fx.sprite.scale_to.x = 4.0f;
}

void steer_charge_effect(Effect& fx, const SpellCardState& card, const Enemy* boss, bool goes_on, std::uint8_t aux) {
  if (fx.active == 0) return;
  if (fx.waves != 0.0f) {
    fx.radius2 = fx.sprite.pos.y;
    if (fx.radius2 == 0.0f) fx.waves = 0.0f;
  }
  const std::int32_t limit = boss ? boss->time_limit : 0;
  if (fx.sprite.channel_ends[kChannelPos].current < 1) {
    start_position(fx.sprite, Vec3f{256, 0, 0}, Vec3f{8, 0, 0}, yvex::wrap_sub(limit, 100), 0);
  }
  if (aux == 0 && boss) {
    const Vec3f target{boss->pos.x + boss->origin.x, boss->pos.y + boss->origin.y, boss->pos.z + boss->origin.z};
    fx.origin = toward(fx.origin, target, 1.0f / 16.0f);
  }
  const float spin = goes_on && card.special_at_start != 0 ? -kPi / 100.0f : kPi / 200.0f;
  fx.angle = wrap_angle(fx.angle + spin);
}

// Items of type 10 around the charge effect: seven at angle a, then six opposite.
void item_bursts(EnemyManager& m, const Effect& fx, const Player& player, AnmManager& anm, GameRng& rng, ItemSink* items,
                 bool bullets_present, std::int32_t t) {
  const std::int32_t n = m.card_result_extra;
  if (t < 9 || n < 1) return;
  if (!bullets_present) yvex::fatal("no bullet manager in this Sys");
  const float a = wrap_angle((static_cast<float>(t) + fx.clock.fraction - 10.0f) * 2.0f * kPi / 40.0f - kPi / 2.0f);
  const float b = wrap_angle(a + kPi);
  const std::int32_t k1 = std::min(n, kBurstSize);
  // The second burst is always six, whatever is left; the pending count cannot go below 0.
  const std::int32_t k2 = kSecondBurstSize;
  const auto burst = [&](float angle, std::int32_t count) {
    const Vec3f at{fx.origin.x + 128.0f * cos_f32(angle), fx.origin.y + 128.0f * sin_f32(angle), 0.0f};
    for (std::int32_t k = 0; k < count; ++k) {
      if (items) items->spawn_item(anm, rng, player.power, static_cast<std::uint8_t>(player.state), at, kCardItemType, 0);
    }
  };
  burst(a, k1);
  burst(b, k2);
  m.card_result_extra = std::max(n - k1 - std::min(n - k1, kBurstSize), 0);
}

// The charge effect after the card: it gathers, shrinks and flies to the player, the card is
// settled at frame 130.
bool settlement_step(EnemyManager& m, Effect& fx, const Player& player, AnmManager& anm, GameRng& rng, ItemSink* items,
                     bool bullets_present) {
  const std::int32_t t = fx.clock.current;
  if (t == 30 && fx.active != 0) {
    fx.sprite.pos = Vec3f{fx.radius, fx.radius2, 0};
    start_position(fx.sprite, fx.sprite.pos, Vec3f{0, 60, 0}, 100, 4);
    start_scale_x(fx.sprite, fx.width, 64.0f, 20);
  } else if (t == 60 && fx.active != 0) {
    start_scale_x(fx.sprite, fx.width, 0.0f, 70);
  } else if (t >= kSettleFrame) {
    return true;
  }
  if (fx.active != 0) {
    const Vec3f target{player.position.x, player.position.y, 0};
    fx.origin = toward(fx.origin, target, t < 81 ? 1.0f / 16.0f : 0.25f);
    fx.angle = wrap_angle(fx.angle + (t < 81 ? -kPi / 200.0f : -kPi / 60.0f));
    fx.radius2 = fx.sprite.pos.y;
  }
  item_bursts(m, fx, player, anm, rng, items, bullets_present, t);
  return false;
}

}  // namespace

CardStep gui_card_step(GuiTask& gui, EnemyManager& m, EffectManager& effects, Player& player, AnmManager& anm,
                       GameRng& rng, std::vector<GuiEvent>& events, ItemSink* items, bool bullets_present) {
  CardStep out;
  Effect* fx = effects.effects.size() > effect_slot::kCardCharge ? &effects.effects[effect_slot::kCardCharge] : nullptr;
  if (m.spell_card) {
    fade_plate(gui, player);
    SpellCardState card = std::move(*m.spell_card);
    m.spell_card.reset();
    const Enemy* boss = declarer_of(m, card);
    const bool goes_on = boss && (boss->flags & enemy_flag::kInUse) != 0 && boss->slot == card.declarer_slot_field;
    if (!goes_on) events.push_back(GuiEvent{GuiEvent::SpellEnded{}});
    const bool fixed_bonus = boss && (boss->flags & enemy_flag::kKeepBullets) != 0;
    if (card.capturable != 0) {
      if (m.bonus_blocked != 1 && !fixed_bonus) count_down_bonus(card, anm.time_scale);
    } else if (fx) {
      widen_charge_sprite(*fx, anm);
    }
    if (fx) steer_charge_effect(*fx, card, boss, goes_on, m.card_aux_flag);
    if (goes_on) {
      m.spell_card = std::move(card);
      return out;
    }
    m.stage_gauge.bonus = card.bonus;
    m.stage_gauge.cap = card.bonus_cap;
    m.stage_gauge.step = card.bonus_step;
    m.stage_gauge.state = card.capturable;
    out.ended = true;
  }
  if (m.card_result_pending != 0) {
    if (!fx) yvex::fatal("the card's charge effect slot is missing");
    out.settle = settlement_step(m, *fx, player, anm, rng, items, bullets_present);
  }
  return out;
}

void count_down_card_clock(EnemyManager& m, const AnmManager& anm) {
  count_down_clock(m.card_clock, anm.time_scale, anm.extra_step != 0);
}

void refresh_shown_bonus(GuiTask& gui, const EnemyManager& m) {
  if (m.spell_card) {
    gui.bonus_shown = static_cast<std::int32_t>(m.spell_card->bonus);
    gui.bonus_running = m.spell_card->capturable;
  } else if (m.stage_gauge.state != 2) {
    gui.bonus_shown = static_cast<std::int32_t>(m.stage_gauge.bonus);
    gui.bonus_running = m.stage_gauge.state;
  }
}

}  // namespace yvex_core
