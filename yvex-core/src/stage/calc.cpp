// One stage step: the script with its camera channels, sway and fog, the tint and background
// sprites, the spell background, the camera hand-off to the effect manager and the particles.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <numbers>

#include "stage/internal.hpp"
#include "yvex/log.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

namespace {

constexpr char kLog[] = "yvex_core::stage";
constexpr std::uint32_t kFreezeFlag = 0x400;
constexpr std::uint32_t kSpellPracticeFlag = 0x4000;
constexpr std::uint16_t kStage7Slot = effect_slot::kStageObject;
constexpr std::uint64_t kStage7Script = 11;
constexpr std::uint64_t kStage7SecondScript = 12;
constexpr std::uint32_t kParticleFirstFrame = 700;
constexpr std::size_t kParticleMarkers = 12;

std::atomic<bool> g_script_cap_warned{false};

float arg_f32(std::int32_t v) { return std::bit_cast<float>(v); }
Vec3f arg_vec(const StageInstruction& in) { return {arg_f32(in.a), arg_f32(in.b), arg_f32(in.c)}; }
using stage_math::add;
using stage_math::sub;

struct Step {
  Stage& st;
  AnmManager& anm;
  Sys& sys;
};

// Channels 0 to 2 drive these three vectors. Channel 3 drives the camera's fov, a plain float, and
// run_channels handles it apart.
Vec3f& live_value(Stage& st, std::size_t k) {
  if (k == 0) return st.camera.eye;
  if (k == 1) return st.camera.look;
  return st.camera.up;
}

void start_channel(Stage& st, std::size_t k, std::int32_t duration, std::int32_t ease) {
  st.channels.duration[k] = duration;
  st.channels.clock[k] = kFreshClock;
  st.channels.ease[k] = ease;
}

// Opcodes 5, 7, 9: a new target; an idle channel jumps there at once.
void retarget(Step& s, std::size_t k, Vec3f to) {
  StageChannels& ch = s.st.channels;
  const Vec3f old = ch.target[k];
  if (k == 0 && s.st.jumped != 0) {
    // After a jump the scene is moved back under the camera, and the effects of type 51
    // floating in it with it.
    const Vec3f d = sub(to, old);
    for (Effect& e : s.sys.effects.effects) {
      if (e.active != 0 && e.type == 51) e.pos = add(e.pos, d);
    }
    s.st.jumped = 0;
  }
  // The move begins at the previous target and not at the live value, so a target given while the
  // channel still runs starts from where that run was to end.
  ch.start[k] = old;
  ch.target[k] = to;
  // A channel started later in the same step still eases: run_channels comes after the script and
  // writes the live value again from start and target.
  if (ch.duration[k] == 0) live_value(s.st, k) = to;
}

void start_script_sprite(Step& s, std::size_t k, std::int32_t script) {
  AnmVm& vm = s.st.script_sprites[k];
  if (script < 0) {
    vm.sprite = -1;
    return;
  }
  vm.owner_tag = static_cast<std::int16_t>(script);
  vm.pos = {};
  vm.pos_offset = {};
  start_anm_vm(s.anm, s.sys.rng, vm, kStageAnmSlot, static_cast<std::uint64_t>(script));
}

// Next moves the cursor on, Stop leaves it on the instruction to be tried again in the next step,
// and Jumped means that execute has set the cursor itself.
enum class Flow : std::uint8_t { Next, Stop, Jumped };

Flow execute(Step& s, const StageInstruction& in) {
  Stage& st = s.st;
  StageChannels& ch = st.channels;
  switch (in.opcode) {
    case 0: st.scroll = arg_vec(in); break;
    case 1:
      // The new fog is both shown and kept as the end of a fade. For a gradual change opcode 2 has
      // to run first, while st.fog still holds the old values: it saves them as the start, and
      // fade_fog then blends towards what opcode 1 set.
      st.fog = StageFog{arg_f32(in.b), arg_f32(in.c), static_cast<std::uint32_t>(in.a)};
      st.fog_end = st.fog;
      break;
    case 2:
      st.fog_start = st.fog;
      st.fog_duration = in.a;
      st.fog_clock = kFreshClock;
      break;
    case 3:
      // Waits with the cursor on this instruction until a signal comes, then takes it.
      // follow_signal has run earlier in the step, so a signal whose label it found is already
      // cleared.
      if (st.signal == 0) return Flow::Stop;
      st.signal = 0;
      break;
    case 4:
      // A negative target becomes 0, and one past the end finishes the loop in run_script. The
      // clock is set from in.b to suit the times of the instructions jumped to.
      st.cursor = static_cast<std::uint64_t>(std::max(in.a, 0));
      st.script_clock = restarted_clock(in.b);
      // Ends the eye's run, so that the next eye target takes effect at once and matches the shift
      // retarget gives the effects.
      ch.duration[0] = 0;
      st.jumped = 1;
      return Flow::Jumped;
    case 5: retarget(s, 0, arg_vec(in)); break;
    case 7: retarget(s, 1, arg_vec(in)); break;
    case 9: retarget(s, 2, arg_vec(in)); break;
    case 6: start_channel(st, 0, in.a, in.b); break;
    case 8: start_channel(st, 1, in.a, in.b); break;
    case 10: start_channel(st, 2, in.a, in.b); break;
    case 12: start_channel(st, 3, in.a, in.b); break;
    case 11:
      ch.fov_start = ch.fov_target;
      ch.fov_target = arg_f32(in.a);
      if (ch.duration[3] == 0) st.camera.fov = ch.fov_target;
      break;
    case 13: st.overlay_colour = static_cast<std::uint32_t>(in.a); break;
    case 14: ch.start[0] = arg_vec(in); break;
    case 19: ch.start[1] = arg_vec(in); break;
    case 24: ch.start[2] = arg_vec(in); break;
    case 15: ch.target[0] = arg_vec(in); break;
    case 20: ch.target[1] = arg_vec(in); break;
    case 25: ch.target[2] = arg_vec(in); break;
    case 16: ch.tangent_g[0] = arg_vec(in); break;
    case 21: ch.tangent_g[1] = arg_vec(in); break;
    case 26: ch.tangent_g[2] = arg_vec(in); break;
    case 17: ch.tangent_h[0] = arg_vec(in); break;
    case 22: ch.tangent_h[1] = arg_vec(in); break;
    case 27: ch.tangent_h[2] = arg_vec(in); break;
    // Ease 7 picks the Hermite curve in run_channels, which also uses the two tangents that
    // opcodes 16 and 17 set for this channel.
    case 18: start_channel(st, 0, in.a, 7); break;
    case 23: start_channel(st, 1, in.a, 7); break;
    case 28: start_channel(st, 2, in.a, 7); break;
    case 29: start_script_sprite(s, 0, in.a); break;
    case 30: start_script_sprite(s, 1, in.a); break;
    case 34: start_script_sprite(s, 2, in.a); break;
    case 32: st.camera.eye_offset = arg_vec(in); break;
    case 33:
      st.sway_mode = static_cast<std::uint8_t>(in.a & 0xFF);
      st.sway_clock = kFreshClock;
      break;
    default: break;  // 31 is a label; others do nothing
  }
  return Flow::Next;
}

// Step 2: the background object of stage 7 in its own effect slot.
void stage7_object(Step& s) {
  Stage& st = s.st;
  EffectManager& fx = s.sys.effects;
  if (fx.effects.size() <= kStage7Slot) return;
  // The first call creates the object and returns; signals act on it from the next step on.
  // stage_calc calls this before follow_signal and run_script because both can clear the signal.
  if (st.stage7_started == 0) {
    EffectDesc desc;
    desc.type = 64;
    desc.no_quad_flag = 1;
    start_effect(fx, s.anm, s.sys.rng, kStage7Slot, desc);
    AnmVm& vm = fx.effects[kStage7Slot].sprite;
    vm.owner_tag = static_cast<std::int16_t>(kStage7Script);
    start_anm_vm(s.anm, s.sys.rng, vm, kStageAnmSlot, kStage7Script);
    st.stage7_started = 1;
    st.stage7_slot = kStage7Slot;
    return;
  }
  AnmVm& vm = fx.effects[kStage7Slot].sprite;
  switch (st.signal) {
    case 1: start_anm_vm(s.anm, s.sys.rng, vm, kStageAnmSlot, kStage7Script); break;
    case 2: {
      // The second script takes over without a jump in the sprite's motion or colour.
      const AnmVm before = vm;
      start_anm_vm(s.anm, s.sys.rng, vm, kStageAnmSlot, kStage7SecondScript);
      vm.channel_clocks = before.channel_clocks;
      vm.channel_ends = before.channel_ends;
      vm.pos_from = before.pos_from;
      vm.pos_to = before.pos_to;
      vm.ease[0] = before.ease[0];
      vm.colour = before.colour;
      vm.pending_interrupt = 2;
      break;
    }
    case 3:
    case 4: vm.pending_interrupt = static_cast<std::int16_t>(st.signal); break;
    default: break;
  }
}

// Step 3: one search a step. A signal without its label stays for a wait to take: searching
// again within the step would never end.
void follow_signal(Stage& st) {
  if (st.signal == 0) return;
  const auto& script = st.data->script;
  for (std::size_t i = 0; i + 1 < script.size(); ++i) {
    const StageInstruction& in = script[i];
    if (in.opcode == 31 && in.a == st.signal) {
      // Goes on after the label with the clock at the label's time, so later times keep their
      // spacing: with a label at 600, an instruction timed 660 is due 60 ticks later at normal
      // speed.
      st.cursor = i + 1;
      st.script_clock = restarted_clock(in.time);
      st.signal = 0;
      return;
    }
  }
}

// Step 4, capped: a jump back to an instruction whose time has come runs again and again.
void run_script(Step& s) {
  Stage& st = s.st;
  const auto& script = st.data->script;
  std::uint32_t executed = 0;
  while (st.cursor < script.size()) {
    const StageInstruction& in = script[static_cast<std::size_t>(st.cursor)];
    // The first instruction that is not due ends the loop, so the ones after it wait as well,
    // whatever their times. At -1 the cursor stays put until a signal's label moves it.
    if (in.time == -1 || in.time > st.script_clock.current) return;
    // The cursor is left where it is, so the next step goes on from there.
    if (executed == kStageMaxInstructionsPerStep) {
      if (!g_script_cap_warned.exchange(true)) {
        YVEX_LOG(Warn, kLog, "stage script: more than {} instructions in one step at {}; step cut short",
                 kStageMaxInstructionsPerStep, st.cursor);
      }
      return;
    }
    ++executed;
    const Flow flow = execute(s, in);
    if (flow == Flow::Stop) return;
    if (flow == Flow::Next) st.cursor += 1;
  }
}

// The eased t of a running channel; it finishes on the step its clock has reached the duration.
float channel_t(StageChannels& ch, std::size_t k, float speed) {
  FrameClock& c = ch.clock[k];
  const std::int32_t d = ch.duration[k];
  // Tested before the tick, so the closing value is exactly 1 whatever fraction the speed left on
  // the clock. The division below relies on run_channels skipping channels of duration 0.
  if (c.current >= d) {
    c = restarted_clock(d);
    ch.duration[k] = 0;
    return 1.0f;
  }
  tick_clock(c, speed);
  return (static_cast<float>(c.current) + c.fraction) / static_cast<float>(d);
}

float lerp(float a, float b, float e) { return a + (b - a) * e; }

float hermite(float p0, float p1, float g, float h, const std::array<float, 4>& w) {
  return p0 * w[0] + p1 * w[1] + g * w[2] + h * w[3];
}

void run_channels(Stage& st, float speed) {
  StageChannels& ch = st.channels;
  for (std::size_t k = 0; k < 3; ++k) {
    if (ch.duration[k] == 0) continue;
    const float t = channel_t(ch, k, speed);
    const Vec3f a = ch.start[k], b = ch.target[k];
    Vec3f& v = live_value(st, k);
    if (ch.ease[k] == 7) {
      const auto w = stage_hermite(t);
      const Vec3f g = ch.tangent_g[k], h = ch.tangent_h[k];
      v = {hermite(a.x, b.x, g.x, h.x, w), hermite(a.y, b.y, g.y, h.y, w), hermite(a.z, b.z, g.z, h.z, w)};
    } else {
      const float e = stage_ease(ch.ease[k], t);
      v = {lerp(a.x, b.x, e), lerp(a.y, b.y, e), lerp(a.z, b.z, e)};
    }
  }
  if (ch.duration[3] != 0) {
    const float t = channel_t(ch, 3, speed);
    st.camera.fov = lerp(ch.fov_start, ch.fov_target, stage_ease(ch.ease[3], t));
  }
}

void sway(Stage& st, float speed) {
  if (st.sway_mode < 1 || st.sway_mode > 3) return;
  const double w = static_cast<double>(static_cast<float>(st.sway_clock.current) + st.sway_clock.fraction);
  constexpr double kPiD = std::numbers::pi;
  const std::int32_t period = st.sway_mode == 3 ? 4800 : 480;
  // The angle runs from -pi to pi over one period, so the sine starts and ends at 0 and the
  // restart causes no jump. In mode 1 at 120 of 480 the angle is -pi / 2 and the eye offset is
  // -40.
  const double v = w * (2.0 * kPiD) / static_cast<double>(period) - kPiD;
  const double sv = std::sin(v);
  if (st.sway_mode == 1) {
    st.camera.eye_offset.x = static_cast<float>(40.0 * sv);
  } else if (st.sway_mode == 2) {
    st.camera.eye_offset.x = static_cast<float>(70.0 * sv);
    // Written after run_channels, so it replaces the x that a running up channel set in this step.
    st.camera.up.x = static_cast<float>(-0.1 * sv);
  } else {
    st.camera.up.x = static_cast<float>(sv);
    st.camera.up.z = static_cast<float>(std::cos(v));
  }
  tick_clock(st.sway_clock, speed);
  if (st.sway_clock.current >= period) st.sway_clock = kFreshClock;
}

void fade_fog(Stage& st, float speed) {
  if (st.fog_duration == 0) return;
  tick_clock(st.fog_clock, speed);
  const float now = static_cast<float>(st.fog_clock.current) + st.fog_clock.fraction;
  // Held at 1, since one tick can carry the clock past the duration. The last blend is thus made
  // at t = 1, and the duration then goes to 0 to mark the fade as done.
  const float t = std::min(now / static_cast<float>(st.fog_duration), 1.0f);
  st.fog.colour = stage_fog_colour(st.fog_start.colour, st.fog_end.colour, t);
  st.fog.near_distance = lerp(st.fog_start.near_distance, st.fog_end.near_distance, t);
  st.fog.far_distance = lerp(st.fog_start.far_distance, st.fog_end.far_distance, t);
  if (now >= static_cast<float>(st.fog_duration)) st.fog_duration = 0;
}

std::uint32_t tinted(std::uint32_t colour, std::uint32_t tint) {
  std::uint32_t out = 0;
  for (std::uint32_t shift = 0; shift < 32; shift += 8) {
    const std::uint32_t c = (colour >> shift) & 0xFF, t = (tint >> shift) & 0xFF;
    // Dividing by 256 keeps the byte in range but darkens slightly: 255 with 255 gives 254, and
    // 128 with 128 gives 64.
    out |= ((c * t) / 256) << shift;
  }
  return out;
}

void run_objects(Step& s) {
  Stage& st = s.st;
  const std::uint32_t tint = st.tint_sprite.has_sprite != 0 ? st.tint_sprite.colour : 0xFFFFFFFFu;
  const auto& objects = st.data->objects;
  for (std::size_t k = 0; k < objects.size(); ++k) {
    if ((st.object_flags[k] & 1u) == 0) continue;
    std::size_t running = 0;
    AnmVm* last = nullptr;
    for (const StageQuad& q : objects[k].quads) {
      if (q.sprite >= st.quad_sprites.size()) continue;
      last = &st.quad_sprites[static_cast<std::size_t>(q.sprite)];
      // A true answer counts the sprite as finished. When none of the object's quads runs any
      // more, bit 0 is cleared below and later steps skip the object.
      if (!run_anm_vm(*last, s.anm, s.sys.rng)) ++running;
    }
    // Looks at the sprite of the object's last valid quad. The result goes to colour2 and colour
    // stays as it was, so the tint does not pile up from step to step.
    if (last && last->user_word == 1) {
      last->flags |= anm_flag::kColour2;
      last->colour2 = tinted(last->colour, tint);
    }
    if (running == 0) st.object_flags[k] &= static_cast<std::uint8_t>(~1u);
  }
}

void run_spell_background(Step& s) {
  Stage& st = s.st;
  if (st.background_mode <= 0) return;
  // Mode 2 begins when the counter stands at 60; from then on sprinkle_particles adds no more
  // particles.
  if (st.mode_counter == 60) st.background_mode = 2;
  st.mode_counter += 1;
  for (AnmVm& vm : st.spell_sprites) {
    if (vm_present(vm)) (void)run_anm_vm(vm, s.anm, s.sys.rng);
  }
}

void hand_camera_over(Stage& st, EffectManager& fx) {
  // The effect manager is given copies, so this has to come after the script, the channels and the
  // sway have moved the camera.
  st.matrices = stage_view_matrix(st.camera, st.matrices);
  fx.camera_valid = 1;
  fx.camera.view = st.matrices.view;
  fx.camera.projection = st.matrices.projection;
  fx.camera.eye = st.camera.eye;
  fx.camera.eye_with_offset = add(st.camera.eye, st.camera.eye_offset);
  fx.camera.look = st.camera.look;
  fx.camera.look_dir = st.camera.look_dir;
  fx.tint = st.tint_sprite.colour;
}

void run_script_sprites(Step& s) {
  for (std::size_t k = 0; k < 3; ++k) {
    AnmVm& vm = s.st.script_sprites[k];
    // A sprite showing sprite 0 counts as none, as the draw does: it neither runs nor draws.
    if (vm.sprite < 1) continue;
    (void)run_anm_vm(vm, s.anm, s.sys.rng);
    // Comes after the script, so while the third sprite is shown its colour replaces the one set
    // by opcode 13.
    if (k == 2) s.st.overlay_colour = vm.colour;
  }
}

void sprinkle_particles(Step& s) {
  Stage& st = s.st;
  if (st.frame % 3 != 0 || st.background_mode >= 2) return;
  // Particles wait for frame 700, except in spell practice, where they may start at once.
  if (st.frame < kParticleFirstFrame && (s.sys.game_flags & kSpellPracticeFlag) == 0) return;
  EffectManager& fx = s.sys.effects;
  for (std::size_t i = 0; i < kParticleMarkers; ++i) {
    EffectDesc desc;
    desc.position = st.markers[i];
    desc.colour = 0x20FFFFFF;
    desc.type = 62;
    desc.no_quad_flag = 1;
    const auto slot = start_ring_effect(fx, s.anm, s.sys.rng, desc);
    if (slot && fx.effects[*slot].active != 0) fx.effects[*slot].mode = effect_mode::kStageParticle;
  }
}

}  // namespace

void stage_calc(Stage& st, AnmManager& anm, Sys& sys) {
  // A freeze skips the whole step, clocks and frame counter included, but takes effect only when
  // there is a player.
  if (sys.player && (sys.game_flags & kFreezeFlag) != 0) return;
  Step s{st, anm, sys};
  const float speed = anm.time_scale;
  if (st.stage_index == 7) stage7_object(s);
  follow_signal(st);
  run_script(s);
  run_channels(st, speed);
  st.camera.look_dir = normalize_fast(st.camera.look);
  sway(st, speed);
  fade_fog(st, speed);
  const auto& script = st.data->script;
  // The clock stands still on a wait, so the instructions after it keep their distance in time
  // however long the signal takes to come.
  const bool waiting = st.cursor < script.size() && script[static_cast<std::size_t>(st.cursor)].opcode == 3;
  if (!waiting) tick_clock(st.script_clock, speed);
  const std::uint8_t settled = sys.player && sys.player->settled_char != 0 ? 1 : 0;
  // Acts on a change alone: the tint sprite gets interrupt 1 when settled_char turns nonzero and 2
  // when it goes back to zero or the player is gone.
  if (settled != st.player_flag) {
    st.player_flag = settled;
    st.tint_sprite.pending_interrupt = settled != 0 ? 1 : 2;
    st.tint_clock = kFreshClock;
  }
  // Runs before run_objects and hand_camera_over, which both read this sprite's colour.
  if (vm_present(st.tint_sprite)) (void)run_anm_vm(st.tint_sprite, anm, sys.rng);
  tick_clock(st.tint_clock, speed);
  run_objects(s);
  run_spell_background(s);
  hand_camera_over(st, sys.effects);
  run_script_sprites(s);
  sprinkle_particles(s);
  st.stepped = 1;
  st.frame += 1;
}

}  // namespace yvex_core
