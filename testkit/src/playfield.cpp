/*
 * Makes sprite sheets from short script descriptions and boots a world with a playfield around
 * them. The in-memory slot and the file bytes share one script encoder and one grid, so a script
 * behaves alike from either. boot_playfield first gathers the data files, then boots the session,
 * then sets up stage, sheet and effect tasks in that order. Stage and effect failures are kept in
 * the result for the test to inspect, while a sheet that does not load is fatal. step_playfield
 * then advances the world and hands back what it drew.
 */
#include "yvex_testkit/playfield.hpp"

#include <bit>
#include <memory>

#include <fmt/format.h>

#include "yvex/fatal.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_core/task.hpp"
#include "yvex_testkit/anm_writer.hpp"

namespace yvex_testkit {

namespace {

constexpr std::uint16_t kOpEnd = 1;
constexpr std::uint16_t kOpSprite = 3;
constexpr std::uint16_t kOpBlend = 16;
constexpr std::uint16_t kOpWaitInterrupt = 20;
constexpr std::uint16_t kOpSetInt = 37;
constexpr std::uint16_t kOpSetFloat = 38;
constexpr std::uint16_t kOpRandomInt = 59;

void append(std::vector<std::uint8_t>& code, const std::vector<std::uint8_t>& instr) {
  code.insert(code.end(), instr.begin(), instr.end());
}

}  // namespace

// A negative sprite or a zero blend emits no instruction. The script closes with exactly one last
// instruction: the end if end_at is set, otherwise a wait for an interrupt.
std::vector<std::uint8_t> sprite_script_code(const SpriteScriptShape& s) {
  std::vector<std::uint8_t> code;
  if (s.sprite >= 0) append(code, anm_instr(kOpSprite, 0, {static_cast<std::uint32_t>(s.sprite)}));
  if (s.blend != 0) append(code, anm_instr(kOpBlend, 0, {s.blend}));
  for (const auto& [id, value] : s.int_vars) {
    append(code, anm_instr(kOpSetInt, 0, {id, static_cast<std::uint32_t>(value)}, 1));
  }
  for (const auto& [id, value] : s.float_vars) {
    // Arguments are 32-bit words, so a float travels as its bit pattern: 1.0f becomes 0x3F800000.
    append(code, anm_instr(kOpSetFloat, 0, {id, std::bit_cast<std::uint32_t>(value)}, 1));
  }
  if (s.random) append(code, anm_instr(kOpRandomInt, 0, {10003, 1000}, 1));
  if (s.end_at) {
    append(code, anm_instr(kOpEnd, *s.end_at, {}));
  } else {
    append(code, anm_instr(kOpWaitInterrupt, 1, {}));
  }
  return code;
}

// Sprites lie on a grid of four by four cells in texture fractions. Index 6 is column 2, row 1, so
// l = 0.5 and t = 0.25; from index 16 on the cells repeat.
yvex_core::AnmSlot sprite_script_slot(const std::vector<SpriteScriptShape>& scripts, std::uint32_t sprites) {
  yvex_core::AnmSlot slot;
  slot.name = "test sheet";
  for (std::uint32_t i = 0; i < sprites; ++i) {
    const float l = static_cast<float>(i % 4) * 0.25f, t = static_cast<float>(i / 4 % 4) * 0.25f;
    slot.sprites.push_back(yvex_core::SpriteRect{l, t, l + 0.25f, t + 0.25f, 1, 16, 16});
  }
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    auto script = std::make_shared<yvex_core::AnmScript>();
    script->code = sprite_script_code(scripts[i]);
    // The id equals the index in the list, as in the file form below.
    script->id = static_cast<std::uint32_t>(i);
    slot.scripts.push_back(std::move(script));
  }
  return slot;
}

Bytes sprite_script_file(std::string_view image_name, const std::vector<SpriteScriptShape>& scripts,
                         std::uint32_t sprites) {
  constexpr std::uint16_t kSide = 64;
  std::vector<std::uint8_t> rgba(kSide * kSide * 4, 0xff);
  AnmEntrySpec e;
  e.name = std::string(image_name);
  e.width = kSide;
  e.height = kSide;
  for (std::uint32_t i = 0; i < sprites; ++i) {
    // The same grid in pixels of a 64-pixel sheet: index 6 lands at x = 32, y = 16, which is 0.5
    // and 0.25 of the side. Changing one layout means changing the other.
    const float x = static_cast<float>(i % 4 * 16), y = static_cast<float>(i / 4 % 4 * 16);
    e.sprites.push_back(yvex_formats::AnmSprite{i, x, y, 16, 16});
  }
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    e.scripts.push_back(AnmScriptSpec{static_cast<std::uint32_t>(i), sprite_script_code(scripts[i])});
  }
  e.texture = zoxi_from_rgba(1, kSide, kSide, rgba);
  return write_anm({e});
}

std::vector<SpriteScriptShape> effect_scripts(const SpriteScriptShape& shape) {
  // The same shape is repeated, so any script index from 0 to 104 finds an entry.
  return std::vector<SpriteScriptShape>(105, shape);
}

Bytes etama_file(const std::vector<SpriteScriptShape>& scripts) {
  return sprite_script_file("data/etama.png", scripts);
}

Playfield boot_playfield(const PlayfieldOptions& o) {
  GameFolderOptions folder;
  folder.data_files.emplace_back("etama.anm", etama_file(o.etama_scripts));
  if (o.effect_file) {
    const std::string name = yvex_core::effect_anm_name(0, 0, o.stage);
    folder.data_files.emplace_back(name, sprite_script_file(fmt::format("data/{}.png", name), {SpriteScriptShape{}}));
  }
  if (o.stage_file) {
    folder.data_files.emplace_back(yvex_core::stage_file_name(o.stage, false), *o.stage_file);
    const std::string bg = yvex_core::stage_background_name(o.stage);
    folder.data_files.emplace_back(bg, sprite_script_file(fmt::format("data/{}.png", bg), o.stage_scripts));
  }
  // The caller's files go in after the built ones.
  for (const auto& f : o.data_files) folder.data_files.push_back(f);
  // The session has to exist in p before the boot below, which is called on it.
  Playfield p{test_session(folder), yvex_core::World{}, std::nullopt, std::nullopt};
  yvex_core::SessionOptions options;
  options.seed = o.seed;
  p.world = p.session.boot(options);
  auto& w = p.world;
  w.state.stage_index = o.stage;
  // No scene is current here, so the boot's blank frames would stand in for the first draws.
  w.state.blank_frames = 0;
  // The stage runs as in a game: the supervisor has no scene to switch to.
  w.state.current_scene = w.state.scene_request = 2;
  // The stage set-up: the stage background, the bullet manager (its sheet in slot 6), the
  // enemy manager, then the effect manager's tasks.
  if (o.stage_file) {
    // Slot 0 gets its text sheet before the stage is created.
    auto text = sprite_script_slot(o.text_scripts);
    text.name = "text.anm";
    w.state.anm_manager.slots[0] = std::move(text);
    auto stage = yvex_core::new_stage(w, o.stage);
    // A failed stage does not stop the set-up; the error is stored and the sheet and tasks still
    // follow.
    if (!stage.ok()) p.stage_error = stage.error();
  }
  auto sheet = yvex_core::load_world_anm_slot(w, 6, "etama.anm");
  // The sheet was put into the folder above, so a failure here is a broken fixture rather than a
  // result to test.
  if (!sheet.ok()) yvex::fatal(fmt::format("etama.anm: {:#}", sheet.error()));
  auto calc = yvex_core::register_task(w, false, 13, 0, yvex_core::TaskKind::Effects);
  if (!calc.ok()) p.effects_error = calc.error();
  (void)yvex_core::register_task(w, true, 12, 0, yvex_core::TaskKind::Effects);
  return p;
}

// The step's result is dropped, so the draw and the frame follow whatever world_step returns.
yvex_out::DrawFrame step_playfield(yvex_core::World& world) {
  (void)yvex_core::world_step(world);
  yvex_core::draw_world(world);
  return yvex_out::take_frame(world.draw_list);
}

}  // namespace yvex_testkit
