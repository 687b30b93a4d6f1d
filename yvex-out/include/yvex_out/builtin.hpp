#pragma once
// The built-in texts that no game file holds, and the printf-style formatter that fills them
// for the game (Shift_JIS), for the renderer (a pack's UTF-8 template) and for the importer.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <yvex_out/textref.hpp>

namespace yvex_out {

// A built-in id: kind in bits 0-7, parameter a in bits 8-15, parameter b in bits 16-23.
constexpr std::uint32_t builtin_id(std::uint32_t kind, std::uint32_t a = 0, std::uint32_t b = 0) {
  return (kind & 0xff) | ((a & 0xff) << 8) | ((b & 0xff) << 16);
}
inline constexpr std::uint32_t kBuiltinKinds = 30;

// A built-in id as its three bytes: kind, index (parameter a) and flag (parameter b).
struct BuiltinTextId {
  std::uint8_t kind = 0;
  std::uint8_t index = 0;
  std::uint8_t flag = 0;
  constexpr std::uint32_t id() const { return builtin_id(kind, index, flag); }
  bool operator==(const BuiltinTextId&) const = default;
};
inline std::string builtin_ui_key(BuiltinTextId id) { return builtin_ui_key(id.id()); }

struct BuiltinTextEntry {
  std::string_view text;      // UTF-8
  std::string_view patch_id;  // the patch system's string id, or empty
  std::uint32_t location = 0;
};

// Whether the id names a row of the table.
bool builtin_id_valid(std::uint32_t id);
// Every id of the table, in table order.
std::span<const std::uint32_t> builtin_ids();
// The row of an id. An id outside the table answers an empty entry (and logs a warning), so
// that a bad id taken from game data shows nothing rather than ending the program.
const BuiltinTextEntry& builtin_text_entry(std::uint32_t id);

GameText builtin_text(std::uint32_t id);
// The entry's text in Shift_JIS, filled with the arguments; they move into the reference.
GameText format_builtin(std::uint32_t id, std::vector<TextArg> args);
// The text the renderer draws: the pack's translation (a built-in template filled with its
// arguments, each resolved the same way) when there is one, else the decoded game bytes.
std::string format_builtin_for_render(const PackTextMap& texts, const TextRef& ref,
                                      std::span<const std::uint8_t> raw);

// One argument of the bare formatter: bytes of a text, or an integer.
struct PrintfArg {
  std::variant<std::string_view, std::int64_t> value;
};

// Widths and precisions above this make the formatting fail.
inline constexpr std::uint32_t kPrintfMaxField = 65535;
// Output longer than this makes the formatting fail; no shown text comes near it.
inline constexpr std::size_t kPrintfMaxOutput = 64 * 1024;

// The bare formatter on bytes: %s, %d and %% with the flags '-' and '0', a width and a
// precision. Nothing when a field exceeds kPrintfMaxField or the output kPrintfMaxOutput.
std::optional<std::string> format_builtin_for_import(std::string_view format,
                                                     std::span<const PrintfArg> args);

}  // namespace yvex_out
