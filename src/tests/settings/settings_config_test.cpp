/*
 * Checks how startup settings are put together, refused, saved and reported. Most tests write a
 * port.cfg into a temporary folder of their own, pass it with a fake environment or an argument
 * list to the settings code, and compare the resulting PortConfig, the rewritten file bytes and
 * the captured log lines. Sources are layered as defaults, port.cfg, environment, then command
 * line, and the parser takes the config built so far as its base. Log and help texts are compared
 * word for word in many places, so rewording a message means changing the expectation here too.
 * Failed saves go into a queue that outlives a single test, so tests that read it empty it first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "yvex/file.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex/text.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/env.hpp"

namespace fs = std::filesystem;

namespace {

using yvex::PortConfig;
using yvex::ValueSource;
using yvex_testkit::LogCapture;
using yvex_testkit::TempDir;

const auto env_of = yvex_testkit::fake_env;

// An environment with no variables set, so that a YVEX_ variable in the shell running the tests
// cannot change a result.
const yvex::EnvLookup kNoEnv = env_of({});

// Gives the name of the running test without its suite, used to name the temporary folder. It must
// be called from inside a test body, because GoogleTest has no current test outside one and
// returns a null pointer there.
std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Binary mode puts carriage returns, NULs and invalid UTF-8 on disk exactly as given. The stream
// closes on return, so the bytes are in the file before the code under test opens it.
void write(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads the bytes back without newline translation, so a comparison also notices a changed line
// ending. A missing file reads as an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Sets the config folder and leaves the other folders at their initial state; port.cfg is then
// expected directly inside `p`.
yvex::PortDirs dirs_in(const fs::path& p) {
  yvex::PortDirs d;
  d.config_dir = p;
  return d;
}

// Needs the level and the whole message to match. Tests that care about part of a message use the
// capture's own count or contains instead.
bool has_line(const LogCapture& log, yvex::LogLevel level, std::string_view message) {
  for (const auto& l : log.lines()) {
    if (l.level == level && l.message == message) return true;
  }
  return false;
}

// Parses `args` on top of `base`. The default argument is evaluated anew at each call that omits
// it, so one table row cannot leak settings into the next.
yvex::Result<PortConfig, yvex::CommandLineError> run(std::vector<std::string> args, PortConfig base = [] {
  PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  return c;
}()) {
  return yvex::parse_command_line(std::move(base), args);
}

TEST(StartupConfig, LaterSourcesOverrideEarlierOnes) {
  TempDir dir(test_name());
  // scale is given by three sources in turn: 2 here, 3 in the environment, 4 on the command line.
  // fullscreen and language come from the file alone and must survive the environment step.
  write(dir.path() / "port.cfg",
        "scale = 2\nvolume_bgm = 50\nfullscreen = on\nlanguage = ja\n");
  LogCapture log;
  PortConfig c = yvex::load_settings(dirs_in(dir.path()),
                                     env_of({{"YVEX_VOLUME_BGM", "30"}, {"YVEX_SCALE", "3"}}));
  EXPECT_EQ(c.scale, 3u);
  // Volumes are written as 0-100 and held as a fraction, so the environment's 30 becomes 0.3 and
  // replaces the file's 50.
  EXPECT_FLOAT_EQ(c.volume_bgm, 0.3f);
  EXPECT_TRUE(c.fullscreen);
  EXPECT_EQ(c.language, yvex::UiLanguage::Japanese);
  // Beside the parsed value the config remembers the text as it was typed and the source it came
  // from. A setting nobody gave, such as vsync, carries its default text with the source Default.
  EXPECT_EQ(c.given_texts.at("scale"), (yvex::GivenText{"3", ValueSource::Env}));
  EXPECT_EQ(c.given_texts.at("fullscreen"), (yvex::GivenText{"on", ValueSource::PortCfg}));
  EXPECT_EQ(c.given_texts.at("vsync"), (yvex::GivenText{"on", ValueSource::Default}));

  // The loaded config is the base here, so what the arguments do not mention stays: volume_bgm is
  // still 0.3 afterwards.
  auto cl = yvex::parse_command_line(c, std::vector<std::string>{"--scale", "4", "--no-fullscreen"});
  ASSERT_TRUE(cl.ok());
  EXPECT_EQ(cl.value().scale, 4u);
  EXPECT_FALSE(cl.value().fullscreen);
  EXPECT_FLOAT_EQ(cl.value().volume_bgm, 0.3f);
  EXPECT_EQ(cl.value().given_texts.at("scale").source, ValueSource::CommandLine);
}

TEST(StartupConfig, RefusedTextsAreLoggedWithTheirSourceAndChangeNothing) {
  TempDir dir(test_name());
  // Mixes accepted and refused lines. 9 is out of range, but the following SCALE line is taken
  // because key case does not matter in the file; screen-margin shows that a dash equals an
  // underscore, and dir is another name for the game folder. The variable name YVEX_SCALE is no
  // key here, and seed is a developer setting that the file may not set.
  write(dir.path() / "port.cfg", "scale = 9\nSCALE = 2\nscreen-margin = 20\ndir = games/vh\nYVEX_SCALE = 3\n"
                                 "seed = 5\nmystery = 1\nsave_dir = saves\nfont = /abs/font.ttc\n");
  LogCapture log;
  PortConfig c = yvex::load_settings(
      dirs_in(dir.path()), env_of({{"YVEX_FULLSCREEN", ""}, {"YVEX_SCALE", ""}, {"YVEX_VSYNC", "abc"},
                                   {"YVEX_VOLUME_SE", "\xff"}}));
  EXPECT_EQ(c.scale, 2u);
  // The empty YVEX_SCALE counts as not given, so both the value and its recorded source remain
  // those of port.cfg.
  EXPECT_EQ(c.given_texts.at("scale"), (yvex::GivenText{"2", ValueSource::PortCfg}));
  EXPECT_EQ(c.screen_margin, 20u);
  // Relative paths from port.cfg are resolved against the folder that holds it, not the working
  // directory; the absolute font path is kept unchanged.
  EXPECT_EQ(c.game_dir, dir.path() / "games/vh");
  EXPECT_EQ(c.save_dir, dir.path() / "saves");
  EXPECT_EQ(c.font, fs::path("/abs/font.ttc"));
  EXPECT_FALSE(c.seed);
  EXPECT_FALSE(c.fullscreen);
  // An empty variable does count for a switch: it turns fullscreen off. As off is what the setting
  // would be anyway, the source is what proves the variable was applied.
  EXPECT_EQ(c.given_texts.at("fullscreen").source, ValueSource::Env);
  // The refused text abc leaves vsync at its default, which is on.
  EXPECT_TRUE(c.vsync);
  EXPECT_EQ(c.given_texts.at("volume_se").source, ValueSource::Default);
  using L = yvex::LogLevel;
  EXPECT_TRUE(has_line(log, L::Warn, "port.cfg: scale=9: expected 1-4; ignored"));
  EXPECT_TRUE(has_line(log, L::Info, "port.cfg: unknown key YVEX_SCALE ignored"));
  EXPECT_TRUE(has_line(log, L::Info, "port.cfg: unknown key mystery ignored"));
  EXPECT_TRUE(has_line(log, L::Warn, "port.cfg: developer setting seed ignored (use --seed or YVEX_SEED)"));
  EXPECT_TRUE(has_line(log, L::Error, "env: YVEX_VSYNC=abc: expected 1/0, true/false or on/off; ignored"));
}

// A file or value cannot flood the log: values are cut with their controls escaped, and after a few
// warnings of one kind one summary gives the count.
TEST(StartupConfig, WarningsAreBoundedPerKindAndFile) {
  TempDir dir(test_name());
  std::string text;
  // Each kind gets its own allowance of 20 messages and then one summary: 5000 bad lines give 20
  // plus "4980 more", and 2000 developer lines give 20 plus "1980 more".
  for (int i = 0; i < 5000; ++i) text += "bad line\n";
  for (int i = 0; i < 3000; ++i) text += "scale = 9\n";
  for (int i = 0; i < 2000; ++i) text += "seed = 1\n";
  text += "volume_se = " + std::string(1u << 20, '7') + "\n";
  // The length is passed because the text contains a NUL, at which the plain string constructor
  // would stop. The 21 bytes include the final newline.
  text += std::string("render_scale = x\0y\rz\n", 21);
  write(dir.path() / "port.cfg", text);
  LogCapture log;
  (void)yvex::load_settings(dirs_in(dir.path()), kNoEnv);
  using L = yvex::LogLevel;
  EXPECT_EQ(log.count("is not `key = value`; ignored"), 20u);
  EXPECT_TRUE(has_line(log, L::Warn, "port.cfg: 4980 more lines are not `key = value`; ignored"));
  EXPECT_EQ(log.count("port.cfg: developer setting seed ignored"), 20u);
  EXPECT_TRUE(has_line(log, L::Warn, "port.cfg: 1980 more developer settings ignored"));
  EXPECT_EQ(log.count("port.cfg: scale=9"), 20u);
  // Refused values are counted together whatever their key: 3000 scale lines, one volume_se and
  // one render_scale make 3002, less the 20 shown leaves 2982. The scale lines come first and use
  // up the allowance, so the other two appear only in the count.
  EXPECT_TRUE(has_line(log, L::Warn, "port.cfg: 2982 more values refused; ignored"));
  std::size_t total = 0;
  for (const auto& line : log.lines()) total += line.message.size();
  // Three kinds at 20 messages and one summary each come to 63 lines, well within both limits,
  // although the file holds a value of one MiB.
  EXPECT_LT(total, 20000u);
  EXPECT_LT(log.lines().size(), 100u);

  // Escaping and cutting in the warning of one value, and in the environment's.
  log.clear();
  // The same two odd values, now without the scale lines before them, so each gets a warning of
  // its own whose wording can be checked.
  write(dir.path() / "port.cfg", "volume_se = " + std::string(1u << 20, '7') + "\n" +
                                     std::string("render_scale = x\0y\rz\n", 21));
  (void)yvex::load_settings(dirs_in(dir.path()), env_of({{"YVEX_VSYNC", std::string("a\x01" "b", 3)}}));
  EXPECT_TRUE(has_line(log, L::Warn, "port.cfg: volume_se=" + std::string(yvex::kExcerptBytes, '7') + "…: expected 0-100; ignored"));
  EXPECT_TRUE(has_line(log, L::Warn, "port.cfg: render_scale=x\\0y\\rz: expected 1, 2, 3 or auto; ignored"));
  EXPECT_TRUE(has_line(log, L::Error, "env: YVEX_VSYNC=a\\u{1}b: expected 1/0, true/false or on/off; ignored"));
}

// A refused value is shown as its line holds it: quotes and backslashes are not escaped.
TEST(StartupConfig, ARefusedValueIsQuotedAsTheLineHoldsIt) {
  TempDir dir(test_name());
  // The second line holds a backslash and the digit 0 as two ordinary characters, not a NUL.
  // Quotes are not removed from values, so "2" in quotes is no number.
  write(dir.path() / "port.cfg", "scale=\"2\"\nvolume_se = 5\\0\n");
  LogCapture log;
  (void)yvex::load_settings(dirs_in(dir.path()), kNoEnv);
  using L = yvex::LogLevel;
  EXPECT_TRUE(has_line(log, L::Warn, "port.cfg: scale=\"2\": expected a number; ignored"));
  EXPECT_TRUE(has_line(log, L::Warn, "port.cfg: volume_se=5\\0: expected a number; ignored"));
}

// A path no system can open is refused by the row's check, quickly and before a path is built.
TEST(StartupConfig, PathsLongerThanTheSystemAllowsAreRefused) {
  TempDir dir(test_name());
  std::string deep;
  // 1,500,000 times two bytes is 3,000,000, which stays below the 4,194,304 bytes port.cfg may
  // hold. The file is therefore read, and it is the length check on the path that refuses the
  // value.
  for (int i = 0; i < 1'500'000; ++i) deep += "a/";
  write(dir.path() / "port.cfg", "game_dir = " + deep + "\nsave_dir = /" + std::string(yvex::kMaxPathBytes - 1, 's') + "\n");
  LogCapture log;
  PortConfig c = yvex::load_settings(dirs_in(dir.path()), kNoEnv);
  EXPECT_FALSE(c.game_dir);
  // One such message means that save_dir passed: its slash and kMaxPathBytes - 1 letters make
  // exactly the limit.
  EXPECT_EQ(log.count("is longer than the"), 1u);
  EXPECT_TRUE(log.contains(fmt::format("a path of {} bytes is longer than the {} this system allows", deep.size(),
                                       yvex::kMaxPathBytes)));
  // A path at the limit is still taken.
  EXPECT_EQ(c.save_dir, fs::path("/" + std::string(yvex::kMaxPathBytes - 1, 's')));
  std::string deeper;
  // 10,000,000 bytes given as the positional game folder. The refusal must quote a short piece of
  // it, which keeps the whole message, usage text included, under 2000 bytes.
  for (int i = 0; i < 5'000'000; ++i) deeper += "a/";
  auto r = run({deeper});
  ASSERT_FALSE(r.ok());
  EXPECT_LT(r.error().message.size(), 2000u);
}

TEST(StartupConfig, WithoutAConfigFolderNoFileIsReadAndPathsStayRelative) {
  TempDir dir(test_name());
  write(dir.path() / "port.cfg", "scale = 2\n");
  // With no config folder the port.cfg written above is not looked for, so scale keeps its default
  // of 1, and a relative path has no folder to be resolved against.
  PortConfig c = yvex::load_settings({}, env_of({{"YVEX_SAVE_DIR", "rel"}}));
  EXPECT_EQ(c.scale, 1u);
  EXPECT_EQ(c.save_dir, fs::path("rel"));
}

TEST(StartupConfig, CheatWarningNamesEveryCheatOnceWhenTheEnvironmentGaveOne) {
  LogCapture log("warn");
  PortConfig c = yvex::apply_env(yvex::new_config(), env_of({{"YVEX_INVULN", "on"}, {"YVEX_BOMB", "2"}}));
  // The whole list is compared, so a second warning, for instance one per cheat, would fail the
  // test.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"env: cheats on: invuln, bomb"});
  EXPECT_EQ(yvex::active_cheats(c), (std::vector<std::string_view>{"invuln", "bomb"}));
  log.clear();
  // Without cheats in the environment the warning must be absent altogether, not printed with an
  // empty list.
  yvex::apply_env(yvex::new_config(), kNoEnv);
  EXPECT_TRUE(log.messages().empty());
}

TEST(StartupConfig, ToolRunsStartAgainWithoutPortCfg) {
  TempDir dir(test_name());
  write(dir.path() / "port.cfg", "scale = 2\n");
  yvex::PortDirs dirs = dirs_in(dir.path());
  dirs.soundfonts = {"/usr/share/sounds/sf2"};
  dirs.save_dir = dir.path() / "saves";
  PortConfig first = yvex::load_settings(dirs, kNoEnv);
  // --shot makes this a tool run. The same arguments are parsed twice, first over the normal
  // config and then over the one made for tools.
  const std::vector<std::string> args{"--shot", "120"};
  auto parsed = yvex::parse_command_line(first, args);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().scale, 2u);
  ASSERT_TRUE(yvex::is_tool_run(parsed.value()));
  EXPECT_FALSE(yvex::is_tool_run(first));
  // tool_run_config builds a new base from the folders and the environment. The file's scale of 2
  // is gone and 1 is back, while YVEX_VSYNC still counts.
  auto again = yvex::parse_command_line(yvex::tool_run_config(dirs, env_of({{"YVEX_VSYNC", "off"}})), args);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().scale, 1u);
  EXPECT_FALSE(again.value().vsync);
  EXPECT_EQ(again.value().shot, 120u);
  // The config and save folders are cleared, so a tool run has neither the player's settings nor
  // the player's saves to work with; the soundfont folders are kept.
  EXPECT_FALSE(again.value().dirs.config_dir);
  EXPECT_FALSE(again.value().dirs.save_dir);
  EXPECT_EQ(again.value().dirs.soundfonts, dirs.soundfonts);
}

TEST(PortCfgReading, LinesCommentsAndReports) {
  LogCapture log;
  // Covers the line rules in one text. A # starts a comment only at the beginning of a line, so "4
  // # four" is a whole value; the first equals sign splits, so key=a=b gives "a=b"; blank lines
  // are dropped without a report, and an empty value is still a pair. A byte order mark is not
  // removed at this level and ends up in the key.
  auto pairs = yvex::cfg_lines(
      "# scale = 3\r\n  \r\nscale = 4 # four\r\nkey=a=b\nno equals \"here\"\t\n\xEF\xBB\xBFvsync = on\nlast=\n"
      "tab\there\x1b\xC2\x85\\ caf\xC3\xA9\n");
  std::vector<yvex::CfgPair> want{{"scale", "4 # four"}, {"key", "a=b"}, {"\xEF\xBB\xBFvsync", "on"}, {"last", ""}};
  EXPECT_EQ(pairs, want);
  // Unlike refused values, a quoted bad line has its quotes and backslashes escaped. Control
  // characters are escaped as well, including U+0085 from its two UTF-8 bytes, while the printable
  // é stays readable.
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"port.cfg: line \"no equals \\\"here\\\"\" is not `key = value`; ignored",
                                      "port.cfg: line \"tab\\there\\u{1b}\\u{85}\\\\ caf\xC3\xA9\" is not `key = value`; "
                                      "ignored"}));
}

TEST(PortCfgReading, BadBytesAreReplacedAndReported) {
  TempDir dir(test_name());
  // 0xE9 is é in Latin-1 but an incomplete sequence in UTF-8. It turns into U+FFFD, and the
  // remaining lines are still read.
  write(dir.path() / "port.cfg", "scale = 3\nlabel = caf\xe9\n");
  LogCapture log;
  auto pairs = yvex::read_port_cfg(dirs_in(dir.path()));
  // Reading does not judge keys: label comes back as a pair although it need not be a known
  // setting.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].second, "caf\uFFFD");
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{(dir.path() / "port.cfg").string() + ": not UTF-8; read with the bad bytes replaced"});
  EXPECT_TRUE(yvex::read_port_cfg(dirs_in(dir.path() / "missing")).empty());
  EXPECT_EQ(log.messages().size(), 1u);  // an absent file is no news

  TempDir unreadable(test_name() + "-dir");
  // A directory named port.cfg exists but cannot be read as a file. That must give one warning and
  // no pairs, in contrast to the silence for an absent file.
  fs::create_directories(unreadable.path() / "port.cfg");
  log.clear();
  EXPECT_TRUE(yvex::read_port_cfg(dirs_in(unreadable.path())).empty());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, yvex::LogLevel::Warn);
  EXPECT_TRUE(log.lines()[0].message.starts_with((unreadable.path() / "port.cfg").string() + ": "));
  EXPECT_TRUE(log.lines()[0].message.ends_with("; settings from port.cfg not applied"));
}

TEST(PortCfgRewrite, OneKeyAtATime) {
  struct Case {
    std::string_view text, key;
    // nullopt removes the key; a text sets it.
    std::optional<std::string> value;
    std::string_view want;
  } cases[] = {
      {"scale = 2\nscale = 3\n", "scale", "4", "scale = 4\n"},
      {"scale = 2\nscale = 3\n", "scale", std::nullopt, ""},
      {"# keep\nvsync = off", "scale", "2", "# keep\nvsync = off\nscale = 2\n"},
      {"Scale = 2\r\n#scale = 1\r\n", "scale", "3", "Scale = 2\n#scale = 1\nscale = 3\n"},
      {"odd line\n  scale=1  \nother = x\n", "scale", "2", "odd line\nscale = 2\nother = x\n"},
      {"", "scale", std::nullopt, ""},
  };
  // The rows show that repeated lines of a key collapse into one, that a changed line keeps its
  // place, that a new key goes to the end after a missing final newline is added, and that line
  // endings become plain \n. The key is matched in its exact case here, so "Scale = 2" is left
  // alone and a separate scale line is added.
  for (const auto& c : cases) EXPECT_EQ(yvex::rewrite_cfg_key(c.text, c.key, c.value), c.want) << c.text;
  // Developer keys are recognised in any case and returned as the file spells them, hence "Shot".
  // The commented-out invuln does not count.
  EXPECT_EQ(yvex::developer_keys_in_cfg("seed = 1\n# invuln = on\nScale = 2\nShot=3\nnothing\n"),
            (std::vector<std::string>{"seed", "Shot"}));
}

TEST(PortCfgRewrite, KeepsForeignLinesDropsDeveloperLinesAndSkipsUnknownKeys) {
  TempDir dir(test_name());
  write(dir.path() / "port.cfg", "# my settings\nseed = 7\nwhatever = 1\nscale = 2\n");
  LogCapture log;
  // A changed setting is written with underscores even when it is named with dashes. The unknown
  // key is logged and skipped without failing the save, so the changes around it still take
  // effect.
  std::vector<yvex::SettingChange> changes{{"volume-bgm", "40"}, {"nope", "1"}, {"scale", std::nullopt}};
  ASSERT_TRUE(yvex::write_port_cfg(dirs_in(dir.path()), changes).ok());
  // whatever is unknown to the program but belongs to the user, so it stays; seed is a developer
  // setting and goes, though no change named it.
  EXPECT_EQ(slurp(dir.path() / "port.cfg"), "# my settings\nwhatever = 1\nvolume_bgm = 40\n");
  EXPECT_TRUE(has_line(log, yvex::LogLevel::Error, "port.cfg: unknown key nope not saved"));
  // A successful save must not leave a temporary file behind in the config folder.
  for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST(PortCfgRewrite, DeveloperLinesGoInEverySpelling) {
  TempDir dir(test_name());
  // Spellings differ in case, indentation, line ending and dash against underscore. The commented
  // seed line and the line without an equals sign are not settings and must stay.
  std::string old = "seed = 1\r\n# seed = 2\nSeed=3\nscale = 2\n  SEED = 4\nshot = 5\nsession-dump = 1-2\nbad line\n";
  for (int i = 0; i < 2000; ++i) old += i % 2 ? "Invuln = on\n" : "invuln = off\n";
  write(dir.path() / "port.cfg", old);
  std::vector<yvex::SettingChange> changes{{"vsync", "off"}};
  ASSERT_TRUE(yvex::write_port_cfg(dirs_in(dir.path()), changes).ok());
  EXPECT_EQ(slurp(dir.path() / "port.cfg"), "# seed = 2\nscale = 2\nbad line\nvsync = off\n");
}

TEST(PortCfgRewrite, NothingIsWrittenWhenTheTextStaysTheSame) {
  TempDir dir(test_name());
  write(dir.path() / "port.cfg", "scale = 2\n");
  auto before = fs::last_write_time(dir.path() / "port.cfg");
  // Moves the file an hour into the past, so that a write would show even where file times are
  // coarse. The time is read back afterwards because the file system may round what it was given.
  fs::last_write_time(dir.path() / "port.cfg", before - std::chrono::hours(1));
  before = fs::last_write_time(dir.path() / "port.cfg");
  std::vector<yvex::SettingChange> same{{"scale", "2"}};
  ASSERT_TRUE(yvex::write_port_cfg(dirs_in(dir.path()), same).ok());
  EXPECT_EQ(fs::last_write_time(dir.path() / "port.cfg"), before);
}

TEST(PortCfgRewrite, FirstSaveCreatesTheFolder) {
  TempDir dir(test_name());
  // Neither new nor yvex exists yet, so the save has to create both levels.
  auto cfg = dir.path() / "new" / "yvex";
  std::vector<yvex::SettingChange> changes{{"scale", "3"}};
  ASSERT_TRUE(yvex::write_port_cfg(dirs_in(cfg), changes).ok());
  EXPECT_EQ(slurp(cfg / "port.cfg"), "scale = 3\n");
}

TEST(PortCfgRewrite, InvalidUtf8IsBackedUpBeforeTheRepairedTextIsWritten) {
  TempDir dir(test_name());
  const std::string old = "# caf\xe9\nscale = 2\n";
  write(dir.path() / "port.cfg", old);
  LogCapture log;
  std::vector<yvex::SettingChange> changes{{"scale", "3"}};
  ASSERT_TRUE(yvex::write_port_cfg(dirs_in(dir.path()), changes).ok());
  // The backup holds the exact old bytes. Replacing 0xE9 with U+FFFD cannot be undone, so without
  // the copy the original character would be lost.
  EXPECT_EQ(slurp(dir.path() / "port.cfg.bak"), old);
  EXPECT_EQ(slurp(dir.path() / "port.cfg"), "# caf\uFFFD\nscale = 3\n");
  EXPECT_TRUE(has_line(log, yvex::LogLevel::Warn,
                       (dir.path() / "port.cfg").string() + ": not UTF-8; the original is kept as " +
                           (dir.path() / "port.cfg.bak").string()));
}

TEST(PortCfgRewrite, AValueWithALineBreakCannotAddALine) {
  TempDir dir(test_name());
  LogCapture log;
  // Written as it is, the first value would add a line "seed = 1" to the file. That change is left
  // out, and the valid one after it is still saved.
  std::vector<yvex::SettingChange> changes{{"save_dir", "/tmp/x\nseed = 1"}, {"scale", "2"}};
  ASSERT_TRUE(yvex::write_port_cfg(dirs_in(dir.path()), changes).ok());
  EXPECT_EQ(slurp(dir.path() / "port.cfg"), "scale = 2\n");
}

// A save never writes a file the next start would refuse: it is refused, the old file stays
// whole and the failure reaches the notice.
TEST(PortCfgRewrite, ASaveThatWouldPassTheReadLimitIsRefused) {
  // The queue is shared by the whole process and gives out one failure per call, so leftovers from
  // earlier tests are taken out until it is empty.
  while (yvex::take_save_failure()) {
  }
  TempDir dir(test_name());
  // Two bytes of "# ", the letters and a newline make the limit less 17; the ten bytes of "scale =
  // 2" and its newline bring the file to 7 below the limit. A soundfont line cannot fit, while
  // changing 2 to 3 adds no bytes.
  const std::string filler = "# " + std::string(yvex::kMaxPortCfgBytes - 20, 'c') + "\n";
  const std::string old = filler + "scale = 2\n";
  ASSERT_LE(old.size(), yvex::kMaxPortCfgBytes);
  write(dir.path() / "port.cfg", old);
  LogCapture log;
  std::vector<yvex::SettingChange> changes{{"soundfont", "/usr/share/sounds/sf2/a-rather-long-soundfont-name.sf2"}};
  auto r = yvex::write_port_cfg(dirs_in(dir.path()), changes);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("over the 4194304 bytes it may hold; not saved"), std::string::npos) << r.error();
  EXPECT_EQ(slurp(dir.path() / "port.cfg"), old);
  // save_port_cfg does not hand the error back like write_port_cfg; it queues it, and the text
  // taken from the queue must be the same.
  yvex::save_port_cfg(dirs_in(dir.path()), changes);
  auto f = yvex::take_save_failure();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->error, r.error());
  EXPECT_EQ(slurp(dir.path() / "port.cfg"), old);
  // What still fits is saved, and the next start reads it.
  std::vector<yvex::SettingChange> small{{"scale", "3"}};
  ASSERT_TRUE(yvex::write_port_cfg(dirs_in(dir.path()), small).ok());
  EXPECT_EQ(yvex::load_settings(dirs_in(dir.path()), kNoEnv).scale, 3u);
}

TEST(PortCfgRewrite, FailuresAreReportedAndQueuedForTheNotice) {
  // Empties the shared queue, as the check after the first save expects to find nothing in it.
  while (yvex::take_save_failure()) {
  }
  LogCapture log;
  std::vector<yvex::SettingChange> changes{{"scale", "2"}};
  yvex::save_port_cfg({}, changes);
  EXPECT_TRUE(has_line(log, yvex::LogLevel::Error, "no config directory; port.cfg not saved"));
  // A missing config folder is logged but not queued, unlike a failed write to a real folder.
  EXPECT_FALSE(yvex::take_save_failure());

  TempDir dir(test_name());
  // With a non-empty directory in its place, port.cfg can neither be read nor replaced, which
  // makes the save fail without relying on file permissions.
  fs::create_directories(dir.path() / "port.cfg" / "blocked");
  yvex::save_port_cfg(dirs_in(dir.path()), changes);
  auto f = yvex::take_save_failure();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->name, "port.cfg");
  EXPECT_TRUE(f->error.starts_with((dir.path() / "port.cfg").string() + ": ")) << f->error;
}

TEST(CommandLine, OptionFormsAndApplicationOrder) {
  struct Case {
    std::vector<std::string> args;
    // Checks the parsed config for one row; a row may look at several fields, for example to see
    // where a stray word went.
    std::function<bool(const PortConfig&)> holds;
  } cases[] = {
      {{"/games/vh", "--scale", "2"}, [](const PortConfig& c) { return c.game_dir == "/games/vh" && c.scale == 2; }},
      {{"--game-dir", "A", "B"}, [](const PortConfig& c) { return c.game_dir == "A"; }},
      {{"--fullscreen"}, [](const PortConfig& c) { return c.fullscreen; }},
      {{"--fullscreen=0"}, [](const PortConfig& c) { return !c.fullscreen; }},
      {{"--fullscreen", "--no-fullscreen"}, [](const PortConfig& c) { return !c.fullscreen; }},
      {{"--no-fullscreen", "--fullscreen"}, [](const PortConfig& c) { return c.fullscreen; }},
      {{"--fullscreen", "0"}, [](const PortConfig& c) { return !c.fullscreen; }},
      {{"--no_fullscreen"}, [](const PortConfig& c) { return !c.fullscreen; }},
      {{"--fullscreen", "folder"}, [](const PortConfig& c) { return c.fullscreen && c.game_dir == "folder"; }},
      {{"--scale", "2", "--scale", "3"}, [](const PortConfig& c) { return c.scale == 3; }},
      {{"--screen_margin", "20"}, [](const PortConfig& c) { return c.screen_margin == 20; }},
      {{"--screen-margin=20"}, [](const PortConfig& c) { return c.screen_margin == 20; }},
      {{"--dir", "X"}, [](const PortConfig& c) { return c.game_dir == "X"; }},
      {{"--sht_dump"}, [](const PortConfig& c) { return c.sht_dump; }},
      {{"--stage", "stage4a.std"}, [](const PortConfig& c) { return c.stage == 3; }},
      {{"--stage=idx:3"}, [](const PortConfig& c) { return c.stage == 3; }},
      {{"--anm-mode", "-5"}, [](const PortConfig& c) { return c.anm_mode == -5; }},
      {{"--", "--odd-folder"}, [](const PortConfig& c) { return c.game_dir == "--odd-folder"; }},
      {{"--touch-side", "left", "--touch-layout", "L:"},
       [](const PortConfig& c) { return c.touch_side == 1 && c.touch_layout.landscape[0].x == 0.7f; }},
  };
  // Some rows settle ambiguous input. A word after --fullscreen is taken as its value if it reads
  // as a switch, as 0 does; otherwise it is the game folder. An explicit --game-dir wins over the
  // positional folder, a repeated option takes its last value, and after -- even a word with
  // dashes is a folder. Stages count from zero, so stage4a.std is index 3.
  for (const auto& c : cases) {
    auto r = run(c.args);
    ASSERT_TRUE(r.ok()) << c.args[0] << ": " << r.error().message;
    EXPECT_TRUE(c.holds(r.value())) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
  }
}

TEST(CommandLine, RefusalsExitWithStatusTwoAndApplyNothing) {
  struct Case {
    std::vector<std::string> args;
    // The beginning of the expected message; usage text follows it, so a row can stop where its
    // wording stops mattering.
    std::string message;
  } cases[] = {
      {{"--scale", "9"}, "error: invalid value '9' for '--scale <1-4>': expected 1-4\n"},
      {{"--volume-se", "--scale"}, "error: a value is required for '--volume-se <0-100>' but none was supplied"},
      {{"--FULLSCREEN", "on"}, "error: unexpected argument '--FULLSCREEN' found"},
      {{"a", "b"}, "error: unexpected argument 'b' found"},
      {{"--no-vsync=on"}, "error: unexpected value 'on' for '--no-vsync' found; no more were expected"},
      {{"-x"}, "error: unexpected argument '-x' found"},
      {{"--language", "\xff"}, "error: invalid UTF-8 was detected"},
      {{"--key-up", "KeyZ,KeyZ"}, "error: invalid value 'KeyZ,KeyZ' for '--key-up <KEY[,KEY…] | none>': KeyZ is listed twice"},
      {{"--render-scale", "5"}, "error: invalid value '5' for '--render-scale <RENDER_SCALE>': expected 1, 2, 3 or auto"},
      // Values are quoted escaped and cut after a bounded prefix.
      {{"--scale", std::string("9\0\r", 3)}, "error: invalid value '9\\0\\r' for '--scale <1-4>': expected a number\n"},
      {{"--render-scale", std::string(10u << 20, 'x')},
       "error: invalid value '" + std::string(yvex::kExcerptBytes, 'x') + "…' for '--render-scale <RENDER_SCALE>'"},
      {{"--" + std::string(1u << 20, 'y')}, "error: unexpected argument '--" + std::string(yvex::kExcerptBytes - 2, 'y') + "…' found"},
      {{"--game-dir", std::string(yvex::kMaxPathBytes + 1, 'd')}, "error: invalid value '"},
  };
  // Option names are case-sensitive, unlike keys in port.cfg, so --FULLSCREEN is unknown. An
  // option name is not swallowed as the value of the one before it. The dashes count towards the
  // excerpt, which is why the row of y expects kExcerptBytes - 2 letters.
  for (const auto& c : cases) {
    auto r = run(c.args);
    ASSERT_FALSE(r.ok()) << c.args[0];
    EXPECT_EQ(r.error().exit_status(), 2);
    EXPECT_TRUE(r.error().message.starts_with(c.message)) << r.error().message;
    EXPECT_NE(r.error().message.find("Usage: yvex [OPTIONS] [GAME DIR]"), std::string::npos);
    // Holds for the 10 MiB value too: the message must not grow with the argument it quotes.
    EXPECT_LT(r.error().message.size(), 2000u);
  }
}

TEST(CommandLine, HelpListsOptionsByPageWithVariablesAndDefaults) {
  yvex::PortDirs d;
  d.config_dir = "/home/u/.config/yvex";
  PortConfig base = yvex::new_config();
  base.dirs = d;
  auto r = yvex::parse_command_line(base, std::vector<std::string>{"--scale", "2", "-h"});
  // Help comes back through the error branch with status 0, so a caller prints the message and
  // exits in the same way as for a refusal, which has status 2.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().exit_status(), 0);
  const std::string& h = r.error().message;
  EXPECT_TRUE(h.starts_with("Orlaan 8 (Vesperhollow) engine port\n")) << h;
  EXPECT_NE(h.find("  [GAME DIR]  game folder (same as --game-dir)"), std::string::npos);
  // The help names the built-in default of 1, although --scale 2 stands before -h.
  EXPECT_NE(h.find("      --scale <1-4>\n          window size as a multiple of 640×480 (YVEX_SCALE, default 1)"),
            std::string::npos);
  EXPECT_NE(h.find("--fullscreen [<on|off>]"), std::string::npos);
  EXPECT_NE(h.find("(YVEX_DIR)"), std::string::npos);
  EXPECT_NE(h.find("[possible values: auto, ja, en, ru]"), std::string::npos);
  EXPECT_EQ(h.find("[possible values: talvi&oresse"), std::string::npos);
  EXPECT_LT(h.find("\nGame data:\n"), h.find("\nDisplay:\n"));
  EXPECT_LT(h.find("\nCheats/debug:\n"), h.find("\nRecording/tools:\n"));
  EXPECT_NE(h.find("port.cfg: /home/u/.config/yvex/port.cfg\n"), std::string::npos);
  // Without a config folder there is no path to show, and the help says so in its place.
  EXPECT_NE(yvex::command_line_help({}).find("port.cfg: (no config dir)"), std::string::npos);
}

// Every switch's default reads on or off, as the values it takes, whatever the table spells.
TEST(CommandLine, HelpGivesEverySwitchsDefaultAsOnOrOff) {
  const std::string h = yvex::command_line_help({});
  for (const auto& row : yvex::ENTRIES) {
    if (row.kind.tag != yvex::SettingKindTag::Bool) continue;
    // The default is parsed before comparing, so the table may spell it in any form parse_bool
    // takes while the help must still print on or off.
    const bool on = yvex::parse_bool(row.default_text).value();
    EXPECT_NE(h.find(fmt::format("({}, default {})", row.env, on ? "on" : "off")), std::string::npos) << row.key;
  }
  EXPECT_NE(h.find("(YVEX_DECLARATIVE_UI, default off)"), std::string::npos);
  EXPECT_EQ(h.find("default false"), std::string::npos);
  EXPECT_EQ(h.find("default true"), std::string::npos);
}

}  // namespace
