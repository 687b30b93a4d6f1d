/*
 * Holds the settings table to its rules and checks the readers and writers that turn setting texts
 * into typed values and back. The validator tests send a key and a text through parse_entry_value,
 * which checks the text against the row's kind and then stores it in a configuration or returns an
 * error. Other tests call single readers for numbers, stages, shots, key lists, pad lists and
 * touch layouts, mostly from case tables. Messages and table totals are compared literally, so a
 * reworded error or an added row may need a matching change here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "yvex_app/input/keymap.hpp"
#include "yvex_app/input/padmap.hpp"
#include "yvex_app/input/touch.hpp"
#include "yvex_app/settings/settings.hpp"

namespace {

using yvex::ENTRIES;
using yvex::PortConfig;
using yvex::SettingKindTag;
using yvex::SettingValue;

// Shifts just the letters a-z, so the result does not depend on the locale. Digits and
// underscores, the other characters a key may hold, pass through unchanged.
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// Runs a value through the kind's check and the row's validator on a fresh configuration.
yvex::Result<void, std::string> check(PortConfig& c, std::string_view key, std::string_view text) {
  return yvex::parse_entry_value(yvex::setting_row(key), c, text);
}

TEST(SettingsTable, RowsKeepTheirInvariants) {
  std::set<std::string_view> keys;
  int developer = 0;
  for (const auto& row : ENTRIES) {
    SCOPED_TRACE(std::string(row.key));
    EXPECT_TRUE(keys.insert(row.key).second) << "duplicate key";
    // The variable name is made by upper-casing the key, so a key must not hold characters outside
    // this set.
    EXPECT_EQ(row.key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string_view::npos);
    // Two rows have variable names that do not follow the pattern. For the others the name is
    // YVEX_ plus the upper-cased key, so "scale" gives YVEX_SCALE.
    if (row.key == "game_dir") {
      EXPECT_EQ(row.env, "YVEX_DIR");
    } else if (row.key == "sht_dump") {
      EXPECT_EQ(row.env, "SHT_DUMP");
    } else {
      EXPECT_EQ(row.env, "YVEX_" + ascii_upper(row.key));
    }
    // Exactly one of the two flags is set: a row is either for developers or saved, and not both
    // or neither. The change list of the store relies on this when it leaves out a developer row
    // such as seed.
    EXPECT_NE(row.flags.developer, row.flags.persistent);
    developer += row.flags.developer;
    EXPECT_LE(row.flags.page, 10);
    EXPECT_FALSE(row.label.empty());
    EXPECT_FALSE(row.summary.empty());
    EXPECT_FALSE(row.help.empty());
    EXPECT_NE(row.validate, nullptr);
    if (row.kind.tag == SettingKindTag::Int) {
      EXPECT_LE(row.kind.min, row.kind.max);
    }
    // A choice row may have no default at all, as stage does, and its empty text is then not one
    // of the choices. Any other default must match a choice exactly.
    if (row.kind.tag == SettingKindTag::Choice && !row.default_text.empty()) {
      EXPECT_NE(std::find(row.kind.choices.begin(), row.kind.choices.end(), row.default_text), row.kind.choices.end());
    }
  }
  // These totals change when rows or words are added or removed, so such a change has to be made
  // here as well.
  EXPECT_EQ(developer, 42);
  std::size_t rows_with_words = 0, words = 0;
  for (const auto& row : ENTRIES) {
    rows_with_words += !row.words.empty();
    words += row.words.size();
  }
  EXPECT_EQ(rows_with_words, 74u);  // the translation documents carry one words table per such row
  EXPECT_EQ(words, 135u);
  // Pins two positions in the table. A row inserted before either of them shifts it and fails the
  // check, even when the totals have been updated.
  EXPECT_EQ(ENTRIES[14].key, "volume_master");
  EXPECT_EQ(ENTRIES[53].flags.platforms, 0);
}

// Defaults are plain texts that take the same path as user input, so the row's own check must
// accept them. One configuration takes them in turn, so they must also pass with the earlier ones
// already applied.
TEST(SettingsTable, EveryDefaultPassesItsOwnValidator) {
  PortConfig c = yvex::new_config();
  for (const auto& row : ENTRIES) {
    if (row.default_text.empty()) continue;
    auto r = yvex::parse_entry_value(row, c, row.default_text);
    EXPECT_TRUE(r.ok()) << row.key << ": " << (r.ok() ? "" : r.error());
  }
}

TEST(SettingsTable, DefaultsGiveTheBuiltInFieldValues) {
  // One configuration comes straight from new_config and the other also has the table's default
  // texts applied. Both must agree, or a field's value would depend on whether apply_defaults had
  // run.
  PortConfig built = yvex::new_config();
  PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  EXPECT_EQ(c.scale, built.scale);
  EXPECT_EQ(c.scale_filter, 1);
  EXPECT_EQ(c.render_scale, built.render_scale);
  EXPECT_FLOAT_EQ(c.input_display_opacity, 0.8f);
  EXPECT_FLOAT_EQ(c.touch_opacity, 0.5f);
  // The rate is stored as an index into 1/4, 1/2, 3/4, 1, 2, 4, 8, so 3 stands for normal speed
  // and not for a factor of three.
  EXPECT_EQ(c.replay_rate, 3);
  EXPECT_EQ(c.test_frames, 4000u);
  EXPECT_FALSE(c.language.has_value());
  EXPECT_FALSE(c.audio_buffer.has_value());
  EXPECT_TRUE(yvex::touch_layout_eq(c.touch_layout, yvex::default_touch_layout()));
  EXPECT_EQ(yvex::key_list_text(c.key_focus), "ShiftLeft,ShiftRight");
  EXPECT_EQ(yvex::pad_bindings(c), yvex::default_pad_buttons());
  // A row without a default text, like seed, leaves no record in given_texts, so code that looks
  // it up must expect it to be missing.
  EXPECT_FALSE(c.given_texts.count("seed"));
  EXPECT_EQ(c.given_texts.at("declarative_ui").text, "false");
}

TEST(SettingsTable, FindsRowsByKeyOrVariableName) {
  struct Case {
    // Case is ignored and "-" counts as "_". A name can match the key or the variable name without
    // its prefix, so "dir" finds game_dir through YVEX_DIR. A name that still has the prefix is
    // not found, and neither is one with a trailing space, as nothing is trimmed.
    std::string_view name;
    std::string_view key;  // empty: no row
  } cases[] = {
      {"Volume-Master", "volume_master"}, {"dir", "game_dir"},     {"game-dir", "game_dir"},
      {"GAME_DIR", "game_dir"},           {"SHT-DUMP", "sht_dump"}, {"sht_dump", "sht_dump"},
      {"", ""},                           {"yvex_dir", ""},          {"YVEX_SCALE", ""},
      {"scale ", ""},
  };
  for (const auto& c : cases) {
    // The pointer is null when no row matches, so it is turned into an empty key before the
    // comparison.
    const auto* row = yvex::find_setting_row(c.name);
    EXPECT_EQ(row ? row->key : std::string_view(), c.key) << c.name;
  }
}

TEST(SettingsTable, ValueSyntaxNamesTheForm) {
  struct Case {
    std::string_view key, syntax;
  } cases[] = {
      {"volume_master", "0-100"}, {"audio_buffer", "N"},    {"session_rng", "N"},
      {"stage", "1|2|3|4a|4b|5|6a|6b|ex"}, {"player", "NAME"}, {"language", "auto|ja|en|ru"},
      {"fullscreen", ""},         {"game_dir", "PATH"},     {"font", "FILE"},
      {"key_up", "KEY[,KEY…] | none"},
  };
  for (const auto& c : cases) EXPECT_EQ(yvex::value_syntax(yvex::setting_row(c.key).kind), c.syntax) << c.key;
  // A range up to 1000 is still written out in full, whereas audio_buffer and session_rng above
  // show just "N".
  yvex::SettingKind thousand{SettingKindTag::Int, 0, 1000};
  EXPECT_EQ(yvex::value_syntax(thousand), "0-1000");
}

TEST(SettingValues, OnOffWords) {
  struct Case {
    // Outer spaces and case are ignored, and empty text counts as off. Spaces inside a word are
    // kept, so "o n" is refused, and so is a number other than 0 or 1.
    std::string_view text;
    int want;  // 1 on, 0 off, -1 refused
  } cases[] = {{" YES ", 1}, {"True", 1}, {"1", 1}, {"on", 1},  {"0", 0},     {"", 0},
               {"Off", 0},   {"no", 0},   {"2", -1}, {"maybe", -1}, {"o n", -1}};
  for (const auto& c : cases) {
    auto r = yvex::parse_bool(c.text);
    if (c.want < 0) {
      // Stops the test when the result is not an error, because the next line reads error().
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), "expected 1/0, true/false or on/off");
    } else {
      ASSERT_TRUE(r.ok()) << c.text;
      EXPECT_EQ(r.value(), c.want == 1) << c.text;
    }
  }
}

TEST(SettingValues, IntTextsOfTheKind) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    // The text is read as a decimal number and rounded, with halves going away from zero: 2.5
    // gives 3, -2.5 gives -3 and .5 gives 1. "nan" becomes 0, and values too large for 64 bits are
    // held at the nearest limit. Text that is no decimal number, such as 0x10 or 1e, gives an
    // empty value.
    std::string_view text;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"+5", 5},   {"+1e3", 1000}, {"2.5", 3},         {"-2.5", -3}, {"nan", 0},
      {"12345678901234567890", kMax}, {"-inf", std::numeric_limits<std::int64_t>::min()},
      {"", std::nullopt}, {"abc", std::nullopt}, {"0x10", std::nullopt}, {" 7 ", 7}, {".5", 1},
      {"1.", 1}, {"e5", std::nullopt}, {"1e", std::nullopt}, {"nan(1)", std::nullopt},
  };
  for (const auto& c : cases) {
    SettingValue v = yvex::parse_value_of_kind(SettingKindTag::Int, c.text);
    EXPECT_EQ(v.number, c.want) << c.text;
  }
  EXPECT_EQ(yvex::setting_value_text(SettingValue::of_int(std::nullopt)), "");
  EXPECT_EQ(yvex::setting_value_text(SettingValue::of_int(-4)), "-4");
  EXPECT_EQ(yvex::setting_value_text(SettingValue::of_bool(true)), "on");
  // This reader returns a value and has no way to report an error, so an unknown word comes out as
  // off. parse_bool refuses such a word instead.
  EXPECT_FALSE(yvex::parse_value_of_kind(SettingKindTag::Bool, "perhaps").on);
  EXPECT_EQ(yvex::parse_value_of_kind(SettingKindTag::Folder, " a b ").tag, SettingValue::Tag::Path);
}

// Unlike the reader above, these do not round or hold values at a limit: the whole text must be an
// integer that fits the type. One leading plus is accepted. A minus is refused for unsigned types,
// even in "-0".
TEST(SettingValues, TypedNumberParsers) {
  EXPECT_EQ(yvex::parse_int_of_type<std::uint8_t>("+255").value(), 255);
  EXPECT_EQ(yvex::parse_int_of_type<std::uint8_t>("256").error(), "expected a u8");
  EXPECT_EQ(yvex::parse_int_of_type<std::uint32_t>("-0").error(), "expected a u32");
  // The lowest value lies one further from zero than the highest, so it cannot be read as a
  // positive 32-bit number and then negated.
  EXPECT_EQ(yvex::parse_int_of_type<std::int32_t>("-2147483648").value(), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(yvex::parse_int_of_type<std::int32_t>("+-1").error(), "expected a i32");
  EXPECT_EQ(yvex::parse_int_of_type<std::int64_t>("-").error(), "expected a i64");
  EXPECT_EQ(yvex::parse_int_of_type<std::size_t>("").error(), "expected a usize");
  EXPECT_EQ(yvex::parse_int_of_type<unsigned long long>("18446744073709551615").value(), 18446744073709551615ull);
  EXPECT_EQ(yvex::parse_f32("0.1").value(), 0.1f);
  // A number beyond the float range becomes infinity and not an error, so a caller that needs a
  // finite value has to check for that itself.
  EXPECT_TRUE(std::isinf(yvex::parse_f32("1e60").value()));
  EXPECT_EQ(yvex::parse_f32("0x1p3").error(), "expected a f32");
  EXPECT_EQ(yvex::parse_mask_u16("0xFF").value(), 255);
  EXPECT_EQ(yvex::parse_mask_u16("0x").error(), "0x: expected a decimal or 0x hex mask");
  // The hex prefix must be lower case; with 0X the text is refused.
  EXPECT_EQ(yvex::parse_mask_u16("0X10").error(), "0X10: expected a decimal or 0x hex mask");
}

TEST(Validators, RefusalsKeepTheConfiguration) {
  struct Case {
    // The message tells which check refused the text. For scale, "5" fails the range and "letters"
    // is no number, while "2.5" lies within 1-4 and is refused later because the field takes whole
    // numbers.
    std::string_view key, text, message;
  } cases[] = {
      {"scale", "5", "expected 1-4"},
      {"scale", "letters", "expected a number"},
      {"scale", "2.5", "expected a u32"},
      {"brightness", "49", "expected 50-200"},
      {"volume_master", "-1", "expected 0-100"},
      {"seed", "1.5", "expected a u16"},
      {"bomb", "3.5", "expected a usize"},
      {"power", "nan", "expected 0-128"},
      {"render_scale", "0", "expected 1, 2, 3 or auto"},
      {"render_scale", "4", "expected 1, 2, 3 or auto"},
      {"render_scale", "Auto", "expected 1, 2, 3 or auto"},
      {"replay_rate", "1/3", "expected 1/4, 1/2, 3/4, 1, 2, 4 or 8"},
      {"replay_rate", "16", "expected 1/4, 1/2, 3/4, 1, 2, 4 or 8"},
      {"language", "de", "expected auto, ja, en or ru"},
      {"game_text", "PT-BR", "expected follow, ja or a language code (en, pt-br…)"},
      {"game_text", "abcdefghijklmnopqrstuvwxyzabcdefg", "expected follow, ja or a language code (en, pt-br…)"},
      {"scale_filter", "Sharp", "expected smooth, sharp or nearest"},
      {"color_filter", "grey", "expected off, protan, deutan, tritan or high_contrast"},
      {"hitboxes", "some", "expected off, player or all"},
      {"screenshot_size", "big", "expected game or window"},
      {"input_display", "top", "expected off, top-left, top-right, bottom-left or bottom-right"},
      {"touch", "yes", "expected auto, on or off"},
      {"touch_move", "swipe", "expected drag, stick or fixed"},
      {"touch_side", "middle", "expected right or left"},
      {"touch_focus", "tap", "expected hold or toggle"},
      {"stage", "4", "unknown stage"},
      {"player", "12", "unknown shot type"},
      {"rank", "lunatic", "unknown difficulty"},
      {"ending", "a", "expected <shot><a|b|c> or a .end file"},
      {"ending", "256a", "expected <shot><a|b|c> or a .end file"},
      {"clrd", "3", "expected <shot>,<any>[,<nc>]"},
      {"clrd", "3,,4", ": expected a decimal or 0x hex mask"},
      {"screen_fx", "1:2,3,4,5", "expected 6 numbers"},
      {"screen_fx", "1:2,3,4,5,x", "expected a i64"},
      {"shot_size", "640*480", "expected <a>x<b>"},
      {"shot_size", "640x-1", "expected a u32"},
      {"session_dump", "5", "expected <a>-<b>"},
      {"anm_int", "10:1,20", "expected <a>:<b>"},
      {"anm_int", "10:70000", "expected a u16"},
      {"anm_int", "10:40000", "expected an interrupt 1..32767"},
      {"anm_int", "10:0", "expected an interrupt 1..32767"},
      {"anm_pos", "1,y", "expected a f32"},
      {"result_shots", "1,,2", "expected a u32"},
      {"fullscreen", "2", "expected 1/0, true/false or on/off"},
      {"key_up", "arrowup", "arrowup: not a bindable key name (KeyZ, ArrowUp, ShiftLeft…)"},
      {"pad_shot", "south", "south: not a bindable pad button (South, East, LeftTrigger2, RightZ…)"},
      {"touch_layout", "X:", "X: expected L or P"},
  };
  for (const auto& c : cases) {
    PortConfig cfg = yvex::new_config();
    yvex::apply_defaults(cfg);
    // A refused text must leave no trace, so a validator has to finish parsing before it writes.
    // The lists show this best: for clrd, "3,,4" fails at its second item, and the 3 already read
    // must not stay behind.
    PortConfig before = cfg;
    auto r = check(cfg, c.key, c.text);
    ASSERT_FALSE(r.ok()) << c.key << "=" << c.text;
    EXPECT_EQ(r.error(), c.message) << c.key << "=" << c.text;
    EXPECT_EQ(cfg.scale, before.scale);
    EXPECT_EQ(cfg.clrd, before.clrd);
    EXPECT_EQ(cfg.key_up, before.key_up);
    EXPECT_EQ(cfg.render_scale, before.render_scale);
    EXPECT_EQ(cfg.touch_side, before.touch_side);
  }
}

TEST(Validators, AcceptedTextsAreStoredTyped) {
  struct Case {
    std::string_view key, text;
    // A check per case, because the rows store different types: volume 40 becomes 0.4, stage 4a
    // becomes index 3, and audio_buffer 0 becomes an empty optional.
    std::function<bool(const PortConfig&)> holds;
  } cases[] = {
      {"scale", "+3", [](const PortConfig& c) { return c.scale == 3; }},
      {"screen_margin", "200", [](const PortConfig& c) { return c.screen_margin == 200; }},
      {"volume_bgm", "40", [](const PortConfig& c) { return c.volume_bgm == 0.4f; }},
      {"audio_buffer", "0", [](const PortConfig& c) { return !c.audio_buffer; }},
      {"audio_buffer", "512", [](const PortConfig& c) { return c.audio_buffer == 512u; }},
      {"brightness", "150", [](const PortConfig& c) { return c.brightness == 1.5f; }},
      {"touch_sens", "400", [](const PortConfig& c) { return c.touch_sens == 4.0f; }},
      {"power", "2.5", [](const PortConfig& c) { return c.power == 2.5f; }},
      {"bomb", "4", [](const PortConfig& c) { return c.bomb == 4u; }},
      {"anm_mode", "-7", [](const PortConfig& c) { return c.anm_mode == -7; }},
      {"render_scale", "02", [](const PortConfig& c) { return c.render_scale == yvex::RenderScale{false, 2}; }},
      {"render_scale", "auto", [](const PortConfig& c) { return c.render_scale.automatic; }},
      {"replay_rate", "3/4", [](const PortConfig& c) { return c.replay_rate == 2; }},
      {"replay_rate", "2/1", [](const PortConfig& c) { return c.replay_rate == 4; }},
      {"replay_rate", "8", [](const PortConfig& c) { return c.replay_rate == 6; }},
      {"language", "ru", [](const PortConfig& c) { return c.language == yvex::UiLanguage::Russian; }},
      {"game_text", "pt-br", [](const PortConfig& c) { return c.game_text == "pt-br"; }},
      {"game_text", "follow", [](const PortConfig& c) { return !c.game_text; }},
      {"input_display", "bottom-left", [](const PortConfig& c) { return c.input_display == 2; }},
      {"stage", "STAGE4A.STD", [](const PortConfig& c) { return c.stage == 3; }},
      {"player", "kelda", [](const PortConfig& c) { return c.player == 6; }},
      {"rank", "X", [](const PortConfig& c) { return c.rank == 4; }},
      {"ending", "3b", [](const PortConfig& c) { return c.ending && !c.ending->file && c.ending->shot == 3 && c.ending->letter == "b"; }},
      {"ending", "+12c", [](const PortConfig& c) { return c.ending && c.ending->shot == 12; }},
      {"ending", "ed/e1.end", [](const PortConfig& c) { return c.ending && c.ending->file == "ed/e1.end"; }},
      {"clrd", "0x10, 3", [](const PortConfig& c) { return c.clrd == std::vector<std::uint16_t>{16, 3}; }},
      {"screen_fx", "100:2,1,2,3,-4",
       [](const PortConfig& c) { return c.screen_fx == std::array<std::int64_t, 6>{100, 2, 1, 2, 3, -4}; }},
      {"shot_size", "1280x960", [](const PortConfig& c) { return c.shot_size == std::pair<std::uint32_t, std::uint32_t>{1280, 960}; }},
      {"session_dump", "10-20", [](const PortConfig& c) { return c.session_dump == std::pair<std::int64_t, std::int64_t>{10, 20}; }},
      {"anm_int", "10:1, 20:2",
       [](const PortConfig& c) {
         // The text has a space after the comma. Items are trimmed before they are split at the
         // colon, so the second pair still reads as 20 and 2.
         return c.anm_int == std::vector<std::pair<std::uint64_t, std::uint16_t>>{{10, 1}, {20, 2}};
       }},
      {"anm_pos", "192,224,-8", [](const PortConfig& c) { return c.anm_pos == std::vector<float>{192, 224, -8}; }},
      {"result_shots", "5,60", [](const PortConfig& c) { return c.result_shots == std::vector<std::uint32_t>{5, 60}; }},
      {"shot", "9223372036854775807", [](const PortConfig& c) { return c.shot == 9223372036854775807ull; }},
      {"session_rng", "-9223372036854775808", [](const PortConfig& c) { return c.session_rng == std::numeric_limits<std::int64_t>::min(); }},
      {"pack", "  ", [](const PortConfig& c) { return !c.pack; }},
      {"key_up", "KeyW , ArrowUp", [](const PortConfig& c) { return yvex::key_list_text(c.key_up) == "KeyW,ArrowUp"; }},
      {"pad_enter", "Start", [](const PortConfig& c) { return c.pad_enter == yvex::PadButtonList{9}; }},
  };
  for (const auto& c : cases) {
    // No defaults are applied here, so a field starts from its built-in value and the case tests
    // what the given text alone does to it.
    PortConfig cfg = yvex::new_config();
    auto r = check(cfg, c.key, c.text);
    // The streamed parts are evaluated only when the check fails, so error() is not called on a
    // good result.
    ASSERT_TRUE(r.ok()) << c.key << "=" << c.text << ": " << r.error();
    EXPECT_TRUE(c.holds(cfg)) << c.key << "=" << c.text;
  }
}

TEST(Validators, TouchSideMovesOnlyAnUneditedLayout) {
  PortConfig c = yvex::new_config();
  ASSERT_TRUE(check(c, "touch_side", "left").ok());
  EXPECT_EQ(c.touch_side, 1);
  // Choosing left swaps the untouched layout for the mirrored one: the first control goes from x
  // 0.3 to 1 - 0.3 = 0.7. Choosing right brings the standard layout back.
  EXPECT_FLOAT_EQ(c.touch_layout.landscape[0].x, 0.7f);
  ASSERT_TRUE(check(c, "touch_side", "right").ok());
  EXPECT_TRUE(yvex::touch_layout_eq(c.touch_layout, yvex::default_touch_layout()));

  // Once a control has been moved by hand, a change of side sets touch_side and leaves the layout
  // as it is. Mirroring it would lose the user's own positions.
  c.touch_layout.landscape[2].x = 0.5f;
  yvex::TouchLayout edited = c.touch_layout;
  ASSERT_TRUE(check(c, "touch_side", "left").ok());
  EXPECT_EQ(c.touch_side, 1);
  EXPECT_TRUE(yvex::touch_layout_eq(c.touch_layout, edited));
}

TEST(DirectStart, ReadersOfStageShotAndDifficulty) {
  // The result is an index from 0 to 8 over 1, 2, 3, 4a, 4b, 5, 6a, 6b, ex, so "3" gives 2 and 4a
  // gives 3. Bare 6, 7 and 8 give the index of the same number, while a bare 4 is refused. "idx:"
  // takes the index directly and refuses 9. The .std ending may be repeated.
  struct Stage {
    std::string_view text;
    std::optional<std::uint8_t> want;
  } stages[] = {{"3", 2},       {"stage3", 2},   {"stage3.std", 2}, {"STAGE4A.STD", 3}, {"idx:3", 3},
                {"idx:+8", 8},  {"idx:9", {}},   {"idx:", {}},      {"idx:-1", {}},     {"4", {}},
                {"6", 6},       {"8", 8},        {"7", 7},          {"extra", 8},       {"x.std.std", {}},
                {"6b.std.std", 7}, {"", {}}};
  for (const auto& s : stages) EXPECT_EQ(yvex::parse_stage_arg(s.text), s.want) << s.text;
  // Numbers run up to 11, with a plus or a leading zero allowed. A name made of two parts is an
  // entry of its own: it gives 3, while its second part alone gives 11.
  struct Shot {
    std::string_view text;
    std::optional<std::uint8_t> want;
  } shots[] = {{"12", {}}, {"+", {}}, {"-", {}}, {"011", 11}, {"+11", 11}, {"Tesk&Brimma", 3}, {"brimma", 11},
               {"", {}},   {"0", 0}};
  for (const auto& s : shots) EXPECT_EQ(yvex::parse_shot_arg(s.text), s.want) << s.text;
  // Unknown or empty text gives nullopt and not 0, because 0 is a real difficulty. Outer spaces
  // and case are ignored, and a single letter can be enough.
  EXPECT_EQ(yvex::parse_difficulty_arg(""), std::nullopt);
  EXPECT_EQ(yvex::parse_difficulty_arg(" EASY "), 0);
  EXPECT_EQ(yvex::parse_difficulty_arg("l"), 3);
  EXPECT_EQ(yvex::parse_difficulty_arg("5"), std::nullopt);
}

TEST(KeyLists, ParseAndWrite) {
  // Names must match exactly, including case. Empty text and "none" both give an empty list, which
  // is written as "none". An unknown name is reported before a list that is too long, so four good
  // keys followed by F5 complain about F5.
  struct Case {
    std::string_view text, result;  // result: normal form or the error
    bool ok;
  } cases[] = {
      {"", "none", true},
      {"  none ", "none", true},
      {"None", "None: not a bindable key name (KeyZ, ArrowUp, ShiftLeft…)", false},
      {"KeyZ, Space", "KeyZ,Space", true},
      {"keyz", "keyz: not a bindable key name (KeyZ, ArrowUp, ShiftLeft…)", false},
      {"KeyZ,KeyZ", "KeyZ is listed twice", false},
      {"KeyZ,", ": not a bindable key name (KeyZ, ArrowUp, ShiftLeft…)", false},
      {"KeyA,KeyB,KeyC,KeyD,KeyE", "at most 4 keys", false},
      {"KeyA,KeyB,KeyC,KeyD,F5", "F5: not a bindable key name (KeyZ, ArrowUp, ShiftLeft…)", false},
  };
  for (const auto& c : cases) {
    auto r = yvex::parse_key_list(c.text);
    // Stops on a mismatch, because the next line reads either value() or error() depending on the
    // expected outcome.
    ASSERT_EQ(r.ok(), c.ok) << c.text;
    EXPECT_EQ(c.ok ? yvex::key_list_text(r.value()) : r.error(), c.result) << c.text;
  }
  std::set<std::uint8_t> codes;
  for (const auto& k : yvex::BINDABLE_KEYS) {
    // Codes must be unique and a name must lead back to its own code. With a shared code, a
    // captured key could be written under another key's name.
    EXPECT_TRUE(codes.insert(k.code).second) << k.name;
    EXPECT_EQ(yvex::key_code(k.name), k.code);
  }
  auto defaults = yvex::default_key_bindings();
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    // The same index is used for the built-in bindings and the preset table, so both must keep the
    // same order. The binding's text must also equal the default text of the row that the preset
    // names.
    EXPECT_EQ(yvex::key_list_text(defaults[i]), yvex::setting_row(yvex::KEY_PRESETS[i].key).default_text);
    EXPECT_TRUE(yvex::parse_key_list(yvex::KEY_PRESETS[i].keys_wasd).ok());
  }
}

TEST(PadLists, ParseAndWrite) {
  struct Case {
    // The rules are those of the key lists, down to the limit of four. "none" counts as empty just
    // when it is the whole text: in "South,none" it is taken as a button name and refused.
    std::string_view text, result;
    bool ok;
  } cases[] = {
      {" none ", "none", true},
      {"South, East", "South,East", true},
      {"south", "south: not a bindable pad button (South, East, LeftTrigger2, RightZ…)", false},
      {"South,", ": not a bindable pad button (South, East, LeftTrigger2, RightZ…)", false},
      {"South,none", "none: not a bindable pad button (South, East, LeftTrigger2, RightZ…)", false},
      {"East,East", "East is listed twice", false},
      {"South,East,West,North,Start", "at most 4 buttons", false},
      {"South,East,West,North", "South,East,West,North", true},
      {"Select", "Select: not a bindable pad button (South, East, LeftTrigger2, RightZ…)", false},
  };
  for (const auto& c : cases) {
    auto r = yvex::parse_pad_buttons(c.text);
    ASSERT_EQ(r.ok(), c.ok) << c.text;
    EXPECT_EQ(c.ok ? yvex::pad_button_text(r.value()) : r.error(), c.result) << c.text;
  }
  auto d = yvex::default_pad_buttons();
  EXPECT_EQ(d[0], yvex::PadButtonList{0});
  EXPECT_EQ(d[3], yvex::PadButtonList{4});
  // An action may have no pad button by default, so code that uses these lists must accept an
  // empty one.
  EXPECT_TRUE(d[5].empty());
}

// A SHOT control as the examples write it.
constexpr std::string_view kShot = "shot,0.5,0.5,15,15,1,on";

TEST(TouchLayoutText, ReaderFillsInAndRefuses) {
  // Blank text gives the standard layout of the side named by the second argument, where true
  // means left and so the mirrored positions.
  auto left = yvex::parse_touch_layout("   ", true).value();
  EXPECT_FLOAT_EQ(left.landscape[0].x, 0.7f);
  EXPECT_TRUE(yvex::touch_layout_eq(yvex::parse_touch_layout("L:", false).value(), yvex::default_touch_layout()));

  // One named control is enough: it comes first, and the missing ones follow in their standard
  // order, so the list still has nine entries. The landscape list was not mentioned and stays
  // standard.
  auto p = yvex::parse_touch_layout(std::string("P:") + std::string(kShot), false).value();
  auto d = yvex::default_touch_layout();
  EXPECT_TRUE(yvex::touch_layout_eq({p.landscape, d.portrait}, d));
  ASSERT_EQ(p.portrait.size(), 9u);
  EXPECT_EQ(p.portrait[0].kind, yvex::TouchControlKind::Shot);
  EXPECT_FLOAT_EQ(p.portrait[0].x, 0.5f);
  EXPECT_EQ(p.portrait[1].kind, yvex::TouchControlKind::Move);
  EXPECT_EQ(p.portrait[3].kind, yvex::TouchControlKind::Bomb);

  EXPECT_EQ(yvex::parse_touch_layout("L: shot,0.5,0.5,15,15,2,yes", false).value().landscape[0].opacity, 1.0f);
  // Opacity is held within 0 to 1, so -1 gives 0 and the 2 above gives 1, but a width of -5 is
  // kept as written. Empty entries between semicolons are skipped.
  EXPECT_EQ(yvex::parse_touch_layout("L:shot,0.5,0.5,-5,15,-1,on;;", false).value().landscape[0].opacity, 0.0f);
  EXPECT_EQ(yvex::parse_touch_layout("L:shot,0.5,0.5,-5,15,-1,on;;", false).value().landscape[0].w, -5.0f);

  struct Bad {
    // The side letter must be upper case, and a bar with nothing after it is refused, although
    // "L:" with no controls is accepted above.
    std::string_view text, message;
  } bad[] = {
      {"L:shot,0.5,0.5,15,15,1,on|", "expected L:<controls>|P:<controls>"},
      {"X:shot,0.5,0.5,15,15,1,on", "X: expected L or P"},
      {"l:", "l: expected L or P"},
      {"L:fire,0.5,0.5,15,15,1,on", "fire: unknown control"},
      {"L: shot,1,2 ", "shot,1,2: expected name,x,y,w,h,opacity,visible"},
      {"L:shot,inf,0.5,15,15,1,on", "inf: expected a number"},
      {"L:shot,0.5,0.5,15,15,1,sure", "expected 1/0, true/false or on/off"},
  };
  for (const auto& b : bad) {
    auto r = yvex::parse_touch_layout(b.text, false);
    ASSERT_FALSE(r.ok()) << b.text;
    EXPECT_EQ(r.error(), b.message) << b.text;
  }
}

TEST(TouchLayoutText, WrittenTextReadsBackEqual) {
  // A layout that equals the standard one for its side is written as empty text, and the reader
  // turns empty text back into that standard layout. Writing and reading therefore need the same
  // side.
  EXPECT_EQ(yvex::touch_layout_text(yvex::default_touch_layout(), false), "");
  EXPECT_EQ(yvex::touch_layout_text(yvex::side_default_layout(true), true), "");
  auto layout = yvex::default_touch_layout();
  layout.landscape[4].opacity = 0.35f;
  layout.portrait[8].visible = false;
  // A third has no exact decimal form. It is written as 0.33333334, enough digits to read back as
  // the same float.
  layout.portrait[0].x = 1.0f / 3.0f;
  std::string text = yvex::touch_layout_text(layout, false);
  EXPECT_TRUE(text.starts_with("L:move,0.3,0.5,0.6,1,1,1;stick,0.1,0.7,24,24,1,1;")) << text;
  EXPECT_NE(text.find("|P:move,0.33333334,"), std::string::npos) << text;
  auto back = yvex::parse_touch_layout(text, false);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_TRUE(yvex::touch_layout_eq(back.value(), layout));

  auto mirrored = yvex::side_default_layout(true);
  std::vector<float> xs;
  for (const auto& c : mirrored.landscape) xs.push_back(c.x);
  // The floats are compared exactly, so a change in how the mirrored positions are computed may
  // fail here by one last bit.
  EXPECT_EQ(xs, (std::vector<float>{0.7f, 0.9f, 0.065f, 0.06f, 0.165f, 0.15f, 0.15f, 0.05f, 0.96f}));
  EXPECT_EQ(yvex::shortest_f32_text(24.0f), "24");
  EXPECT_EQ(yvex::shortest_f32_text(-0.5f), "-0.5");
  // Small values are written in plain decimals without an exponent, and whole numbers such as 24
  // get no decimal point.
  EXPECT_EQ(yvex::shortest_f32_text(1e-7f), "0.0000001");
}

}  // namespace
