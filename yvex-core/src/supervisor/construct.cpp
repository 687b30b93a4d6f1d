// Building the supervisor, and the developer input script: one key word per frame.
#include <charconv>
#include <memory>

#include "yvex/log.hpp"
#include "yvex/text.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/supervisor.hpp"

namespace yvex_core {

namespace {

constexpr const char* kConstructTarget = "yvex_core::supervisor";

// Digits in a base with one optional leading "+"; nothing else, no overflow past `max`.
template <class T>
std::optional<T> parse_unsigned(std::string_view s, int base, T max) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  T value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  // from_chars takes no sign of its own here, so a "-" or a second "+" stops it at once.
  if (ec != std::errc{} || end != s.data() + s.size() || value > max) return std::nullopt;
  return value;
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// The setting names a script file or holds the script itself.
std::optional<std::vector<std::uint16_t>> load_input_script(World& world, const std::string& setting) {
  std::string_view text = setting;
  std::string file_text;
  std::optional<std::string> unread;  // why the setting does not read as a file
  if (world.host) {
    if (auto bytes = world.host->read_path(setting); bytes.ok()) {
      file_text.assign(bytes.value().begin(), bytes.value().end());
      if (yvex::is_valid_utf8(file_text)) text = file_text;
    } else {
      unread = bytes.error().display();
    }
  }
  bool cut = false;
  auto script = parse_input_script(text, kMaxInputScriptFrames, &cut);
  if (!script && unread) {
    // Neither a script nor a file that reads: most often a file that is not there.
    YVEX_LOG(Warn, kConstructTarget, "input script {}: no script, and the file does not read ({}); the keyboard is read instead",
             yvex::excerpt(setting), yvex::excerpt(*unread));
  } else if (!script) {
    YVEX_LOG(Warn, kConstructTarget, "input script {}: malformed; the keyboard is read instead", yvex::excerpt(setting));
  } else if (cut) {
    YVEX_LOG(Warn, kConstructTarget, "input script {}: longer than {} frames; the rest is dropped", yvex::excerpt(setting),
             kMaxInputScriptFrames);
  }
  return script;
}

}  // namespace

std::optional<std::uint16_t> parse_key_mask(std::string_view token) {
  if (token.size() > 2 && token.starts_with("0x")) return parse_unsigned<std::uint16_t>(token.substr(2), 16, 0xFFFF);
  if (token == "0x") return std::nullopt;
  return parse_unsigned<std::uint16_t>(token, 10, 0xFFFF);
}

std::optional<std::vector<std::uint16_t>> parse_input_script(std::string_view text, std::size_t cap, bool* cut) {
  std::vector<std::uint16_t> masks;
  bool over = false;
  auto token = [&](std::string_view t) {
    std::uint64_t count = 1;
    if (const auto colon = t.find(':'); colon != std::string_view::npos) {
      const auto n = parse_unsigned<std::uint64_t>(t.substr(0, colon), 10, UINT64_MAX);
      if (!n) return false;
      count = *n;
      t = t.substr(colon + 1);
    }
    const auto mask = parse_key_mask(t);
    if (!mask) return false;
    // Counts are 64-bit; only the frames below the cap are kept, the rest is still checked.
    const std::uint64_t room = cap - masks.size();
    if (count > room) over = true;
    masks.insert(masks.end(), static_cast<std::size_t>(std::min(count, room)), *mask);
    return true;
  };
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    // Only a CR that a line feed follows ends a line; one at the very end is a character of
    // the last token.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, line.find('#'));
    std::size_t i = 0;
    while (i < line.size()) {
      if (is_separator(line[i])) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < line.size() && !is_separator(line[j])) ++j;
      if (!token(line.substr(i, j - i))) return std::nullopt;
      i = j;
    }
  }
  if (cut) *cut = over;
  return masks;
}

yvex::Result<void, yvex::Error> new_supervisor(World& world) {
  Supervisor sup;
  const SessionOptions& options = world.session_options;
  if (options.slot_test) {
    sup.slot_test = true;
    sup.slot_test_slot = *options.slot_test;
  }
  if (options.input) sup.input_script = load_input_script(world, *options.input);
  world.state.supervisor.put(std::make_unique<Supervisor>(std::move(sup)));
  const TaskKind kind(TaskKind::Supervisor);
  YVEX_CHECK(register_task(world, false, 0, 0, kind));
  for (std::uint8_t value : {0, 2, 16}) YVEX_CHECK(register_task(world, true, value, value, kind));
  return {};
}

}  // namespace yvex_core
