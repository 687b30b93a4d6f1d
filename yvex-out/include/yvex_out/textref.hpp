#pragma once
// Where a shown text came from, and the key under which presentation packs translate it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "yvex_out/pack_texts.hpp"

// X11's headers define None as a macro; set it aside so that this header parses whatever
// was included before it.
#pragma push_macro("None")
#undef None

namespace yvex_out {

struct TextArg;

// The formatting arguments of a built-in text. One pointer wide, so that a TextRef (and with
// it a GameText inside a texture job) stays small; copies are deep.
class TextArgs {
 public:
  TextArgs() = default;
  explicit TextArgs(std::vector<TextArg> args);
  TextArgs(const TextArgs& other);
  TextArgs(TextArgs&& other) noexcept = default;
  TextArgs& operator=(const TextArgs& other);
  TextArgs& operator=(TextArgs&& other) noexcept = default;
  ~TextArgs();

  std::span<const TextArg> span() const;
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  bool operator==(const TextArgs& other) const;

 private:
  std::unique_ptr<std::vector<TextArg>> list_;
};

enum class SpellPart : std::uint8_t { Name, Owner, Comment };

// The variants keep the order 0 Msg .. 6 None.
struct TextRef {
  struct Msg {
    std::uint8_t stem = 0;  // index into MSG_STEMS (valid 0..32)
    std::uint16_t entry = 0;
    std::uint16_t line = 0;
    bool operator==(const Msg&) const = default;
  };
  struct Spell {
    std::uint16_t card = 0;
    SpellPart part = SpellPart::Name;
    std::uint8_t line = 0;  // the comment line; read only for SpellPart::Comment
    bool operator==(const Spell&) const = default;
  };
  struct Ending {
    std::uint8_t file = 0;  // index into ENDING_FILES (valid 0..13)
    std::uint16_t line = 0;
    bool operator==(const Ending&) const = default;
  };
  struct MusicTitle {
    std::uint8_t track = 0;
    bool operator==(const MusicTitle&) const = default;
  };
  struct MusicComment {
    std::uint8_t track = 0;
    std::uint8_t line = 0;
    bool operator==(const MusicComment&) const = default;
  };
  struct Builtin {
    TextArgs args;
    std::uint32_t id = 0;  // kind in bits 0-7, parameter a in bits 8-15, parameter b in bits 16-23
    bool operator==(const Builtin&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };

  std::variant<Msg, Spell, Ending, MusicTitle, MusicComment, Builtin, None> value{None{}};

  bool operator==(const TextRef&) const = default;
};

// A shown text: the game's own Shift_JIS bytes and where they came from.
struct GameText {
  std::vector<std::uint8_t> text;
  TextRef reference;

  bool operator==(const GameText&) const = default;
};

// One formatting argument of a built-in text.
struct TextArg {
  std::variant<GameText, std::int64_t> value;

  bool operator==(const TextArg&) const = default;
};

inline constexpr std::array<std::string_view, 33> MSG_STEMS = {
    "msg1a", "msg1b",  "msg1c",  "msg1d",  "msg2a",  "msg2b", "msg2c", "msg2d", "msg3a",
    "msg3b", "msg3c",  "msg3d",  "msg4dm", "msg4ab", "msg4ac", "msg4ba", "msg4bd", "msg5a",
    "msg5b", "msg5c",  "msg5d",  "msg6a",  "msg6b",  "msg6c", "msg6d", "msg7a", "msg7b",
    "msg7c", "msg7d",  "msg8a",  "msg8b",  "msg8c",  "msg8d"};

inline constexpr std::array<std::string_view, 14> ENDING_FILES = {
    "end00a.end", "end00b.end", "end00c.end", "end01a.end", "end01b.end",
    "end01c.end", "end02a.end", "end02b.end", "end02c.end", "end03a.end",
    "end03b.end", "end03c.end", "staff00.end", "staff00b.end"};

// The pack key, or nothing for None and for stem / file indices outside their tables.
std::optional<std::string> text_ref_key(const TextRef& ref);
// The part of a built-in key after "builtin/".
std::string builtin_ui_key(std::uint32_t id);
// The pack's translation of the reference, or nothing.
std::optional<std::string_view> lookup_pack_text(const PackTextMap& texts, const TextRef& ref);
// A text without a key, encoded as Shift_JIS.
GameText encode_sjis_text(std::string_view utf8);

}  // namespace yvex_out

#pragma pop_macro("None")
