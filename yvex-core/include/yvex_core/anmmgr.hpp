#pragma once
// The 25 ANM file slots and the values all sprites share: loading a file's sprites, scripts
// and textures into a slot, releasing it, and the copy-on-write access to script code.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/derived.hpp"
#include "yvex_core/fmath.hpp"
#include "yvex_out/drawlist.hpp"
#include "yvex_out/pack.hpp"

namespace yvex_core {

using yvex_out::MountedPack;

struct GameData;
struct World;

inline constexpr std::size_t kAnmSlotCount = 25;

// The largest texture an entry may declare (width × height), checked in 64 bits before a
// zero-filled buffer is made for an entry without pixels.
inline constexpr std::uint64_t kAnmMaxTexturePixels = 8192ull * 8192ull;

// One sprite: its texture rectangle (fractions of its entry's declared size), the texture slot
// and its size in pixels.
struct SpriteRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  std::uint32_t texture = 0;
  float width = 0, height = 0;
  bool operator==(const SpriteRect&) const = default;
};

// One script: its code and its id as stored in the file.
struct AnmScript {
  std::vector<std::uint8_t> code;
  std::uint32_t id = 0;
  bool operator==(const AnmScript&) const = default;
};

// Shared between a slot and any copy of the World; written only through `script_code_mut`.
using AnmScriptHandle = std::shared_ptr<AnmScript>;

struct AnmSlot {
  std::string name;
  std::vector<SpriteRect> sprites;
  std::vector<AnmScriptHandle> scripts;
  std::vector<std::uint32_t> textures;
  // The sprite table as the draw list reads it, one per sprite.
  std::vector<yvex_out::AnmSprite> draw_sprites;
  // Scripts compare by their code, not by handle.
  bool operator==(const AnmSlot& o) const;
};

struct AnmManager {
  std::array<std::optional<AnmSlot>, kAnmSlotCount> slots;

  // Draw state kept by the calc and draw steps.
  std::uint32_t draw_request = 0;  // one-frame request, consumed by the draw step
  std::uint32_t draw_request_value = 0;
  SpriteRect captured_sprite;  // set by the capture banner's calc
  std::uint32_t captured_present = 0;
  Vec2f draw_offset;  // added to every sprite vertex (the screen shake)
  std::uint32_t frame_word = 0;  // cleared by the draw step each frame
  // Stage camera, written by the stage step; used for projection modes 4 and 5 of sprites
  // with flag bit 15 while bit 0 of `camera_flag` is set.
  std::uint8_t camera_flag = 0;
  Mat4 camera_view = kIdentityMat4;
  Mat4 camera_projection = kIdentityMat4;
  Vec3f billboard_offset;
  yvex_out::RenderState fog;

  float time_scale = 1.0f;  // the game speed
  std::uint32_t vm_runs = 0;
  std::uint32_t global_colour = 0x80808080;  // neutral
  std::array<std::uint32_t, 3> counters{};
  std::uint32_t loaded_textures = 0;
  // Set when the game speed comes back after a slow-down; every held clock loses one frame
  // more while it is set. It lasts one frame: the calc pass that saw it set clears it.
  std::uint8_t extra_step = 0;
  std::uint8_t colour_modulation = 0;  // 1: emitters multiply by `global_colour`
  // Renewed whenever script code may change (a slot loaded, released or written into), with a
  // value no manager had before: sprites remember what they read at `ip` under it.
  Derived<std::uint32_t> code_epoch;

  bool operator==(const AnmManager&) const = default;
};

// The three look-ups below are inline: every sprite's frame and every emitted quad go through them.

// The loaded slot at a number, or nullptr for a number above 24 or an empty slot.
inline const AnmSlot* anm_slot(const AnmManager& anm, std::uint64_t slot) {
  if (slot >= kAnmSlotCount || !anm.slots[slot]) return nullptr;
  return &*anm.slots[slot];
}
// The sprite of a loaded slot, or nullptr.
inline const SpriteRect* anm_sprite(const AnmManager& anm, std::uint64_t slot, std::int64_t sprite) {
  const AnmSlot* s = anm_slot(anm, slot);
  if (!s || sprite < 0 || static_cast<std::uint64_t>(sprite) >= s->sprites.size()) return nullptr;
  return &s->sprites[static_cast<std::size_t>(sprite)];
}
// The code of a script of a loaded slot (read only), or nullptr.
inline const std::vector<std::uint8_t>* anm_script_code(const AnmManager& anm, std::uint64_t slot,
                                                        std::uint64_t script) {
  const AnmSlot* s = anm_slot(anm, slot);
  if (!s || script >= s->scripts.size() || !s->scripts[script]) return nullptr;
  return &s->scripts[script]->code;
}

// Loads a file into a slot, replacing what it held; on any error the slot keeps its old file.
// `pack` is the active presentation pack (replacement pictures), or nullptr.
yvex::Result<void, yvex::Error> load_anm_slot(AnmManager& anm, yvex_out::DrawList& draw, const GameData& data,
                                              const MountedPack* pack, std::uint64_t slot, std::string_view name);
// The same with the World's own manager, draw list, game data and presentation pack.
yvex::Result<void, yvex::Error> load_world_anm_slot(World& world, std::uint64_t slot, std::string_view name);
// Empties a slot, freeing its texture slots in order; a slot above 24 is ignored.
void release_anm_slot(AnmManager& anm, yvex_out::DrawList& draw, std::uint64_t slot);
// The code of a script, made unique for the slot first; nullptr for a missing slot or script.
// Renews the code epoch, as the caller may write into it.
std::vector<std::uint8_t>* script_code_mut(AnmManager& anm, std::uint64_t slot, std::uint64_t script);
// Renews the code epoch: for whoever changes `slots` without the functions above.
void anm_code_changed(AnmManager& anm);
// "loading anm: " and the error with its causes, at debug level under the caller's target.
void log_loading_anm(const yvex::Error& error, const char* target);
// The normalised name under which a texture is looked up in the presentation pack's pictures
// ("\\" → "/", lower case, no leading "data/").
std::string normalise_anm_picture_name(std::string_view name);

// The ANM manager as the draw list reads its sprite tables.
class AnmSpriteView final : public yvex_out::AnmSpriteTables {
 public:
  explicit AnmSpriteView(const AnmManager& anm) : anm_(anm) {}
  std::optional<std::span<const yvex_out::AnmSprite>> anm_sprites(std::uint32_t anm_slot) const override;

 private:
  const AnmManager& anm_;
};

}  // namespace yvex_core
