// Screen effects: the entries and their creation, the scene fades that start at once, the shake
// offset, and the frame of a kind-13 calc task.
#include <algorithm>
#include <cmath>

#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

namespace {

inline constexpr std::uint32_t kTimeStopFlag = 0x400;

ScreenEffect fresh_entry(std::uint8_t kind, std::int32_t p0, std::int32_t p1, std::int32_t p2, std::int32_t p3) {
  ScreenEffect e;
  e.kind = kind;
  e.param0 = p0;
  e.param1 = p1;
  e.param2 = p2;
  e.param3 = p3;
  return e;
}

// The first free entry of the active table, or a new one at its end.
std::size_t free_entry(EffectManager& effects) {
  auto& slots = effects.screen_effects;
  auto it = std::find_if(slots.begin(), slots.end(), [](const ScreenEffect& s) { return s.state == kScreenEffectFree; });
  if (it != slots.end()) return static_cast<std::size_t>(it - slots.begin());
  slots.push_back(ScreenEffect{});
  return slots.size() - 1;
}

// The calc task and then the draw task of an entry written straight into the table; false when
// the calc registration failed (the draw task is then not registered).
bool register_entry_tasks(World& world, std::size_t index) {
  const TaskKind kind = TaskKind::screen_effect(index);
  if (!register_task(world, false, 3, 0, kind).ok()) return false;
  const std::uint16_t priority = world.state.effects.screen_effects[index].draw_priority;
  (void)register_task(world, true, priority, 0, kind);
  return true;
}

struct Calc {
  World& w;
  ScreenEffect& e;
  double d = 1;  // the duration; 1 for a param0 below 2
  double t = 0;  // current + fraction
};

void step_clock(Calc& c) {
  FrameClock clock{c.e.time_previous, c.e.time_fraction, c.e.time_current};
  tick_clock(clock, c.w.state.anm_manager.time_scale);
  c.e.time_previous = clock.previous;
  c.e.time_fraction = clock.fraction;
  c.e.time_current = clock.current;
  c.t = static_cast<double>(c.e.time_current) + static_cast<double>(c.e.time_fraction);
}

float opacity(double v) { return static_cast<float>(std::max<std::int32_t>(yvex::f64_to_i32(v), 0)); }

bool shake_frozen(const World& w) {
  return (w.state.game_flags & kTimeStopFlag) != 0 || w.state.counter_a != 0;
}

void shake(World& w, double amplitude) {
  // The amplitude is truncated before it becomes the offset, as the game does.
  random_sign(w.state.anm_manager, w.state.rng, static_cast<float>(yvex::f64_to_i32(amplitude)));
}

TaskResult fade_from(Calc& c) {
  c.e.alpha = opacity(255.0 - 255.0 * c.t / c.d);
  if (c.e.time_current >= c.d) return TaskResult::Remove;
  step_clock(c);
  return TaskResult::Next;
}

TaskResult fade_to(Calc& c) {
  if (c.w.state.countdown != 0) return TaskResult::Remove;
  c.e.alpha = opacity(255.0 * c.t / c.d);
  if (c.e.time_current >= c.d) return TaskResult::Remove;
  // A paused fade holds still.
  if (c.w.state.pause_state == 0 && c.w.state.continue_request == 0) step_clock(c);
  return TaskResult::Next;
}

TaskResult flash(Calc& c) {
  if (c.w.state.countdown != 0) return TaskResult::Remove;
  if (c.e.time_current < c.d) {
    const double a = static_cast<double>(static_cast<std::uint32_t>(c.e.param2) >> 24);
    c.e.alpha = opacity(a - static_cast<double>(yvex::f64_to_i32(a * c.t / c.d)));
    step_clock(c);
    return TaskResult::Next;
  }
  c.e.param1 = yvex::wrap_sub(c.e.param1, 1);
  c.e.alpha = 0;
  if (c.e.param1 <= 0) return TaskResult::Remove;
  c.e.time_current = 0;
  c.e.time_fraction = 0;
  step_clock(c);
  return TaskResult::Next;
}

TaskResult linear_shake(Calc& c) {
  if (shake_frozen(c.w)) return TaskResult::Next;
  if (c.w.state.countdown != 0) return TaskResult::Remove;
  step_clock(c);
  if (c.e.time_current >= c.d) return TaskResult::Remove;
  const double from = c.e.param1;
  const double to = c.e.param2;
  shake(c.w, from + (to - from) * c.t / c.d);
  return TaskResult::Next;
}

TaskResult ramp_shake(Calc& c) {
  if (shake_frozen(c.w)) return TaskResult::Next;
  if (c.w.state.game_frame < 2) return TaskResult::Remove;
  step_clock(c);
  const double in = std::max(c.e.param1, 1);
  const double hold = c.e.param2;
  const double out = std::max(c.e.param3, 1);
  const double total = in + hold + out;
  const double now = c.e.time_current;
  if (now >= total) return TaskResult::Remove;
  const double factor = now < in ? c.t / in : now < in + hold ? 1.0 : (total - c.t) / out;
  shake(c.w, factor * static_cast<double>(c.e.param0));
  return TaskResult::Next;
}

TaskResult dim_and_clear(Calc& c) {
  if (c.e.await_release == 1 && c.e.phase == 0) {
    const std::uint8_t released = c.w.state.fade_release;
    c.w.state.fade_release = 0;
    if (released != 0) {
      c.e.time_current = 0;
      c.e.time_fraction = 0;
      c.t = 0;
      c.e.phase = 1;
    }
  }
  if (c.e.phase == 0) {
    // Dims up to 128 and holds there; the clock goes on counting (wrapping) until the tasks go.
    if (c.e.time_current <= c.d) c.e.alpha = static_cast<float>(yvex::f64_to_i32(128.0 * c.t / c.d));
    step_clock(c);
    return TaskResult::Next;
  }
  if (c.e.time_current >= 9) return TaskResult::Remove;
  c.e.alpha = static_cast<float>(128 - yvex::f64_to_i32(16.0 * c.t));
  c.e.phase = 1;
  step_clock(c);
  return TaskResult::Next;
}

}  // namespace

// Removing the tasks frees the entry at once, for the next scene's own dim.
void end_held_scene_dims(World& world) {
  for (std::size_t i = 0; i < world.state.effects.screen_effects.size(); ++i) {
    const ScreenEffect& e = world.state.effects.screen_effects[i];
    if (e.state == 0 && e.await_release == 1 && e.phase == 0) remove_tasks_of_kind(world, TaskKind::screen_effect(i));
  }
}

std::vector<std::uint32_t> collect_screen_effect_tasks(EffectManager& effects) {
  std::vector<ScreenEffect> pending = std::move(effects.pending_screen_effects);
  effects.pending_screen_effects.clear();
  std::vector<std::uint32_t> indices;
  indices.reserve(pending.size());
  auto& slots = effects.screen_effects;
  for (auto& e : pending) {
    const std::size_t i = free_entry(effects);
    slots[i] = e;
    slots[i].time_previous = -999;
    slots[i].time_fraction = 0;
    slots[i].time_current = 0;
    indices.push_back(static_cast<std::uint32_t>(i));
  }
  // Hand the storage back so that the next frame's entries reuse it.
  pending.clear();
  effects.pending_screen_effects = std::move(pending);
  return indices;
}

void push_screen_effect(EffectManager& effects, std::uint8_t kind, std::int32_t param0, std::int32_t param1,
                        std::int32_t param2, std::int32_t param3) {
  effects.pending_screen_effects.push_back(fresh_entry(kind, param0, param1, param2, param3));
}

void start_scene_fade_out(Supervisor& supervisor, World& world) {
  release_supervisor_texture(supervisor, world);
  EffectManager& effects = world.state.effects;
  const std::size_t i = free_entry(effects);
  effects.screen_effects[i] = fresh_entry(0, 70, 0x00FFFFFF, 0, 0);
  if (register_entry_tasks(world, i)) world.state.fade_release = 1;
  for (AnmVm& vm : supervisor.sprites) vm.pending_interrupt = 1;
}

void start_scene_fade_in(World& world) {
  world.state.fade_release = 0;
  // Nothing in play sets the release flag, so the dim an earlier scene held would otherwise
  // stay under this one: one more half-black layer over the loading picture at every start.
  end_held_scene_dims(world);
  EffectManager& effects = world.state.effects;
  const std::size_t i = free_entry(effects);
  ScreenEffect e = fresh_entry(5, 60, 0, 0, 0);
  e.draw_priority = 1;
  e.await_release = 1;
  effects.screen_effects[i] = e;
  (void)register_entry_tasks(world, i);
}

void random_sign(AnmManager& anm, GameRng& rng, float amplitude) {
  auto pick = [&]() {
    switch (rng_next_u32(rng) % 3) {
      case 1: return amplitude;
      case 2: return -amplitude;
      default: return 0.0f;
    }
  };
  const float x = pick();
  const float y = pick();
  anm.draw_offset = {x, y};
}

TaskResult screen_effect_calc(World& world, std::uint64_t index) {
  auto& slots = world.state.effects.screen_effects;
  if (index >= slots.size()) yvex::fatal("screen effect index outside the slot list");
  ScreenEffect& e = slots[index];
  if (e.state == kScreenEffectFree) return TaskResult::Remove;
  Calc c{world, e};
  c.d = e.param0 < 2 ? 1.0 : static_cast<double>(e.param0);
  c.t = static_cast<double>(e.time_current) + static_cast<double>(e.time_fraction);
  TaskResult r = TaskResult::Remove;
  switch (e.kind) {
    case 0: r = fade_from(c); break;
    case 1: r = linear_shake(c); break;
    case 2: case 4: r = fade_to(c); break;
    case 3: r = flash(c); break;
    case 5: case 6: r = dim_and_clear(c); break;
    case 7: r = ramp_shake(c); break;
    default: r = TaskResult::Remove; break;
  }
  e.state = r == TaskResult::Next ? 0 : 1;
  return r;
}

}  // namespace yvex_core
