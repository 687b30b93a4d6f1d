#pragma once
// The bullet manager: bullets, lasers, items and graze.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct BulletManager {
  bool operator==(const BulletManager&) const = default;
};

}  // namespace yvex_core
