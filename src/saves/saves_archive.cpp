/*
 * Decides which files belong in a saves archive and how large each may be, and builds such an
 * archive in memory. The manifest goes in first, followed by the entries in the order given. One
 * time stamp serves both the manifest's date and the zip's date and time fields.
 */
#include "yvex_app/saves/saves_archive.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "yvex/text.hpp"
#include "yvex_app/saves/zip_memory.hpp"
#include "yvex_app/shell/crashlog.hpp"

namespace yvex {
namespace {

// 2000 and 2024 are leap years, 2100 is not.
bool is_leap_year(std::int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::uint32_t days_in_month(std::int32_t year, std::uint32_t month) {
  static constexpr std::uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, as it indexes the table; dos_date_time tests it before calling.
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

bool is_replay_stem_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

// The size test guarantees a stem of at least one character, so front() is valid and a bare ".rpy"
// is refused.
bool is_replay_name(std::string_view name) {
  constexpr std::string_view kEnding = ".rpy";
  if (name.size() > kMaxReplayNameBytes || name.size() <= kEnding.size()) return false;
  const std::string_view stem = name.substr(0, name.size() - kEnding.size());
  if (ascii_lower(name.substr(stem.size())) != kEnding) return false;
  return stem.front() != '.' && std::all_of(stem.begin(), stem.end(), is_replay_stem_char);
}

// No value means that the name has no place in an archive. "replay/sub/a.rpy" is refused, since a
// slash is not allowed in a replay's name.
std::optional<std::size_t> saves_entry_cap(std::string_view name) {
  if (name.starts_with(kReplayEntryPrefix)) {
    if (is_replay_name(name.substr(kReplayEntryPrefix.size()))) return kMaxReplayEntryBytes;
    return std::nullopt;
  }
  if (name == "yvex.cfg") return kMaxGameCfgEntryBytes;
  if (name == "port.cfg") return kMaxPortCfgEntryBytes;
  if (name == kSavesManifestName) return kMaxManifestBytes;
  if (name == "score.dat") return kMaxScoreEntryBytes;
  return std::nullopt;
}

DosDateTime dos_date_time(const LocalDateTime& stamp) {
  // The format counts years from 1980 in seven bits, hence the range. The day is checked against
  // the clamped year: 29 February 2108 becomes a date in 2107, which has no such day, and gives
  // the default value.
  const std::int32_t year = std::clamp<std::int32_t>(stamp.year, 1980, 2107);
  const std::uint32_t month = stamp.month, day = stamp.day;
  const std::uint32_t hour = stamp.hour, minute = stamp.minute, second = stamp.second;
  if (month < 1 || month > 12 || day == 0 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60) {
    return {};
  }
  // Seconds are stored in steps of two, so a leap second of 60 is brought down to 58 and stored as
  // 29.
  const std::uint32_t s = std::min<std::uint32_t>(second, 58);
  // The factors shift each part into its bits. 15 March 2024 is 44 * 512 + 3 * 32 + 15 = 22639,
  // and 13:45:30 is 13 * 2048 + 45 * 32 + 15 = 28079.
  return {static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day),
          static_cast<std::uint16_t>(hour * 2048 + minute * 32 + s / 2)};
}

std::string saves_date_text(const LocalDateTime& t) {
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string saves_manifest(const LocalDateTime& stamp) {
  // The default object keeps its keys sorted by their bytes, which is the order the text needs.
  nlohmann::json manifest = nlohmann::json::object();
  manifest["format"] = 1;
  manifest["port"] = std::string(kProgramVersion);
  manifest["channel"] = "";
  manifest["platform"] = "desktop";
  manifest["date"] = saves_date_text(stamp);
  return manifest.dump();
}

Result<std::vector<std::uint8_t>, std::string> write_saves_zip(std::span<const SavesEntry> entries,
                                                               const LocalDateTime& stamp) {
  const DosDateTime dos = dos_date_time(stamp);
  const std::string manifest = saves_manifest(stamp);
  std::vector<ZipWriteEntry> files;
  files.reserve(entries.size() + 1);
  // The span points into the local string, so manifest must stay alive and unchanged until the zip
  // is written.
  files.push_back({kSavesManifestName, std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size())});
  for (const SavesEntry& e : entries) files.push_back({e.name, e.bytes});
  ZipWriteOptions options;
  options.dos_date = dos.date;
  options.dos_time = dos.time;
  return write_zip_in_memory(files, options);
}

}  // namespace yvex
