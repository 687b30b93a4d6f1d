// The settings table: one row per setting, with the validator that stores its typed value.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "validators.hpp"
#include "yvex/fatal.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex/text.hpp"

namespace yvex {
namespace {

using settings_detail::read_list;
using settings_detail::read_pair;
using R = Result<void, std::string>;
using u64 = unsigned long long;

// Turns a message into the failed form of R. The text is copied into a std::string, so the error
// stays valid after the view that was passed in is gone. Validators return it before they assign,
// which leaves the setting at its earlier value when a text is refused.
R refuse(std::string_view message) { return err(std::string(message)); }

// Returns the zero-based index of the first word equal to the text, or nullopt when none matches.
// Choice validators store this index as the setting's value, so the order of the words passed in
// defines what each stored number means. The comparison is exact, including case, and callers trim
// the text first. For example, "sharp" in {"smooth", "sharp", "nearest"} gives 1.
std::optional<std::size_t> position_of(std::string_view text, std::initializer_list<std::string_view> words) {
  std::size_t i = 0;
  for (auto w : words) {
    if (w == text) return i;
    ++i;
  }
  return std::nullopt;
}

// ---- generic validators ----

template <auto Field>
R v_bool(PortConfig& c, std::string_view t) {
  // A failed parse leaves through YVEX_TRY, so the assignment below runs with a good value and a
  // bad text leaves the field as it was. The other validators that use the macro depend on the
  // same order: parse first, then write to the config.
  YVEX_TRY(bool b, parse_bool(t));
  c.*Field = b;
  return {};
}

// A number of type T stored as it is (into a plain or an optional field).
template <class T, auto Field>
R v_num(PortConfig& c, std::string_view t) {
  // T chooses the parser and with it the width of number that can be read: the seed row uses a
  // 16-bit type, stage_frame a 32-bit one. Where the field is an optional, the assignment also
  // marks it as set, which is how an explicit 0 stays distinct from no value.
  YVEX_TRY(T v, parse_int_of_type<T>(t));
  c.*Field = v;
  return {};
}

// A percentage read as u32, clamped, stored as a fraction.
template <auto Field, std::uint32_t Lo, std::uint32_t Hi>
R v_percent(PortConfig& c, std::string_view t) {
  YVEX_TRY(std::uint32_t v, parse_int_of_type<std::uint32_t>(t));
  // Clamping happens on the whole number before the division. With limits 50 and 200, an input of
  // 250 becomes 200 and is stored as 2.0, and 30 becomes 50 and is stored as 0.5. A number outside
  // the limits is therefore accepted and adjusted, not reported as an error.
  c.*Field = static_cast<float>(std::clamp(v, Lo, Hi)) / 100.0f;
  return {};
}

// A text stored unchanged; its syntax is read where it is used.
template <auto Field>
R v_text(PortConfig& c, std::string_view t) {
  c.*Field = std::string(t);
  return {};
}

// The text is neither trimmed nor looked up on disk, so this validator always succeeds and a
// missing folder has to be noticed where the path is used. Spaces at the ends stay part of the
// path, and an empty text is stored as an empty path.
template <auto Field>
R v_path(PortConfig& c, std::string_view t) {
  c.*Field = std::filesystem::path(std::string(t));
  return {};
}

template <auto Field>
R v_keys(PortConfig& c, std::string_view t) {
  // The whole list is parsed into a local before the field is touched, so one bad key name cannot
  // leave a half-replaced binding. On success the new list replaces the old one; the two are not
  // merged.
  YVEX_TRY(KeyList keys, parse_key_list(t));
  c.*Field = std::move(keys);
  return {};
}

template <auto Field>
R v_pad(PortConfig& c, std::string_view t) {
  // Works like v_keys but with the gamepad button parser: the complete list must parse before it
  // replaces the previous one.
  YVEX_TRY(PadButtonList buttons, parse_pad_buttons(t));
  c.*Field = std::move(buttons);
  return {};
}

// ---- rows with their own rules ----

R v_scale(PortConfig& c, std::string_view t) {
  YVEX_TRY(std::uint32_t v, parse_int_of_type<std::uint32_t>(t));
  // A scale outside 1 to 4 is refused with a message, unlike the percentages of v_percent, which
  // are moved to the nearest limit. So 0 and 5 both leave the old scale in place. The limits
  // repeat those of the scale row's k_int(1, 4) and have to change together with them.
  if (v < 1 || v > 4) return refuse("expected 1-4");
  c.scale = v;
  return {};
}

R v_screen_margin(PortConfig& c, std::string_view t) {
  YVEX_TRY(std::uint32_t v, parse_int_of_type<std::uint32_t>(t));
  // Large margins are cut to 200 without an error: 500 is stored as 200, while 0 stays 0 and means
  // no margin. The cap matches the upper limit given in the screen_margin row.
  c.screen_margin = std::min<std::uint32_t>(v, 200);
  return {};
}

R v_audio_buffer(PortConfig& c, std::string_view t) {
  YVEX_TRY(std::uint32_t v, parse_int_of_type<std::uint32_t>(t));
  // Zero is turned into an empty optional, the request for the device's own buffer size, so
  // readers of the field need not treat 0 as a frame count. Any other number is capped at 8192:
  // 512 is stored as 512 and 10000 as 8192.
  c.audio_buffer = v == 0 ? std::nullopt : std::optional<std::uint32_t>(std::min<std::uint32_t>(v, 8192));
  return {};
}

// Converts a percentage to a fraction as v_percent does, but divides the number exactly as it was
// read: 100 is stored as 1.0 and 250 as 2.5. It is used by the touch sensitivity and touch opacity
// rows.
template <auto Field>
R v_plain_percent(PortConfig& c, std::string_view t) {
  YVEX_TRY(std::uint32_t v, parse_int_of_type<std::uint32_t>(t));
  c.*Field = static_cast<float>(v) / 100.0f;
  return {};
}

R v_power(PortConfig& c, std::string_view t) {
  YVEX_TRY(float v, parse_f32(t));
  // A power that is not a number would reach the game as garbage; refuse it like a range miss.
  if (std::isnan(v)) return refuse("expected 0-128");
  c.power = v;
  return {};
}

R v_bomb(PortConfig& c, std::string_view t) {
  YVEX_TRY(std::size_t v, parse_int_of_type<std::size_t>(t));
  // Five kinds are accepted, numbered 0 to 4. The number is unsigned, so this one comparison
  // covers the whole range. The bomb row's k_int(0, 4) and its help text state the same limits.
  if (v >= 5) return refuse("expected 0-4");
  c.bomb = v;
  return {};
}

R v_language(PortConfig& c, std::string_view t) {
  // Trimming just narrows the view, so no text is copied. The comparisons below are
  // case-sensitive: " en " is accepted and "EN" is refused.
  t = trim_unicode(t);
  if (t == "auto") {
    // An empty optional stands for the system's language. It is a state of its own, so choosing
    // auto after a fixed language really clears that earlier choice.
    c.language = std::nullopt;
  } else if (t == "ja") {
    c.language = UiLanguage::Japanese;
  } else if (t == "en") {
    c.language = UiLanguage::English;
  } else if (t == "ru") {
    c.language = UiLanguage::Russian;
  } else {
    // Reached without any assignment, so an unknown word keeps the current language. A new
    // language needs a branch above, this message, and entries in kLanguageChoices and
    // kWordsLanguage.
    return refuse("expected auto, ja, en or ru");
  }
  return {};
}

R v_game_text(PortConfig& c, std::string_view t) {
  t = trim_unicode(t);
  if (t == "follow") {
    // "follow" is stored as an empty optional, meaning that the game text takes the screen
    // language. It has to be tested before the general check below, because it consists of
    // lower-case letters and would otherwise be stored as if it were a language code.
    c.game_text = std::nullopt;
    return {};
  }
  // Checks the form of a language code, not whether a translation for it is installed. It must
  // have 1 to 32 bytes made of lower-case ASCII letters, digits and hyphens, so "pt-br" passes
  // while "pt_BR" fails on both the underscore and the capitals. The test for an empty text is
  // needed because all_of is true for an empty range.
  bool ok = !t.empty() && t.size() <= 32 && std::all_of(t.begin(), t.end(), [](char ch) {
    return ch == '-' || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z');
  });
  if (!ok) return refuse("expected follow, ja or a language code (en, pt-br…)");
  c.game_text = std::string(t);
  return {};
}

// A choice stored as its position in the word list.
#define YVEX_CHOICE_VALIDATOR(name, field, message, ...)             \
  R name(PortConfig& c, std::string_view t) {                        \
    auto i = position_of(trim_unicode(t), {__VA_ARGS__});            \
    if (!i) return refuse(message);                                  \
    c.field = static_cast<std::uint8_t>(*i);                         \
    return {};                                                       \
  }

// Each call defines one validator that trims the text, looks it up in the listed words and stores
// the position. Here "smooth" becomes 0, "sharp" 1 and "nearest" 2, so inserting a word in the
// middle would shift the meaning of the numbers after it. The words must also agree with the
// matching choices array further down: a word offered there but absent here would be refused when
// it is picked.
YVEX_CHOICE_VALIDATOR(v_scale_filter, scale_filter, "expected smooth, sharp or nearest", "smooth", "sharp", "nearest")
YVEX_CHOICE_VALIDATOR(v_color_filter, color_filter, "expected off, protan, deutan, tritan or high_contrast", "off",
                      "protan", "deutan", "tritan", "high_contrast")
YVEX_CHOICE_VALIDATOR(v_hitboxes, hitboxes, "expected off, player or all", "off", "player", "all")
YVEX_CHOICE_VALIDATOR(v_screenshot_size, screenshot_size, "expected game or window", "game", "window")
YVEX_CHOICE_VALIDATOR(v_touch, touch, "expected auto, on or off", "auto", "on", "off")
YVEX_CHOICE_VALIDATOR(v_touch_move, touch_move, "expected drag, stick or fixed", "drag", "stick", "fixed")
YVEX_CHOICE_VALIDATOR(v_touch_focus, touch_focus, "expected hold or toggle", "hold", "toggle")
#undef YVEX_CHOICE_VALIDATOR

R v_render_scale(PortConfig& c, std::string_view t) {
  t = trim_unicode(t);
  if (t == "auto") {
    // The first member records that the scale follows the window. The second still gets a valid
    // factor of 1, so it holds a usable number in automatic mode as well.
    c.render_scale = {true, 1};
    return {};
  }
  // The result is kept in a variable and not passed through YVEX_TRY, so that text which is no
  // number gets the same message as a number out of range, one that also names auto.
  auto v = parse_int_of_type<std::uint32_t>(t);
  // The order of the tests matters: value() may be read only after ok() has been checked, and the
  // short-circuit guarantees that. "2" passes and is stored as {false, 2}; "0", "4", "-1" and
  // "big" all end in the same refusal.
  if (t.starts_with('-') || !v.ok() || v.value() < 1 || v.value() > 3) return refuse("expected 1, 2, 3 or auto");
  c.render_scale = {false, v.value()};
  return {};
}

R v_input_display(PortConfig& c, std::string_view t) {
  t = trim_unicode(t);
  // "off" is handled apart from the corners and stored as an empty optional, which keeps the
  // numbers 0 to 3 free for the four corners.
  if (t == "off") {
    c.input_display = std::nullopt;
    return {};
  }
  // The corner's position is the stored value: top-left is 0 and bottom-right is 3.
  // kInputDisplayChoices begins with "off", so an index into that array is one higher than the
  // number stored here and the two must not be mixed up.
  auto i = position_of(t, {"top-left", "top-right", "bottom-left", "bottom-right"});
  if (!i) return refuse("expected off, top-left, top-right, bottom-left or bottom-right");
  c.input_display = static_cast<std::uint8_t>(*i);
  return {};
}

R v_touch_side(PortConfig& c, std::string_view t) {
  // Position 0 is right and 1 is left. The comparisons with 1 in this function and in
  // v_touch_layout depend on that order.
  auto i = position_of(trim_unicode(t), {"right", "left"});
  if (!i) return refuse("expected right or left");
  // A layout still at the old side's default follows the side; an edited one stays.
  if (touch_layout_eq(c.touch_layout, side_default_layout(c.touch_side == 1))) {
    // For example, with the right side stored and its default layout untouched, choosing left
    // makes *i equal to 1 and installs the left default. If a single button had been moved, the
    // comparison above would fail and the edited layout would remain while the side still changes.
    c.touch_layout = side_default_layout(*i == 1);
  }
  // The side is written last because the comparison above needs the old side to know which default
  // the layout should be compared with. Writing it earlier would compare a right-hand layout with
  // the left-hand default and take it for an edited one.
  c.touch_side = static_cast<std::uint8_t>(*i);
  return {};
}

R v_touch_layout(PortConfig& c, std::string_view t) {
  // The parser is given the side that is stored at this moment, so the result can depend on
  // whether touch_side was applied first. In the table the touch_side row comes before
  // touch_layout; keep that order when rows are applied one after the other.
  YVEX_TRY(TouchLayout layout, parse_touch_layout(t, c.touch_side == 1));
  c.touch_layout = std::move(layout);
  return {};
}

R v_pack(PortConfig& c, std::string_view t) {
  t = trim_unicode(t);
  // A blank text clears the choice, which the row describes as using the pack of the game text
  // language. This differs from v_path, where an empty text is stored as an empty path.
  c.pack = t.empty() ? std::nullopt : std::optional<std::filesystem::path>(std::string(t));
  return {};
}

R v_stage(PortConfig& c, std::string_view t) {
  // The parser accepts more than the words offered as choices: the row's help text also names
  // forms such as stage3.std and idx:N. The choices array is therefore a list of suggestions for
  // this row and not the full set of valid inputs.
  auto s = parse_stage_arg(t);
  if (!s) return refuse("unknown stage");
  c.stage = s;
  return {};
}

R v_player(PortConfig& c, std::string_view t) {
  // The accepted spellings are decided by the parser; the row's help text lists teams, single
  // characters and the numbers 0-11. A failed parse is reported here with a short message, and the
  // earlier choice is kept.
  auto s = parse_shot_arg(t);
  if (!s) return refuse("unknown shot type");
  c.player = s;
  return {};
}

R v_rank(PortConfig& c, std::string_view t) {
  // As with the stage and the shot type, the result is tested before it is stored, so an unknown
  // word cannot clear a difficulty chosen earlier.
  auto s = parse_difficulty_arg(t);
  if (!s) return refuse("unknown difficulty");
  c.rank = s;
  return {};
}

R v_replay_rate(PortConfig& c, std::string_view t) {
  t = trim_unicode(t);
  // The position of the first slash decides which of the two comparisons below is used. A second
  // slash ends up in the denominator part, so "1/2/3" compares "2/3" with a single number and
  // cannot match.
  auto slash = t.find('/');
  for (std::size_t i = 0; i < REPLAY_RATES.size(); ++i) {
    auto [n, d] = REPLAY_RATES[i];
    // Without a slash, just entries with denominator 1 may match. That condition is needed because
    // 1/4, 1/2 and 1 share the numerator 1, and a plain "1" must not select one of the fractions.
    // With a slash, both parts are compared as text with the numbers of the entry, so "1/2"
    // matches but "01/2" does not, and fractions are not reduced.
    bool match = slash == std::string_view::npos
                     ? d == 1 && t == std::to_string(n)
                     : t.substr(0, slash) == std::to_string(n) && t.substr(slash + 1) == std::to_string(d);
    if (match) {
      // The index into REPLAY_RATES is stored, not the rate itself. Readers must look it up in the
      // same table, and reordering that table changes what a stored number selects.
      c.replay_rate = static_cast<std::uint8_t>(i);
      return {};
    }
  }
  // The list of rates is written out here, in kReplayRateChoices, in kWordsReplayRate and in the
  // row's help text, so a change to REPLAY_RATES has to be repeated in each of them.
  return refuse("expected 1/4, 1/2, 3/4, 1, 2, 4 or 8");
}

// Counts UTF-8 characters by counting the bytes that do not continue one. Continuation bytes have
// the bit pattern 10xxxxxx, which the mask 0xC0 reduces to 0x80. "3a" counts as 2, and "日本" counts
// as 2 although it takes six bytes.
std::size_t char_count(std::string_view t) {
  return static_cast<std::size_t>(std::count_if(t.begin(), t.end(), [](char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  }));
}

R v_ending(PortConfig& c, std::string_view t) {
  // Spaces around the whole argument are dropped here, before its two forms are told apart. A
  // space inside the shot form is still refused further down.
  t = trim_unicode(t);
  if (char_count(t) >= 4 && t.ends_with(".end")) {
    // The file form fills the path and leaves shot 0 and an empty letter as fillers, so readers
    // have to test the path first. This form is tried before the shot form, and the file is not
    // opened here.
    c.ending = EndingChoice{std::filesystem::path(std::string(t)), 0, {}};
    return {};
  }
  // The last character is the letter; the rest is the shot number.
  std::size_t last = t.size();
  while (last > 0 && (static_cast<unsigned char>(t[last - 1]) & 0xC0) == 0x80) --last;
  // The loop above stops just behind the first byte of the last character, and this step moves
  // onto that byte, so the text is never cut inside a multi-byte character. For "3a", last goes
  // from 2 to 1, giving the number "3" and the letter "a". The guard keeps an empty text from
  // wrapping the unsigned index below zero.
  if (last > 0) --last;
  // Two characters are the minimum for a number followed by a letter. With a lone "a", last is 0
  // and the number part would be empty.
  if (char_count(t) >= 2) {
    std::string_view number = t.substr(0, last);
    if (!number.starts_with('-')) {
      // The shot number must fit in 8 bits. ok() is tested before value() is used, and the
      // comparison with the trimmed text refuses a gap before the letter: in "3 a" the number part
      // is "3 ", which trimming would change.
      if (auto shot = parse_int_of_type<std::uint8_t>(number); shot.ok() && trim_unicode(number) == number) {
        // The shot form leaves the path empty, which is what sets it apart from a .end file. The
        // letter is copied from last to the end of the text, so all bytes of that character are
        // kept.
        c.ending = EndingChoice{std::nullopt, shot.value(), std::string(t.substr(last))};
        return {};
      }
    }
  }
  // The inner tests have no messages of their own; a missing number, a minus sign, a number that
  // is too large or a stray space all fall through to this refusal.
  return refuse("expected <shot><a|b|c> or a .end file");
}

R v_clrd(PortConfig& c, std::string_view t) {
  YVEX_TRY(auto masks, read_list<std::uint16_t>(t, ",", parse_mask_u16));
  // Every item has been parsed as a 16-bit mask by now, the shot number included. The shot and its
  // first clear mask are required and the third value is optional, so "2" alone is refused while
  // "2,1" is accepted.
  if (masks.size() < 2) return refuse("expected <shot>,<any>[,<nc>]");
  c.clrd = std::move(masks);
  return {};
}

R v_screen_fx(PortConfig& c, std::string_view t) {
  // Both separators are passed to one list reader, so the colon after the frame is treated like a
  // comma. "120:3,0,0,0,0" yields six numbers in order: the frame 120, the effect 3 and four
  // parameters.
  YVEX_TRY(auto numbers, read_list<std::int64_t>(t, ":,", parse_int_of_type<std::int64_t>));
  // This check has to stay before the copy below. The array has exactly six elements, so a longer
  // list would be written past its end, and a shorter one would leave trailing zeros that look
  // like real parameters.
  if (numbers.size() != 6) return refuse("expected 6 numbers");
  std::array<std::int64_t, 6> fx{};
  std::copy(numbers.begin(), numbers.end(), fx.begin());
  c.screen_fx = fx;
  return {};
}

R v_shot_size(PortConfig& c, std::string_view t) {
  // The extra parentheses around the call are needed because the preprocessor does not group by
  // angle brackets: the comma between the template arguments would otherwise split the macro's
  // argument. "800x600" is stored as the pair 800 and 600, width first.
  YVEX_TRY(auto size, (read_pair<std::uint32_t, std::uint32_t>(t, 'x', parse_int_of_type<std::uint32_t>,
                                                              parse_int_of_type<std::uint32_t>)));
  c.shot_size = size;
  return {};
}

R v_session_dump(PortConfig& c, std::string_view t) {
  // The two numbers are signed 64-bit values separated by a hyphen, so "100-200" becomes the pair
  // 100 and 200. As in v_shot_size, the outer parentheses protect the template comma from the
  // macro.
  YVEX_TRY(auto range, (read_pair<std::int64_t, std::int64_t>(t, '-', parse_int_of_type<std::int64_t>,
                                                              parse_int_of_type<std::int64_t>)));
  c.session_dump = range;
  return {};
}

// Parses one frame:interrupt item and serves v_anm_int as the item parser for its list. "60:7"
// gives frame 60 and interrupt 7, while "60:0" and "60:40000" are refused although both fit the
// unsigned 16-bit type.
Result<std::pair<std::uint64_t, std::uint16_t>, std::string> anm_interrupt(std::string_view item) {
  YVEX_TRY(auto p, (read_pair<u64, std::uint16_t>(item, ':', parse_int_of_type<u64>,
                                                  parse_int_of_type<std::uint16_t>)));
  // A sprite's pending interrupt is a signed 16-bit number and 0 means none.
  if (p.second == 0 || p.second > 32767) return err(std::string("expected an interrupt 1..32767"));
  // The frame is read as unsigned long long but returned as std::uint64_t. On some 64-bit
  // platforms these are distinct types of the same width, so the pair is rebuilt with the type the
  // list expects.
  return std::pair<std::uint64_t, std::uint16_t>{p.first, p.second};
}

R v_anm_int(PortConfig& c, std::string_view t) {
  // The comma separates the items and anm_interrupt reads the colon within each one, so
  // "60:1,120:7" becomes two pairs in the order written. The new list replaces the earlier one as
  // a whole.
  YVEX_TRY(auto list, (read_list<std::pair<std::uint64_t, std::uint16_t>>(t, ",", anm_interrupt)));
  c.anm_int = std::move(list);
  return {};
}

R v_anm_pos(PortConfig& c, std::string_view t) {
  // The numbers keep their order: "320,240,16" is stored as X, Y and the optional step. How many
  // values were given can be read from the list's size.
  YVEX_TRY(auto list, read_list<float>(t, ",", parse_f32));
  c.anm_pos = std::move(list);
  return {};
}

R v_result_shots(PortConfig& c, std::string_view t) {
  // Frame numbers are kept in the order given and are neither sorted nor freed of duplicates in
  // this function.
  YVEX_TRY(auto list, read_list<std::uint32_t>(t, ",", parse_int_of_type<std::uint32_t>));
  c.result_shots = std::move(list);
  return {};
}

R v_shot(PortConfig& c, std::string_view t) {
  // The frame is parsed with the full unsigned 64-bit type, while the row describes the range up
  // to the signed 64-bit maximum, because a SettingKind keeps its limits in signed numbers.
  YVEX_TRY(u64 v, parse_int_of_type<u64>(t));
  c.shot = v;
  return {};
}

// ---- kinds, flags and word lists ----

constexpr SettingKind k_bool() { return {SettingKindTag::Bool}; }
// Both limits are inclusive. They describe the range to whoever shows the setting, for instance
// value_syntax; the validator in the row applies its own rule and receives no kind. A changed
// limit therefore has to be changed in both places.
constexpr SettingKind k_int(std::int64_t lo, std::int64_t hi) { return {SettingKindTag::Int, lo, hi}; }
// Takes a view of the words and not a copy, so the array behind it must live as long as the row.
// The constexpr arrays at namespace scope below meet that; a local array would not.
constexpr SettingKind k_choice(std::span<const std::string_view> c) { return {SettingKindTag::Choice, 0, 0, c}; }
// The hint is a ready-made description of the syntax, which value_syntax returns unchanged. It has
// no part in checking the input.
constexpr SettingKind k_text(std::string_view hint) { return {SettingKindTag::Text, 0, 0, {}, hint}; }
constexpr SettingKind k_folder() { return {SettingKindTag::Folder}; }
constexpr SettingKind k_file() { return {SettingKindTag::File}; }

// Persistent (user) row and developer row.
constexpr SettingFlags user(std::uint8_t page, std::uint8_t platforms, bool in_menu = false) {
  // The first two values tell the two kinds of row apart: 0, 1 here and 1, 0 in dev(). The page is
  // the index used by settings_page_key and settings_page_heading, so user(5, 3) puts a row on the
  // keyboard page. in_menu becomes 0 or 1 and is off unless a row asks for it.
  return {0, 1, static_cast<std::uint8_t>(in_menu), page, platforms};
}
// Developer rows always carry 0 in the place where user() stores in_menu, so a row has to be built
// with user() to be flagged for the menu.
constexpr SettingFlags dev(std::uint8_t page, std::uint8_t platforms) { return {1, 0, 0, page, platforms}; }

// These arrays hold the words as the validators expect them. Their order is the order of the
// choices, and value_syntax joins them with bars, here into "auto|ja|en|ru".
constexpr std::string_view kLanguageChoices[] = {"auto", "ja", "en", "ru"};
// Lists just the two values that exist without an installed translation. v_game_text accepts
// further codes such as "en" or "pt-br", so a stored value need not be in this array.
constexpr std::string_view kGameTextChoices[] = {"follow", "ja"};
constexpr std::string_view kScaleFilterChoices[] = {"smooth", "sharp", "nearest"};
constexpr std::string_view kRenderScaleChoices[] = {"1", "2", "3", "auto"};
constexpr std::string_view kColorFilterChoices[] = {"off", "protan", "deutan", "tritan", "high_contrast"};
constexpr std::string_view kHitboxChoices[] = {"off", "player", "all"};
constexpr std::string_view kScreenshotChoices[] = {"game", "window"};
// "off" takes index 0 here, while v_input_display stores no number for it and starts counting at
// top-left.
constexpr std::string_view kInputDisplayChoices[] = {"off", "top-left", "top-right", "bottom-left", "bottom-right"};
constexpr std::string_view kTouchChoices[] = {"auto", "on", "off"};
constexpr std::string_view kTouchMoveChoices[] = {"drag", "stick", "fixed"};
constexpr std::string_view kTouchSideChoices[] = {"right", "left"};
constexpr std::string_view kTouchFocusChoices[] = {"hold", "toggle"};
// With nine entries this list is still short enough for value_syntax to print in full; a tenth
// would turn the printed form into NAME.
constexpr std::string_view kStageChoices[] = {"1", "2", "3", "4a", "4b", "5", "6a", "6b", "ex"};
// Four teams come first, followed by their eight members in the same order. That makes twelve
// entries, so value_syntax prints NAME in place of the list.
constexpr std::string_view kPlayerChoices[] = {"talvi&oresse", "kelda&nuvi", "ilvane&dovra", "tesk&brimma",
                                               "talvi",        "oresse",     "kelda",        "nuvi",
                                               "ilvane",       "dovra",      "tesk",         "brimma"};
constexpr std::string_view kRankChoices[] = {"easy", "normal", "hard", "extreme", "extra"};
constexpr std::string_view kReplayRateChoices[] = {"1/4", "1/2", "3/4", "1", "2", "4", "8"};

// Each entry pairs a value's text with the label shown for it. The first part must be spelled
// exactly like the word the validator accepts; the second is display text and can be changed
// freely.
constexpr ValueWord kWordsLanguage[] = {{"auto", "System"}, {"ja", "日本語"}, {"en", "English"}, {"ru", "Русский"}};
constexpr ValueWord kWordsGameText[] = {{"follow", "Same as the screens"}, {"ja", "日本語 (original)"}};
constexpr ValueWord kWordsScaleFilter[] = {{"smooth", "Smooth"}, {"sharp", "Sharp"}, {"nearest", "Pixelated"}};
// The labels are the base size of 640×480 multiplied by the value, so 3 gives 1920×1440. They are
// plain text and do not follow a change of the base size.
constexpr ValueWord kWordsRenderScale[] = {
    {"1", "640×480"}, {"2", "1280×960"}, {"3", "1920×1440"}, {"auto", "Fit window"}};
constexpr ValueWord kWordsColorFilter[] = {{"off", "Off"},
                                           {"protan", "Protanopia"},
                                           {"deutan", "Deuteranopia"},
                                           {"tritan", "Tritanopia"},
                                           {"high_contrast", "High contrast"}};
constexpr ValueWord kWordsHitboxes[] = {{"off", "Off"}, {"player", "Player"}, {"all", "All"}};
constexpr ValueWord kWordsScreenshot[] = {{"game", "640×480"}, {"window", "Window size"}};
constexpr ValueWord kWordsInputDisplay[] = {{"off", "Off"},
                                            {"top-left", "Top left"},
                                            {"top-right", "Top right"},
                                            {"bottom-left", "Bottom left"},
                                            {"bottom-right", "Bottom right"}};
constexpr ValueWord kWordsTouch[] = {{"auto", "Auto"}, {"on", "On"}, {"off", "Off"}};
constexpr ValueWord kWordsTouchMove[] = {{"drag", "Drag"}, {"stick", "Floating stick"}, {"fixed", "Fixed stick"}};
constexpr ValueWord kWordsTouchSide[] = {{"right", "Right"}, {"left", "Left"}};
constexpr ValueWord kWordsTouchFocus[] = {{"hold", "Hold"}, {"toggle", "Toggle"}};
// The empty text comes first because it is this row's default: no stage chosen, shown as "Off". It
// is missing from kStageChoices, whose words are the ones that name a stage. The shot type and
// difficulty tables below treat their empty default the same way.
constexpr ValueWord kWordsStage[] = {{"", "Off"},         {"1", "Stage 1"},  {"2", "Stage 2"}, {"3", "Stage 3"},
                                     {"4a", "Stage 4A"},  {"4b", "Stage 4B"}, {"5", "Stage 5"}, {"6a", "Final A"},
                                     {"6b", "Final B"},   {"ex", "Extra"}};
constexpr ValueWord kWordsPlayer[] = {{"", "Default"},
                                      {"talvi&oresse", "Talvi & Oresse"},
                                      {"kelda&nuvi", "Kelda & Nuvi"},
                                      {"ilvane&dovra", "Ilvane & Dovra"},
                                      {"tesk&brimma", "Tesk & Brimma"},
                                      {"talvi", "Talvi"},
                                      {"oresse", "Oresse"},
                                      {"kelda", "Kelda"},
                                      {"nuvi", "Nuvi"},
                                      {"ilvane", "Ilvane"},
                                      {"dovra", "Dovra"},
                                      {"tesk", "Tesk"},
                                      {"brimma", "Brimma"}};
constexpr ValueWord kWordsRank[] = {{"", "Default"}, {"easy", "Easy"},       {"normal", "Normal"},
                                    {"hard", "Hard"}, {"extreme", "Extreme"}, {"extra", "Extra"}};
constexpr ValueWord kWordsReplayRate[] = {{"1/4", "¼×"}, {"1/2", "½×"}, {"3/4", "¾×"}, {"1", "1×"},
                                          {"2", "2×"},   {"4", "4×"},   {"8", "8×"}};
// The short tables from here on name just the special values and are shared by several rows. A
// volume of 0 is labelled "Off" through this one, while a volume of 70 has no entry.
constexpr ValueWord kWordsZeroOff[] = {{"0", "Off"}};
constexpr ValueWord kWordsZeroAuto[] = {{"0", "Auto"}};
constexpr ValueWord kWordsZeroNone[] = {{"0", "None"}};
constexpr ValueWord kWordsNormal100[] = {{"100", "Normal"}};
constexpr ValueWord kWordsNotBound[] = {{"none", "Not bound"}};
constexpr ValueWord kWordsEmptyDefault[] = {{"", "Default"}};
constexpr ValueWord kWordsEmptyOff[] = {{"", "Off"}};
constexpr ValueWord kWordsEmptyRandom[] = {{"", "Random"}};
constexpr ValueWord kWordsSaveDir[] = {{"", "Port config folder (default)"}};
constexpr ValueWord kWordsPack[] = {{"", "By game text language"}};
constexpr ValueWord kWordsReplaySpeed[] = {{"0", "Normal"}, {"1", "Slowdown"}, {"2", "Fast"}};
// Only the unset state and the value 4 have a label here, although v_bomb also accepts 0 to 3.
constexpr ValueWord kWordsBomb[] = {{"", "Off"}, {"4", "Dissolve spell"}};

constexpr std::string_view kHintKeys = "KEY[,KEY…] | none";
constexpr std::string_view kHintPad = "BUTTON[,BUTTON…] | none";

// A macro and not a constant, because the compiler joins neighbouring string literals and the pad
// rows rely on that to build their help text in place. A string_view could not be put next to a
// literal that way.
#define YVEX_PAD_NAMES                                                                                     \
  "South, East, West, North, LeftTrigger, RightTrigger, LeftTrigger2, RightTrigger2, Start, LeftThumb, " \
  "RightThumb, LeftZ, RightZ or RightStickUp / Down / Left / Right, comma-separated, or none"

// The limits are written as 64-bit literals because SettingKind stores min and max as
// std::int64_t, which holds the whole unsigned 32-bit range without wrapping.
constexpr std::int64_t kU32Max = 4294967295LL;
constexpr std::int64_t kI32Max = 2147483647LL;
constexpr std::int64_t kI64Max = 9223372036854775807LL;
// Written as the negated maximum minus one because 9223372036854775808 does not fit in a signed
// 64-bit literal, so the minimum cannot be written directly with a minus sign in front.
constexpr std::int64_t kI64Min = -kI64Max - 1;

using C = PortConfig;

}  // namespace

// Each row reads: kind, key, environment variable, default as text, label, short description,
// unit, value labels, help text, validator, flags. Keys must be lower case with underscores,
// because find_setting_row converts the wanted name to that form before comparing. An empty
// default means that nothing is chosen. The position of a row is its identity for row_index, so
// inserting or moving a row changes the indices after it. More rows than kSettingCount do not
// compile, and the count has to grow with the table.
const std::array<SettingEntry, kSettingCount> ENTRIES = {{
    {k_folder(), "game_dir", "YVEX_DIR", "", "Game folder", "Folder with yvex.dat and lyrix.dat", "", {},
     "game folder with yvex.dat and lyrix.dat (also the first plain argument)", v_path<&C::game_dir>, user(0, 1)},
    {k_choice(kLanguageChoices), "language", "YVEX_LANGUAGE", "auto", "Language",
     "Language of the launcher and the port menu", "", kWordsLanguage,
     "language of the launcher and the menus: auto (the system's language), ja, en or ru", v_language,
     user(1, 7, true)},
    {k_choice(kGameTextChoices), "game_text", "YVEX_GAME_TEXT", "follow", "Game text language",
     "Language of the in-game text", "", kWordsGameText,
     "language of dialogue and other game text: follow (the screen language), ja (original) or the code of an "
     "installed translation (en, ru, de, pt-br…)",
     v_game_text, user(1, 7)},
    {k_int(1, 4), "scale", "YVEX_SCALE", "1", "Window scale", "Window size as a multiple of 640×480", "×", {},
     "window size as a multiple of 640×480", v_scale, user(2, 1)},
    {k_bool(), "fullscreen", "YVEX_FULLSCREEN", "off", "Fullscreen", "Start in fullscreen; F11 or Alt+Enter switches",
     "", {}, "start in fullscreen (F11 or Alt+Enter switches while playing)", v_bool<&C::fullscreen>, user(2, 1)},
    {k_bool(), "vsync", "YVEX_VSYNC", "on", "Vertical sync", "Wait for the display's refresh; avoids tearing", "", {},
     "wait for the display's vertical refresh (on avoids tearing, off lowers the latency)", v_bool<&C::vsync>,
     user(2, 7)},
    {k_int(0, 200), "screen_margin", "YVEX_SCREEN_MARGIN", "0", "Screen margin",
     "Space kept free around the picture", " dp", kWordsZeroOff,
     "margin around the picture in dp, for screens with rounded corners or cut-outs (0 = off)", v_screen_margin,
     user(2, 6)},
    {k_bool(), "launcher", "YVEX_LAUNCHER", "on", "Launcher", "Show the launcher before the game starts", "", {},
     "show the launcher at start (off: the game starts at once; hold Shift while yvex starts to show it)",
     v_bool<&C::launcher>, user(2, 3)},
    {k_bool(), "update_check", "YVEX_UPDATE_CHECK", "on", "Check for updates", "Look for a new release once a day",
     "", {}, "look for a new release once a day and offer it in the launcher", v_bool<&C::update_check>,
     user(2, 5)},
    {k_bool(), "discord", "YVEX_DISCORD", "off", "Discord status", "Show what you play in Discord", "", {},
     "show the stage and the shot type as your Discord status (needs the Discord desktop client)",
     v_bool<&C::discord>, user(2, 1)},
    {k_bool(), "pause_unfocused", "YVEX_PAUSE_UNFOCUSED", "on", "Pause when unfocused",
     "Open the port menu when the window loses focus", "", {},
     "pause the game with the port menu when the window loses focus", v_bool<&C::pause_unfocused>,
     user(2, 7, true)},
    {k_choice(kScaleFilterChoices), "scale_filter", "YVEX_SCALE_FILTER", "sharp", "Scaling filter",
     "How the picture is scaled to the window", "", kWordsScaleFilter,
     "scaling filter: smooth (blurred), sharp (crisp pixels with soft edges) or nearest (pixelated)",
     v_scale_filter, user(2, 7, true)},
    {k_bool(), "integer_scale", "YVEX_INTEGER_SCALE", "off", "Integer scaling", "Scale by whole multiples only", "",
     {}, "scale the picture by whole multiples only, with borders around it", v_bool<&C::integer_scale>,
     user(2, 7, true)},
    {k_choice(kRenderScaleChoices), "render_scale", "YVEX_RENDER_SCALE", "1", "Render scale",
     "Resolution the game is drawn at", "", kWordsRenderScale,
     "resolution the game is drawn at: 1, 2 or 3 times 640×480, or auto to fit the window", v_render_scale,
     user(2, 7, true)},
    {k_int(0, 100), "volume_master", "YVEX_VOLUME_MASTER", "100", "Master volume", "Volume of all sound", "%",
     kWordsZeroOff, "overall volume in percent (0 = silent)", v_percent<&C::volume_master, 0, 100>,
     user(3, 7, true)},
    {k_int(0, 100), "volume_bgm", "YVEX_VOLUME_BGM", "100", "Music volume", "Volume of the music", "%",
     kWordsZeroOff, "music volume in percent (0 = off)", v_percent<&C::volume_bgm, 0, 100>, user(3, 7, true)},
    {k_int(0, 100), "volume_se", "YVEX_VOLUME_SE", "100", "Effects volume", "Volume of the sound effects", "%",
     kWordsZeroOff, "sound-effect volume in percent (0 = off)", v_percent<&C::volume_se, 0, 100>,
     user(3, 7, true)},
    {k_bool(), "mute_unfocused", "YVEX_MUTE_UNFOCUSED", "on", "Mute when unfocused",
     "Silence the game when the window loses focus", "", {}, "mute all sound while the window is not focused",
     v_bool<&C::mute_unfocused>, user(3, 3, true)},
    {k_bool(), "now_playing", "YVEX_NOW_PLAYING", "off", "Now playing", "Show the title of each new music track",
     "", {}, "show the music title for a moment when a new track starts", v_bool<&C::now_playing>,
     user(3, 7, true)},
    {k_int(0, 8192), "audio_buffer", "YVEX_AUDIO_BUFFER", "0", "Audio buffer",
     "Output buffer size; larger fixes crackling", " frames", kWordsZeroAuto,
     "audio output buffer in frames (0 = the device default); raise it if the sound crackles", v_audio_buffer,
     user(3, 3)},
    {k_choice(kColorFilterChoices), "color_filter", "YVEX_COLOR_FILTER", "off", "Colour filter",
     "Colours adjusted for colour vision deficiency", "", kWordsColorFilter,
     "colour filter: off, protan, deutan or tritan (for colour vision deficiency) or high_contrast",
     v_color_filter, user(4, 7, true)},
    {k_int(50, 200), "brightness", "YVEX_BRIGHTNESS", "100", "Brightness",
     "Gamma of the picture; higher brightens dark areas", "%", kWordsNormal100,
     "picture gamma in percent (100 = unchanged; higher brightens dark areas)", v_percent<&C::brightness, 50, 200>,
     user(4, 7, true)},
    {k_choice(kHitboxChoices), "hitboxes", "YVEX_HITBOXES", "off", "Hit boxes",
     "Show the hit boxes of the player and the bullets", "", kWordsHitboxes,
     "hit-box viewer at start: off, player or all (F3 switches while playing)", v_hitboxes, user(4, 7)},
    {k_text(kHintKeys), "key_up", "YVEX_KEY_UP", "ArrowUp,Numpad8", "Up", "Move up; menu cursor up", "",
     kWordsNotBound, "keys for up: W3C key names such as ArrowUp, KeyW or Numpad8, comma-separated, or none",
     v_keys<&C::key_up>, user(5, 3)},
    {k_text(kHintKeys), "key_down", "YVEX_KEY_DOWN", "ArrowDown,Numpad2", "Down", "Move down; menu cursor down", "",
     kWordsNotBound, "keys for down: W3C key names such as ArrowDown, KeyS or Numpad2, comma-separated, or none",
     v_keys<&C::key_down>, user(5, 3)},
    {k_text(kHintKeys), "key_left", "YVEX_KEY_LEFT", "ArrowLeft,Numpad4", "Left", "Move left; menu cursor left", "",
     kWordsNotBound, "keys for left: W3C key names such as ArrowLeft, KeyA or Numpad4, comma-separated, or none",
     v_keys<&C::key_left>, user(5, 3)},
    {k_text(kHintKeys), "key_right", "YVEX_KEY_RIGHT", "ArrowRight,Numpad6", "Right",
     "Move right; menu cursor right", "", kWordsNotBound,
     "keys for right: W3C key names such as ArrowRight, KeyD or Numpad6, comma-separated, or none",
     v_keys<&C::key_right>, user(5, 3)},
    {k_text(kHintKeys), "key_shot", "YVEX_KEY_SHOT", "KeyZ", "Shot", "Shoot; confirm in menus", "", kWordsNotBound,
     "keys for shot: W3C key names such as KeyZ, KeyJ or Space, comma-separated, or none", v_keys<&C::key_shot>,
     user(5, 3)},
    {k_text(kHintKeys), "key_bomb", "YVEX_KEY_BOMB", "KeyX", "Bomb", "Use a bomb; cancel in menus", "",
     kWordsNotBound, "keys for bomb: W3C key names such as KeyX or KeyK, comma-separated, or none",
     v_keys<&C::key_bomb>, user(5, 3)},
    {k_text(kHintKeys), "key_focus", "YVEX_KEY_FOCUS", "ShiftLeft,ShiftRight", "Focus",
     "Move slowly and show the hit box", "", kWordsNotBound,
     "keys for focus: W3C key names such as ShiftLeft, ShiftRight or KeyL, comma-separated, or none",
     v_keys<&C::key_focus>, user(5, 3)},
    {k_text(kHintKeys), "key_pause", "YVEX_KEY_PAUSE", "Escape", "Pause", "Pause the game", "", kWordsNotBound,
     "keys for pause: W3C key names such as Escape or KeyP, comma-separated, or none", v_keys<&C::key_pause>,
     user(5, 3)},
    {k_text(kHintKeys), "key_skip", "YVEX_KEY_SKIP", "ControlLeft,ControlRight", "Skip", "Skip dialogue", "",
     kWordsNotBound,
     "keys for skipping dialogue: W3C key names such as ControlLeft or ControlRight, comma-separated, or none",
     v_keys<&C::key_skip>, user(5, 3)},
    {k_text(kHintKeys), "key_enter", "YVEX_KEY_ENTER", "Enter", "Enter", "Confirm in menus", "", kWordsNotBound,
     "keys for confirm: W3C key names such as Enter or NumpadEnter, comma-separated, or none",
     v_keys<&C::key_enter>, user(5, 3)},
    {k_text(kHintKeys), "key_quit", "YVEX_KEY_QUIT", "KeyQ", "Quit", "Quit from the pause menu", "", kWordsNotBound,
     "keys for the pause menu's quit shortcut: W3C key names such as KeyQ, comma-separated, or none",
     v_keys<&C::key_quit>, user(5, 3)},
    {k_text(kHintKeys), "key_retry", "YVEX_KEY_RETRY", "KeyR", "Retry", "Restart from the pause menu", "",
     kWordsNotBound,
     "keys for the pause menu's retry shortcut: W3C key names such as KeyR, comma-separated, or none",
     v_keys<&C::key_retry>, user(5, 3)},
    {k_text(kHintPad), "pad_shot", "YVEX_PAD_SHOT", "South", "Pad shot", "Shoot; confirm in menus", "",
     kWordsNotBound,
     "pad buttons for shot: " YVEX_PAD_NAMES "; any row off its default replaces yvex.cfg's pad config",
     v_pad<&C::pad_shot>, user(6, 1)},
    {k_text(kHintPad), "pad_bomb", "YVEX_PAD_BOMB", "East", "Pad bomb", "Use a bomb; cancel in menus", "",
     kWordsNotBound, "pad buttons for bomb: " YVEX_PAD_NAMES, v_pad<&C::pad_bomb>, user(6, 1)},
    {k_text(kHintPad), "pad_focus", "YVEX_PAD_FOCUS", "West", "Pad focus", "Move slowly and show the hit box", "",
     kWordsNotBound, "pad buttons for focus: " YVEX_PAD_NAMES, v_pad<&C::pad_focus>, user(6, 1)},
    {k_text(kHintPad), "pad_pause", "YVEX_PAD_PAUSE", "LeftTrigger", "Pad pause", "Pause the game", "",
     kWordsNotBound, "pad buttons for pause: " YVEX_PAD_NAMES, v_pad<&C::pad_pause>, user(6, 1)},
    {k_text(kHintPad), "pad_skip", "YVEX_PAD_SKIP", "North", "Pad skip", "Skip dialogue", "", kWordsNotBound,
     "pad buttons for skipping dialogue: " YVEX_PAD_NAMES, v_pad<&C::pad_skip>, user(6, 1)},
    {k_text(kHintPad), "pad_enter", "YVEX_PAD_ENTER", "none", "Pad enter", "Confirm in menus", "", kWordsNotBound,
     "pad buttons for confirm: " YVEX_PAD_NAMES, v_pad<&C::pad_enter>, user(6, 1)},
    {k_text(kHintPad), "pad_quit", "YVEX_PAD_QUIT", "none", "Pad quit", "Quit from the pause menu", "",
     kWordsNotBound, "pad buttons for the pause menu's quit shortcut: " YVEX_PAD_NAMES, v_pad<&C::pad_quit>,
     user(6, 1)},
    {k_text(kHintPad), "pad_retry", "YVEX_PAD_RETRY", "none", "Pad retry", "Restart from the pause menu", "",
     kWordsNotBound, "pad buttons for the pause menu's retry shortcut: " YVEX_PAD_NAMES, v_pad<&C::pad_retry>,
     user(6, 1)},
    {k_choice(kScreenshotChoices), "screenshot_size", "YVEX_SCREENSHOT_SIZE", "game", "Screenshot size",
     "Size of the pictures F12 saves", "", kWordsScreenshot,
     "screenshot size: game (640×480) or window (the window's own size)", v_screenshot_size, user(2, 7, true)},
    {k_choice(kInputDisplayChoices), "input_display", "YVEX_INPUT_DISPLAY", "off", "Input display",
     "Show the held keys in a corner", "", kWordsInputDisplay,
     "show the held game keys in a corner: off, top-left, top-right, bottom-left or bottom-right",
     v_input_display, user(2, 7, true)},
    {k_int(10, 100), "input_display_opacity", "YVEX_INPUT_DISPLAY_OPACITY", "80", "Input display opacity",
     "How clearly the input display shows", "%", {}, "opacity of the input display in percent (10-100)",
     v_percent<&C::input_display_opacity, 10, 100>, user(2, 7, true)},
    {k_choice(kTouchChoices), "touch", "YVEX_TOUCH", "auto", "Touch controls", "Show the on-screen controls", "",
     kWordsTouch, "on-screen touch controls: auto (once the screen is touched), on or off", v_touch, user(7, 7)},
    {k_choice(kTouchMoveChoices), "touch_move", "YVEX_TOUCH_MOVE", "stick", "Touch movement",
     "How a touch moves the player", "", kWordsTouchMove,
     "touch movement: drag (follows the finger), stick (a stick where you touch) or fixed (a stick in its place)",
     v_touch_move, user(7, 7)},
    {k_choice(kTouchSideChoices), "touch_side", "YVEX_TOUCH_SIDE", "right", "Button side",
     "Where the default layout puts SHOT, FOCUS and BOMB", "", kWordsTouchSide,
     "side of the action buttons in the default layout: right or left", v_touch_side, user(7, 7)},
    {k_int(25, 400), "touch_sens", "YVEX_TOUCH_SENS", "100", "Touch sensitivity", "Speed of drag movement", "%", {},
     "drag movement speed in percent (100 = as fast as the finger)", v_plain_percent<&C::touch_sens>, user(7, 7)},
    {k_choice(kTouchFocusChoices), "touch_focus", "YVEX_TOUCH_FOCUS", "hold", "Touch focus",
     "How the FOCUS button works", "", kWordsTouchFocus,
     "FOCUS button: hold (focused while held) or toggle (each tap switches)", v_touch_focus, user(7, 7)},
    {k_bool(), "touch_autofire", "YVEX_TOUCH_AUTOFIRE", "on", "Auto-fire", "Shoot all the time while touching", "",
     {}, "shoot all the time while the screen is touched (the AUTO button switches it)",
     v_bool<&C::touch_autofire>, user(7, 7)},
    {k_int(10, 100), "touch_opacity", "YVEX_TOUCH_OPACITY", "50", "Touch opacity",
     "How clearly the on-screen controls show", "%", {}, "opacity of the on-screen controls in percent (10-100)",
     v_plain_percent<&C::touch_opacity>, user(7, 7, true)},
    {k_text("L:name,x,y,w,h,opacity,visible;…|P:…"), "touch_layout", "YVEX_TOUCH_LAYOUT", "", "Overlay layout",
     "Button positions from the layout editor", "", kWordsEmptyDefault,
     "overlay layout per orientation (empty = default; written by the layout editor)", v_touch_layout,
     user(7, 0)},
    {k_folder(), "save_dir", "YVEX_SAVE_DIR", "", "Save folder", "Folder for score.dat, replays and statistics", "",
     kWordsSaveDir, "folder for score.dat, yvex.cfg, replays and statistics (empty = the port config folder)",
     v_path<&C::save_dir>, user(0, 1)},
    {k_bool(), "stats", "YVEX_STATS", "on", "Run statistics", "Record each run for the statistics tab", "", {},
     "record every run in stats.jsonl for the statistics tab", v_bool<&C::stats>, user(0, 5)},
    {k_file(), "font", "YVEX_FONT", "", "Dialogue font", "Font file for the game's Japanese text", "",
     kWordsEmptyDefault, "TrueType or OpenType font for the game's text (empty = a system CJK font)",
     v_path<&C::font>, user(0, 1)},
    {k_bool(), "declarative_ui", "YVEX_DECLARATIVE_UI", "false", "Declarative settings page",
     "Draw the port menu's settings page with the declarative UI toolkit", "", {},
     "draw the port menu's settings page with the declarative UI toolkit instead of the immediate-mode toolkit",
     v_bool<&C::declarative_ui>, dev(10, 7)},
    {k_folder(), "pack", "YVEX_PACK", "", "Presentation pack", "Pack of translated texts, fonts and images", "",
     kWordsPack, "presentation pack folder, archive or id (empty = the pack of the game text language)", v_pack,
     dev(10, 1)},
    {k_file(), "soundfont", "YVEX_SOUNDFONT", "", "SoundFont", "SoundFont for the MIDI music", "",
     kWordsEmptyDefault, "SoundFont (.sf2) for the MIDI music (empty = search the usual folders)",
     v_path<&C::soundfont>, user(0, 1)},
    {k_int(0, 65535), "seed", "YVEX_SEED", "", "Random seed", "Fix the seed of the game's random numbers", "",
     kWordsEmptyRandom, "seed of the game's random generator, 0-65535 (empty = random)",
     v_num<std::uint16_t, &C::seed>, dev(8, 7)},
    {k_choice(kStageChoices), "stage", "YVEX_STAGE", "", "Start stage", "Start directly at a stage", "", kWordsStage,
     "start directly at a stage: 1, 2, 3, 4a, 4b, 5, 6a, 6b or ex (also stage3.std or idx:N)", v_stage,
     dev(8, 7)},
    {k_int(0, kU32Max), "stage_frame", "YVEX_STAGE_FRAME", "0", "Start frame", "Skip ahead to a frame of the stage",
     " frames", kWordsZeroOff, "start the stage at this frame (0 = at its beginning)",
     v_num<std::uint32_t, &C::stage_frame>, dev(8, 7)},
    {k_choice(kPlayerChoices), "player", "YVEX_PLAYER", "", "Shot type", "Team or character for a direct start", "",
     kWordsPlayer,
     "shot type for a direct start: a team (talvi&oresse, kelda&nuvi, ilvane&dovra, tesk&brimma), one of its "
     "characters or 0-11",
     v_player, dev(8, 7)},
    {k_choice(kRankChoices), "rank", "YVEX_RANK", "", "Difficulty", "Difficulty for a direct start", "", kWordsRank,
     "difficulty for a direct start: easy, normal, hard, extreme or extra (also e, n, h, l, x or 0-4)", v_rank,
     dev(8, 7)},
    {k_int(0, 128), "power", "YVEX_POWER", "", "Start power", "Shot power at the start", "", kWordsEmptyDefault,
     "shot power at the start, 0-128 (empty = the game's own)", v_power, dev(8, 7)},
    {k_int(0, 255), "continues", "YVEX_CONTINUES", "0", "Continues used", "Continues counted as used at the start",
     "", kWordsZeroNone, "continues counted as already used at the start (0 = none)",
     v_num<std::uint8_t, &C::continues>, dev(8, 7)},
    {k_text("<shot><a|b|c> | FILE.end"), "ending", "YVEX_ENDING", "", "Play ending", "Watch an ending directly", "",
     kWordsEmptyOff, "start an ending: <shot><a|b|c> (bad / good 6A / good 6B) or a .end file",
     v_ending, dev(8, 7)},
    {k_text("FILE | demo0-3"), "replay", "YVEX_REPLAY", "", "Play replay", "Watch a replay file directly", "",
     kWordsEmptyOff, "play a replay: a .rpy file or demo0-3 (the title screen's demos)", v_text<&C::replay>,
     dev(8, 7)},
    {k_int(0, 2), "replay_speed", "YVEX_REPLAY_SPEED", "0", "Replay speed", "Speed of replay playback", "",
     kWordsReplaySpeed, "replay playback speed: 0 (normal), 1 (slowdown) or 2 (fast)",
     v_num<std::uint8_t, &C::replay_speed>, dev(8, 7)},
    {k_choice(kReplayRateChoices), "replay_rate", "YVEX_REPLAY_RATE", "1", "Replay rate",
     "Playback rate of the replay controls", "×", kWordsReplayRate,
     "replay playback rate: 1/4, 1/2, 3/4, 1, 2, 4 or 8 (F7 and F8 change it while a replay plays)",
     v_replay_rate, dev(8, 7)},
    {k_int(1, 15), "replay_save", "YVEX_REPLAY_SAVE", "", "Save replay", "Save the run's replay in a slot", "",
     kWordsEmptyOff, "save the run's replay in slot 1-15 when it ends (empty = off)",
     v_num<std::uint32_t, &C::replay_save>, dev(10, 5)},
    {k_text("FILE | frames:mask,..."), "input", "YVEX_INPUT", "", "Input script", "Press keys from a script", "",
     kWordsEmptyOff, "input script file or inline `frames:mask,...`", v_text<&C::input>, dev(10, 5)},
    {k_bool(), "invuln", "YVEX_INVULN", "off", "Invulnerable", "The player is never hit", "", {},
     "make the player invulnerable: bullets and enemies never hit", v_bool<&C::invuln>, dev(9, 7)},
    {k_bool(), "unlock", "YVEX_UNLOCK", "off", "Unlock all", "Open every stage and mode", "", {},
     "unlock every stage, mode and extra as if cleared", v_bool<&C::unlock>, dev(9, 7)},
    {k_int(0, kI32Max), "enemy_dmg", "YVEX_ENEMY_DMG", "0", "Enemy damage", "Damage every enemy takes each frame", "",
     kWordsZeroOff, "damage dealt to every enemy each frame (0 = off)", v_num<std::int32_t, &C::enemy_dmg>,
     dev(9, 7)},
    {k_int(0, 4), "bomb", "YVEX_BOMB", "", "Bomb kind", "Force the kind of bomb", "", kWordsBomb,
     "force the bomb: 0-3 (a shot type's bomb) or 4 (the dissolve spell)", v_bomb, dev(9, 7)},
    {k_text("SHOT,ANY[,NC]"), "clrd", "YVEX_CLRD", "", "Clear masks", "Mark a shot type as cleared", "",
     kWordsEmptyOff, "set that shot's clear masks on every difficulty", v_clrd, dev(9, 7)},
    {k_text("F:T,P0,P1,P2,P3"), "screen_fx", "YVEX_SCREEN_FX", "", "Screen effect", "Play a screen effect at a frame",
     "", kWordsEmptyOff, "queue screen effect T at game frame F", v_screen_fx, dev(9, 7)},
    {k_int(0, kI64Max), "shot", "YVEX_SHOT", "", "Shot frame", "Save one picture at a frame, then quit", "",
     kWordsEmptyOff, "save the picture of this frame as a PNG to /tmp/yvex_shot.png (in TMPDIR when set) and quit (shot mode)", v_shot, dev(10, 3)},
    {k_text("WxH"), "shot_size", "YVEX_SHOT_SIZE", "", "Shot size", "Size of the shot-mode picture", "",
     kWordsEmptyDefault, "size of the shot-mode picture as WxH (empty = 640x480)", v_shot_size, dev(10, 3)},
    {k_bool(), "touch_mouse", "YVEX_TOUCH_MOUSE", "off", "Mouse as touch", "Treat mouse clicks as touches", "", {},
     "treat the mouse as a touch screen, to try the touch controls on the desktop", v_bool<&C::touch_mouse>,
     dev(10, 1)},
    {k_int(0, kU32Max), "turbo", "YVEX_TURBO", "0", "Turbo", "Run frames without waiting", "", kWordsZeroOff,
     "run this many logic frames for each drawn frame, without pacing (0 = off)", v_num<std::uint32_t, &C::turbo>,
     dev(10, 5)},
    {k_int(1, 240), "present_hz", "YVEX_PRESENT_HZ", "", "Present rate", "Limit how often pictures are shown",
     " Hz", kWordsEmptyOff, "show pictures at most this many times a second, 1-240 (empty = the display's rate)",
     v_num<std::uint32_t, &C::present_hz>, dev(10, 5)},
    {k_int(0, kI32Max), "slot_test", "YVEX_SLOT_TEST", "", "Slot test", "Show one texture slot, then quit", "",
     kWordsEmptyOff, "draw texture slot N on a test screen and quit", v_num<std::size_t, &C::slot_test>,
     dev(10, 3)},
    {k_text("FILE:SCRIPTS[:pf]"), "anm", "YVEX_ANM", "", "ANM viewer", "Run the sprite scripts of one ANM file", "",
     kWordsEmptyOff, "run scripts of an ANM file in the viewer: FILE:SCRIPTS, with :pf for the play-field origin",
     v_text<&C::anm>, dev(10, 3)},
    {k_text("F:ID,..."), "anm_int", "YVEX_ANM_INT", "", "ANM interrupts", "Send interrupts to the viewer's scripts",
     "", kWordsEmptyOff, "interrupts for the ANM viewer: F:ID pairs (frame and interrupt id), comma-separated",
     v_anm_int, dev(10, 3)},
    {k_text("X,Y[,DX]"), "anm_pos", "YVEX_ANM_POS", "", "ANM position", "Where the viewer places its sprites", "",
     kWordsEmptyDefault, "position of the ANM viewer's sprites: X,Y and an optional step DX", v_anm_pos,
     dev(10, 3)},
    {k_int(-kI32Max - 1, kI32Max), "anm_mode", "YVEX_ANM_MODE", "", "ANM draw mode", "Force the viewer's draw mode",
     "", kWordsEmptyOff, "force the ANM viewer's draw mode (empty = the script's own)",
     v_num<std::int32_t, &C::anm_mode>, dev(10, 3)},
    {k_bool(), "se_log", "YVEX_SE_LOG", "off", "Sound log", "Log every sound command", "", {},
     "log every sound command with its frame number", v_bool<&C::se_log>, dev(10, 5)},
    {k_text("PATH[,A-B | ,dA-B]"), "drawlog", "YVEX_DRAWLOG", "", "Draw log", "Write the frames' draw lists to a file",
     "", kWordsEmptyOff, "write the draw lists to PATH, for every frame or frames A-B (,dA-B with texture dumps)",
     v_text<&C::drawlog>, dev(10, 3)},
    {k_text("K,..."), "result_shots", "YVEX_RESULT_SHOTS", "", "Result shots", "Save pictures of the result screen",
     "", kWordsEmptyOff, "save pictures of the result screen at frames K, comma-separated", v_result_shots,
     dev(10, 5)},
    {k_int(0, kU32Max), "test_frames", "YVEX_TEST_FRAMES", "4000", "Test frames", "Length of a headless test run",
     " frames", {}, "number of frames a headless test run lasts", v_num<std::uint32_t, &C::test_frames>,
     dev(10, 5)},
    {k_int(kI64Min, kI64Max), "session_rng", "YVEX_SESSION_RNG", "", "Session seed",
     "Seed the session's random generator", "", kWordsEmptyOff,
     "seed of the session's random generator (empty = off)", v_num<std::int64_t, &C::session_rng>, dev(10, 5)},
    {k_text("A-B"), "session_dump", "YVEX_SESSION_DUMP", "", "Session dump", "Dump the session state for frames", "",
     kWordsEmptyOff, "dump the session state for frames A-B", v_session_dump, dev(10, 5)},
    {k_bool(), "session_pb", "YVEX_SESSION_PB", "off", "Session playback", "Play the session back from its record",
     "", {}, "play the session back from its recorded input", v_bool<&C::session_pb>, dev(10, 5)},
    {k_bool(), "bdump", "YVEX_BDUMP", "off", "Bullet dump", "Log the bullets each frame", "", {},
     "log the state of every bullet each frame", v_bool<&C::bdump>, dev(10, 5)},
    {k_bool(), "idump", "YVEX_IDUMP", "off", "Item dump", "Log the items each frame", "", {},
     "log the state of every item each frame", v_bool<&C::idump>, dev(10, 5)},
    {k_int(0, 255), "edump", "YVEX_EDUMP", "", "Enemy dump", "Log one enemy each frame", "", kWordsEmptyOff,
     "log the state of enemy slot N each frame (empty = off)", v_num<std::uint8_t, &C::edump>, dev(10, 5)},
    {k_bool(), "sht_dump", "SHT_DUMP", "off", "Shot table dump", "Print the player's shot tables", "", {},
     "print the player's shot tables at start", v_bool<&C::sht_dump>, dev(10, 5)},
}};

// Maps a page number, as given to user() and dev(), to a stable name for the page. The returned
// view points to a string literal and stays valid for the whole run.
std::string_view settings_page_key(std::uint8_t page) {
  // The order is fixed by the page numbers in the table: the keyboard rows use page 5 and
  // "keyboard" is the sixth entry. There are eleven names for pages 0 to 10, so kSettingsPageCount
  // must not be larger than that.
  static constexpr std::string_view kKeys[] = {"game_data", "language", "display",    "sound",
                                               "accessibility", "keyboard", "gamepad", "touch",
                                               "start_game", "cheats",   "tools"};
  // A page number past the end yields an empty view, so callers can detect an unknown page without
  // the array being read out of bounds.
  return page < kSettingsPageCount ? kKeys[page] : std::string_view();
}

// The display counterpart of settings_page_key. The two arrays run in parallel, so a page that is
// added or moved in one must be added or moved in the other.
std::string_view settings_page_heading(std::uint8_t page) {
  static constexpr std::string_view kHeadings[] = {"Game data", "Language", "Display",        "Sound",
                                                   "Accessibility", "Keyboard", "Gamepad", "Touch controls",
                                                   "Start game", "Cheats/debug", "Recording/tools"};
  return page < kSettingsPageCount ? kHeadings[page] : std::string_view();
}

namespace {

// Whether `text` with its ASCII letters lower-cased equals `lower`.
bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  // Comparing the lengths first lets the loop index both texts with the same position. It also
  // means that a mere prefix does not count as equal.
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // In ASCII a capital and its small letter are 32 apart: 'A' is 65 and 'a' is 97. Other bytes,
    // such as digits, underscores and parts of UTF-8 characters, are compared unchanged, and the
    // result does not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

// Looks a setting up by a name typed by a person, in either of two spellings: its key, or its
// environment variable without the YVEX_ prefix. "Screen-Margin" finds screen_margin by key, and
// "dir" finds game_dir through YVEX_DIR. The result points into ENTRIES and must not be freed; it
// is null for an unknown name.
const SettingEntry* find_setting_row(std::string_view name) {
  std::string wanted(name);
  // Hyphens become underscores so that option-style names match. The work is done on a copy, since
  // the view passed in cannot be modified.
  std::replace(wanted.begin(), wanted.end(), '-', '_');
  wanted = ascii_lower(wanted);
  // Both spellings are tried on one row before the next row is looked at, so if a name fitted two
  // rows, the one earlier in the table would win.
  for (const auto& row : ENTRIES) {
    if (wanted == row.key) return &row;
    std::string_view env = row.env;
    // The prefix is cut from a local view and the row itself is unchanged. A variable without the
    // prefix, such as SHT_DUMP, is compared in full. Since the wanted name is not shortened in the
    // same way, "yvex_dir" does not find the game_dir row.
    if (env.size() >= 5 && env.starts_with("YVEX_")) env.remove_prefix(5);
    // The second argument has to be in lower case already, which the conversion at the top of the
    // function ensures; just the variable's name is folded during the comparison.
    if (equals_ascii_lower(env, wanted)) return &row;
  }
  return nullptr;
}

// Computes the index by subtracting addresses, so the reference must be to an element of ENTRIES
// itself, such as one from find_setting_row or setting_row. For a copy of a row the subtraction
// would have no defined meaning.
std::size_t row_index(const SettingEntry& row) { return static_cast<std::size_t>(&row - ENTRIES.data()); }

// For keys written in the program itself, where a missing row is a programming error. The key must
// match exactly, with no change of case or hyphens; names typed by a user belong in
// find_setting_row, which reports a miss with a null pointer.
const SettingEntry& setting_row(std::string_view key) {
  for (const auto& row : ENTRIES) {
    if (row.key == key) return row;
  }
  // No return follows, so the function relies on fatal() not coming back. The key is put in the
  // message so that a misspelled name can be found at once.
  fatal(fmt::format("no settings row {}", key));
}

// Builds the short placeholder that describes what a setting accepts, derived from its kind alone.
// A Bool yields an empty string, which callers have to expect when they put the result next to an
// option name.
std::string value_syntax(const SettingKind& kind) {
  switch (kind.tag) {
    case SettingKindTag::Bool: return {};
    case SettingKindTag::Int: {
      std::int64_t span = 0;
      // The subtraction is checked because the session_rng row spans the whole signed 64-bit
      // range, whose width does not fit in 64 signed bits. The span is read only if there was no
      // overflow. Ranges wider than 1000 are shortened to N: 0-200 is printed as it stands, while
      // 0-65535 becomes N.
      if (__builtin_sub_overflow(kind.max, kind.min, &span) || span > 1000) return "N";
      return fmt::format("{}-{}", kind.min, kind.max);
    }
    case SettingKindTag::Choice: {
      // Ten or more words would make the line too long to read, so a general NAME is returned.
      // Shorter lists are joined, as in "off|player|all".
      if (kind.choices.size() >= 10) return "NAME";
      return fmt::format("{}", fmt::join(kind.choices, "|"));
    }
    case SettingKindTag::Text: return std::string(kind.hint);
    case SettingKindTag::Folder: return "PATH";
    case SettingKindTag::File: return "FILE";
  }
  // Reached only when the tag holds none of the listed values, since every case above returns. The
  // caller then gets an empty string, the same answer as for a Bool.
  return {};
}

}  // namespace yvex
