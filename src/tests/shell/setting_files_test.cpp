// The files that settings name, checked at start-up: each one that cannot be used is said once,
// with the file and its fault, and the setting's default is taken in its place.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/shell/session_start.hpp"
#include "yvex_app/shell/setting_files.hpp"
#include "yvex_audio/audio.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/font_writer.hpp"

using namespace yvex;
namespace fs = std::filesystem;

namespace {

namespace tk = yvex_testkit;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A folder with a usable file of each kind, files of the wrong kind, a FIFO and a folder.
struct SettingFilesFolder {
  tk::TempDir dir{"setting-files"};
  SettingFilesFolder() {
    const fs::path& d = dir.path();
    tk::write_bytes(d / "font.ttf", tk::write_font(tk::box_font(U"あい")));
    // A SoundFont is judged by its signature alone at start-up.
    tk::write_bytes(d / "music.sf2", bytes_of(std::string("RIFF\x04\0\0\0sfbk", 12)));
    tk::write_bytes(d / "keys.txt", bytes_of("60:0 1:0x1\n"));
    tk::write_bytes(d / "text.ttf", bytes_of("not a font at all"));
    tk::write_bytes(d / "text.sf2", bytes_of("RIFF\x04\0\0\0WAVE"));
    tk::write_bytes(d / "text.txt", bytes_of("60:0 press shot\n"));
    tk::write_bytes(d / "latin1.txt", {'6', '0', ':', 0xe9});
    EXPECT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
    fs::create_directories(d / "folder");
  }
  std::string path(std::string_view name) const { return (dir.path() / name).string(); }
};

PortConfig given(ValueSource source, std::string_view key, const std::string& text) {
  PortConfig c = new_config();
  apply_defaults(c);
  EXPECT_TRUE(try_set_from_text(c, source, setting_row(key), text).ok());
  return c;
}

// Whether the configuration holds the row's default everywhere its value goes.
::testing::AssertionResult holds_default(const PortConfig& c, std::string_view key) {
  if (key == "font" && !c.font && !c.given_texts.contains("font")) return ::testing::AssertionSuccess();
  if (key == "soundfont" && !audio_options_from_config(c).soundfont && !c.given_texts.contains("soundfont")) {
    return ::testing::AssertionSuccess();
  }
  // The input script's default is the keyboard; the run stays the tool run asked for.
  if (key == "input" && !session_options_from_config(c).input && is_tool_run(c)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << key << " does not hold its default";
}

struct FileCase {
  const char* key;
  const char* file;
  FileFault fault;
  const char* said;  // the line's words after the file
};

const FileCase kFaultCases[] = {
    {"font", "none.ttf", FileFault::Missing, "missing; a system font is used"},
    {"font", "fifo", FileFault::Unreadable, "unreadable (not a regular file); a system font is used"},
    {"font", "folder", FileFault::Unreadable, "unreadable (not a regular file); a system font is used"},
    {"font", "text.ttf", FileFault::Malformed, "malformed (not a font: "},
    {"soundfont", "none.sf2", FileFault::Missing, "missing; the usual folders are searched"},
    {"soundfont", "fifo", FileFault::Unreadable, "unreadable (not a regular file); the usual folders are searched"},
    {"soundfont", "text.sf2", FileFault::Malformed, "malformed (not a SoundFont); the usual folders are searched"},
    {"soundfont", "none/x.sf2", FileFault::Missing, "missing; the usual folders are searched"},
    {"input", "none.txt", FileFault::Missing, "missing; the keyboard is read instead"},
    {"input", "fifo", FileFault::Unreadable, "unreadable (not a regular file); the keyboard is read instead"},
    {"input", "text.txt", FileFault::Malformed, "malformed (not a key script); the keyboard is read instead"},
    {"input", "latin1.txt", FileFault::Malformed, "malformed (not UTF-8 text); the keyboard is read instead"},
};

TEST(SettingFiles, AFileThatCannotBeUsedIsSaidOnceWithItsFaultAndTheDefaultIsTaken) {
  SettingFilesFolder folder;
  for (const FileCase& c : kFaultCases) {
    const std::string file = folder.path(c.file);
    SCOPED_TRACE(std::string(c.key) + " " + c.file);
    PortConfig config = given(ValueSource::CommandLine, c.key, file);
    tk::LogCapture log("warn");
    check_setting_files(config);
    ASSERT_EQ(config.file_faults.size(), 1u);
    EXPECT_EQ(config.file_faults[0].key, c.key);
    EXPECT_EQ(config.file_faults[0].fault, c.fault);
    EXPECT_EQ(config.file_faults[0].file, file);
    EXPECT_TRUE(holds_default(config, c.key));
    // Once, at the level that reaches standard error, naming the file and its fault.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    const std::string& line = log.lines()[0].message;
    EXPECT_EQ(line.find(fmt::format("command line: {}={}: {}", c.key, file, c.said)), 0u) << line;
  }
}

TEST(SettingFiles, UsableFilesAndInlineScriptsKeepTheirValuesAndSayNothing) {
  SettingFilesFolder folder;
  const std::pair<const char*, std::string> kept[] = {
      {"font", folder.path("font.ttf")}, {"soundfont", folder.path("music.sf2")},
      {"input", folder.path("keys.txt")}, {"input", "60:0,1:0x1"}};
  for (const auto& [key, text] : kept) {
    PortConfig config = given(ValueSource::CommandLine, key, text);
    const PortConfig before = config;
    tk::LogCapture log("warn");
    check_setting_files(config);
    EXPECT_TRUE(config.file_faults.empty()) << key;
    EXPECT_TRUE(log.lines().empty()) << key;
    EXPECT_EQ(config.font, before.font);
    EXPECT_EQ(config.soundfont, before.soundfont);
    EXPECT_EQ(config.input, before.input);
  }
}

// The line names the value as its source gave it; port.cfg's go to the log alone, as its refused
// values do, and the launcher shows them.
TEST(SettingFiles, TheLineFollowsTheValuesSource) {
  SettingFilesFolder folder;
  const std::string file = folder.path("none.sf2");
  const struct {
    ValueSource source;
    LogLevel level;
    std::string line;
  } cases[] = {
      {ValueSource::PortCfg, LogLevel::Warn, "port.cfg: soundfont=" + file + ": missing"},
      {ValueSource::Env, LogLevel::Error, "env: YVEX_SOUNDFONT=" + file + ": missing"},
  };
  for (const auto& c : cases) {
    PortConfig config = given(c.source, "soundfont", file);
    tk::LogCapture log("warn");
    check_setting_files(config);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, c.level);
    EXPECT_EQ(log.lines()[0].message.find(c.line), 0u) << log.lines()[0].message;
    EXPECT_EQ(config.file_faults.at(0).source, c.source);
  }
}

}  // namespace
