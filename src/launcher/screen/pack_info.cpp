/*
 * Reads pack descriptions from TOML into rows and keeps them cached in the launcher state. The
 * settings rows call draw_pack_info before they draw; it rescans only when its key, the job
 * generation plus the game folder text, differs from the last one. A scan takes the packs folder
 * under the config directory first, if there is one, and the one under the game folder second.
 */
#include <system_error>

#include <yvex/text.hpp>

#include "yvex_app/launcher/settings_tab.hpp"
#include "yvex_app/packs/format.hpp"

namespace yvex {

namespace fs = std::filesystem;

std::optional<InstalledPack> pack_info_row(const fs::path& path, bool managed) {
  auto toml = read_pack_toml(path);
  if (!toml) return std::nullopt;
  const toml::table& t = *toml;
  const auto text = [&](std::string_view key) -> std::string {
    const auto* v = t.get_as<std::string>(key);
    return v ? v->get() : std::string();
  };
  InstalledPack row;
  row.language = text("language");
  // Packs are offered by language, so one without a language is dropped, just as when no table
  // could be read.
  if (row.language.empty()) return std::nullopt;
  row.id = text("id");
  if (row.id.empty()) {
    const auto stem = path.stem().u8string();
    row.id.assign(stem.begin(), stem.end());
    row.id = utf8_lossy(row.id);
  }
  row.title = text("title");
  row.revision = text("revision");
  // TOML keeps integers and floats apart: coverage = 1 is no double and needs the second branch to
  // become 1.0.
  if (const auto* f = t.get_as<double>("coverage")) {
    row.coverage = f->get();
  } else if (const auto* i = t.get_as<std::int64_t>("coverage")) {
    row.coverage = static_cast<double>(i->get());
  }
  row.folder = path;
  std::error_code ec;
  // Only a real folder: the import replaces folders, and a removal never follows a link.
  row.managed = managed && fs::symlink_status(path, ec).type() == fs::file_type::directory;
  return row;
}

std::vector<InstalledPack> scan_pack_rows(const std::optional<fs::path>& config_dir, const fs::path& game_dir) {
  std::vector<InstalledPack> out;
  const auto scan = [&](const fs::path& folder, bool config) {
    for (const auto& entry : list_pack_dir(folder)) {
      if (auto row = pack_info_row(entry, config)) out.push_back(std::move(*row));
    }
  };
  // Config packs come first, which matters because game_text_extras keeps the first pack of a
  // language.
  if (config_dir) scan(*config_dir / "packs", true);
  if (!game_dir.empty()) scan(game_dir / "packs", false);
  return out;
}

void draw_pack_info(LauncherState& s) {
  // A finished job raises the generation: its pack shows up (or goes) in the next frame.
  const std::uint64_t generation = s.translations ? pack_job_state(s.translations->job).generation : 0;
  std::string folder = setting_value_text(find_slot(s.store, "game_dir").current);
  if (s.pack_rows_key && s.pack_rows_key->first == generation && s.pack_rows_key->second == folder) return;
  s.installed_packs = scan_pack_rows(s.store.dirs.config_dir, fs::path(folder));
  s.pack_rows_key.emplace(generation, std::move(folder));
}

}  // namespace yvex
