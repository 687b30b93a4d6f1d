// The enemy records: a fresh enemy, its deep copy, a manager around a script file, and the
// copy-on-write access to the shared script bytes.
#include "yvex_core/enemy.hpp"

namespace yvex_core {

namespace {
AnmVm fresh_sprite() {
  AnmVm vm = empty_anm_vm();
  reset_anm_vm(vm);
  return vm;
}
}  // namespace

Enemy reset_enemy() {
  Enemy e;
  e.sprite = fresh_sprite();
  for (AnmVm& vm : e.aux_sprites) vm = fresh_sprite();
  return e;
}

Enemy clone_enemy(const Enemy& enemy) { return enemy; }

EnemyManager make_enemy_manager(yvex_formats::EclFile file, std::int32_t difficulty) {
  EnemyManager m;
  m.difficulty = difficulty;
  for (const std::uint64_t start : file.timelines) m.timelines.push_back(TimelineCursor{kFreshClock, start});
  m.ecl_file = std::make_shared<yvex_formats::EclFile>(std::move(file));
  m.enemies.reserve(kEnemySlots);
  for (std::size_t i = 0; i < kEnemySlots; ++i) {
    Enemy& e = m.enemies.emplace_back(std::make_unique<Enemy>(reset_enemy())).operator*();
    e.flags = 0;
    e.slot = static_cast<std::int32_t>(i);
  }
  m.template_enemy.emplace(reset_enemy());
  return m;
}

std::vector<std::uint8_t>& ecl_file_mut(EclFileHandle& handle) {
  if (!handle) {
    handle = std::make_shared<yvex_formats::EclFile>();
  } else if (handle.use_count() > 1) {
    handle = std::make_shared<yvex_formats::EclFile>(*handle);
  }
  return handle->data;
}

std::size_t ecl_sub_count(const EnemyManager& manager) {
  return manager.ecl_file ? manager.ecl_file->subs.size() : 0;
}

}  // namespace yvex_core
