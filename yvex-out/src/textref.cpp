/*
 * Turns a reference to a game text into the string key under which a pack stores its replacement,
 * and looks that key up. Each kind of reference has its own key pattern, and a reference without a
 * key yields no text, as does a key the pack lacks. The argument list beside it is a value type
 * that allocates just when it holds something.
 */
#include <yvex_out/textref.hpp>

#include <algorithm>

#include <fmt/format.h>

#include <yvex/sjis.hpp>

namespace yvex_out {

TextArgs::TextArgs(std::vector<TextArg> args) {
  // No arguments means a null pointer, which span and size report as an empty list.
  if (!args.empty()) list_ = std::make_unique<std::vector<TextArg>>(std::move(args));
}
TextArgs::TextArgs(const TextArgs& other) {
  // The copy gets its own vector, so changing one list leaves the other alone.
  if (other.list_) list_ = std::make_unique<std::vector<TextArg>>(*other.list_);
}
TextArgs& TextArgs::operator=(const TextArgs& other) {
  if (this != &other) *this = TextArgs(other);
  return *this;
}
TextArgs::~TextArgs() = default;

std::span<const TextArg> TextArgs::span() const {
  if (!list_) return {};
  return {list_->data(), list_->size()};
}
std::size_t TextArgs::size() const { return list_ ? list_->size() : 0; }
bool TextArgs::operator==(const TextArgs& other) const {
  const auto a = span();
  const auto b = other.span();
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace yvex_out

namespace yvex_out {
namespace {

std::string spell_key(const TextRef::Spell& s) {
  switch (s.part) {
    case SpellPart::Name: return fmt::format("spell/{}/name", s.card);
    case SpellPart::Owner: return fmt::format("spell/{}/owner", s.card);
    case SpellPart::Comment: break;
  }
  return fmt::format("spell/{}/comment{}", s.card, s.line);
}

}  // namespace

std::optional<std::string> text_ref_key(const TextRef& ref) {
  return std::visit(
      [](const auto& r) -> std::optional<std::string> {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, TextRef::Msg>) {
          // The stem is an index into a fixed table, so one outside it has no key instead of
          // reading past the end.
          if (r.stem >= MSG_STEMS.size()) return std::nullopt;
          return fmt::format("msg/{}.dat/{}/{}", MSG_STEMS[r.stem], r.entry, r.line);
        } else if constexpr (std::is_same_v<T, TextRef::Spell>) {
          return spell_key(r);
        } else if constexpr (std::is_same_v<T, TextRef::Ending>) {
          if (r.file >= ENDING_FILES.size()) return std::nullopt;
          return fmt::format("end/{}/{}", ENDING_FILES[r.file], r.line);
        } else if constexpr (std::is_same_v<T, TextRef::MusicTitle>) {
          return fmt::format("music/{}/title", r.track);
        } else if constexpr (std::is_same_v<T, TextRef::MusicComment>) {
          return fmt::format("musiccmt/{}/{}", r.track, r.line);
        } else if constexpr (std::is_same_v<T, TextRef::Builtin>) {
          std::string key = builtin_ui_key(r.id);
          if (key.empty()) return std::nullopt;
          // The prefix keeps these keys apart from the msg, spell, end and music groups.
          return "builtin/" + key;
        } else {
          // Other kinds of reference have no key, so lookup_pack_text finds nothing for them.
          return std::nullopt;
        }
      },
      ref.value);
}

// The id packs three bytes: the kind lowest, then a, then b. 0x020115 has kind 21, a = 1 and b =
// 2, giving spell.hint.1.2. Bits above the third byte are ignored.
std::string builtin_ui_key(std::uint32_t id) {
  const unsigned kind = id & 0xff;
  const unsigned a = (id >> 8) & 0xff;
  const unsigned b = (id >> 16) & 0xff;
  switch (kind) {
    case 0: return fmt::format("menu.top.{}", a);
    case 1: return fmt::format("menu.option.{}", a);
    case 2: return fmt::format("menu.key.{}", a);
    // Just the lowest bit of b counts, so b = 2 still gives "bomb".
    case 3: return fmt::format("bomb.{}.{}", a, (b & 1) != 0 ? "last" : "bomb");
    case 4: return "bomb.dissolve";
    case 5: return "spell.resurrection";
    case 6: return "unknown8";
    case 7: return "unknown9";
    case 8: return "unknown5";
    case 9: return fmt::format("music.warning.{}", a);
    case 10: return "spell.header";
    case 11: return "spell.percent";
    case 12: return "spell.list_header";
    case 13: return "spell.welcome";
    case 14: return "spell.no_line";
    case 15: return "spell.owner_line";
    case 16: return "spell.last";
    case 17: return fmt::format("spell.diff.{}", a);
    case 18: return "spell.score_line";
    case 19: return "spell.comment";
    case 20: return fmt::format("shot.{}", a);
    case 21: return fmt::format("spell.hint.{}.{}", a, b);
    case 22: return "result.cards";
    case 23: return "stats.run_time";
    case 24: return "stats.play_time";
    case 25: return "stats.play_header";
    case 26: return "stats.row";
    case 27: return "stats.clear";
    case 28: return "stats.continue";
    case 29: return "stats.practice";
    default: return {};  // no such kind: no key, so never translated
  }
}

std::optional<std::string_view> lookup_pack_text(const PackTextMap& texts, const TextRef& ref) {
  // Avoids formatting a key when there is nothing to find.
  if (texts.empty()) return std::nullopt;
  const auto key = text_ref_key(ref);
  if (!key) return std::nullopt;
  // The result views bytes owned by the map's storage, not the temporary key, so it stays valid
  // after this returns while that storage lives.
  return texts.find(*key);
}

// The text carries a default reference, so the result does not record which text it came from.
GameText encode_sjis_text(std::string_view utf8) { return GameText{yvex::sjis_encode(utf8), TextRef{}}; }

}  // namespace yvex_out
