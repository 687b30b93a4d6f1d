#pragma once
// The UI texts in English, Japanese and Russian. English is built in as the UI table;
// Japanese and Russian come from embedded translation documents, parsed on first use.
// Every lookup names its English text, so a missing translation shows English.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "yvex/error.hpp"
#include "yvex/result.hpp"

namespace yvex {

enum class UiLanguage : std::uint8_t { Japanese = 0, English = 1, Russian = 2 };

struct UiString {
  std::string_view key;
  std::string_view text;
};

inline constexpr std::size_t kUiStringCount = 274;
// The built-in English texts, in their fixed order.
extern const UiString UI[kUiStringCount];

// Translation id (dotted path) -> text.
using TranslationTable = std::unordered_map<std::string, std::string>;

// The text of a UI key in the language; an unknown key is a programming error.
std::string_view tr(UiLanguage lang, std::string_view key);

// The text with its first "{name}" placeholder replaced by the value.
std::string fill_placeholder(std::string_view text, std::string_view name, std::string_view value);

// The translation of an id, or the caller's English fallback.
std::string_view tr_lookup(UiLanguage lang, std::string_view id, std::string_view fallback);

// The table of Japanese (or, for any other value but English, Russian), built once.
const TranslationTable& load_translations(UiLanguage lang);

// The embedded translation document of Japanese or Russian (empty for English).
std::string_view translation_document(UiLanguage lang);

// Reads a translation document: its strings by dotted id. A document that does not parse,
// or holds a value that is neither a string nor a table, gives an error.
Result<TranslationTable, Error> parse_translation_file(std::string_view document);

// The language of a locale or language name such as ja-JP, ru_RU.UTF-8 or en@variant.
UiLanguage ui_language_from_locale(std::string_view name);

}  // namespace yvex
