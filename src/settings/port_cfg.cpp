// port.cfg: "key = value" lines read in file order and rewritten in place line by line,
// so comments, unknown lines and the order of the others survive every save.
#include <set>

#include <fmt/format.h>

#include "yvex/file.hpp"
#include "yvex/log.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex/text.hpp"
#include "warning_limit.hpp"

namespace yvex {
namespace {

// The line as a quoted text with escapes, for reports.
std::string quoted(std::string_view line) { return "\"" + excerpt(line) + "\""; }

// Lines split at "\n", a "\r" before it dropped; a final line end makes no empty last line.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The returned views point into `text`, so the caller must keep that text alive while it uses
  // them.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A "\r" is dropped only when a "\n" follows it; a last line without a line end keeps its
    // "\r".
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// True for lines that hold no setting: comments, blank lines and text without "=". "#a = 1" is a
// comment despite its "=". The editing functions pass over such lines.
bool is_comment_or_bare(std::string_view line) {
  std::string_view t = trim_unicode(line);
  return t.starts_with('#') || t.find('=') == std::string_view::npos;
}

// The key ends at the first "=", so "a = b = c" gives "a". Without any "=" the whole line would
// come back, so callers test is_comment_or_bare first.
std::string line_key(std::string_view line) { return std::string(trim_unicode(line.substr(0, line.find('=')))); }

// Dereferences config_dir unchecked; both callers return early when it is not set.
std::filesystem::path cfg_path(const PortDirs& dirs) { return *dirs.config_dir / std::string(kPortCfgName); }

std::string io_message(const std::filesystem::path& path, const std::error_code& e) {
  return fmt::format("{}: {}", path.string(), e.message());
}

bool has_line_break(std::string_view value) { return value.find_first_of("\r\n") != std::string_view::npos; }

// Lines joined by "\n" with a final one; no lines give the empty text.
template <class Lines>
std::string joined_lines(const Lines& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

// The same as removing each key in turn with rewrite_cfg_key, in one pass: a file with many
// developer lines must not cost one pass per line.
std::string drop_cfg_keys(std::string_view text, const std::vector<std::string>& keys) {
  const std::set<std::string, std::less<>> dropped(keys.begin(), keys.end());
  std::vector<std::string_view> kept;
  for (std::string_view line : split_lines(text)) {
    // Every line with a dropped key goes, repeats included, while a commented-out setting with the
    // same key stays.
    if (!is_comment_or_bare(line) && dropped.contains(line_key(line))) continue;
    kept.push_back(line);
  }
  return joined_lines(kept);
}

}  // namespace

// A missing file is a success with an empty optional, and an error means that the file is too
// large or could not be read. Otherwise the result holds the text and whether its bytes were valid
// UTF-8, which write_port_cfg needs to decide on a backup.
Result<std::optional<CfgText>, std::string> read_cfg_text(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec == std::errc::no_such_file_or_directory) return std::optional<CfgText>();
  // Tested before the read so that an oversized file is not loaded; exactly kMaxPortCfgBytes still
  // passes. If the size query failed for another reason, the read below gets to report the error.
  if (!ec && size > kMaxPortCfgBytes) return err(io_message(path, std::make_error_code(std::errc::file_too_large)));
  auto bytes = read_file_bytes(path);
  if (!bytes.ok()) {
    // The file can vanish between the size query and the read, and that counts as missing too.
    if (bytes.error() == std::errc::no_such_file_or_directory) return std::optional<CfgText>();
    return err(io_message(path, bytes.error()));
  }
  std::string_view raw(reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size());
  if (is_valid_utf8(raw)) return std::optional<CfgText>(CfgText{std::string(raw), true});
  return std::optional<CfgText>(CfgText{utf8_lossy(raw), false});
}

// Gives the pairs in file order and keeps repeated keys. The first "=" splits the line, so "a =
// b=c" gives the key "a" and the value "b=c".
std::vector<CfgPair> cfg_lines(std::string_view text) {
  std::vector<CfgPair> out;
  settings_detail::WarningLimit bad_lines;
  for (std::string_view line : split_lines(text)) {
    std::string_view t = trim_unicode(line);
    if (t.empty() || t.starts_with('#')) continue;
    auto eq = t.find('=');
    if (eq == std::string_view::npos) {
      // Only a limited number of bad lines is logged one by one; the rest are summed up in one
      // message after the loop.
      if (bad_lines.take()) YVEX_LOG(Warn, "yvex::settings", "port.cfg: line {} is not `key = value`; ignored", quoted(t));
      continue;
    }
    out.emplace_back(std::string(trim_unicode(t.substr(0, eq))), std::string(trim_unicode(t.substr(eq + 1))));
  }
  if (bad_lines.hidden() > 0) {
    YVEX_LOG(Warn, "yvex::settings", "port.cfg: {} more lines are not `key = value`; ignored", bad_lines.hidden());
  }
  return out;
}

// No config folder, no file and a failed read all give an empty list, but only the failed read is
// logged.
std::vector<CfgPair> read_port_cfg(const PortDirs& dirs) {
  if (!dirs.config_dir) return {};
  auto path = cfg_path(dirs);
  auto text = read_cfg_text(path);
  if (!text.ok()) {
    YVEX_LOG(Warn, "yvex::settings", "{}; settings from port.cfg not applied", text.error());
    return {};
  }
  if (!text.value()) return {};
  if (!text.value()->valid_utf8) {
    YVEX_LOG(Warn, "yvex::settings", "{}: not UTF-8; read with the bad bytes replaced", path.string());
  }
  return cfg_lines(text.value()->text);
}

// A key that stands on two lines is listed twice, which does no harm because drop_cfg_keys
// collects the keys in a set. Keys without a row in the settings table are left out.
std::vector<std::string> developer_keys_in_cfg(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : split_lines(text)) {
    if (is_comment_or_bare(line)) continue;
    std::string key = line_key(line);
    const SettingEntry* row = find_setting_row(key);
    if (row && row->flags.developer) out.push_back(std::move(key));
  }
  return out;
}

// The first line with the key takes the new value in place, later ones are dropped, and a key not
// found is added at the end. With "a = 1", "b = 2", "a = 3" and the value 5 for "a", the result is
// "a = 5", "b = 2". No value removes all lines of the key.
std::string rewrite_cfg_key(std::string_view text, std::string_view key, const std::optional<std::string>& value) {
  std::vector<std::string> lines;
  bool matched = false;
  for (std::string_view line : split_lines(text)) {
    if (is_comment_or_bare(line) || line_key(line) != key) {
      lines.emplace_back(line);
      continue;
    }
    // `matched` is still false only at the first hit, so a repeated key leaves a single line
    // behind.
    if (value && !matched) lines.push_back(fmt::format("{} = {}", key, *value));
    matched = true;
  }
  if (value && !matched) lines.push_back(fmt::format("{} = {}", key, *value));
  return joined_lines(lines);
}

// Builds the whole new text in memory first and touches the disk only when it differs and fits. An
// unknown key or a value with a line break is logged and skipped, and the other changes are still
// saved.
Result<void, std::string> write_port_cfg(const PortDirs& dirs, std::span<const SettingChange> changes) {
  if (!dirs.config_dir) return err(std::string("no config directory; port.cfg not saved"));
  auto path = cfg_path(dirs);
  YVEX_TRY(auto old, read_cfg_text(path));
  const std::string old_text = old ? old->text : std::string();
  const bool valid_utf8 = old ? old->valid_utf8 : true;

  std::string text = old_text;
  // Runs before the changes are applied, so it removes only developer lines that the file already
  // held.
  if (auto developer = developer_keys_in_cfg(old_text); !developer.empty()) text = drop_cfg_keys(text, developer);
  for (const auto& [key, value] : changes) {
    const SettingEntry* row = find_setting_row(key);
    if (!row) {
      YVEX_LOG(Error, "yvex::settings", "port.cfg: unknown key {} not saved", key);
      continue;
    }
    // A value with a line break (a folder name from a dialog) would smuggle in a second line.
    if (value && has_line_break(*value)) {
      YVEX_LOG(Error, "yvex::settings", "port.cfg: value of {} holds a line break; not saved", row->key);
      continue;
    }
    text = rewrite_cfg_key(text, row->key, value);
  }
  // With nothing to change, neither the file nor a backup is written, so a file with bad bytes
  // also stays as it is.
  if (text == old_text) return {};
  // The next start would refuse the whole file, and with it every setting in it.
  if (text.size() > kMaxPortCfgBytes) {
    return err(fmt::format("{}: the settings would make it {} bytes, over the {} bytes it may hold; not saved",
                           path.string(), text.size(), kMaxPortCfgBytes));
  }

  // The new text holds replacement characters where the bad bytes were, so the original bytes must
  // be stored before the file is overwritten. If the backup fails, the function returns with
  // port.cfg untouched.
  if (!valid_utf8) {
    std::filesystem::path backup = path;
    // replace_extension swaps the old extension and adds the dot itself, so "port.cfg" becomes
    // "port.cfg.bak".
    backup.replace_extension("cfg.bak");
    // Read again from disk because `old` holds only the text with the bad bytes already replaced.
    auto bytes = read_file_bytes(path);
    if (!bytes.ok()) return err(io_message(path, bytes.error()));
    if (auto w = write_file_safely(backup, bytes.value()); !w.ok()) return err(io_message(backup, w.error()));
    YVEX_LOG(Warn, "yvex::settings", "{}: not UTF-8; the original is kept as {}", path.string(), backup.string());
  }
  if (auto w = write_file_safely(path, text); !w.ok()) return err(io_message(path, w.error()));
  return {};
}

void save_port_cfg(const PortDirs& dirs, std::span<const SettingChange> changes) {
  auto r = write_port_cfg(dirs, changes);
  if (r.ok()) return;
  YVEX_LOG(Error, "yvex::settings", "{}", r.error());
  // A missing config folder is only logged; failures with a folder present are also passed to
  // note_save_failure.
  if (dirs.config_dir) note_save_failure(kPortCfgName, r.error());
}

}  // namespace yvex
