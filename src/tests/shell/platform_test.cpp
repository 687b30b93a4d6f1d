/*
 * Checks how folders and the interface language are worked out from environment variables. env_of
 * turns a map into a lookup that stands in for the process's environment, so those results do not
 * depend on the user running the tests. What known_folders finds is passed on to config_folder and
 * soundfont_dirs, which also take nullopt for the case that no home is known.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "yvex_app/shell/platform.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/env.hpp"

namespace {

const auto env_of = yvex_testkit::fake_env;

TEST(Platform, KnownFoldersFromTheXdgVariables) {
  auto f = yvex::known_folders(env_of({{"HOME", "/home/u"}}));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->roaming_data, "/home/u/.config");
  EXPECT_EQ(f->local_data, "/home/u/.local/share");
  f = yvex::known_folders(env_of({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "rel"}}));
  EXPECT_EQ(f->roaming_data, "/cfg");
  EXPECT_EQ(f->local_data, "/home/u/.local/share");  // a relative XDG path is ignored
  // With no XDG variable to go by, a missing HOME gives no folders at all, and an empty one counts
  // as missing.
  EXPECT_FALSE(yvex::known_folders(env_of({})));
  EXPECT_FALSE(yvex::known_folders(env_of({{"HOME", ""}})));
  EXPECT_TRUE(yvex::executable_folder());
}

TEST(Platform, ALanguageSettingResolvesAutoThroughTheSystem) {
  using yvex::UiLanguage;
  // A language that was chosen wins over the environment; nullopt stands for auto.
  EXPECT_EQ(yvex::resolve_ui_language(UiLanguage::Russian, env_of({{"LANG", "ja_JP.UTF-8"}})), UiLanguage::Russian);
  EXPECT_EQ(yvex::resolve_ui_language(std::nullopt, env_of({{"LANG", "ja_JP.UTF-8"}})), UiLanguage::Japanese);
  EXPECT_EQ(yvex::resolve_ui_language(std::nullopt, env_of({{"LANGUAGE", "ru:en"}})), UiLanguage::Russian);
  // No preferred language: English.
  EXPECT_EQ(yvex::resolve_ui_language(std::nullopt, env_of({})), UiLanguage::English);
  EXPECT_EQ(yvex::resolve_ui_language(std::nullopt, env_of({{"LANG", "C"}})), UiLanguage::English);
}

TEST(Platform, StartFoldersAndSoundFontList) {
  auto known = yvex::known_folders(env_of({{"HOME", "/home/u"}}));
  EXPECT_EQ(yvex::config_folder(known, "/opt/yvex"), std::filesystem::path("/home/u/.config/yvex"));
  // The fallback folder is used as it is, with no "yvex" added.
  EXPECT_EQ(yvex::config_folder(std::nullopt, "/opt/yvex"), std::filesystem::path("/opt/yvex"));
  auto dirs = yvex::soundfont_dirs(known);
  // Seven fixed folders come first and two under the home follow, so without known folders seven
  // remain.
  ASSERT_EQ(dirs.size(), 9u);
  EXPECT_EQ(dirs.front(), "/usr/share/soundfonts");
  EXPECT_EQ(dirs[7], "/home/u/.config/soundfonts");
  EXPECT_EQ(dirs[8], "/home/u/Library/Audio/Sounds/Banks");
  EXPECT_EQ(yvex::soundfont_dirs(std::nullopt).size(), 7u);
}

TEST(Platform, UserFoldersFromUserDirsFile) {
  yvex_testkit::TempDir dir("user-dirs");
  std::ofstream(dir.path() / "user-dirs.dirs") << "# comment\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
                                                  "XDG_MUSIC_DIR=\"/srv/music\"\nXDG_DESKTOP_DIR=\"$HOME/\"\n";
  // The file is looked for in XDG_CONFIG_HOME, here the TempDir. $HOME in a value is replaced by
  // the home; a value that is just the home, as for the desktop, means no such folder, the same as
  // a missing line.
  auto f = yvex::user_folders(env_of({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", dir.path().string()}}));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->profile, "/home/u");
  EXPECT_EQ(f->videos, std::filesystem::path("/home/u/Videos"));
  EXPECT_EQ(f->music, std::filesystem::path("/srv/music"));
  EXPECT_FALSE(f->desktop);
  EXPECT_FALSE(f->documents);
}

TEST(Platform, SystemUiLanguageInLocaleOrder) {
  // The cases fix the order: LANGUAGE, if it names anything, comes before LANG, a LANGUAGE of ":"
  // falls through to LC_ALL, and LC_MESSAGES comes before LANG. The encoding and the "@" part are
  // cut and "_" becomes "-", so "de_DE@euro" gives "de-DE"; "C.UTF-8" is cut to "C", which like
  // "POSIX" names no language.
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> want;
  } cases[] = {
      {{{"LANG", "ja_JP.UTF-8"}}, "ja-JP"},
      {{{"LANGUAGE", "ru_RU:en"}, {"LANG", "ja_JP.UTF-8"}}, "ru-RU"},
      {{{"LANGUAGE", ":"}, {"LC_ALL", "de_DE@euro"}}, "de-DE"},
      {{{"LC_MESSAGES", "pt_BR"}, {"LANG", "en_US"}}, "pt-BR"},
      {{{"LANG", "C.UTF-8"}}, std::nullopt},
      {{{"LANG", "POSIX"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(yvex::system_ui_language(env_of(c.env)), c.want);
}

}  // namespace
