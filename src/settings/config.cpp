// The start-up configuration: built-in values, defaults, port.cfg and the environment.
#include <fmt/format.h>

#include "yvex/log.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex/text.hpp"
#include "warning_limit.hpp"

namespace yvex {

std::string_view file_fault_word(FileFault fault) {
  switch (fault) {
    case FileFault::Missing: return "missing";
    case FileFault::Unreadable: return "unreadable";
    case FileFault::Malformed: return "malformed";
  }
  // Reached only by a value outside the enumerators, for which the switch has no case.
  return "unreadable";
}

// The labels stand at the front of a message, so all but "default" carry their own colon.
std::string_view value_source_label(ValueSource source) {
  switch (source) {
    case ValueSource::Default: return "default";
    case ValueSource::Bundled: return "bundled:";
    case ValueSource::PortCfg: return "port.cfg:";
    case ValueSource::Env: return "env:";
    case ValueSource::CommandLine: return "command line:";
    case ValueSource::SettingsScreen: return "settings screen:";
  }
  return "default";
}

// The order is fixed: new_config fills the same fields in the same sequence, and a change here has
// to be made there too. The pointers lead into c, so they are valid only while that object lives.
std::array<const KeyList*, 12> key_bindings(const PortConfig& c) {
  return {&c.key_up,    &c.key_down,  &c.key_left,  &c.key_right, &c.key_shot,  &c.key_bomb,
          &c.key_focus, &c.key_pause, &c.key_skip,  &c.key_enter, &c.key_quit,  &c.key_retry};
}

// The values are matched by position, in the order new_config uses for its pad fields.
PadBindings pad_bindings(const PortConfig& c) {
  return {c.pad_shot, c.pad_bomb, c.pad_focus, c.pad_pause, c.pad_skip, c.pad_enter, c.pad_quit, c.pad_retry};
}

PortConfig new_config() {
  PortConfig c;
  auto keys = default_key_bindings();
  KeyList* key_fields[] = {&c.key_up,    &c.key_down,  &c.key_left, &c.key_right, &c.key_shot, &c.key_bomb,
                           &c.key_focus, &c.key_pause, &c.key_skip, &c.key_enter, &c.key_quit, &c.key_retry};
  // Defaults go to fields by index, so default_key_bindings must follow the order of key_fields
  // and hold no more than its 12 entries. The pad lists below work alike, with 8.
  for (std::size_t i = 0; i < keys.size(); ++i) *key_fields[i] = std::move(keys[i]);
  auto pads = default_pad_buttons();
  PadButtonList* pad_fields[] = {&c.pad_shot, &c.pad_bomb,  &c.pad_focus, &c.pad_pause,
                                 &c.pad_skip, &c.pad_enter, &c.pad_quit,  &c.pad_retry};
  for (std::size_t i = 0; i < pads.size(); ++i) *pad_fields[i] = std::move(pads[i]);
  c.touch_layout = default_touch_layout();
  return c;
}

// Defaults pass through the same parser as a user's text and are recorded in given_texts with the
// source Default. A row without a default text keeps what new_config gave it.
void apply_defaults(PortConfig& config) {
  for (const auto& row : ENTRIES) {
    if (!row.default_text.empty()) set_from_text(config, ValueSource::Default, row.key, row, row.default_text);
  }
}

Result<void, std::string> try_set_from_text(PortConfig& config, ValueSource source, const SettingEntry& row,
                                            std::string_view text) {
  std::string_view trimmed = trim_unicode(text);
  // Blank text leaves other rows as they are and still counts as success, with nothing recorded.
  // For an on/off row it means off, so a line "fullscreen =" in port.cfg turns that switch off.
  if (trimmed.empty()) {
    if (row.kind.tag != SettingKindTag::Bool) return {};
    trimmed = "off";
  }
  // Returns the parser's reason on failure, before the line below, so given_texts holds accepted
  // texts only.
  YVEX_CHECK(parse_entry_value(row, config, trimmed));
  // A later source replaces the entry, so it names the source whose text was accepted last.
  config.given_texts[std::string(row.key)] = GivenText{std::string(trimmed), source};
  return {};
}

namespace {

std::string refusal_text(ValueSource source, std::string_view key, std::string_view text, std::string_view reason) {
  // As the line or variable holds them: only controls are escaped and long texts cut.
  return fmt::format("{} {}={}: {}; ignored", value_source_label(source), excerpt_as_written(key),
                     excerpt_as_written(trim_unicode(text)), excerpt_as_written(reason));
}

}  // namespace

// Problems in port.cfg are logged as warnings, those from other sources as errors.
void log_setting_warning(ValueSource source, std::string_view line) {
  if (source == ValueSource::PortCfg) {
    YVEX_LOG(Warn, "yvex::settings", "{}", line);
  } else {
    YVEX_LOG(Error, "yvex::settings", "{}", line);
  }
}

std::string_view setting_name_from(const SettingEntry& row, ValueSource source) {
  return source == ValueSource::Env ? row.env : row.key;
}

// Does not tell its caller about a refusal, which only goes to the log. key is the name to show in
// that message and may differ from row.key, as when the environment's name is passed.
void set_from_text(PortConfig& config, ValueSource source, std::string_view key, const SettingEntry& row,
                   std::string_view text) {
  auto r = try_set_from_text(config, source, row, text);
  if (!r.ok()) log_setting_warning(source, refusal_text(source, key, text, r.error()));
}

// Sources are applied from weakest to strongest, each overwriting the one before: defaults, then
// port.cfg, then the environment in apply_env.
PortConfig load_settings(PortDirs dirs, const EnvLookup& env) {
  PortConfig config = new_config();
  apply_defaults(config);
  config.dirs = std::move(dirs);
  // Each kind of message has its own limit, so a file full of unknown keys does not use up the
  // room for refused values.
  settings_detail::WarningLimit unknown, developer, refused;
  for (const auto& [key, value] : read_port_cfg(config.dirs)) {
    const SettingEntry* row = find_setting_row(key);
    if (!row) {
      if (unknown.take()) YVEX_LOG(Info, "yvex::settings", "port.cfg: unknown key {} ignored", excerpt_as_written(key));
      continue;
    }
    // Developer rows are not taken from port.cfg, but the environment and the command line still
    // set them.
    if (row->flags.developer) {
      if (developer.take()) {
        YVEX_LOG(Warn, "yvex::settings", "port.cfg: developer setting {0} ignored (use --{0} or {1})", key, row->env);
      }
      continue;
    }
    std::string text = value;
    std::string_view trimmed = trim_unicode(value);
    bool is_path_row = row->kind.tag == SettingKindTag::Folder || row->kind.tag == SettingKindTag::File;
    // A path too long for any system is refused by the row's check, before a path is built.
    if (config.dirs.config_dir && is_path_row && !trimmed.empty() && trimmed.size() <= kMaxPathBytes &&
        !std::filesystem::path(std::string(trimmed)).is_absolute()) {
      // A relative path in port.cfg counts from the folder of the configuration, not from the
      // working directory: with the config folder /c, "game" becomes /c/game. Without a config
      // folder the text is passed on unchanged.
      text = utf8_lossy((*config.dirs.config_dir / std::string(trimmed)).string());
    }
    auto r = try_set_from_text(config, ValueSource::PortCfg, *row, text);
    // take is reached only after a refusal, so accepted values do not count towards the limit.
    if (!r.ok() && refused.take()) {
      YVEX_LOG(Warn, "yvex::settings", "{}", refusal_text(ValueSource::PortCfg, key, text, r.error()));
    }
  }
  // The summaries wait until the loop is over, when the numbers of withheld messages are final.
  if (unknown.hidden() > 0) YVEX_LOG(Info, "yvex::settings", "port.cfg: {} more unknown keys ignored", unknown.hidden());
  if (developer.hidden() > 0) {
    YVEX_LOG(Warn, "yvex::settings", "port.cfg: {} more developer settings ignored", developer.hidden());
  }
  if (refused.hidden() > 0) YVEX_LOG(Warn, "yvex::settings", "port.cfg: {} more values refused; ignored", refused.hidden());
  return apply_env(std::move(config), env);
}

PortConfig apply_env(PortConfig config, const EnvLookup& env) {
  for (const auto& row : ENTRIES) {
    auto value = env(row.env);
    // A value that is not UTF-8 is passed over like an unset variable, and the row keeps its
    // earlier value.
    if (value && is_valid_utf8(*value)) set_from_text(config, ValueSource::Env, row.env, row, *value);
  }
  auto cheats = active_cheats(config);
  for (auto key : cheats) {
    auto it = config.given_texts.find(std::string(key));
    // The warning appears if at least one active cheat was last set from the environment. It then
    // lists all active cheats, whatever their source, and the break keeps it to one line.
    if (it != config.given_texts.end() && it->second.source == ValueSource::Env) {
      YVEX_LOG(Warn, "yvex::settings", "{} cheats on: {}", value_source_label(ValueSource::Env),
               fmt::join(cheats, ", "));
      break;
    }
  }
  return config;
}

bool is_tool_run(const PortConfig& c) {
  if (c.shot || c.drawlog || c.input || c.anm || c.slot_test) return true;
  // Catches a tool setting whose text was accepted although its field tests false above. Defaults
  // are recorded in given_texts too, so a default text on one of these five rows would make every
  // configuration with defaults applied a tool run.
  for (std::string_view key : {"shot", "drawlog", "input", "anm", "slot_test"}) {
    if (c.given_texts.contains(std::string(key))) return true;
  }
  return false;
}

// Leaves port.cfg unread, so a tool run depends on the defaults and the environment only. Of the
// folders passed in, just soundfonts is taken over.
PortConfig tool_run_config(const PortDirs& dirs, const EnvLookup& env) {
  PortConfig config = new_config();
  apply_defaults(config);
  config.dirs.soundfonts = dirs.soundfonts;
  return apply_env(std::move(config), env);
}

// The names double as keys into given_texts in apply_env, so they must be spelled like the keys of
// their rows. They are string literals, so the views outlive c.
std::vector<std::string_view> active_cheats(const PortConfig& c) {
  std::vector<std::string_view> out;
  if (c.invuln) out.push_back("invuln");
  if (c.unlock) out.push_back("unlock");
  if (c.enemy_dmg != 0) out.push_back("enemy_dmg");
  if (c.bomb) out.push_back("bomb");
  if (c.clrd) out.push_back("clrd");
  if (c.screen_fx) out.push_back("screen_fx");
  return out;
}

}  // namespace yvex
