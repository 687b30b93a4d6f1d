// Value texts: the on/off reading, the number grammar, typed values and the kind checks.
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "yvex/numeric.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex/text.hpp"

namespace yvex {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// The digits of an integer text with its sign split off; none when the text is no integer.
struct IntText {
  bool negative;
  std::string_view digits;
};

std::optional<IntText> split_int(std::string_view s, bool allow_minus) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || (allow_minus && s[0] == '-'))) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (!all_digits(s)) return std::nullopt;
  return IntText{negative, s};
}

// Digits of the float grammar: returns the end of a run of digits.
std::size_t skip_digits(std::string_view s, std::size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}

}  // namespace

bool SettingValue::operator==(const SettingValue& other) const {
  if (tag != other.tag) return false;
  switch (tag) {
    case Tag::Bool: return on == other.on;
    case Tag::Int: return number == other.number;
    default: return text == other.text;
  }
}

std::string setting_value_text(const SettingValue& value) {
  switch (value.tag) {
    case SettingValue::Tag::Bool: return value.on ? "on" : "off";
    case SettingValue::Tag::Int: return value.number ? std::to_string(*value.number) : std::string();
    default: return value.text;
  }
}

Result<bool, std::string> parse_bool(std::string_view text) {
  std::string t = ascii_lower(trim_unicode(text));
  if (t.empty() || t == "0" || t == "off" || t == "no" || t == "false") return false;
  if (t == "1" || t == "on" || t == "yes" || t == "true") return true;
  return err(std::string("expected 1/0, true/false or on/off"));
}

std::optional<double> parse_decimal_f64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  const std::string lower = ascii_lower(s);
  if (lower == "inf" || lower == "infinity") {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (lower == "nan") return std::numeric_limits<double>::quiet_NaN();
  // digits [. digits] | . digits, then an optional exponent
  std::size_t int_end = skip_digits(s, 0);
  std::size_t i = int_end;
  std::size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    std::size_t f = skip_digits(s, i + 1);
    frac_digits = f - (i + 1);
    i = f;
  }
  if (int_end == 0 && frac_digits == 0) return std::nullopt;
  std::size_t mantissa_end = i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    std::size_t d = skip_digits(s, e);
    if (d == e) return std::nullopt;
    i = d;
  }
  if (i != s.size()) return std::nullopt;
  double value = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: decide by where the first significant digit stands.
    long long exp10 = 0;
    if (mantissa_end < s.size()) {
      std::string_view e = s.substr(mantissa_end + 1);
      bool neg = !e.empty() && e[0] == '-';
      if (!e.empty() && (e[0] == '+' || e[0] == '-')) e.remove_prefix(1);
      long long v = 0;
      for (char c : e) v = std::min<long long>(v * 10 + (c - '0'), 1'000'000'000'000LL);
      exp10 = neg ? -v : v;
    }
    std::string_view mant = s.substr(0, mantissa_end);
    auto first = mant.find_first_of("123456789");
    auto dot = mant.find('.');
    if (dot == std::string_view::npos) dot = mant.size();
    long long lead = first == std::string_view::npos
                         ? -1'000'000'000'000LL
                         : (first < dot ? static_cast<long long>(dot - first) : -static_cast<long long>(first - dot) + 1);
    value = lead + exp10 > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

template <class T>
Result<T, std::string> parse_int_of_type(std::string_view text) {
  auto fail = [] { return err(fmt::format("expected a {}", number_type_name<T>())); };
  auto it = split_int(trim_unicode(text), std::is_signed_v<T>);
  if (!it) return fail();
  if constexpr (std::is_signed_v<T>) {
    // Parse the magnitude with the sign so the lowest value fits.
    std::string signed_text;
    signed_text.reserve(it->digits.size() + 1);
    if (it->negative) signed_text.push_back('-');
    signed_text.append(it->digits);
    T v{};
    auto r = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), v);
    if (r.ec != std::errc() || r.ptr != signed_text.data() + signed_text.size()) return fail();
    return v;
  } else {
    T v{};
    auto r = std::from_chars(it->digits.data(), it->digits.data() + it->digits.size(), v);
    if (r.ec != std::errc() || r.ptr != it->digits.data() + it->digits.size()) return fail();
    return v;
  }
}

template Result<std::uint8_t, std::string> parse_int_of_type<std::uint8_t>(std::string_view);
template Result<std::uint16_t, std::string> parse_int_of_type<std::uint16_t>(std::string_view);
template Result<std::uint32_t, std::string> parse_int_of_type<std::uint32_t>(std::string_view);
template Result<unsigned long long, std::string> parse_int_of_type<unsigned long long>(std::string_view);
template Result<std::size_t, std::string> parse_int_of_type<std::size_t>(std::string_view);
template Result<std::int32_t, std::string> parse_int_of_type<std::int32_t>(std::string_view);
template Result<std::int64_t, std::string> parse_int_of_type<std::int64_t>(std::string_view);

Result<float, std::string> parse_f32(std::string_view text) {
  std::string_view t = trim_unicode(text);
  auto d = parse_decimal_f64(t);
  if (!d) return err(std::string("expected a f32"));
  // Read the text as a float directly: rounding through double could differ in the last bit.
  if (std::isnan(*d) || std::isinf(*d)) return static_cast<float>(*d);
  std::string_view digits = t.substr(!t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0);
  float f = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), f, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    f = std::fabs(*d) > 1.0 ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (r.ec != std::errc()) {
    return err(std::string("expected a f32"));
  }
  return t[0] == '-' ? -f : f;
}

Result<std::uint16_t, std::string> parse_mask_u16(std::string_view item) {
  std::string_view t = trim_unicode(item);
  auto fail = [&] { return err(fmt::format("{}: expected a decimal or 0x hex mask", t)); };
  if (t.size() >= 2 && t.starts_with("0x")) {
    std::string_view hex = t.substr(2);
    std::uint16_t v = 0;
    if (hex.empty() || hex[0] == '+' || hex[0] == '-') return fail();
    auto r = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != hex.data() + hex.size()) return fail();
    return v;
  }
  auto v = parse_int_of_type<std::uint16_t>(t);
  if (!v.ok()) return fail();
  return v.value();
}

SettingValue parse_value_of_kind(SettingKindTag kind, std::string_view text) {
  std::string_view t = trim_unicode(text);
  switch (kind) {
    case SettingKindTag::Bool: {
      auto b = parse_bool(t);
      return SettingValue::of_bool(b.ok() && b.value());
    }
    case SettingKindTag::Int: {
      if (auto i = parse_int_of_type<std::int64_t>(t); i.ok()) return SettingValue::of_int(i.value());
      auto d = parse_decimal_f64(t);
      if (!d) return SettingValue::of_int(std::nullopt);
      return SettingValue::of_int(saturate_cast<std::int64_t>(std::round(*d)));
    }
    case SettingKindTag::Choice: return SettingValue::of_text(SettingValue::Tag::Choice, std::string(t));
    case SettingKindTag::Text: return SettingValue::of_text(SettingValue::Tag::Text, std::string(t));
    case SettingKindTag::Folder:
    case SettingKindTag::File: return SettingValue::of_text(SettingValue::Tag::Path, std::string(t));
  }
  return SettingValue::of_int(std::nullopt);
}

Result<void, std::string> parse_entry_value(const SettingEntry& row, PortConfig& config, std::string_view text) {
  if (row.kind.tag == SettingKindTag::Bool) {
    YVEX_CHECK(parse_bool(text));
  } else if (row.kind.tag == SettingKindTag::Int) {
    auto d = parse_decimal_f64(trim_unicode(text));
    if (!d) return err(std::string("expected a number"));
    if (*d < static_cast<double>(row.kind.min) || *d > static_cast<double>(row.kind.max)) {
      return err(fmt::format("expected {}-{}", row.kind.min, row.kind.max));
    }
  } else if (row.kind.tag == SettingKindTag::Folder || row.kind.tag == SettingKindTag::File) {
    // Checked before the row builds a path object: no system opens a longer one.
    if (const std::size_t n = trim_unicode(text).size(); n > kMaxPathBytes) {
      return err(fmt::format("a path of {} bytes is longer than the {} this system allows", n, kMaxPathBytes));
    }
  }
  return row.validate(config, text);
}

}  // namespace yvex
