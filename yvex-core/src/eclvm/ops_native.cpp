// The native callbacks a script selects by number: screen effects, the card-background
// effects, the wall bounce, chain orbit spacing, the game speed, and the callbacks that act on
// the enemy bullets (warps between squares, the beam, flight switches, marks, bullets become
// enemies, slow motion).
#include <bit>
#include <cmath>

#include "eclvm/ops.hpp"
#include "eclvm/items.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/ascii.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_core/task.hpp"
#include "yvex_out/builtin.hpp"

namespace yvex_core {

namespace {

// Locals as the callbacks read them (slots of variables 10000.., ints or floats by slot).
namespace local {
// These are indices into the locals, so kF16 and kF17 mean slots 8 and 9. A slot's role depends on
// the callback: kKey is a group key in orbit_spacing, a sub number in bullets_become_enemies and
// receives 60 in mark_chain_members.
inline constexpr std::size_t kIn0 = 0, kIn1 = 1, kChanged = 5, kCount = 6, kStep = 7;
inline constexpr std::size_t kF16 = 8, kF17 = 9, kAccel = 14, kLimit = 15, kMember = 17, kKey = 18;
}  // namespace local

std::int32_t get_i(const EclFrame& f, std::size_t k) { return static_cast<std::int32_t>(f.locals[k]); }
// Locals are plain 32-bit words, reinterpreted and not converted: 0x3F800000 reads as 1.0f here
// but as 1065353216 through get_i.
float get_f(const EclFrame& f, std::size_t k) { return std::bit_cast<float>(f.locals[k]); }
void set_i(EclFrame& f, std::size_t k, std::int32_t v) { f.locals[k] = static_cast<std::uint32_t>(v); }
void set_f(EclFrame& f, std::size_t k, float v) { f.locals[k] = std::bit_cast<std::uint32_t>(v); }

float native_atan2_f32(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

// The enemy in a slot, the running one (which stands outside its slot) for its own.
Enemy& enemy_in(EclContext& ctx, std::uint16_t slot) {
  if (slot == ctx.slot) return ctx.enemy;
  // The slot must hold an enemy, as the box is dereferenced without a test.
  return *ctx.manager.enemies.at(slot);
}

// The current frame of an enemy's main thread: the running thread's own when the main thread
// is the one running.
EclFrame& main_frame(EclContext& ctx, EclVm& vm, Enemy& e) {
  // When an extra thread of this enemy is running, vm belongs to that thread and the main frame is
  // the one in e.ecl.
  if (&e == &ctx.enemy && !ctx.enemy.thread_running) return vm.frame;
  return e.ecl.frame;
}

// The stage interrupt: to the stage's first two card-background sprites, when there is a stage.
void stage_interrupt(Sys& sys, std::int16_t n) {
  if (sys.stage) send_stage_interrupt(*sys.stage, n);
}

// ---- callbacks on the enemy and the screen ----

void wall_bounce(EclContext& ctx, EclVm& vm) {
  Enemy& e = ctx.enemy;
  // u is added to the vertical speed on each call while that speed is below v. The test comes
  // before the addition, so the speed can end past the limit: 2.9 with u = 0.2 and v = 3 becomes
  // 3.1.
  const float u = get_f(vm.frame, local::kAccel);
  const float v = get_f(vm.frame, local::kLimit);
  const float x = e.pos.x, y = e.pos.y;
  // The walls themselves count as touched. Each call with the enemy at or beyond a wall flips the
  // horizontal speed again.
  if (x <= 0.0f || x >= 384.0f) {
    e.velocity.x = -e.velocity.x;
    if (v > e.velocity.y) e.velocity.y += u;
  } else if (v > e.velocity.y) {
    e.velocity.y += u;
  } else {
    // On this path the velocity has not changed yet, so the heading needs recomputing only if the
    // top edge reverses it.
    if (y < -64.0f) {
      e.velocity.y = -e.velocity.y;
      e.heading = native_atan2_f32(e.velocity.y, e.velocity.x);
    } else if (y >= 480.0f) {
      e.flags &= ~enemy_flag::kNeverOffscreen;
    }
    return;
  }
  if (y < -64.0f) {
    e.velocity.y = -e.velocity.y;
  } else if (y >= 480.0f) {
    e.flags &= ~enemy_flag::kNeverOffscreen;
  }
  // Both paths that reach this point may have changed the velocity, so the heading is always
  // derived again.
  e.heading = native_atan2_f32(e.velocity.y, e.velocity.x);
}

void card_background_effects(EclContext& ctx, std::uint8_t type, std::uint16_t script) {
  start_card_background_effects(ctx.sys.stage, ctx.sys.effects, ctx.anm, ctx.sys.rng, type, script,
                                ctx.enemy.abs_pos);
}

// Members of the chain after the parent that share the running thread's group key move 2 %
// of their gap a frame towards the leader's angle plus their share of the circle.
void orbit_spacing(EclContext& ctx, EclVm& vm) {
  Enemy& e = ctx.enemy;
  if (!e.parent) return;
  const std::int32_t key = get_i(vm.frame, local::kKey);
  std::int32_t n = 0;
  std::optional<std::uint16_t> leader;
  // The walk starts after the parent and numbers the matching members from 0 in chain order; the
  // first match becomes the leader. The step limit ends it even if the links form a loop.
  EnemySlot next = enemy_in(ctx, *e.parent).chain_next;
  for (std::int32_t walked = 0; walked < kChainWalkLimit && next; ++walked) {
    const std::uint16_t slot = *next;
    Enemy& node = enemy_in(ctx, slot);
    // The link is read before the key test, since the continue below would otherwise stay on the
    // same node.
    next = node.chain_next;
    // The running enemy always counts, with no key test, and its number goes into the running
    // thread's frame. The other members are compared and written through their main frames.
    if (slot == ctx.slot) {
      set_i(vm.frame, local::kMember, n);
    } else if (get_i(main_frame(ctx, vm, node), local::kKey) == key) {
      set_i(main_frame(ctx, vm, node), local::kMember, n);
    } else {
      continue;
    }
    if (!leader) leader = slot;
    n += 1;
  }
  EclFrame& f = vm.frame;
  set_i(f, local::kChanged, 0);
  if (get_i(f, local::kCount) != n) {
    // The change flag is raised only when an earlier non-zero count differs: going from 0 to 4
    // leaves it at 0, going from 4 to 3 sets it.
    if (get_i(f, local::kCount) != 0) set_i(f, local::kChanged, 1);
    set_i(f, local::kCount, n);
  }
  const std::int32_t k = yvex::wrap_add(get_i(f, local::kStep), 1);
  set_i(f, local::kStep, k);
  const std::int32_t member = get_i(f, local::kMember);
  // Member 0 is the leader, which sets the reference and is not moved. Past this line n is at
  // least 1, so the division below is defined.
  if (!leader || member == 0) return;
  Enemy& lead = enemy_in(ctx, *leader);
  // Member 1 of 4 aims a quarter turn past the leader, member 2 half a turn.
  float target = wrap_angle(static_cast<float>(member) * kTwoPi / static_cast<float>(n) + lead.orbit_angle);
  // A leader that has not yet moved this frame is met where it is going to be.
  if (*leader != ctx.slot && get_i(main_frame(ctx, vm, lead), local::kStep) != k) target = wrap_angle(target + lead.orbit_speed);
  const float at = wrap_angle(e.orbit_speed + e.orbit_angle);
  float d = target - at;
  // The shorter way round is taken: a gap of 1.5 pi becomes -0.5 pi.
  if (std::fabs(d) > kPi) d = d > 0.0f ? d - kTwoPi : d + kTwoPi;
  // The orbit speed only enters the comparison above; the angle stored here receives just the
  // correction.
  e.orbit_angle = wrap_angle(e.orbit_angle + 0.02f * d);
}

std::uint32_t byte_average(std::uint32_t a, std::uint32_t b) {
  std::uint32_t out = 0;
  // Each byte is averaged on its own, rounding down, so no carry reaches its neighbour: 0xFF and
  // 0xC0 give 0xDF.
  for (unsigned s = 0; s < 32; s += 8) out |= ((((a >> s) & 0xFFu) + ((b >> s) & 0xFFu)) / 2u) << s;
  return out;
}

void red_tint(AnmManager& anm) {
  constexpr std::uint32_t kRed = 0xFFC03030u;
  // A request already pending is blended with the red, not replaced: 0xFF000000 becomes
  // 0xFF601818.
  anm.draw_request_value = anm.draw_request == 1 ? byte_average(anm.draw_request_value, kRed) : kRed;
  anm.draw_request = 1;
}

void declare_unnamed_card(Sys& sys) {
  const yvex_out::GameText t = yvex_out::builtin_text(5);
  GuiEvent::SpellDeclared ev;
  ev.name.assign(t.text.begin(), t.text.end());
  ev.text_ref = t.reference;
  ev.card_index = -1;
  ev.card_id = -1;
  ev.hidden = 1;
  sys.gui_events.push_back(GuiEvent{std::move(ev)});
}

void item_at_enemy(EclContext& ctx) {
  const Player& player = sys_player(ctx.sys);
  sys_bullets(ctx.sys);
  // The item type depends on the player's bomb: 3 while bomb_active is 1, otherwise 5.
  const std::uint8_t type = player.bomb_active == 1 ? 3 : 5;
  eclvm::drop_item(ctx, ctx.enemy.pos, type, 0);
}

// ---- callbacks on the enemy bullets ----

struct WarpSquares {
  float in_x0, in_x1, in_y0, in_y1;
  float out_x0, out_x1, out_y0, out_y1;
  float prev_x0, prev_x1, prev_y0, prev_y1;
  float cx, cy;
  float t, u;
};

// The nearest f32 of each figure; table 3's outer square tested with the previous position
// starts at −31.1, not −32, as the game has it.
constexpr WarpSquares kWarp1{124.117744f, 259.88226f, 140.11774f, 275.88226f, 56.23549f, 327.76453f, 72.23549f,
                             343.76453f,  56.23549f,  327.76453f, 72.23549f,  343.76453f, 192.0f,     208.0f,
                             67.882256f,  135.76451f};
constexpr WarpSquares kWarp2{112.80403f, 271.19595f, 128.80403f, 287.19595f, 33.60807f, 350.39194f, 49.60807f,
                             366.39194f, 33.60807f,  350.39194f, 49.60807f,  366.39194f, 192.0f,    208.0f,
                             79.19597f,  158.39194f};
constexpr WarpSquares kWarp3{56.23549f, 327.76453f, 88.23549f, 359.76453f, -32.0f, 416.0f, 0.0f, 448.0f,
                             -31.100006f, 416.0f,   0.0f,      448.0f,     192.0f, 224.0f, 135.76451f, 224.0f};

bool strictly_inside(float x, float y, float x0, float x1, float y0, float y1) {
  // The comparisons are strict, so a point on an edge counts as outside.
  return x0 < x && x < x1 && y0 < y && y < y1;
}

// Regions are 0 inside the inner square, 1 between the two squares and 2 outside both.
int warp_region(float x, float y, const WarpSquares& w, bool previous) {
  if (strictly_inside(x, y, w.in_x0, w.in_x1, w.in_y0, w.in_y1)) return 0;
  const bool outer = previous ? strictly_inside(x, y, w.prev_x0, w.prev_x1, w.prev_y0, w.prev_y1)
                              : strictly_inside(x, y, w.out_x0, w.out_x1, w.out_y0, w.out_y1);
  return outer ? 1 : 2;
}

float turn_half(float angle) {
  // Half a turn is added and the result brought back to the range from -pi to pi: 0.5 pi becomes
  // 1.5 pi and then -0.5 pi. The fixed number of steps bounds both loops whatever the input.
  float a = angle + kPi;
  for (int i = 0; i < 18 && a > kPi; ++i) a -= kTwoPi;
  for (int i = 0; i < 18 && a < -kPi; ++i) a += kTwoPi;
  return a;
}

void warp_bullets(BulletManager& bullets, const WarpSquares& w) {
  for (Bullet& b : bullets.bullets) {
    if (b.state == 0) continue;
    if (b.reflect_cooldown != 0) {
      // A bullet that has just warped sits out the next two calls, so it is not tested again while
      // still close to the edge it was moved to.
      b.reflect_cooldown = yvex::wrap_sub(b.reflect_cooldown, 1);
      continue;
    }
    const int now = warp_region(b.pos.x, b.pos.y, w, false);
    // The previous position is not stored but worked out by stepping back one velocity, so this
    // has to run before the velocity is reversed.
    const int before = warp_region(b.pos.x - b.velocity.x, b.pos.y - b.velocity.y, w, true);
    if (now == before) continue;
    b.reflect_cooldown = 2;
    b.velocity = Vec3f{-b.velocity.x, -b.velocity.y, -b.velocity.z};
    // Crossing the inner edge scales the distance from the centre up by u / t, which puts the
    // bullet near the outer edge; crossing only the outer edge scales it down towards the inner
    // one. In the first table the ratio is 2, so x = 260 goes to 192 + 68 * 2 = 328.
    const float k = (now == 0 || before == 0) ? w.u / w.t : w.t / w.u;
    b.pos.x = w.cx + (b.pos.x - w.cx) * k;
    b.pos.y = w.cy + (b.pos.y - w.cy) * k;
    // The angle turns with the velocity so that code which rebuilds a velocity from the angle,
    // such as switch_back, keeps the new direction.
    b.angle = turn_half(b.angle);
  }
}

struct Beam {
  // from_abs picks abs_pos or pos as the base point. The two widths are separate because the
  // periodic test and the direct hit use bands of different size.
  bool from_abs = true;
  float hit_width = 0, graze_width = 0;
};

constexpr float kBeamLength = 590.0f;

void beam_hit_test(EclContext& ctx, EclVm& vm, const Beam& beam) {
  Enemy& e = ctx.enemy;
  const Vec3f base = beam.from_abs ? e.abs_pos : e.pos;
  const Vec2f o{base.x - get_f(vm.frame, local::kF16), base.y - get_f(vm.frame, local::kF17)};
  const float a = e.sprite.rotation.z;
  Player& player = sys_player(ctx.sys);
  // The player stands outside the Sys while it is tested.
  ctx.sys.player = nullptr;
  std::uint32_t n = 0;
  // The wider band is tested only when the timer has just moved to a multiple of 12, so a timer
  // standing still at 24 does not count twice.
  if (e.timer.current != e.timer.previous && e.timer.current % 12 == 0) {
    n = laser_hits_player(player, Vec2f{o.x + kBeamLength / 2.0f, o.y}, Vec2f{kBeamLength, beam.graze_width}, o, a,
                          true, player.boss_present, player.card_running, ctx.anm, ctx.sys);
  }
  // The player is turned back by the beam's angle around its origin, so the beam can be treated as
  // lying along the x axis. With a quarter turn, a player at dx = 0, dy = 100 becomes 100 units
  // along the beam and 0 across it.
  const double ca = std::cos(static_cast<double>(a)), sa = std::sin(static_cast<double>(a));
  const float dx = player.position.x - o.x, dy = player.position.y - o.y;
  const float rx = o.x + static_cast<float>(dx * ca + dy * sa);
  const float ry = o.y + static_cast<float>(-dx * sa + dy * ca);
  // Half the hit box's width serves for both axes. With a hit width of 160 and h = 2, the player
  // is hit up to 82 units from the beam's centre line.
  const float h = (player.hit_box.right - player.hit_box.left) / 2.0f;
  if (rx - h <= o.x + kBeamLength && rx + h >= o.x && ry + h >= o.y - beam.hit_width / 2.0f &&
      ry - h <= o.y + beam.hit_width / 2.0f) {
    player_hit(player, ctx.anm, ctx.sys);
  }
  // The pointer has to be back before the item calls below, which receive ctx. A return added
  // above this line would have to restore it as well.
  ctx.sys.player = &player;
  sys_bullets(ctx.sys);  // required from here on
  if (player.hit_this_frame) {
    // The mark is cleared as it is handled, so one hit stops the item collection once.
    player.hit_this_frame = 0;
    eclvm::stop_item_collection(ctx);
  }
  // One item appears at the player for each hit counted by the wider test; n stays 0 on frames
  // where that test did not run.
  for (std::uint32_t i = 0; i < n; ++i) eclvm::drop_item(ctx, player.position, 10, 0);
}

Vec3f flight(float angle, float speed) {
  const Vec2f v = polar_f32(angle, speed);
  return Vec3f{v.x, v.y, 0.0f};
}

void set_blend(AnmVm& vm, std::uint32_t mode) {
  // The old mode's bits are cleared first, as OR alone would mix the two modes.
  vm.flags = (vm.flags & ~anm_flag::kBlendMask) | (mode << anm_flag::kBlendShift);
}

void set_alpha(std::uint32_t& colour, std::uint32_t alpha) { colour = (colour & 0x00FFFFFFu) | (alpha << 24); }

// Undoes the switch made in switch_bullets: the sprite goes back by 16, blending and harm return,
// and the velocity is rebuilt from the bullet's own angle and speed at the current time scale,
// since the earlier one was not kept.
void switch_back(const AnmManager& anm, Bullet& b) {
  AnmVm& vm = b.sprites[bullet_sprite::kBody];
  if (vm.sprite >= 16) set_vm_sprite(anm, vm, vm.sprite - 16);
  vm.user_word = 1;
  set_blend(vm, 0);
  b.harmless = 0;
  b.velocity = flight(b.angle, b.speed * anm.time_scale);
}

void fade_in(AnmVm& vm) {
  // The body's user_word carries a bullet through the switch: 1 is normal, 0 switched, 2 fading
  // in. Id 14 steps 1, 0, 2, 1 on successive calls; id 12 skips the fade and goes 1, 0, 1.
  vm.user_word = 2;
  set_alpha(vm.colour, 0);
  set_alpha(vm.colour_from, 0);
  set_alpha(vm.colour_to, 255);
  vm.ease[2] = 0;
  vm.channel_clocks[2] = kFreshClock;
  vm.channel_ends[2] = restarted_clock(15);
}

// Ids 12 and 14: masked bullets switch to another flight (harmless, additive) and back.
void switch_bullets(EclContext& ctx, EclVm& vm, bool fixed_direction) {
  BulletManager& bullets = sys_bullets(ctx.sys);
  const auto mask = static_cast<std::uint32_t>(get_i(vm.frame, local::kIn0));
  const float f = get_f(vm.frame, local::kF17) * ctx.anm.time_scale;
  const float d = get_f(vm.frame, local::kF16);
  for (Bullet& b : bullets.bullets) {
    // The mask from the script selects bullets that share at least one pattern flag with it, so a
    // mask of 0 selects none.
    if (b.state == 0 || (b.pattern_flags & mask) == 0) continue;
    AnmVm& s = b.sprites[bullet_sprite::kBody];
    if (s.user_word == 1) {
      set_vm_sprite(ctx.anm, s, static_cast<std::int64_t>(s.sprite) + 16);
      set_blend(s, 1);
      s.user_word = 0;
      b.harmless = 1;
      if (fixed_direction) {
        b.velocity = flight(d, f);
      } else {
        // Without a fixed direction the bullet becomes fully transparent and keeps its own
        // heading, until the next call starts the fade.
        set_alpha(s.colour, 0);
        b.velocity = flight(b.angle, f);
      }
    } else if (s.user_word == 0 && !fixed_direction) {
      fade_in(s);
    } else {
      switch_back(ctx.anm, b);
    }
  }
  // Only id 12 goes on to the chain and the stage.
  if (!fixed_direction) return;
  const bool release = get_i(vm.frame, local::kIn1) != 0;
  // The walk starts after the running enemy, so its own flags are left alone. Local kIn1 decides
  // between clearing and setting the bit, and the stage interrupt sent afterwards matches that
  // choice.
  EnemySlot next = ctx.enemy.chain_next;
  for (std::int32_t walked = 0; walked < kChainWalkLimit && next; ++walked) {
    Enemy& node = enemy_in(ctx, *next);
    next = node.chain_next;
    if (release) {
      node.state_flags &= ~(1u << 7);
    } else {
      node.state_flags |= 1u << 7;
    }
  }
  stage_interrupt(ctx.sys, release ? 1 : 2);
}

// The mark is a bit in a bullet's pattern flags. mark_chain_members only reads it, while
// bullets_become_enemies clears it.
constexpr std::uint32_t kMarkedBullet = 1u << 20;

void mark_chain_members(EclContext& ctx, EclVm& vm) {
  BulletManager& bullets = sys_bullets(ctx.sys);
  std::vector<Vec3f> marks;
  for (const Bullet& b : bullets.bullets) {
    if (b.state != 0 && (b.pattern_flags & kMarkedBullet)) marks.push_back(b.pos);
  }
  if (!ctx.enemy.chain_next) return;
  const std::int32_t stamp = get_i(vm.frame, local::kStep);
  for (const Vec3f& p : marks) {
    EnemySlot next = ctx.enemy.chain_next;
    for (std::int32_t walked = 0; walked < kChainWalkLimit && next; ++walked) {
      Enemy& node = enemy_in(ctx, *next);
      next = node.chain_next;
      EclFrame& nf = main_frame(ctx, vm, node);
      // A member with a non-zero key is already taken, so several marks close to one member stamp
      // it only once.
      if (get_i(nf, local::kKey) != 0) continue;
      const float dx = node.pos.x - p.x, dy = node.pos.y - p.y, dz = node.pos.z - p.z;
      // 4096 is 64 squared, so a member has to be less than 64 units away. The negated form also
      // passes over a NaN distance.
      if (!(dx * dx + dy * dy + dz * dz < 4096.0f)) continue;
      set_i(nf, local::kKey, 60);
      set_i(nf, local::kStep, stamp);
    }
  }
}

struct Marked {
  float x, y, angle;
};

void bullets_become_enemies(EclContext& ctx, EclVm& vm) {
  BulletManager& bullets = sys_bullets(ctx.sys);
  const std::int32_t sub = get_i(vm.frame, local::kKey);
  // The marked bullets are copied out first because each new enemy runs script while the second
  // loop goes on, which could alter the bullets. Clearing the mark makes each bullet count once;
  // the bullet itself is not removed here.
  std::vector<Marked> marked;
  for (Bullet& b : bullets.bullets) {
    if (b.state == 0 || (b.pattern_flags & kMarkedBullet) == 0) continue;
    b.pattern_flags &= ~kMarkedBullet;
    marked.push_back(Marked{b.pos.x, b.pos.y, b.angle});
  }
  EnemyManager& m = ctx.manager;
  for (const Marked& mk : marked) {
    std::optional<std::uint16_t> free;
    for (std::size_t i = 0; i < m.enemies.size(); ++i) {
      // An empty box is skipped, not treated as free: the running enemy's own slot stands empty
      // during its run. A free slot is one whose enemy lacks the in-use flag.
      if (m.enemies[i] && (m.enemies[i]->flags & enemy_flag::kInUse) == 0) {
        free = static_cast<std::uint16_t>(i);
        break;
      }
    }
    if (!free) {
      // With no free slot the failure is recorded and the mark is lost, as the bullet's flag was
      // cleared above.
      m.spawn_failed = 1;
      continue;
    }
    auto e = std::make_unique<Enemy>(clone_enemy(*m.template_enemy));
    e->flags &= ~enemy_flag::kMirrored;
    e->slot = *free;
    e->life = 800;
    e->pos = Vec3f{mk.x, mk.y, 0.0f};
    start_ecl_sub(m, e->ecl, sub);
    // The angle is written after the sub is started and before the first frame runs, so the script
    // can read the bullet's direction from its first instruction.
    set_f(e->ecl.frame, local::kF16, mk.angle);
    // The enemy has to be in its slot by now, since update_enemy is given only the slot number.
    m.enemies[*free] = Box<Enemy>(std::move(e));
    // The new enemy's first frame runs here, nested in this one's run.
    if (update_enemy(m, *free, ctx.anm, ctx.sys, ctx.items) == -1) {
      remove_enemy_slot(m, *free, ctx.sys);
      continue;
    }
    Enemy& ne = *m.enemies[*free];
    // These values are set after the first frame, so they reflect what the script did in it: if it
    // changed the life from 800 to 300, both maxima become 300. The item drop and score replace
    // any the script chose.
    ne.saved_colour = ne.sprite.colour;
    ne.item_drop = -2;
    ne.score_value = 10;
    ne.max_life = ne.life;
    ne.phase_life = ne.life;
  }
}

bool sprite_in_slow_range(const AnmManager& anm, const AnmVm& vm) {
  // The last test makes sure the animation slot is loaded, which lets slow_motion_on dereference
  // it.
  return vm.sprite >= 96 && vm.sprite <= 111 && anm_slot(anm, vm.slot) != nullptr;
}

void slow_motion_on(EclContext& ctx, std::int32_t arg) {
  if (arg == 0) {
    // An argument of 0 has no usable scale, so the call is only counted.
    ctx.manager.mark_counter += 1;
    return;
  }
  BulletManager& bullets = sys_bullets(ctx.sys);
  // An argument of 4 runs time at a quarter. Live bullets are scaled here too, because their
  // velocities already have the earlier scale built in.
  ctx.anm.time_scale = 1.0f / static_cast<float>(arg);
  stage_interrupt(ctx.sys, 2);
  const float k = ctx.anm.time_scale;
  for (Bullet& b : bullets.bullets) {
    if (b.state == 0) continue;
    b.velocity = Vec3f{b.velocity.x * k, b.velocity.y * k, b.velocity.z * k};
    AnmVm& s = b.sprites[bullet_sprite::kBody];
    // The sprite is saved for every live bullet, also outside the range, so slow_motion_off does
    // not pick up a number left from before.
    b.saved_sprite = s.sprite;
    if (!sprite_in_slow_range(ctx.anm, s)) continue;
    // Sprite 111 exists only if the set holds at least 112.
    if (anm_slot(ctx.anm, s.slot)->sprites.size() >= 112) set_vm_sprite(ctx.anm, s, 111);
  }
}

void slow_motion_off(EclContext& ctx, std::int32_t arg) {
  BulletManager& bullets = sys_bullets(ctx.sys);
  // The inverse has to be taken before the scale is reset to 1 below; a scale of 0.25 gives 4,
  // which brings the velocities back.
  const float k = 1.0f / ctx.anm.time_scale;
  for (Bullet& b : bullets.bullets) {
    if (b.state == 0) continue;
    b.velocity = Vec3f{b.velocity.x * k, b.velocity.y * k, b.velocity.z * k};
    AnmVm& s = b.sprites[bullet_sprite::kBody];
    if (sprite_in_slow_range(ctx.anm, s) && b.saved_sprite >= 0) set_vm_sprite(ctx.anm, s, b.saved_sprite);
  }
  // An argument of 2 gives 0.5 and asks for the extra step; an argument of 1 does not.
  if (1.0f / static_cast<float>(arg) < 1.0f) ctx.anm.extra_step = 1;
  ctx.anm.time_scale = 1.0f;
  stage_interrupt(ctx.sys, 1);
}

}  // namespace

void run_native_callback(EclContext& ctx, EclVm& vm, std::int32_t id, std::int32_t arg) {
  Sys& sys = ctx.sys;
  EclFrame& f = vm.frame;
  // The unsigned cast sends a negative id to the default case, which counts unknown ids in
  // mark_counter and does nothing else.
  switch (static_cast<std::uint32_t>(id)) {
    case 0:
      sys.overlay.darkness = get_i(f, local::kIn0);
      sys.overlay.spot_size = get_f(f, local::kF16);
      return;
    case 1: push_screen_effect(sys.effects, 3, 60, 1, static_cast<std::int32_t>(0xFFFFFFFFu), 0); return;
    case 2: wall_bounce(ctx, vm); return;
    case 3: card_background_effects(ctx, 56, 97); return;
    case 4: warp_bullets(sys_bullets(sys), kWarp1); return;
    case 5:
      stop_native_effects(sys.effects);
      ctx.manager.callback_mark = 2;
      return;
    case 6: card_background_effects(ctx, 58, 101); return;
    case 7: warp_bullets(sys_bullets(sys), kWarp3); return;
    case 8: orbit_spacing(ctx, vm); return;
    case 9: beam_hit_test(ctx, vm, Beam{true, 160.0f, 128.0f}); return;
    case 10:
      push_screen_effect(sys.effects, 3, 30, 5, 0x40FFFFFF, 0);
      push_screen_effect(sys.effects, 7, 4, 120, 190, 60);
      return;
    case 11: beam_hit_test(ctx, vm, Beam{false, 240.0f, 192.0f}); return;
    case 12: switch_bullets(ctx, vm, true); return;
    case 13: red_tint(ctx.anm); return;
    case 14: switch_bullets(ctx, vm, false); return;
    case 15: push_screen_effect(sys.effects, 7, 16, 20, 20, 20); return;
    case 16: mark_chain_members(ctx, vm); return;
    case 17: push_screen_effect(sys.effects, 3, 180, 1, static_cast<std::int32_t>(0xFFFFFFFFu), 0); return;
    case 18:
      if (arg != 0) {
        // Only the scale changes here; live bullets keep their velocity and sprite, unlike with id
        // 28.
        ctx.anm.time_scale = 1.0f / static_cast<float>(arg);
      } else {
        ctx.manager.mark_counter += 1;
      }
      return;
    // The value is cut to 16 signed bits, so a stored 0xFFFF reaches the script as -1.
    case 19: set_i(f, local::kIn0, static_cast<std::int16_t>(ctx.manager.practice_card)); return;
    case 20: card_background_effects(ctx, 65, 99); return;
    case 21: warp_bullets(sys_bullets(sys), kWarp2); return;
    case 22: declare_unnamed_card(sys); return;
    case 23: sys.gui_events.push_back(GuiEvent{GuiEvent::SpellEnded{}}); return;
    case 24: set_i(f, local::kIn0, sys_player(sys).cards_captured); return;
    case 25: beam_hit_test(ctx, vm, Beam{true, 288.0f, 224.0f}); return;
    case 26:
      // Only the low byte counts, for the choice of interrupt too: 256 stores 0 and sends 1.
      sys.counter_a = arg & 0xFF;
      stage_interrupt(sys, sys.counter_a != 0 ? 2 : 1);
      return;
    case 27: bullets_become_enemies(ctx, vm); return;
    case 28: slow_motion_on(ctx, arg); return;
    case 29: slow_motion_off(ctx, arg); return;
    case 30: sys.countdown = arg; return;
    case 31: item_at_enemy(ctx); return;
    default: ctx.manager.mark_counter += 1; return;
  }
}

}  // namespace yvex_core
