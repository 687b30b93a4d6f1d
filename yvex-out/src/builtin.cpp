/*
 * Turns a built-in text id, with optional arguments, into shown text, in two passes that share one
 * printf-like formatter. When a text is made, the table's template is encoded as Shift_JIS and
 * filled with the arguments' bytes, and the id and arguments go along as its reference. When it is
 * rendered, that reference is resolved against the pack: the pack's template, or else the table's,
 * is filled again with arguments that are themselves resolved the same way. If that template can't
 * be formatted, the game bytes handed in with the reference are decoded instead.
 */
#include <yvex_out/builtin.hpp>

#include <algorithm>
#include <array>

#include <yvex/log.hpp>
#include <yvex/sjis.hpp>

namespace yvex_out {
namespace {

// The texts of this table are the game's own wording and the patch ids the patch system's;
// neither is known here. Until they are filled in from those sources, each text is a
// placeholder naming its key (templates keep the conversions their callers fill), and each
// row that the patch system translates carries kPatchIdPending.
#define PLACEHOLDER(key) "[" key "]"
constexpr std::string_view kPatchIdPending = "";

// One text under its normalized id, which must be exactly what row_id returns for it: 0x010703 is
// kind 3 with a = 7 and b = 1.
struct Row {
  std::uint32_t id;
  BuiltinTextEntry entry;
};

// The row counts written into row_id must stay in step with this table. A tenth row of kind 0
// (0x000900), for example, stays unreachable until by_a(9) there becomes by_a(10). Lookup goes by
// id, so the order of rows matters only to builtin_ids, which lists them as they stand here.
constexpr Row kBuiltinTable[] = {
    {0x000000, {PLACEHOLDER("menu.top.0"), kPatchIdPending, 0}},
    {0x000100, {PLACEHOLDER("menu.top.1"), kPatchIdPending, 0}},
    {0x000200, {PLACEHOLDER("menu.top.2"), kPatchIdPending, 0}},
    {0x000300, {PLACEHOLDER("menu.top.3"), kPatchIdPending, 0}},
    {0x000400, {PLACEHOLDER("menu.top.4"), kPatchIdPending, 0}},
    {0x000500, {PLACEHOLDER("menu.top.5"), kPatchIdPending, 0}},
    {0x000600, {PLACEHOLDER("menu.top.6"), kPatchIdPending, 0}},
    {0x000700, {PLACEHOLDER("menu.top.7"), kPatchIdPending, 0}},
    {0x000800, {PLACEHOLDER("menu.top.8"), kPatchIdPending, 0}},
    {0x000001, {PLACEHOLDER("menu.option.0"), kPatchIdPending, 0}},
    {0x000101, {PLACEHOLDER("menu.option.1"), kPatchIdPending, 0}},
    {0x000201, {PLACEHOLDER("menu.option.2"), kPatchIdPending, 0}},
    {0x000301, {PLACEHOLDER("menu.option.3"), kPatchIdPending, 0}},
    {0x000401, {PLACEHOLDER("menu.option.4"), kPatchIdPending, 0}},
    {0x000501, {PLACEHOLDER("menu.option.5"), kPatchIdPending, 0}},
    {0x000601, {PLACEHOLDER("menu.option.6"), kPatchIdPending, 0}},
    {0x000701, {PLACEHOLDER("menu.option.7"), kPatchIdPending, 0}},
    {0x000801, {PLACEHOLDER("menu.option.8"), kPatchIdPending, 0}},
    {0x000901, {PLACEHOLDER("menu.option.9"), kPatchIdPending, 0}},
    {0x000002, {PLACEHOLDER("menu.key.0"), kPatchIdPending, 0}},
    {0x000102, {PLACEHOLDER("menu.key.1"), kPatchIdPending, 0}},
    {0x000202, {PLACEHOLDER("menu.key.2"), kPatchIdPending, 0}},
    {0x000302, {PLACEHOLDER("menu.key.3"), kPatchIdPending, 0}},
    {0x000402, {PLACEHOLDER("menu.key.4"), kPatchIdPending, 0}},
    {0x000502, {PLACEHOLDER("menu.key.5"), kPatchIdPending, 0}},
    {0x000602, {PLACEHOLDER("menu.key.6"), kPatchIdPending, 0}},
    {0x000702, {PLACEHOLDER("menu.key.7"), kPatchIdPending, 0}},
    {0x000802, {PLACEHOLDER("menu.key.8"), kPatchIdPending, 0}},
    {0x000902, {PLACEHOLDER("menu.key.9"), kPatchIdPending, 0}},
    {0x000a02, {PLACEHOLDER("menu.key.10"), kPatchIdPending, 0}},
    {0x000b02, {PLACEHOLDER("menu.key.11"), kPatchIdPending, 0}},
    {0x000003, {PLACEHOLDER("bomb.0.bomb"), kPatchIdPending, 0}},
    {0x010003, {PLACEHOLDER("bomb.0.last"), kPatchIdPending, 0}},
    {0x000103, {PLACEHOLDER("bomb.1.bomb"), kPatchIdPending, 0}},
    {0x010103, {PLACEHOLDER("bomb.1.last"), kPatchIdPending, 0}},
    {0x000203, {PLACEHOLDER("bomb.2.bomb"), kPatchIdPending, 0}},
    {0x010203, {PLACEHOLDER("bomb.2.last"), kPatchIdPending, 0}},
    {0x000303, {PLACEHOLDER("bomb.3.bomb"), kPatchIdPending, 0}},
    {0x010303, {PLACEHOLDER("bomb.3.last"), kPatchIdPending, 0}},
    {0x000403, {PLACEHOLDER("bomb.4.bomb"), kPatchIdPending, 0}},
    {0x010403, {PLACEHOLDER("bomb.4.last"), kPatchIdPending, 0}},
    {0x000503, {PLACEHOLDER("bomb.5.bomb"), kPatchIdPending, 0}},
    {0x010503, {PLACEHOLDER("bomb.5.last"), kPatchIdPending, 0}},
    {0x000603, {PLACEHOLDER("bomb.6.bomb"), kPatchIdPending, 0}},
    {0x010603, {PLACEHOLDER("bomb.6.last"), kPatchIdPending, 0}},
    {0x000703, {PLACEHOLDER("bomb.7.bomb"), kPatchIdPending, 0}},
    {0x010703, {PLACEHOLDER("bomb.7.last"), kPatchIdPending, 0}},
    {0x000004, {PLACEHOLDER("bomb.dissolve"), kPatchIdPending, 0}},
    {0x000005, {PLACEHOLDER("spell.resurrection"), kPatchIdPending, 0}},
    {0x000006, {"\uff1f\uff1f\uff1f\uff1f\uff1f\uff1f\uff1f\uff1f", kPatchIdPending, 0}},
    {0x000007, {PLACEHOLDER("unknown9"), kPatchIdPending, 0}},
    {0x000008, {PLACEHOLDER("unknown5"), "", 0}},
    {0x000009, {PLACEHOLDER("music.warning.0"), kPatchIdPending, 0}},
    {0x000109, {PLACEHOLDER("music.warning.1"), kPatchIdPending, 0}},
    {0x000209, {PLACEHOLDER("music.warning.2"), kPatchIdPending, 0}},
    {0x000309, {PLACEHOLDER("music.warning.3"), kPatchIdPending, 0}},
    {0x000409, {PLACEHOLDER("music.warning.4"), kPatchIdPending, 0}},
    {0x000509, {PLACEHOLDER("music.warning.5"), kPatchIdPending, 0}},
    {0x000609, {PLACEHOLDER("music.warning.6"), kPatchIdPending, 0}},
    {0x00000a, {PLACEHOLDER("spell.header"), kPatchIdPending, 0}},
    {0x00000b, {PLACEHOLDER("spell.percent"), kPatchIdPending, 0}},
    {0x00000c, {PLACEHOLDER("spell.list_header"), kPatchIdPending, 0}},
    {0x00000d, {PLACEHOLDER("spell.welcome"), "", 0}},
    {0x00000e, {PLACEHOLDER("spell.no_line") " %s %s", kPatchIdPending, 0}},
    {0x00000f, {PLACEHOLDER("spell.owner_line") " %s %s %s", kPatchIdPending, 0}},
    {0x000010, {PLACEHOLDER("spell.last"), kPatchIdPending, 0}},
    {0x000011, {PLACEHOLDER("spell.diff.0"), kPatchIdPending, 0}},
    {0x000111, {PLACEHOLDER("spell.diff.1"), kPatchIdPending, 0}},
    {0x000211, {PLACEHOLDER("spell.diff.2"), kPatchIdPending, 0}},
    {0x000311, {PLACEHOLDER("spell.diff.3"), kPatchIdPending, 0}},
    {0x000411, {PLACEHOLDER("spell.diff.4"), kPatchIdPending, 0}},
    {0x000511, {PLACEHOLDER("spell.diff.5"), kPatchIdPending, 0}},
    {0x000012, {PLACEHOLDER("spell.score_line") " %s", kPatchIdPending, 0}},
    {0x000013, {PLACEHOLDER("spell.comment"), kPatchIdPending, 0}},
    {0x000014, {PLACEHOLDER("shot.0"), kPatchIdPending, 4944684}},
    {0x000114, {PLACEHOLDER("shot.1"), kPatchIdPending, 4944664}},
    {0x000214, {PLACEHOLDER("shot.2"), kPatchIdPending, 4944644}},
    {0x000314, {PLACEHOLDER("shot.3"), kPatchIdPending, 4944624}},
    {0x000414, {PLACEHOLDER("shot.4"), kPatchIdPending, 4944604}},
    {0x000514, {PLACEHOLDER("shot.5"), kPatchIdPending, 4944584}},
    {0x000614, {PLACEHOLDER("shot.6"), kPatchIdPending, 4944564}},
    {0x000714, {PLACEHOLDER("shot.7"), kPatchIdPending, 4944544}},
    {0x000814, {PLACEHOLDER("shot.8"), kPatchIdPending, 4944524}},
    {0x000914, {PLACEHOLDER("shot.9"), kPatchIdPending, 4944504}},
    {0x000a14, {PLACEHOLDER("shot.10"), kPatchIdPending, 4944484}},
    {0x000b14, {PLACEHOLDER("shot.11"), kPatchIdPending, 4944464}},
    {0x000c14, {PLACEHOLDER("shot.12"), kPatchIdPending, 4944444}},
    {0x00cc15, {PLACEHOLDER("spell.hint.204.0"), "", 0}},
    {0x01cc15, {PLACEHOLDER("spell.hint.204.1"), "", 0}},
    {0x00cd15, {PLACEHOLDER("spell.hint.205.0"), "", 0}},
    {0x01cd15, {PLACEHOLDER("spell.hint.205.1"), "", 0}},
    {0x00ce15, {PLACEHOLDER("spell.hint.206.0"), "", 0}},
    {0x01ce15, {PLACEHOLDER("spell.hint.206.1"), "", 0}},
    {0x00cf15, {PLACEHOLDER("spell.hint.207.0"), "", 0}},
    {0x01cf15, {PLACEHOLDER("spell.hint.207.1"), "", 0}},
    {0x00d015, {PLACEHOLDER("spell.hint.208.0"), "", 0}},
    {0x01d015, {PLACEHOLDER("spell.hint.208.1"), "", 0}},
    {0x00d115, {PLACEHOLDER("spell.hint.209.0"), "", 0}},
    {0x01d115, {PLACEHOLDER("spell.hint.209.1"), "", 0}},
    {0x00d215, {PLACEHOLDER("spell.hint.210.0"), "", 0}},
    {0x01d215, {PLACEHOLDER("spell.hint.210.1"), "", 0}},
    {0x00d315, {PLACEHOLDER("spell.hint.211.0"), "", 0}},
    {0x01d315, {PLACEHOLDER("spell.hint.211.1"), "", 0}},
    {0x00d415, {PLACEHOLDER("spell.hint.212.0"), "", 0}},
    {0x01d415, {PLACEHOLDER("spell.hint.212.1"), "", 0}},
    {0x00d515, {PLACEHOLDER("spell.hint.213.0"), "", 0}},
    {0x01d515, {PLACEHOLDER("spell.hint.213.1"), "", 0}},
    {0x00d615, {PLACEHOLDER("spell.hint.214.0"), "", 0}},
    {0x01d615, {PLACEHOLDER("spell.hint.214.1"), "", 0}},
    {0x00d715, {PLACEHOLDER("spell.hint.215.0"), "", 0}},
    {0x01d715, {PLACEHOLDER("spell.hint.215.1"), "", 0}},
    {0x00d815, {PLACEHOLDER("spell.hint.216.0"), "", 0}},
    {0x01d815, {PLACEHOLDER("spell.hint.216.1"), "", 0}},
    {0x00d915, {PLACEHOLDER("spell.hint.217.0"), "", 0}},
    {0x01d915, {PLACEHOLDER("spell.hint.217.1"), "", 0}},
    {0x00da15, {PLACEHOLDER("spell.hint.218.0"), "", 0}},
    {0x01da15, {PLACEHOLDER("spell.hint.218.1"), "", 0}},
    {0x00db15, {PLACEHOLDER("spell.hint.219.0"), "", 0}},
    {0x01db15, {PLACEHOLDER("spell.hint.219.1"), "", 0}},
    {0x00dc15, {PLACEHOLDER("spell.hint.220.0"), "", 0}},
    {0x01dc15, {PLACEHOLDER("spell.hint.220.1"), "", 0}},
    {0x00dd15, {PLACEHOLDER("spell.hint.221.0"), "", 0}},
    {0x01dd15, {PLACEHOLDER("spell.hint.221.1"), "", 0}},
    {0x000016, {PLACEHOLDER("result.cards") " %d/%d", kPatchIdPending, 0}},
    {0x000017, {PLACEHOLDER("stats.run_time") " %d:%.2d:%.2d", kPatchIdPending, 0}},
    {0x000018, {PLACEHOLDER("stats.play_time") " %d:%.2d:%.2d", kPatchIdPending, 0}},
    {0x000019, {PLACEHOLDER("stats.play_header"), kPatchIdPending, 0}},
    {0x00001a, {PLACEHOLDER("stats.row") " %s %6d %6d %6d %6d %6d %6d", kPatchIdPending, 0}},
    {0x00001b, {PLACEHOLDER("stats.clear"), kPatchIdPending, 0}},
    {0x00001c, {PLACEHOLDER("stats.continue"), kPatchIdPending, 0}},
    {0x00001d, {PLACEHOLDER("stats.practice"), kPatchIdPending, 0}},
};
#undef PLACEHOLDER

constexpr std::size_t kRows = std::size(kBuiltinTable);

// Evaluated at compile time from the table itself, so the list of ids can't drift from the rows.
constexpr std::array<std::uint32_t, kRows> make_ids() {
  std::array<std::uint32_t, kRows> ids{};
  for (std::size_t i = 0; i < kRows; ++i) ids[i] = kBuiltinTable[i].id;
  return ids;
}
constexpr std::array<std::uint32_t, kRows> kIds = make_ids();

// The id of the row an id chooses (the bits that choose nothing cleared), or nothing.
std::optional<std::uint32_t> row_id(std::uint32_t id) {
  const std::uint32_t kind = id & 0xff;
  const std::uint32_t a = (id >> 8) & 0xff;
  const std::uint32_t b = (id >> 16) & 0xff;
  // For kinds chosen by a alone: b is dropped, so 0x030100 leads to row 0x000100, while an a past
  // the last row gives nothing.
  const auto by_a = [&](std::uint32_t rows) -> std::optional<std::uint32_t> {
    if (a >= rows) return std::nullopt;
    return builtin_id(kind, a);
  };
  switch (kind) {
    case 0: return by_a(9);
    case 1: return by_a(10);
    case 2: return by_a(12);
    case 3:
      if (a >= 8) return std::nullopt;
      // Only the low bit of b chooses here: b = 2 lands on the row with b = 0, and b = 3 on the
      // row with b = 1.
      return builtin_id(kind, a, b & 1);
    case 9: return by_a(7);
    case 17: return by_a(6);
    case 20: return by_a(13);
    case 21:
      // Unlike kind 3, a b above 1 is refused rather than masked. The range of a is the one the
      // table's rows cover, 0xcc to 0xdd.
      if (a < 204 || a > 221 || b > 1) return std::nullopt;
      return builtin_id(kind, a, b);
    default:
      // The remaining kinds have a single row each, so a and b are both ignored: 0x050004 leads to
      // 0x000004.
      if (kind >= kBuiltinKinds) return std::nullopt;
      return builtin_id(kind);
  }
}

// Normalizes the id first, then scans the table from the start. The answer points into the
// constant table and stays valid for the whole run; null means that the id chooses no row.
const Row* find_row(std::uint32_t id) {
  const auto rid = row_id(id);
  if (!rid) return nullptr;
  const auto it = std::find_if(std::begin(kBuiltinTable), std::end(kBuiltinTable),
                               [&](const Row& r) { return r.id == *rid; });
  return it == std::end(kBuiltinTable) ? nullptr : &*it;
}

// A view of the same bytes without a copy, so the bytes must outlive it. It lets the formatter
// take Shift_JIS and UTF-8 through one interface.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void append_blanks(std::string& out, std::size_t n) { out.append(n, ' '); }

// One conversion's text padded to the width.
void append_padded(std::string& out, std::string_view body, std::size_t width, bool left) {
  // The width is a minimum and counts bytes, not characters: "12" at width 6 gets four blanks, and
  // a body longer than the width is kept whole. The test also keeps the unsigned subtraction from
  // wrapping.
  const std::size_t pad = width > body.size() ? width - body.size() : 0;
  if (!left) append_blanks(out, pad);
  out += body;
  if (left) append_blanks(out, pad);
}

// Builds the sign and digits of a %d. Zeros go between the two, which is why zero filling is done
// here and not by append_padded, which knows only blanks.
std::string format_integer(std::int64_t value, bool zero_fill, std::size_t width,
                           std::optional<std::size_t> precision) {
  // Negating in unsigned arithmetic keeps the smallest 64-bit value defined; negating it as a
  // signed number would overflow.
  const std::uint64_t mag = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(mag);
  const std::string_view sign = value < 0 ? "-" : "";
  std::size_t min_digits = precision.value_or(1);
  // A zero flag fills up to the width less the sign: -5 under %04d needs three digits and gives
  // "-005". An explicit precision overrides the flag, so 7 under %.2d gives "07" whatever the
  // width.
  if (zero_fill && !precision) min_digits = width > sign.size() ? width - sign.size() : 0;
  if (digits.size() < min_digits) digits.insert(0, min_digits - digits.size(), '0');
  return std::string(sign) + digits;
}

// Reads decimal digits at i, saturating just above the field limit.
std::uint32_t read_field(std::string_view f, std::size_t& i) {
  std::uint32_t v = 0;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
    // Capping after each digit keeps a long run of digits from growing further, yet leaves the
    // result above the limit, so that the caller can tell it is too large. All the digits are
    // still consumed, and no digits at all give 0.
    v = std::min<std::uint32_t>(v * 10 + static_cast<std::uint32_t>(f[i] - '0'), kPrintfMaxField + 1);
    ++i;
  }
  return v;
}

std::string decode_game_bytes(std::span<const std::uint8_t> raw) { return yvex::sjis_decode(raw); }

// Replaces each invalid UTF-8 sequence by U+FFFD, through the decoder's byte-order-mark path.
std::string utf8_lossy(std::string_view bytes) {
  // The three bytes are the UTF-8 byte-order mark; without them the decoder would not take these
  // bytes for UTF-8.
  std::vector<std::uint8_t> marked = {0xef, 0xbb, 0xbf};
  marked.insert(marked.end(), bytes.begin(), bytes.end());
  return yvex::sjis_decode(marked);
}

// How many levels of arguments within arguments are resolved through the pack. It bounds the
// mutual recursion of render_text and render_builtin.
constexpr int kMaxArgDepth = 8;

// Declared ahead because render_builtin calls it for its arguments, and it calls render_builtin in
// turn.
std::string render_text(const PackTextMap& texts, const TextRef& ref, std::span<const std::uint8_t> raw,
                        int depth);

// Fills a template that has arguments. The template and every text argument are looked up
// separately, so a translated argument shows up even inside a template that the pack lacks, and
// the other way round.
std::string render_builtin(const PackTextMap& texts, const TextRef::Builtin& b,
                           std::span<const std::uint8_t> raw, int depth) {
  const auto pack = lookup_pack_text(texts, TextRef{b});
  const std::string_view tmpl = pack ? *pack : builtin_text_entry(b.id).text;
  std::vector<std::string> resolved;  // kept alive for the argument views
  // This reservation is needed for correctness, not only for speed: args holds views into these
  // strings, and a reallocation would move short strings, whose bytes lie inside the string
  // object, away from under the views.
  resolved.reserve(b.args.size());
  std::vector<PrintfArg> args;
  args.reserve(b.args.size());
  for (const TextArg& a : b.args.span()) {
    if (const auto* n = std::get_if<std::int64_t>(&a.value)) {
      args.push_back(PrintfArg{*n});
      continue;
    }
    const GameText& t = std::get<GameText>(a.value);
    // At the depth limit the argument's own game bytes are decoded as they are, without a look at
    // its reference.
    resolved.push_back(depth < kMaxArgDepth ? render_text(texts, t.reference, t.text, depth + 1)
                                            : decode_game_bytes(t.text));
    args.push_back(PrintfArg{std::string_view(resolved.back())});
  }
  const auto out = format_builtin_for_import(tmpl, args);
  if (!out) {
    YVEX_LOG(Warn, "yvex_out::builtin", "builtin/{}: template not formatted; showing the game's text",
             builtin_ui_key(b.id));
    // The bytes in raw were handed in with the reference, so there is still a text to show when
    // the template asks for too wide a field or yields too much output.
    return decode_game_bytes(raw);
  }
  // Formatting works byte by byte, so it can break UTF-8: a '%' right before a multi-byte
  // character takes that character's first byte as its conversion and leaves the rest behind.
  return utf8_lossy(*out);
}

std::string render_text(const PackTextMap& texts, const TextRef& ref, std::span<const std::uint8_t> raw,
                        int depth) {
  // With no pack texts the game's bytes stand as they are. Refilling the table's template instead
  // could change the padding, since widths would then count UTF-8 bytes and not Shift_JIS bytes.
  if (texts.empty()) return decode_game_bytes(raw);
  // Only a built-in text with arguments is formatted. One without them falls through to the plain
  // lookup, where the pack's text is returned verbatim and a '%' in it has no special meaning.
  if (const auto* b = std::get_if<TextRef::Builtin>(&ref.value); b != nullptr && !b->args.empty()) {
    return render_builtin(texts, *b, raw, depth);
  }
  if (const auto pack = lookup_pack_text(texts, ref)) return std::string(*pack);
  return decode_game_bytes(raw);
}

}  // namespace

// Accepts whatever row_id can normalize, so ids with stray bits, such as 0x030100, count as valid
// although builtin_ids doesn't list them.
bool builtin_id_valid(std::uint32_t id) { return find_row(id) != nullptr; }

std::span<const std::uint32_t> builtin_ids() { return kIds; }

// The reference is to static storage in either case, so callers may keep it.
const BuiltinTextEntry& builtin_text_entry(std::uint32_t id) {
  // Static, because a reference to it is returned when the id chooses no row; the caller then sees
  // an entry with default values and the log gets a warning.
  static constexpr BuiltinTextEntry kEmpty{};
  if (const Row* row = find_row(id)) return row->entry;
  YVEX_LOG(Warn, "yvex_out::builtin", "built-in text id {:#x} is outside the table", id);
  return kEmpty;
}

// The reference keeps the id as it was given, without normalizing it. An id outside the table
// yields the empty entry's text.
GameText builtin_text(std::uint32_t id) {
  return GameText{yvex::sjis_encode(builtin_text_entry(id).text), TextRef{TextRef::Builtin{{}, id}}};
}

// The first pass: fills the Shift_JIS form of the table's template with the arguments' own
// Shift_JIS bytes. The pack plays no part here; the arguments are stored in the reference so that
// render_builtin can fill a translated template later.
GameText format_builtin(std::uint32_t id, std::vector<TextArg> args) {
  std::vector<std::uint8_t> tmpl = yvex::sjis_encode(builtin_text_entry(id).text);
  std::vector<PrintfArg> fargs;
  fargs.reserve(args.size());
  for (const TextArg& a : args) {
    if (const auto* n = std::get_if<std::int64_t>(&a.value)) {
      fargs.push_back(PrintfArg{*n});
    } else {
      fargs.push_back(PrintfArg{as_text(std::get<GameText>(a.value).text)});
    }
  }
  // Scanning Shift_JIS byte by byte for '%' works because 0x25 never occurs as the second byte of
  // a double-byte character. Widths count bytes, so a two-kanji argument under %8s gets four
  // blanks here, but two when rendered from its six UTF-8 bytes.
  const auto out = format_builtin_for_import(as_text(tmpl), fargs);
  // On failure the template itself is shown, its conversions unfilled.
  std::vector<std::uint8_t> text = out ? std::vector<std::uint8_t>(out->begin(), out->end()) : tmpl;
  // The arguments may be moved only now: until the text is built, fargs holds views into their
  // bytes.
  return GameText{std::move(text), TextRef{TextRef::Builtin{TextArgs(std::move(args)), id}}};
}

// The second pass, entered at depth 0. The result is UTF-8, whereas raw holds the game's bytes.
std::string format_builtin_for_render(const PackTextMap& texts, const TextRef& ref,
                                      std::span<const std::uint8_t> raw) {
  return render_text(texts, ref, raw, 0);
}

// Copies the template and replaces each conversion: optional '-' and '0' flags, a width, a
// precision and one conversion character. An argument that is absent or of the wrong type gives
// blanks, not an error. Nothing is returned only when a field or the output exceeds its limit.
std::optional<std::string> format_builtin_for_import(std::string_view f, std::span<const PrintfArg> args) {
  std::string out;
  std::size_t next_arg = 0;
  std::size_t i = 0;
  while (i < f.size()) {
    if (f[i] != '%') {
      out += f[i++];
    } else {
      ++i;
      bool left = false;
      bool zero = false;
      // Flags may come in any order and repeat. A '0' is a flag only before the first other digit:
      // in %010d the first zero is the flag and the width is 10.
      for (; i < f.size() && (f[i] == '-' || f[i] == '0'); ++i) (f[i] == '-' ? left : zero) = true;
      const std::uint32_t width = read_field(f, i);
      std::optional<std::size_t> precision;
      if (i < f.size() && f[i] == '.') {
        ++i;
        precision = read_field(f, i);
      }
      // Checked before anything is padded, so an enormous width never gets as far as an
      // allocation.
      if (width > kPrintfMaxField || precision.value_or(0) > kPrintfMaxField) return std::nullopt;
      if (i >= f.size()) {  // the template ends inside the conversion
        // "ab%4" therefore gives "ab" and four blanks.
        append_blanks(out, width);
        break;
      }
      // Null once the arguments run out; %d and %s then fall to the last branch below and print
      // blanks.
      const PrintfArg* arg = next_arg < args.size() ? &args[next_arg++] : nullptr;
      const char conv = f[i++];
      const auto* text = arg ? std::get_if<std::string_view>(&arg->value) : nullptr;
      const auto* number = arg ? std::get_if<std::int64_t>(&arg->value) : nullptr;
      if (conv == '%') {
        append_padded(out, "%", width, left);
      } else if (conv == 'd' && number != nullptr) {
        // A '-' flag cancels '0', so %-05d of 7 gives "7" and four blanks.
        append_padded(out, format_integer(*number, zero && !left, width, precision), width, left);
      } else if (conv == 's' && text != nullptr) {
        // The text goes in whole: a precision is parsed for %s as well, but only %d makes use of
        // it.
        append_padded(out, *text, width, left);
      } else {
        // Keeps the column width for an unknown conversion or a mismatched argument: %6d given a
        // text prints six blanks.
        append_blanks(out, width);
      }
    }
    // Testing after every piece means that the output overshoots the limit by at most one
    // character or one conversion before the work stops.
    if (out.size() > kPrintfMaxOutput) return std::nullopt;
  }
  // Needed for a template that ends inside a conversion: the break above skips the test in the
  // loop.
  if (out.size() > kPrintfMaxOutput) return std::nullopt;
  return out;
}

}  // namespace yvex_out
