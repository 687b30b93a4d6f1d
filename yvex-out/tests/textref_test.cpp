/*
 * Checks how a text reference becomes the key under which a pack may replace that text, and how
 * the lookup uses it. text_ref_key turns each kind of reference into a path-like key, or nothing
 * when there is no such text; lookup_pack_text then needs an exact match in the map. The last
 * tests cover game text itself: encoding to Shift_JIS leaves the reference empty, and arguments,
 * which can nest further references, copy by value.
 */
#include <yvex_out/textref.hpp>

#include <gtest/gtest.h>

#include <yvex/sjis.hpp>

namespace {

using namespace yvex_out;

TEST(TextRef, Keys) {
  const auto builtin = [](std::uint32_t id) { return TextRef{TextRef::Builtin{{}, id}}; };
  struct Case {
    TextRef ref;
    std::optional<std::string> key;
  };
  // A builtin id packs its kind in the low byte, then a, then b: 0x010203 is kind 3, a 2, b 1,
  // giving "bomb.2.last". The Msg and Ending rows sit on both sides of their limits: file 32 has a
  // key and 33 has none, ending 13 has one and 14 has none. A spell name ignores its line number,
  // here 9, while a comment appends it.
  const std::vector<Case> cases = {
      {TextRef{TextRef::Msg{0, 0, 3}}, "msg/msg1a.dat/0/3"},
      {TextRef{TextRef::Msg{32, 65535, 12}}, "msg/msg8d.dat/65535/12"},
      {TextRef{TextRef::Msg{12, 1, 2}}, "msg/msg4dm.dat/1/2"},
      {TextRef{TextRef::Msg{33, 0, 0}}, std::nullopt},
      {TextRef{TextRef::Spell{12, SpellPart::Comment, 0}}, "spell/12/comment0"},
      {TextRef{TextRef::Spell{221, SpellPart::Name, 9}}, "spell/221/name"},
      {TextRef{TextRef::Spell{7, SpellPart::Owner, 0}}, "spell/7/owner"},
      {TextRef{TextRef::Ending{13, 12}}, "end/staff00b.end/12"},
      {TextRef{TextRef::Ending{12, 12}}, "end/staff00.end/12"},
      {TextRef{TextRef::Ending{0, 0}}, "end/end00a.end/0"},
      {TextRef{TextRef::Ending{14, 0}}, std::nullopt},
      {TextRef{TextRef::MusicTitle{17}}, "music/17/title"},
      {TextRef{TextRef::MusicComment{3, 0}}, "musiccmt/3/0"},
      {TextRef{}, std::nullopt},
      {builtin(0x010203), "builtin/bomb.2.last"},
      {builtin(0xfe0203), "builtin/bomb.2.bomb"},  // only bit 0 of b counts
      {builtin(0x020415), "builtin/spell.hint.4.2"},
      {builtin(0x00ff00), "builtin/menu.top.255"},
      {builtin(0x00011e), std::nullopt},  // no kind 30
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_ref_key(c.ref), c.key) << c.ref.value.index() << " " << c.key.value_or("-");
  }
}

TEST(TextRef, BuiltinKeysOfEveryKind) {
  const char* want[30] = {"menu.top.4",         "menu.option.4",   "menu.key.4",     "bomb.4.bomb",
                          "bomb.dissolve",      "spell.resurrection", "unknown8",     "unknown9",
                          "unknown5",           "music.warning.4", "spell.header",   "spell.percent",
                          "spell.list_header",  "spell.welcome",   "spell.no_line",  "spell.owner_line",
                          "spell.last",         "spell.diff.4",    "spell.score_line", "spell.comment",
                          "shot.4",             "spell.hint.4.0",  "result.cards",   "stats.run_time",
                          "stats.play_time",    "stats.play_header", "stats.row",    "stats.clear",
                          "stats.continue",     "stats.practice"};
  for (std::uint32_t kind = 0; kind < 30; ++kind) {
    // 0x400 sets a to 4 and leaves b 0; kinds stay below 0x100, so the OR cannot disturb them. The
    // result lacks the "builtin/" prefix that text_ref_key adds.
    EXPECT_EQ(builtin_ui_key(kind | 0x400), want[kind]) << kind;
  }
}

TEST(TextRef, PackLookupIsExact) {
  const PackTextMap texts = {{"spell/12/name", "Frost Sign"}, {"MUSIC/3/TITLE", "Upper"}};
  EXPECT_EQ(lookup_pack_text(texts, TextRef{TextRef::Spell{12, SpellPart::Name, 0}}), "Frost Sign");
  // The reference asks for "music/3/title", and the upper-case entry does not match it.
  EXPECT_EQ(lookup_pack_text(texts, TextRef{TextRef::MusicTitle{3}}), std::nullopt);
  EXPECT_EQ(lookup_pack_text(texts, TextRef{}), std::nullopt);
  EXPECT_EQ(lookup_pack_text({}, TextRef{TextRef::Spell{12, SpellPart::Name, 0}}), std::nullopt);
}

TEST(TextRef, EncodedTextsHaveNoKey) {
  const GameText ascii = encode_sjis_text("No.012 Spell");
  EXPECT_EQ(std::string(ascii.text.begin(), ascii.text.end()), "No.012 Spell");
  EXPECT_EQ(ascii.reference, TextRef{});
  const GameText kana = encode_sjis_text("\xe3\x81\x82\xf0\x9f\x98\x80");  // あ and an emoji
  EXPECT_EQ(kana.text, yvex::sjis_encode("\xe3\x81\x82\xf0\x9f\x98\x80"));
  // Skips the two Shift_JIS bytes of the kana. The emoji has no Shift_JIS code, so it comes out as
  // a decimal character reference: U+1F600 is 128512.
  const std::string tail(kana.text.begin() + 2, kana.text.end());
  EXPECT_EQ(tail, "&#128512;");
}

TEST(TextRef, ArgumentsCopyDeeply) {
  TextRef::Builtin inner{TextArgs({TextArg{std::int64_t{5}}}), 0x14};
  TextArgs args({TextArg{GameText{{'a'}, TextRef{inner}}}, TextArg{std::int64_t{-1}}});
  TextArgs copy = args;
  EXPECT_EQ(copy, args);
  // Equal contents at different addresses: the copy owns its own array, so emptying it below
  // leaves both arguments in args.
  EXPECT_NE(copy.span().data(), args.span().data());
  copy = TextArgs{};
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(args.size(), 2u);
  static_assert(sizeof(TextRef) == 24);
  static_assert(sizeof(GameText) == 48);
}

}  // namespace
