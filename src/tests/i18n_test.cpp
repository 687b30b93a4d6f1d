/*
 * Tests language choice, text lookup, the TOML parser and the translations themselves. The content
 * checks build the full set of ids from the English tables, UI and ENTRIES plus the page keys, and
 * hold both loaded documents to it, so an English text added without its translations fails here.
 * Smaller cases feed parse_translation_file hand-written documents, and the last one runs the
 * Japanese texts through yvex_ui::wrap_text.
 */
#include "yvex/i18n.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "yvex/fatal.hpp"
#include "yvex/settings.hpp"
#include "yvex_ui/wrap.hpp"

using namespace yvex;

namespace {

std::set<std::string> ids_of(const TranslationTable& table) {
  std::set<std::string> out;
  for (const auto& [id, text] : table) out.insert(id);
  return out;
}

// A unit written as a word (" frames", " Hz") is translated; a sign ("%", "×") is not.
bool unit_is_word(std::string_view unit) {
  // Setting bit 0x20 folds ASCII capitals to lower case. The UTF-8 bytes of "×" fall outside a to
  // z whether char is signed or not.
  return std::any_of(unit.begin(), unit.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

// Every id the English tables give a text for: the UI rows, the page headings and each
// settings row's texts, word unit and value words.
std::set<std::string> english_ids() {
  std::set<std::string> ids;
  for (const UiString& row : UI) ids.insert("ui." + std::string(row.key));
  for (std::uint8_t page = 0; page < kSettingsPageCount; ++page) {
    ids.insert("group." + std::string(settings_page_key(page)));
  }
  for (const SettingEntry& row : ENTRIES) {
    const std::string base = "entry." + std::string(row.key);
    for (const char* field : {".label", ".summary", ".help"}) ids.insert(base + field);
    // A sign gets no id, so a document that translates one is reported as having an extra id.
    if (unit_is_word(row.unit)) ids.insert(base + ".unit");
    // A word whose value is empty gives an id that ends in a dot, which is what the flattening
    // makes of a "" key.
    for (const ValueWord& word : row.words) ids.insert(base + ".words." + std::string(word.value));
  }
  return ids;
}

// The "{name}" placeholders of a text, in order.
std::vector<std::string> placeholders(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) break;
    out.emplace_back(text.substr(open, close - open + 1));
  }
  // Sorted, so a translation may put its placeholders in another order, while a missing, extra or
  // repeated one still differs.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Covers the four separators and mixed case. "jav" guards against matching by prefix, and "-ja"
// and "" leave nothing to compare.
TEST(UiLanguage, FromLocaleName) {
  const struct {
    const char* name;
    UiLanguage lang;
  } cases[] = {
      {"ja-JP", UiLanguage::Japanese},   {"RU_ru", UiLanguage::Russian},
      {"ja", UiLanguage::Japanese},      {"jav", UiLanguage::English},
      {"-ja", UiLanguage::English},      {"", UiLanguage::English},
      {"en@variant", UiLanguage::English}, {"Ja.UTF-8", UiLanguage::Japanese},
      {"ru_RU.UTF-8", UiLanguage::Russian}, {"ru@petr1708", UiLanguage::Russian},
      {"C", UiLanguage::English},        {"pt-BR", UiLanguage::English},
  };
  for (const auto& c : cases) EXPECT_EQ(ui_language_from_locale(c.name), c.lang) << c.name;
}

TEST(Tr, LooksUpByKeyWithEnglishFallback) {
  EXPECT_EQ(tr(UiLanguage::English, "play"), "Play");
  EXPECT_EQ(tr(UiLanguage::English, "save_failed"), "Could not save {name}: {err}");
  EXPECT_EQ(tr(UiLanguage::Japanese, "play"), "プレイ");
  EXPECT_EQ(tr(UiLanguage::Russian, "save_failed"), "Не удалось сохранить {name}: {err}");
  EXPECT_EQ(tr(UiLanguage::Japanese, "launcher_title"), "Vesperhollow");

  EXPECT_EQ(tr_lookup(UiLanguage::English, "ui.play", "fallback"), "fallback");
  EXPECT_EQ(tr_lookup(UiLanguage::Japanese, "ui.no_such_id", "Fallback"), "Fallback");
  // A sign unit has no id in the documents, so the fallback comes back.
  EXPECT_EQ(tr_lookup(static_cast<UiLanguage>(2), "entry.scale.unit", "×"), "×");
  // Values other than the three fall to the Russian table.
  EXPECT_EQ(tr_lookup(static_cast<UiLanguage>(7), "ui.play", "Play"), "Играть");
  EXPECT_EQ(tr_lookup(UiLanguage::Russian, "group.touch", "Touch controls"), "Сенсорное управление");
  EXPECT_EQ(tr_lookup(UiLanguage::Japanese, "entry.language.words.auto", "System"), "システムに合わせる");
  // The unset value's id ends in the dot and is the "" key of the row's words.
  EXPECT_EQ(tr_lookup(UiLanguage::Japanese, "entry.touch_layout.words.", "Default"), "初期配置");
  EXPECT_EQ(tr_lookup(UiLanguage::Russian, "entry.player.words.", "Default"), "По умолчанию");
  EXPECT_EQ(tr_lookup(UiLanguage::Russian, "entry.replay_rate.words.3/4", "¾×"), "¾×");
}

TEST(Tr, UnknownKeyIsFatal) {
  try {
    (void)tr(UiLanguage::English, "no_such_key");
    // Without this line the case would pass when tr returns normally.
    FAIL() << "no fatal error";
  } catch (const Panic& e) {
    EXPECT_STREQ(e.what(), "i18n: no UI string no_such_key");
  }
  EXPECT_THROW((void)load_translations(UiLanguage::English), Panic);
}

TEST(Tr, UiTableKeysAreUnique) {
  std::set<std::string_view> keys;
  for (const UiString& row : UI) {
    // insert reports false for a key already seen; tr would never reach such a second row. The
    // check for empty text below also catches rows left out at the end of the fixed-size table.
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    EXPECT_FALSE(row.text.empty()) << row.key;
  }
}

TEST(Translations, BothDocumentsCarryExactlyTheEnglishIds) {
  std::vector<std::string_view> word_units;
  for (const SettingEntry& row : ENTRIES) {
    if (unit_is_word(row.unit)) word_units.push_back(row.key);
  }
  // Pins the outcome of unit_is_word, on which the expected ids depend: a unit that changes sides
  // changes what both documents have to contain.
  EXPECT_EQ(word_units, (std::vector<std::string_view>{"screen_margin", "audio_buffer", "stage_frame",
                                                       "present_hz", "test_frames"}));
  const std::set<std::string> english = english_ids();
  for (UiLanguage lang : {UiLanguage::Japanese, UiLanguage::Russian}) {
    const std::set<std::string> ids = ids_of(load_translations(lang));
    std::vector<std::string> missing, extra;
    // set_difference needs sorted ranges, which std::set provides. Taking it both ways gives the
    // ids by name instead of a bare mismatch.
    std::set_difference(english.begin(), english.end(), ids.begin(), ids.end(),
                        std::back_inserter(missing));
    std::set_difference(ids.begin(), ids.end(), english.begin(), english.end(),
                        std::back_inserter(extra));
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(missing.empty()) << static_cast<int>(lang) << " lacks " << missing.front();
    EXPECT_TRUE(extra.empty()) << static_cast<int>(lang) << " has extra " << extra.front();
  }
}

TEST(Translations, KeepThePlaceholders) {
  const TranslationTable& ja = load_translations(UiLanguage::Japanese);
  const TranslationTable& ru = load_translations(UiLanguage::Russian);
  for (const UiString& row : UI) {
    const std::string id = "ui." + std::string(row.key);
    // at throws for an id the table lacks, which fails the case as well.
    EXPECT_EQ(placeholders(ja.at(id)), placeholders(row.text)) << id;
    EXPECT_EQ(placeholders(ru.at(id)), placeholders(row.text)) << id;
  }
  // Reaches the settings texts and headings too, by holding the two translations against each
  // other instead of against English.
  for (const auto& [id, text] : ja) {
    EXPECT_EQ(placeholders(text), placeholders(ru.at(id))) << id;
    EXPECT_FALSE(text.empty()) << id;
    EXPECT_FALSE(ru.at(id).empty()) << id;
  }
}

TEST(Translations, BuiltOnceUnderConcurrentFirstUse) {
  std::array<const TranslationTable*, 4> seen{};
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes its own element, and the array is read after the joins, so it needs no
    // lock.
    threads.emplace_back([&seen, i] { seen[i] = &load_translations(UiLanguage::Russian); });
  }
  for (auto& t : threads) t.join();
  for (const auto* table : seen) EXPECT_EQ(table, &load_translations(UiLanguage::Russian));
}

TEST(ParseTranslationFile, FlattensTablesIntoDottedIds) {
  const auto table = parse_translation_file(R"(
# comment
top = "t"
[ui]
b = "B"
a = "A"
[entry.scale]
label = "L"
[entry.scale.words]
"" = "unset"
"1/2" = "half"
)");
  ASSERT_TRUE(table.ok()) << table.error().chain();
  // Copied into an ordered map, so the comparison does not depend on the order TranslationTable
  // keeps.
  const std::map<std::string, std::string> sorted(table->begin(), table->end());
  EXPECT_EQ(sorted, (std::map<std::string, std::string>{{"top", "t"},
                                                         {"ui.a", "A"},
                                                         {"ui.b", "B"},
                                                         {"entry.scale.label", "L"},
                                                         {"entry.scale.words.", "unset"},
                                                         {"entry.scale.words.1/2", "half"}}));

  // A quoted key with a dot meets the same id as a nested table; the later one wins.
  const auto twice = parse_translation_file("\"a.b\" = \"quoted\"\n[a]\nb = \"nested\"\n");
  ASSERT_TRUE(twice.ok());
  EXPECT_EQ(twice->size(), 1u);
  // Later means later in the walk: toml++ keeps keys sorted, so a is flattened before a.b although
  // the document has them the other way round.
  EXPECT_EQ(twice->at("a.b"), "quoted");
  EXPECT_TRUE(parse_translation_file("").ok());
}

// The first three documents fail in the TOML parser and carry the context text; the others parse
// and are refused for a value's type, with its dotted id. How an array is rendered is up to
// toml++, so that case checks just the start and the end of the message.
TEST(ParseTranslationFile, RefusesBrokenDocumentsAndOtherValues) {
  const struct {
    const char* document;
    const char* starts;
    const char* ends;
  } cases[] = {
      {"[ui\nplay = \"x\"", "i18n table", ""},
      {"a = \"x\"\na = \"y\"", "i18n table", ""},
      {"a = \"unterminated", "i18n table", ""},
      {"n = 3", "i18n: n is 3, expected text", ""},
      {"[ui]\nlist = [1, 2]", "i18n: ui.list is ", ", expected text"},
      {"[ui.sub]\nflag = true", "i18n: ui.sub.flag is true, expected text", ""},
  };
  for (const auto& c : cases) {
    const auto table = parse_translation_file(c.document);
    ASSERT_FALSE(table.ok()) << c.document;
    const std::string text = table.error().chain();
    EXPECT_TRUE(text.starts_with(c.starts)) << text;
    EXPECT_TRUE(text.ends_with(c.ends)) << text;
  }
}

TEST(Translations, JapaneseTextsWrapIntoWholePhrases) {
  // Kinsoku seen from outside: no line of a wrapped Japanese text starts with closing
  // punctuation or a small kana, and none ends with an opening bracket.
  const std::string_view no_start[] = {"。", "、", "）", "」", "』", "ー", "…", "ゃ", "っ", "ッ", "：", "？", "！"};
  const std::string_view no_end[] = {"（", "「", "『", "【"};
  std::size_t broken = 0;
  for (const auto& [id, text] : load_translations(UiLanguage::Japanese)) {
    const auto phrases = yvex_ui::wrap_text(text);
    std::string joined;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
      joined += phrases[i];
      // The first phrase is exempt, since no break comes before it; the check below exempts the
      // last phrase in the same way.
      for (auto c : no_start) EXPECT_FALSE(i > 0 && phrases[i].starts_with(c)) << id << ": " << phrases[i];
      for (auto c : no_end) EXPECT_FALSE(i + 1 < phrases.size() && phrases[i].ends_with(c)) << id << ": " << phrases[i];
    }
    // Joining the phrases has to give the text back, so wrapping may neither lose nor add a
    // character.
    EXPECT_EQ(joined, text) << id;
    broken += phrases.size() > 1;
  }
  // Without this floor, a wrapper that returned each text whole would pass the checks above.
  EXPECT_GT(broken, 300u) << "most Japanese texts have more than one phrase";
}
