// Back to the title inside a running session: the game state is torn down and the supervisor
// starts afresh in the same World.
#include <fmt/format.h>

#include "frame.hpp"
#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex_core/game.hpp"

namespace yvex_core {

namespace {

constexpr std::int8_t kDrawCounterAfterTitle = -4;
constexpr std::uint8_t kBlankFramesAfterTitle = 2;

// Both lists go into the removal log, calc list first, and every entry is torn down.
void remove_every_task(World& w) {
  auto& s = w.state;
  for (bool is_draw : {false, true}) {
    auto& list = is_draw ? s.draw_tasks : s.calc_tasks;
    for (const TaskEntry& e : list) s.removed_tasks.push_back(RemovedTask{e.kind, is_draw, e.value});
    list.clear();
  }
  on_remove(w);
}

void settle_music(World& w) {
  auto& sm = w.state.sound;
  flush_sound(w);
  stop_bgm(sm);
  sm.commands.push_back(SoundCommand::bgm({BgmCommand::Stop{}}));
  if (midi_plays(sm)) sm.commands.push_back(SoundCommand::midi({MidiCommand::PlaySpecial{}}));
  drain_sound_commands(w);
}

// A fresh manager with no file loaded; only the speed-restored flag carries over.
void reset_anm_manager(World& w) {
  auto& anm = w.state.anm_manager;
  for (std::uint64_t slot = 0; slot < kAnmSlotCount; ++slot) release_anm_slot(anm, w.draw_list, slot);
  AnmManager fresh;
  fresh.extra_step = anm.extra_step;
  anm = std::move(fresh);
}

void clear_notices(World& w) {
  auto& s = w.state;
  // A picture on screen holds a texture slot that nothing else would free.
  if (s.notice_mode != 0) free_notice_texture(w, s.notice_slot);
  s.notice_queue.clear();
  s.notice_mode = 0;
  s.notice_slot = 0;
  s.notice_counter = 0;
  s.notice_frame = 0;
  s.notice_start_keys = 0;
}

}  // namespace

yvex::Result<void, yvex::Error> try_return_to_title(World& world) {
  if (!world.host) yvex::fatal("no host");
  auto& s = world.state;
  const Bytes score_bytes = save_score_file(s, true, *world.host);
  if (world.title_failure) return yvex::err(*world.title_failure);
  remove_every_task(world);
  s.scene = std::monostate{};
  s.scene_kind = SceneKind::None;
  s.ascii.reset();
  s.anm_debug.reset();
  settle_music(world);
  const std::uint64_t now = world.host->now_unix_ms();
  reset_anm_manager(world);
  const auto& seed = world.session_options.seed;
  s.rng.state = seed ? *seed : static_cast<std::uint16_t>(now & 0xffff);
  clear_notices(world);
  s.screen_texts.clear();
  s.blank_frames = kBlankFramesAfterTitle;
  s.draw_skip = kDrawCounterAfterTitle;
  const std::uint64_t clock = world.host->clock_ms();
  (void)load_score(s, std::span<const std::uint8_t>(score_bytes), clock);
  s.current_scene = 0;
  s.previous_scene = 0;
  return new_supervisor(world);
}

void return_to_title(World& world) {
  if (auto r = try_return_to_title(world); !r.ok()) {
    YVEX_LOG(Error, "yvex_core::game", "return to the title: {:#}", r.error());
  }
}

}  // namespace yvex_core
