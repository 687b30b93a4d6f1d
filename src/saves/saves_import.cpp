/*
 * Reads a save archive, checks all of it in memory, and only then replaces the player's files.
 * read_saves_archive returns either a complete SavesArchive or the first error it meets.
 * import_saves writes nothing until that has succeeded and a zip of the current saves, if there
 * are any, is stored. Files are then written one after another and are not undone, so a later
 * error says whether some were already replaced and names the backup.
 */
#include "yvex_app/saves/saves_import.hpp"

#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "yvex/file.hpp"
#include "yvex/text.hpp"
#include "yvex_app/saves/saves_export.hpp"
#include "yvex_app/saves/zip_memory.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_formats/scoredat.hpp"

namespace yvex {
namespace {

constexpr std::uint64_t kMiB = 1u << 20;

// An entry name as a message shows it: the stored bytes may be anything.
std::string shown_name(std::string_view name) { return excerpt_as_written(utf8_lossy(name)); }

// Both separators count, since a stored name may use either; the empty test comes first because
// back() needs a character.
bool is_folder_name(std::string_view name) { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

Result<void, std::string> check_manifest(const std::optional<std::vector<std::uint8_t>>& manifest) {
  constexpr std::string_view kNoManifest = "no yvex save manifest";
  if (!manifest) return err(std::string(kNoManifest));
  // With exceptions turned off, a parse failure comes back as a discarded value and gets the same
  // message as an absent manifest.
  const nlohmann::json doc = nlohmann::json::parse(manifest->begin(), manifest->end(), nullptr, false);
  if (doc.is_discarded()) return err(std::string(kNoManifest));
  nlohmann::json format;  // null unless the top-level object has the member
  if (doc.is_object()) {
    if (auto it = doc.find("format"); it != doc.end()) format = *it;
  }
  // Only the unsigned integer 1 passes: 1.0, "1" and -1 are refused, and a missing member is
  // reported as null.
  if (format.is_number_unsigned() && format.get<std::uint64_t>() == 1) return {};
  return err(fmt::format("unknown save format {}", format.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

Result<void, std::string> check_contents(const SavesArchive& archive) {
  if (archive.score_dat) {
    if (auto s = yvex_formats::read_score_file(*archive.score_dat, std::nullopt); !s.ok()) {
      return err(fmt::format("score.dat: {}", s.error().display()));
    }
  }
  for (const auto& [name, bytes] : archive.replays) {
    auto r = yvex_formats::read_replay(bytes, std::nullopt);
    // Slow-mode replays pass here just as they do in export_saves; otherwise an exported archive
    // could be refused on import.
    if (!r.ok() && r.error().kind != yvex_formats::ReplayError::Kind::SlowMode) {
      return err(fmt::format("replay/{}: {}", name, r.error().display()));
    }
  }
  return {};
}

// Takes a checked entry's data into the archive by its name.
Result<void, std::string> keep_entry(SavesArchive& archive, std::optional<std::vector<std::uint8_t>>& manifest,
                                     const std::string& name, std::vector<std::uint8_t> data) {
  if (name == kSavesManifestName) {
    manifest = std::move(data);
  } else if (name == "score.dat") {
    archive.score_dat = std::move(data);
  } else if (name == "yvex.cfg") {
    archive.yvex_cfg = std::move(data);
  } else if (name == "port.cfg") {
    std::string text(data.begin(), data.end());
    if (!is_valid_utf8(text)) return err(std::string("port.cfg: not UTF-8"));
    archive.port_cfg = std::move(text);
  } else {
    // Every name not matched above lands here, so the caller must have passed it through
    // saves_entry_cap first. The prefix is cut by length alone, and import_saves puts it back when
    // writing.
    archive.replays.emplace_back(name.substr(kReplayEntryPrefix.size()), std::move(data));
  }
  return {};
}

}  // namespace

Result<SavesArchive, std::string> read_saves_archive(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxSavesArchiveBytes) return err(fmt::format("larger than {} MiB", kMaxSavesArchiveBytes / kMiB));
  // libzip sizes its tables by a ZIP64 end record's count before it reads a single entry.
  if (auto claimed = zip64_claimed_entries(bytes); claimed && *claimed > kMaxSavesEntries) {
    return err(fmt::format("{} entries", *claimed));
  }
  auto opened = ZipMemoryReader::open(bytes);
  if (!opened.ok()) return err(fmt::format("not a zip: {}", opened.error()));
  ZipMemoryReader& zip = opened.value();
  const std::uint64_t count = zip.entry_count();
  if (count > kMaxSavesEntries) return err(fmt::format("{} entries", count));

  SavesArchive archive;
  std::optional<std::vector<std::uint8_t>> manifest;
  std::unordered_set<std::string> seen;
  std::uint64_t unpacked = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    auto entry = zip.open_entry(i);
    if (!entry.ok()) return err(fmt::format("entry {}: {}", i, entry.error()));
    const ZipEntryInfo& info = entry.value().info();
    const std::string& name = info.name;
    if (is_folder_name(name)) {
      // The replay folder's own entry carries no data, so it is skipped before the duplicate check
      // and may appear more than once.
      if (name == kReplayEntryPrefix) continue;
      return err(fmt::format("unexpected folder {}", shown_name(name)));
    }
    const std::optional<std::size_t> cap = saves_entry_cap(name);
    if (!cap) return err(fmt::format("unexpected file {}", shown_name(name)));
    if (info.is_link) return err(fmt::format("{}: a link", name));
    // Without this a second score.dat would silently replace the first, and a repeated replay
    // would be listed and written twice.
    if (!seen.insert(name).second) return err(fmt::format("{} twice", name));
    const std::string too_large = fmt::format("{}: larger than {} bytes", name, *cap);
    if (info.size > *cap) return err(too_large);
    // The limit is one byte above the cap because read() looks for data beyond the recorded size
    // only while it is below its limit. With a limit of exactly the cap, an entry recorded at the
    // cap but holding more could come back cut short as if complete.
    auto data = entry.value().read(*cap + 1);
    if (!data.ok()) return err(fmt::format("{}: {}", name, data.error()));
    if (data.value().size() > *cap) return err(too_large);
    // The total counts bytes actually unpacked, not recorded sizes, and is tested after each
    // entry, so it can overshoot by one entry at most.
    unpacked += data.value().size();
    if (unpacked > kMaxSavesUnpackedBytes) return err(fmt::format("more than {} MiB unpacked", kMaxSavesUnpackedBytes / kMiB));
    YVEX_CHECK(keep_entry(archive, manifest, name, std::move(data.value())));
  }
  // Checked after the loop because the manifest may stand anywhere in the archive.
  YVEX_CHECK(check_manifest(manifest));
  YVEX_CHECK(check_contents(archive));
  return archive;
}

// Turns settings text into key and value rows. A line that is unusable or not allowed is skipped
// without an error, so one bad row does not stop the rest.
std::vector<SettingChange> import_settings_rows(std::string_view text) {
  std::vector<SettingChange> rows;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // For a last line without a newline this is one past the end, which stops the loop.
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_unicode(line);
    if (line.empty() || line.front() == '#') continue;
    // Only the first '=' splits the line: "a = b=c" gives key "a" and value "b=c".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const SettingEntry* row = find_setting_row(trim_unicode(line.substr(0, eq)));
    if (!row || row->flags.developer) continue;
    // A path from another device may not exist here, or may point somewhere it should not.
    if (row->kind.tag == SettingKindTag::Folder || row->kind.tag == SettingKindTag::File) continue;
    const std::string_view value = trim_unicode(line.substr(eq + 1));
    // The scratch config only tests whether the value parses; the row keeps the text itself.
    PortConfig scratch = new_config();
    if (!parse_entry_value(*row, scratch, value).ok()) continue;
    // The last valid row for a key wins and takes the later place: a=1, b=2, a=3 gives b=2, a=3.
    // As this runs after parsing, an invalid repeat leaves the earlier row alone.
    std::erase_if(rows, [&](const SettingChange& c) { return c.first == row->key; });
    rows.emplace_back(std::string(row->key), std::string(value));
  }
  return rows;
}

// Zero padding gives the fixed width that is_saves_backup_name expects, and lets names with
// four-digit years sort by time.
std::string saves_backup_name(const LocalDateTime& t) {
  return fmt::format("yvex-saves-backup-{:04}-{:02}-{:02}_{:02}{:02}{:02}.zip", t.year, t.month, t.day, t.hour,
                     t.minute, t.second);
}

bool is_saves_backup_name(std::string_view name) {
  // "yvex-saves-backup-" DDDD-DD-DD_DDDDDD ".zip"
  constexpr std::string_view kPrefix = "yvex-saves-backup-", kSuffix = ".zip", kStamp = "0000-00-00_000000";
  // The exact length is settled first, so the stamp below is always full length and its indexing
  // stays in range.
  if (name.size() != kPrefix.size() + kStamp.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix)) {
    return false;
  }
  const std::string_view stamp = name.substr(kPrefix.size(), kStamp.size());
  for (std::size_t i = 0; i < kStamp.size(); ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    // A '0' in the pattern stands for any digit and other characters must match exactly. Only the
    // shape is tested, so month 99 passes.
    if (kStamp[i] == '0' ? !digit : stamp[i] != kStamp[i]) return false;
  }
  return true;
}

void remove_dead_backup_temporaries(const std::filesystem::path& save_folder) {
  remove_dead_writers_temporaries(save_folder, is_saves_backup_name);
}

Result<SavesImportResult, SavesImportError> import_saves(SaveFiles& files, std::span<const std::uint8_t> bytes,
                                                         bool import_settings, const LocalDateTime& stamp) {
  auto checked = read_saves_archive(bytes);
  if (!checked.ok()) return err(SavesImportError{std::move(checked).error(), false});
  SavesArchive archive = std::move(checked).value();
  std::vector<SettingChange> rows;
  // Settings are dropped here unless the caller asked for them, even when the archive holds
  // port.cfg.
  if (import_settings && archive.port_cfg) rows = import_settings_rows(*archive.port_cfg);

  SavesImportResult result;
  // With nothing to export there is no backup, and result.backup stays empty.
  if (const std::vector<SavesEntry> current = export_saves(files); !current.empty()) {
    auto backup_zip = write_saves_zip(current, stamp);
    if (!backup_zip.ok()) return err(SavesImportError{std::move(backup_zip).error(), false});
    auto stored = files.write_save_file_path(saves_backup_name(stamp), backup_zip.value());
    if (!stored.ok()) {
      return err(SavesImportError{fmt::format("backup not saved, nothing imported: {}", stored.error()), false});
    }
    result.backup = std::move(stored.value());
  }
  auto failed = [&](const std::string& text) {
    std::string shown = result.backup ? fmt::format("{} (the previous files are in {})", text, *result.backup) : text;
    // result is captured by reference, so the flag reflects the moment of failure: false if the
    // first write fails, true if the third does.
    return SavesImportError{std::move(shown), result.files > 0};
  };
  auto write = [&](std::string_view name, std::span<const std::uint8_t> data) -> Result<void, SavesImportError> {
    if (auto w = files.write_save_file(name, data); !w.ok()) return err(failed(w.error()));
    ++result.files;
    return {};
  };
  if (archive.score_dat) YVEX_CHECK(write("score.dat", *archive.score_dat));
  if (archive.yvex_cfg) YVEX_CHECK(write("yvex.cfg", *archive.yvex_cfg));
  for (const auto& [name, data] : archive.replays) {
    YVEX_CHECK(write(std::string(kReplayEntryPrefix) + name, data));
    ++result.replays;
  }
  if (!rows.empty()) {
    // Settings go last and do not count in result.files, so a failure here after no file writes
    // still reports false.
    if (auto w = files.write_cfg_rows(rows); !w.ok()) return err(failed(w.error()));
    result.settings_applied = true;
  }
  return result;
}

}  // namespace yvex
