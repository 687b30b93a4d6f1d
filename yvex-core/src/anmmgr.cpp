// The 25 ANM file slots: loading a file's sprites, scripts and textures, releasing them, and the
// copy-on-write access to script code.
#include "yvex_core/anmmgr.hpp"

#include <atomic>
#include <cmath>

#include <fmt/format.h>

#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/game.hpp"
#include "yvex_formats/anm.hpp"

namespace yvex_core {

namespace {

struct LogicalEntry {
  yvex_formats::AnmEntry entry;
  // Both serve as divisors for texture scales and coordinates, which is why 0 must not get
  // through.
  std::uint32_t w = 1, h = 1;  // declared size, 0 counting as 1
};

// A view without a copy: the string has to outlive it.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

yvex::Error zoxi_error(const yvex_formats::ZoxiError& e, std::string_view name) {
  return yvex::with_context(e, std::string(name));
}

std::uint32_t clamp_to_u32(float v, float hi) { return yvex::f32_to_u32(std::clamp(v, 0.0f, hi)); }

// The sprites of an entry mapped into the decoded texture; those left empty are dropped.
std::vector<yvex_out::TexelRect> pack_rects(const yvex_formats::AnmEntry& e, std::uint32_t w, std::uint32_t h,
                                           const yvex_formats::ZoxiTexture& tex) {
  // Sprites are given in declared pixels and scaled to decoded ones, rounding outwards so no edge
  // texel is lost. With 256 declared and 128 decoded, a sprite at x 3 and 10 wide covers 1.5 to
  // 6.5, giving x0 = 1, x1 = 7 and a width of 6.
  const float kx = static_cast<float>(tex.width) / static_cast<float>(w);
  const float ky = static_cast<float>(tex.height) / static_cast<float>(h);
  const float tw = static_cast<float>(tex.width), th = static_cast<float>(tex.height);
  std::vector<yvex_out::TexelRect> out;
  for (const auto& s : e.sprites) {
    const std::uint32_t x0 = clamp_to_u32(std::floor(s.x * kx), tw);
    const std::uint32_t x1 = clamp_to_u32(std::ceil((s.x + s.width) * kx), tw);
    const std::uint32_t y0 = clamp_to_u32(std::floor(s.y * ky), th);
    const std::uint32_t y1 = clamp_to_u32(std::ceil((s.y + s.height) * ky), th);
    // A sprite lying wholly past the right edge has both ends clamped to the texture width and is
    // skipped. The result can therefore be shorter than the sprite list, and its indices are not
    // sprite numbers.
    if (x0 < x1 && y0 < y1) out.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  return out;
}

// Looks for the normalised path first, then for its last component: "data/face/A.png" is tried as
// "face/a.png", then as "a.png". Empty names and names starting with '@' are not looked up. An
// absent result makes the loader use the file's own pixels.
SharedBytes find_picture(const MountedPack* pack, const std::string& texture) {
  if (!pack || texture.empty() || texture[0] == '@') return {};
  const std::string name = normalise_anm_picture_name(texture);
  if (SharedBytes hit = yvex_out::pack_image_by_key(*pack, name); hit.present()) return hit;
  const auto slash = name.rfind('/');
  if (slash != std::string::npos) return yvex_out::pack_image_by_key(*pack, std::string_view(name).substr(slash + 1));
  return {};
}

}  // namespace

bool AnmSlot::operator==(const AnmSlot& o) const {
  // `draw_sprites` is not compared, as the loader derives it from the same values as `sprites`.
  if (name != o.name || sprites != o.sprites || textures != o.textures || scripts.size() != o.scripts.size())
    return false;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const auto& a = scripts[i];
    const auto& b = o.scripts[i];
    // The same handle, or two null ones, needs no further look; otherwise the contents decide, so
    // a script copied by script_code_mut but left unchanged still compares equal.
    if (a == b) continue;
    if (!a || !b || !(*a == *b)) return false;
  }
  return true;
}

std::string normalise_anm_picture_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.push_back(c);
  }
  // The prefix is tested after slashes and case are settled, so "DATA\Title\A.PNG" also loses it
  // and becomes "title/a.png". Only one leading "data/" is removed.
  if (out.starts_with("data/")) out.erase(0, 5);
  return out;
}

// Works in two halves: first everything that can fail (reading, parsing, size checks, decoding),
// then the replacement of the slot. An error therefore leaves the slot's earlier file and textures
// in place.
yvex::Result<void, yvex::Error> load_anm_slot(AnmManager& anm, yvex_out::DrawList& draw, const GameData& data,
                                              const MountedPack* pack, std::uint64_t slot, std::string_view name) {
  if (slot >= kAnmSlotCount) return yvex::err(yvex::Error(fmt::format("anm slot {} out of range", slot)));
  auto read = read_data_file(data, name);
  if (!read.ok()) return yvex::err(yvex::Error::from(read.error()));
  const Bytes file = std::move(read).value();

  auto offsets = yvex_formats::anm_entry_offsets(file);
  if (!offsets.ok()) return yvex::err(zoxi_error(offsets.error(), name));
  std::vector<LogicalEntry> logical;
  logical.reserve(offsets.value().size());
  for (std::uint64_t at : offsets.value()) {
    auto e = yvex_formats::parse_anm_entry(file, at);
    if (!e.ok()) return yvex::err(zoxi_error(e.error(), name));
    LogicalEntry le{std::move(e).value()};
    le.w = le.entry.width == 0 ? 1 : le.entry.width;
    le.h = le.entry.height == 0 ? 1 : le.entry.height;
    // A texture of this size would be made (zero-filled) when the entry carries no pixels.
    if (static_cast<std::uint64_t>(le.w) * le.h > kAnmMaxTexturePixels) {
      // The product is taken in 64 bits: in 32 bits 65536x65536 would come out as 0 and pass the
      // limit.
      return yvex::err(yvex::Error(fmt::format("{}: texture {} of {}x{} is too large", name, logical.size(), le.w, le.h)));
    }
    logical.push_back(std::move(le));
  }
  // The presentation parts: the same bytes decoded a second time, entry by entry.
  std::vector<std::optional<yvex_formats::ZoxiTexture>> textures;
  textures.reserve(logical.size());
  for (std::uint64_t at : offsets.value()) {
    auto t = yvex_formats::decode_zoxi_texture(file, at);
    if (!t.ok()) return yvex::err(zoxi_error(t.error(), name));
    textures.push_back(std::move(t).value());
  }
  if (textures.size() != logical.size()) {
    return yvex::err(yvex::Error(fmt::format("{}: presentation entries differ", name)));
  }

  // From here on nothing returns an error. The old file's texture slots are freed before the new
  // ones are taken.
  release_anm_slot(anm, draw, slot);
  AnmSlot out;
  out.name = std::string(name);
  const auto label_name = bytes_of(name);
  for (std::size_t i = 0; i < logical.size(); ++i) {
    const auto& e = logical[i].entry;
    const std::uint32_t w = logical[i].w, h = logical[i].h;
    const auto index = static_cast<std::int32_t>(i);
    std::uint32_t tex_slot;
    // An entry without pixels still gets a texture of its declared size, 4 zero bytes per pixel,
    // so that its sprites have a slot to refer to.
    if (!textures[i]) {
      std::vector<std::uint8_t> zero(static_cast<std::size_t>(w) * h * 4, 0);
      tex_slot = yvex_out::insert_pixel_slot(draw, w, h, {yvex_out::TextureSlotKind::Anm, index, SharedBytes::copy_of(label_name)},
                                             SharedBytes::adopt(std::move(zero)));
    } else if (SharedBytes picture = find_picture(pack, e.name); picture.present()) {
      auto& tex = *textures[i];
      auto rects = std::make_shared<const std::vector<yvex_out::TexelRect>>(pack_rects(e, w, h, tex));
      yvex_out::TextureSlot ts;
      ts.kind = yvex_out::TextureSlotKind::Anm;
      ts.index = index;
      ts.name = SharedBytes::copy_of(label_name);
      ts.width = tex.width;
      ts.height = tex.height;
      // The slot is made without pixels, since the job queued next needs its number; that job
      // carries the decoded pixels, the sprite rectangles and the pack picture. Slot and job both
      // keep the decoded size, whatever the picture's own size.
      tex_slot = yvex_out::insert_texture_slot(draw, std::move(ts));
      yvex_out::queue_job(draw, yvex_out::TextureJob::AnmWithPackImage{SharedBytes::adopt(std::move(tex.rgba)), std::move(rects),
                                                                       std::move(picture), tex_slot, tex.width, tex.height});
    } else {
      auto& tex = *textures[i];
      // The decoded pixels move into the job instead of being copied.
      tex_slot = yvex_out::insert_pixel_slot(draw, tex.width, tex.height,
                                             {yvex_out::TextureSlotKind::Anm, index, SharedBytes::copy_of(label_name)},
                                             SharedBytes::adopt(std::move(tex.rgba)));
    }
    const std::string label = fmt::format("{}#{}", name, i);
    // Passes the size as the entry declares it, where a 0 stays 0, unlike w and h.
    yvex_out::queue_slot_pixels(draw, tex_slot, bytes_of(label), e.width, e.height);
    out.textures.push_back(tex_slot);
    // Texture coordinates are fractions of the declared size, so they hold for any decoded
    // resolution: x 64 and width 32 in a 256-wide entry give left 0.25 and right 0.375.
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    for (const auto& s : e.sprites) {
      SpriteRect r{s.x / fw, s.y / fh, (s.x + s.width) / fw, (s.y + s.height) / fh, tex_slot, s.width, s.height};
      // Both lists grow together and must stay parallel. Sprite numbers run on across entries: if
      // the first entry has 10 sprites, the second starts at 10.
      out.sprites.push_back(r);
      out.draw_sprites.push_back(yvex_out::AnmSprite{r.left, r.top, tex_slot, s.width, s.height});
    }
    // Scripts are numbered across the whole file in the same way, by position and not by `id`.
    // Their bytes are moved out, so the parsed entry no longer holds the code after this.
    for (auto& sc : logical[i].entry.scripts) {
      out.scripts.push_back(std::make_shared<AnmScript>(AnmScript{std::move(sc.bytes), sc.id}));
    }
  }
  anm.loaded_textures += static_cast<std::uint32_t>(logical.size());
  anm.slots[slot] = std::move(out);
  // Needed even though releasing an old file already changed the epoch: the slot holds new code
  // only now.
  anm_code_changed(anm);
  return {};
}

// Missing game data is an error, but a missing pack is not: a null pack just means no pictures are
// found.
yvex::Result<void, yvex::Error> load_world_anm_slot(World& world, std::uint64_t slot, std::string_view name) {
  if (!world.content.game_data) return yvex::err(yvex::Error("no game data"));
  return load_anm_slot(world.state.anm_manager, world.draw_list, *world.content.game_data,
                       world.content.mounted_pack.get(), slot, name);
}

// An empty slot or a number out of range is ignored, which lets load_anm_slot call this without
// checking whether the slot is in use.
void release_anm_slot(AnmManager& anm, yvex_out::DrawList& draw, std::uint64_t slot) {
  if (slot >= kAnmSlotCount || !anm.slots[slot]) return;
  AnmSlot old = std::move(*anm.slots[slot]);
  anm.slots[slot].reset();
  anm_code_changed(anm);
  for (std::uint32_t t : old.textures) yvex_out::free_texture_slot(draw, t);
}

// Gives writable code for one script, or null when the slot or script is absent. Ask again for
// each write instead of keeping the pointer: a reload frees the code, and a World cloned in
// between would share it and see the change.
std::vector<std::uint8_t>* script_code_mut(AnmManager& anm, std::uint64_t slot, std::uint64_t script) {
  if (slot >= kAnmSlotCount || !anm.slots[slot]) return nullptr;
  auto& scripts = anm.slots[slot]->scripts;
  if (script >= scripts.size() || !scripts[script]) return nullptr;
  AnmScriptHandle& h = scripts[script];
  // Another holder, such as a cloned World, keeps the old code; only this slot's handle moves to
  // the copy.
  if (h.use_count() > 1) h = std::make_shared<AnmScript>(*h);
  // Called before the caller has written anything, so the epoch changes even if the code ends up
  // the same.
  anm_code_changed(anm);
  return &h->code;
}

void anm_code_changed(AnmManager& anm) {
  // Process-wide, so that two managers (a World and its clone going separate ways) never share
  // an epoch with different code behind it.
  static std::atomic<std::uint32_t> epochs{0};
  // fetch_add answers the value before the addition, so the first epoch handed out is 1. Relaxed
  // order is enough because only distinct numbers matter, not the order of other memory.
  anm.code_epoch.value = epochs.fetch_add(1, std::memory_order_relaxed) + 1;
}

void log_loading_anm(const yvex::Error& error, const char* target) {
  YVEX_LOG(Debug, target, "loading anm: {}", error.chain());
}

// An empty slot gives nullopt, while a loaded file without sprites gives an empty span. The span
// points into the slot and ends with its release or reload.
std::optional<std::span<const yvex_out::AnmSprite>> AnmSpriteView::anm_sprites(std::uint32_t anm_slot_number) const {
  const AnmSlot* s = anm_slot(anm_, anm_slot_number);
  if (!s) return std::nullopt;
  return std::span<const yvex_out::AnmSprite>(s->draw_sprites);
}

}  // namespace yvex_core
