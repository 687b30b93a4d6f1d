#pragma once
// The saves of one installation that belong in a saves archive: score.dat, yvex.cfg, every
// replay that reads as one, and the portable rows of port.cfg.
#include <vector>

#include "yvex_app/saves/save_files.hpp"
#include "yvex_app/saves/saves_archive.hpp"

namespace yvex {

// In archive order: score.dat, yvex.cfg, the replays by the bytes of their names, port.cfg; a
// missing file is left out. Never fails.
std::vector<SavesEntry> export_saves(SaveFiles& files);

}  // namespace yvex
