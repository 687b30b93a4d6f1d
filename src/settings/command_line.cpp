// The command line, generated from the settings table: one long option per row with hidden
// aliases, a "--no-" form per on/off row, the game folder as the one plain argument.
#include <algorithm>

#include <fmt/format.h>

#include "yvex_app/settings/settings.hpp"
#include "yvex/text.hpp"

namespace yvex {
namespace {

constexpr std::string_view kUsage = "Usage: yvex [OPTIONS] [GAME DIR]";
constexpr std::string_view kGameDirName = "[GAME DIR]";

// row points into ENTRIES rather than at a copy, so row_index can turn it back into a table
// position.
struct OptionName {
  std::string name;  // without the dashes
  const SettingEntry* row;
  bool negated;  // the "no-" form of an on/off row
};

std::string dashed(std::string_view key) {
  std::string s(key);
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// Every accepted spelling of every option, long names first within a row.
const std::vector<OptionName>& option_names() {
  // Built on the first call and not changed afterwards, so the pointers that find_option returns
  // into it stay valid.
  static const std::vector<OptionName> names = [] {
    std::vector<OptionName> out;
    for (const auto& row : ENTRIES) {
      const std::string long_name = dashed(row.key);
      std::string_view env = row.env;
      if (env.starts_with("YVEX_")) env.remove_prefix(5);
      const std::string alias = ascii_lower(env);
      std::vector<std::string> spellings{long_name};
      // Adds the variable's name without its prefix, as it is and dashed, skipping repeats. A key
      // a_b with the variable YVEX_C_D gives a-b, c_d and c-d; with YVEX_A_B it gives just a-b and
      // a_b.
      for (const std::string& a : {alias, dashed(alias)}) {
        if (std::find(spellings.begin(), spellings.end(), a) == spellings.end()) spellings.push_back(a);
      }
      for (auto& s : spellings) out.push_back({s, &row, false});
      if (row.kind.tag == SettingKindTag::Bool) {
        // The negative forms come from the key alone: a key a_b gives no-a-b and no_a_b, while the
        // spellings taken from the variable get none.
        out.push_back({"no-" + long_name, &row, true});
        if ("no_" + std::string(row.key) != "no-" + long_name) out.push_back({"no_" + std::string(row.key), &row, true});
      }
    }
    return out;
  }();
  return names;
}

// The match is exact, including case. If two rows share a spelling, the earlier row in the table
// wins.
const OptionName* find_option(std::string_view name) {
  for (const auto& o : option_names()) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

std::string value_name(const SettingEntry& row) {
  switch (row.kind.tag) {
    case SettingKindTag::Bool: return "on|off";
    // A choice is shown by its key in capitals, so a key a_b reads A_B; the choices themselves are
    // printed by command_line_help.
    case SettingKindTag::Choice: {
      std::string up(row.key);
      for (char& c : up) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      }
      return up;
    }
    default: return value_syntax(row.kind);
  }
}

// A default as the help shows it: a switch's in the words its value takes, on or off, however
// the table spells it.
std::string default_display(const SettingEntry& row) {
  if (row.kind.tag == SettingKindTag::Bool) {
    // A default that does not parse as a boolean falls through and is shown as the table has it.
    if (auto b = parse_bool(row.default_text); b.ok()) return b.value() ? "on" : "off";
  }
  return std::string(row.default_text);
}

// The option as the help and the messages show it: "--scale <1-4>".
std::string option_display(const SettingEntry& row) {
  if (row.kind.tag == SettingKindTag::Bool) return fmt::format("--{} [<{}>]", dashed(row.key), value_name(row));
  return fmt::format("--{} <{}>", dashed(row.key), value_name(row));
}

// Accepts a message with or without a final line feed and prints the same either way: the message,
// a blank line, then the usage.
CommandLineError refusal(std::string message) {
  return {CommandLineError::Kind::Refused,
          fmt::format("error: {}\n{}\n\nFor more information, try '--help'.\n",
                      message.ends_with('\n') ? message : message + "\n", kUsage)};
}

// The row's own check on a scratch configuration.
std::optional<CommandLineError> check_value(const SettingEntry& row, std::string_view shown, std::string_view value) {
  // Comes first, so that the trimming, parsing and quoting below work on valid UTF-8.
  if (!is_valid_utf8(value)) return refusal("invalid UTF-8 was detected");
  // The parsed value is thrown away with scratch. The real configuration is not touched while
  // arguments are still being read, so a refusal further on leaves nothing half applied.
  PortConfig scratch = new_config();
  auto r = parse_entry_value(row, scratch, trim_unicode(value));
  if (!r.ok()) return refusal(fmt::format("invalid value '{}' for '{}': {}\n", excerpt(value), shown, excerpt(r.error())));
  return std::nullopt;
}

// "--fullscreen off" becomes "--fullscreen=off"; a following folder path stays its own argument.
std::vector<std::string> join_bool_values(std::span<const std::string> args) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.starts_with("--") && a.find('=') == std::string::npos && i + 1 < args.size()) {
      const SettingEntry* row = find_setting_row(std::string_view(a).substr(2));
      std::string_view next = trim_unicode(args[i + 1]);
      // Joins only when the next argument parses as a boolean, so in "--fullscreen games" the
      // second word remains a plain argument.
      if (row && row->kind.tag == SettingKindTag::Bool && !next.empty() && parse_bool(next).ok()) {
        out.push_back(a + "=" + args[i + 1]);
        // Skips the value that was just joined, so it is not added a second time.
        ++i;
        continue;
      }
    }
    out.push_back(a);
  }
  return out;
}

// What the arguments gave, before anything is applied: per row its last value and the
// position of its last "no-" form, and the game folder.
struct GivenArgs {
  struct Value {
    // An index into the joined argument list, comparable with the positions in negations.
    std::size_t position = 0;
    std::string text;
  };
  // Both lists have one slot per table row, indexed by row_index; an empty slot means the option
  // was not given in that form.
  std::vector<std::optional<Value>> values = std::vector<std::optional<Value>>(ENTRIES.size());
  std::vector<std::optional<std::size_t>> negations = std::vector<std::optional<std::size_t>>(ENTRIES.size());
  std::optional<std::string> game_dir;
};

// One option at args[i]; a value in the next argument moves i past it.
std::optional<CommandLineError> take_option(const std::vector<std::string>& args, std::size_t& i, GivenArgs& given) {
  const std::string& a = args[i];
  const auto eq = a.find('=');
  // For "--scale=2" eq is 7, so the name is the 5 characters from index 2. Without '=' the count
  // is still far beyond the end and substr cuts it to the rest of the argument. An argument with a
  // single dash finds no option and is refused.
  const OptionName* opt = a.starts_with("--") ? find_option(std::string_view(a).substr(2, eq - 2)) : nullptr;
  if (!opt) return refusal(fmt::format("unexpected argument '{}' found", excerpt(a.substr(0, eq))));
  const SettingEntry& row = *opt->row;
  const std::size_t index = row_index(row);
  if (opt->negated) {
    if (eq != std::string::npos) {
      return refusal(
          fmt::format("unexpected value '{}' for '--{}' found; no more were expected", excerpt(a.substr(eq + 1)), opt->name));
    }
    // A value given for the same row is kept beside this; parse_command_line decides between the
    // two by position.
    given.negations[index] = i;
    return std::nullopt;
  }
  // Taken before i may move on, so the option counts from where its name stands and not from its
  // value.
  const std::size_t position = i;
  std::string value;
  if (eq != std::string::npos) {
    value = a.substr(eq + 1);
  } else if (row.kind.tag == SettingKindTag::Bool) {
    value = "on";
  } else if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
    // A next argument that starts with two dashes is not taken as a value, but "-5" is. A value
    // that does start with two dashes has to be joined with '='.
    value = args[++i];
  } else {
    return refusal(fmt::format("a value is required for '{}' but none was supplied", option_display(row)));
  }
  if (auto e = check_value(row, option_display(row), value)) return e;
  // A repeated option overwrites the earlier value, so the last one wins; each one has passed its
  // check by then, including those overwritten.
  given.values[index] = GivenArgs::Value{position, std::move(value)};
  return std::nullopt;
}

// Reads every argument, checking each value; help and refusals end it.
Result<GivenArgs, CommandLineError> read_args(const std::vector<std::string>& args, const PortDirs& dirs) {
  GivenArgs given;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options_ended && a == "--") {
      // From here on, arguments with a leading dash are plain ones, which lets a folder name begin
      // with a dash.
      options_ended = true;
    } else if (!options_ended && (a == "-h" || a == "--help")) {
      // Ends the reading at once: arguments after it are not looked at, while a bad one before it
      // has already been refused.
      return err(CommandLineError{CommandLineError::Kind::Help, command_line_help(dirs)});
    } else if (!options_ended && a.size() > 1 && a[0] == '-') {
      // A lone "-" does not come here, as it is too short for an option, and is treated as the
      // game folder. take_option may advance i past a value.
      if (auto e = take_option(args, i, given)) return err(std::move(*e));
    } else if (given.game_dir) {
      return err(refusal(fmt::format("unexpected argument '{}' found", excerpt(a))));
    } else {
      // Uses the same row as --game-dir, so both ways of giving the folder pass the same check;
      // only the name in the message differs.
      if (auto e = check_value(setting_row("game_dir"), kGameDirName, a)) return err(std::move(*e));
      given.game_dir = a;
    }
  }
  return given;
}

}  // namespace

std::string command_line_help(const PortDirs& dirs) {
  std::string out = fmt::format("Orlaan 8 (Vesperhollow) engine port\n\n{}\n\nArguments:\n  {}  game folder (same as "
                                "--game-dir)\n\nOptions:\n  -h, --help  Print help\n",
                                kUsage, kGameDirName);
  // Walks the whole table once per page, so rows appear under their page's heading and keep their
  // table order within it.
  for (std::uint8_t page = 0; page < kSettingsPageCount; ++page) {
    out += fmt::format("\n{}:\n", settings_page_heading(page));
    for (const auto& row : ENTRIES) {
      if (row.flags.page != page) continue;
      std::string dflt = row.default_text.empty() ? "" : fmt::format(", default {}", default_display(row));
      out += fmt::format("      {}\n          {} ({}{})\n", option_display(row), row.help, row.env, dflt);
      // Longer lists of choices are left out of the help; nine is the most that is printed.
      if (row.kind.tag == SettingKindTag::Choice && row.kind.choices.size() <= 9) {
        out += fmt::format("          [possible values: {}]\n", fmt::join(row.kind.choices, ", "));
      }
    }
  }
  out +=
      "\nEach switch is also an env var (shown), a web URL parameter (name without YVEX_, lowercase) and a\n"
      "`key = value` line in port.cfg. Priority: command line > env > port.cfg > default.\n"
      "Booleans take 1/0, true/false or on/off; `--switch` alone means on, `--no-switch` off.\n"
      "The launcher screen turned off (launcher = off): hold Shift while yvex starts to show it again.\n"
      "In the game: F1 port menu, F11 or Alt+Enter fullscreen, F3 hitbox viewer (off → player → all). While a\n"
      "replay plays: F5 pause / resume, F6 one frame (pauses), F7 slower, F8 faster (¼× ½× 1× 2× 4× 8×).\n";
  out += "port.cfg: ";
  out += dirs.config_dir ? (*dirs.config_dir / std::string(kPortCfgName)).string() : std::string("(no config dir)");
  out += '\n';
  return out;
}

Result<PortConfig, CommandLineError> parse_command_line(PortConfig config, std::span<const std::string> args) {
  // Returns the refusal or the help text before anything is set, so the steps below run only when
  // every argument was accepted.
  YVEX_TRY(GivenArgs given, read_args(join_bool_values(args), config.dirs));
  // Set before the options, so a --game-dir on the same command line overrides the plain argument
  // wherever it stands.
  if (given.game_dir) set_from_text(config, ValueSource::CommandLine, "game dir", setting_row("game_dir"), *given.game_dir);
  struct Item {
    std::size_t position;
    const SettingEntry* row;
    std::string text;
  };
  std::vector<Item> order;
  for (std::size_t r = 0; r < ENTRIES.size(); ++r) {
    if (given.values[r]) order.push_back({given.values[r]->position, &ENTRIES[r], given.values[r]->text});
    if (given.negations[r]) order.push_back({*given.negations[r], &ENTRIES[r], "off"});
  }
  // Collected by row, the "off" of a "no-" form would come after its row's value every time.
  // Sorting by position restores the typed order: "--fullscreen --no-fullscreen" has positions 0
  // and 1 and ends off, and the reverse ends on.
  std::stable_sort(order.begin(), order.end(), [](const Item& x, const Item& y) { return x.position < y.position; });
  for (const auto& item : order) set_from_text(config, ValueSource::CommandLine, item.row->key, *item.row, item.text);
  return config;
}

}  // namespace yvex
