// The steps of the scene switches: tearing the scene down, entering the title or a game,
// restarting a game, and the supervisor's pictures and loading sprites.
#include <memory>

#include "yvex_core/effect.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/supervisor.hpp"

namespace yvex_core {

namespace {

using Answer = yvex::Result<void, yvex::Error>;

constexpr std::string_view kLogoName = "yvexlogo.jpg";

// The title waits this long before it takes input, by the scene it came from.
std::int32_t title_wait(std::int32_t from) {
  if (from == scene::kLogo) return 34;
  if (from == scene::kMusicRoom) return 32;
  return 33;
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A picture of the game data held as the supervisor's texture; `label` is the name a
// presentation pack's replacement is found under.
Answer hold_picture(Supervisor& sup, World& w, std::string_view file, std::string_view label) {
  if (!w.content.game_data) return yvex::err(yvex::Error(fmt::format("{}: no game data", file)));
  YVEX_TRY(auto loaded, load_data_file(*w.content.game_data, w.content.mounted_pack.get(), file));
  YVEX_TRY(const std::uint32_t slot,
           yvex_out::register_image_texture(w.draw_list, bytes_of(label), loaded.bytes, loaded.pack_image));
  sup.texture_held = true;
  sup.texture_slot = slot;
  return {};
}

void drop_scene(WorldState& s) {
  s.scene = std::monostate{};
  s.scene_kind = SceneKind::None;
}

}  // namespace

void release_supervisor_texture(Supervisor& sup, World& w) {
  if (!sup.texture_held) return;
  sup.texture_held = false;
  yvex_out::free_texture_slot(w.draw_list, sup.texture_slot);
}

void release_screen_copy(World& w) {
  Supervisor* sup = w.state.supervisor.get();
  if (sup == nullptr || !sup->texture_held) return;
  const yvex_out::TextureSlot* slot = yvex_out::live_slot(w.draw_list, sup->texture_slot);
  if (slot != nullptr && slot->kind == yvex_out::TextureSlotKind::Screen) release_supervisor_texture(*sup, w);
}

void teardown_scene_tasks(Supervisor& sup, World& w) {
  if (sup.scene_tasks) {
    const TaskKind kind = *sup.scene_tasks;
    sup.scene_tasks.reset();
    remove_tasks_of_kind(w, kind);
  }
  WorldState& s = w.state;
  s.player.reset();
  s.bullets.reset();
  s.enemies.reset();
  s.stage.reset();
  s.hud.reset();
  s.gui.reset();
  s.dialogue.reset();
  s.game_manager.reset();
  s.replay.reset();
  drop_scene(s);
}

Answer enter_title_scene(Supervisor& sup, World& w, std::int32_t from) {
  WorldState& s = w.state;
  s.scene_request = scene::kTitle;
  drop_scene(s);
  s.scene = Box<TitleMenu>(std::make_unique<TitleMenu>());
  s.scene_kind = SceneKind::Title;
  const TaskKind kind(TaskKind::Scene);
  YVEX_CHECK(register_task(w, false, 4, 0, kind));
  YVEX_CHECK(register_task(w, true, 3, 0, kind));
  sup.scene_tasks = kind;
  YVEX_CHECK(register_task(w, true, 1, 1, kind));
  switch (from) {
    case scene::kLogo:
      break;
    case scene::kGame:
      release_supervisor_texture(sup, w);
      show_loading_sprites(sup, w, 500.0f, 440.0f);
      sup.logo_requested = true;
      start_scene_fade_in(w);
      break;
    case scene::kRecords:
    case scene::kResult:
      // Under the logo's name, so that a pack's replacement of the logo replaces this too.
      release_supervisor_texture(sup, w);
      YVEX_CHECK(hold_picture(sup, w, "result.jpg", kLogoName));
      break;
    case scene::kMusicRoom:
      YVEX_CHECK(show_title_logo(sup, w));
      for (AnmVm& vm : sup.sprites) run_anm_vm(vm, s.anm_manager, s.rng);
      break;
    default:
      YVEX_CHECK(show_title_logo(sup, w));
      break;
  }
  s.countdown = title_wait(from);
  return {};
}

void renew_scene_texture_slot(Supervisor& sup, World& w) {
  release_supervisor_texture(sup, w);
  sup.texture_slot = yvex_out::queue_logo_image(w.draw_list);
  sup.texture_held = true;
}

Answer enter_game_scene(Supervisor& sup, World& w) {
  YVEX_TRY(const TaskKind kind, new_game_manager(w));
  sup.scene_tasks = kind;
  release_supervisor_texture(sup, w);
  const bool fade = (w.state.game_flags & 0x2u) != 0 || w.state.previous_scene == scene::kTitle;
  if (fade) {
    show_loading_sprites(sup, w, 500.0f, 440.0f);
  } else {
    show_loading_sprites(sup, w, 280.0f, 430.0f);
  }
  sup.loading_shown = true;
  sup.logo_requested = true;
  if (fade) start_scene_fade_in(w);
  return {};
}

Answer restart_game_scene(Supervisor& sup, World& w) {
  teardown_scene_tasks(sup, w);
  save_replay_on_exit(w);
  WorldState& s = w.state;
  // Practice and Extra restart their own stage; a normal game starts again from the first.
  if ((s.game_flags & 0x1u) == 0 && s.difficulty <= 3) s.stage_index = 0;
  s.new_game = true;
  s.game_flow.restarted = true;
  reset_game_state_block(s);
  YVEX_CHECK(enter_game_scene(sup, w));
  s.scene_request = scene::kGame;
  return {};
}

Answer show_title_logo(Supervisor& sup, World& w) {
  if (!sup.texture_held) YVEX_CHECK(hold_picture(sup, w, kLogoName, kLogoName));
  show_loading_sprites(sup, w, 500.0f, 440.0f);
  return {};
}

void show_loading_sprites(Supervisor& sup, World& w, float x, float y) {
  sup.offset = {x, y};
  std::vector<AnmVm> sprites(3);
  for (std::uint64_t i = 0; i < sprites.size(); ++i) start_anm_vm(w.state.anm_manager, w.state.rng, sprites[i], 2, i);
  sup.sprites = std::move(sprites);
}

}  // namespace yvex_core
