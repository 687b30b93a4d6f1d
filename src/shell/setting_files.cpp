#include "yvex_app/shell/setting_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include <yvex/file.hpp>
#include <yvex/text.hpp>
#include <yvex_audio/audio.hpp>
#include <yvex_core/supervisor.hpp>
#include <yvex_render/text.hpp>

#include "yvex_app/shell/desktop_host.hpp"

namespace yvex {
namespace {

namespace fs = std::filesystem;

struct FileVerdict {
  FileFault fault = FileFault::Missing;
  std::string detail;
};

// A file that could not be read is missing when its path leads nowhere, else unreadable.
FileVerdict unread(const std::string& path, std::string detail) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {FileFault::Missing, {}};
  return {FileFault::Unreadable, std::move(detail)};
}

std::optional<FileVerdict> check_font_file(const PortConfig&, const std::string& path) {
  // Read into the fonts' cache, where every text layer that loads the font finds it again.
  auto bytes = yvex_render::cached_font_file(path);
  if (!bytes.ok()) return unread(path, bytes.error().display());
  if (auto parsed = yvex_render::check_font(**bytes); !parsed.ok()) {
    return FileVerdict{FileFault::Malformed, fmt::format("not a font: {}", parsed.error().display())};
  }
  return std::nullopt;
}

std::optional<FileVerdict> check_soundfont_file(const PortConfig&, const std::string& path) {
  // Only its signature: a SoundFont may be large, and the music reads it whole when it plays.
  auto head = read_regular_file_head(path, yvex_audio::kSoundFontSignatureSize);
  if (!head.ok()) {
    const RegularFileError& e = head.error();
    return unread(path, e.kind == RegularFileError::Kind::NotRegular ? "not a regular file" : e.code.message());
  }
  if (!yvex_audio::has_soundfont_signature(head.value())) return FileVerdict{FileFault::Malformed, "not a SoundFont"};
  return std::nullopt;
}

std::optional<FileVerdict> check_input_file(const PortConfig& config, const std::string& text) {
  // A script written into the setting itself names no file; checked without keeping its frames.
  if (yvex_core::parse_input_script(text, 0)) return std::nullopt;
  // Read as the session's host reads it: the path, else the save folder's file of that name.
  auto bytes = read_path_or_store(FileStore{game_files_folder(config)}, text);
  if (!bytes.ok()) return unread(text, bytes.error().display());
  const std::string_view script(reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size());
  if (!is_valid_utf8(script)) return FileVerdict{FileFault::Malformed, "not UTF-8 text"};
  if (!yvex_core::parse_input_script(script, 0)) return FileVerdict{FileFault::Malformed, "not a key script"};
  return std::nullopt;
}

struct FileRow {
  std::string_view key;
  std::optional<FileVerdict> (*check)(const PortConfig& config, const std::string& text);
  void (*drop)(PortConfig& config);
  std::string_view instead;  // what the program does without the file
};

// The font and the SoundFont go back to their defaults wholly, the given text with them: the
// launcher's settings and the configuration Play builds from them hold the default too. The
// input script's text stays given: it makes the run the tool run that was asked for.
const FileRow kFileRows[] = {
    {"font", check_font_file,
     [](PortConfig& c) {
       c.font.reset();
       c.given_texts.erase("font");
     },
     "a system font is used"},
    {"soundfont", check_soundfont_file,
     [](PortConfig& c) {
       c.soundfont.reset();
       c.given_texts.erase("soundfont");
     },
     "the usual folders are searched"},
    {"input", check_input_file, [](PortConfig& c) { c.input.reset(); }, "the keyboard is read instead"},
};

const FileRow* file_row(std::string_view key) {
  for (const FileRow& row : kFileRows) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

}  // namespace

std::vector<SettingFileFault> drop_unusable_setting_files(PortConfig& config) {
  std::vector<SettingFileFault> out;
  for (const FileRow& row : kFileRows) {
    const auto given = config.given_texts.find(std::string(row.key));
    if (given == config.given_texts.end() || given->second.source == ValueSource::Default) continue;
    const GivenText text = given->second;
    auto verdict = row.check(config, text.text);
    if (!verdict) continue;
    row.drop(config);
    out.push_back({std::string(row.key), text.source, text.text, verdict->fault, std::move(verdict->detail)});
  }
  return out;
}

std::string setting_file_fault_line(const SettingFileFault& f) {
  const FileRow* row = file_row(f.key);
  std::string fault(file_fault_word(f.fault));
  if (!f.detail.empty()) fault += fmt::format(" ({})", excerpt_as_written(f.detail));
  return fmt::format("{} {}={}: {}; {}", value_source_label(f.source), setting_name_from(setting_row(f.key), f.source),
                     excerpt_as_written(f.file), fault, row ? row->instead : "the default is used");
}

void check_setting_files(PortConfig& config) {
  config.file_faults = drop_unusable_setting_files(config);
  for (const SettingFileFault& f : config.file_faults) log_setting_warning(f.source, setting_file_fault_line(f));
}

}  // namespace yvex
