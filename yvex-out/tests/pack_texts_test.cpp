/*
 * Checks the pack's text map, which stores byte-string keys and values, through its public calls
 * alone. The tests cover lookup after replacement, growth to many keys, merging and equality, then
 * the second way in: keep hands the map shared ownership of a buffer, and insert_kept adds views
 * into it without copying. Each test builds its own maps, so none depends on another having run.
 */
#include <yvex_out/pack_texts.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using yvex_out::PackTextMap;

TEST(PackTexts, LookupsAfterInsertsAndReplacements) {
  using namespace std::string_literals;
  PackTextMap t;
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.find("a"), std::nullopt);
  t.insert_or_assign("spell/3/name", "First");
  t.insert_or_assign("", "empty key");
  // The s suffix carries the full length: as a plain literal the key would end at its NUL and
  // become "nul", which the table below expects to be absent.
  t.insert_or_assign("nul\0inside"s, "bytes\0too"s);
  t.insert_or_assign("spell/3/name", "Second");  // the later one wins, the key stays one entry
  t.insert_or_assign("SPELL/3/NAME", "Upper");   // keys compare byte for byte
  struct Case {
    std::string key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"spell/3/name", "Second"},
      {"", "empty key"},
      {"nul\0inside"s, "bytes\0too"s},
      {"nul", std::nullopt},
      {"SPELL/3/NAME", "Upper"},
      {"spell/3/nam", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = t.find(c.key);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.key;
    if (got) {
      EXPECT_EQ(*got, *c.value) << c.key;
      EXPECT_EQ(t.at(c.key), *c.value);
      EXPECT_TRUE(t.contains(c.key));
    } else {
      EXPECT_THROW((void)t.at(c.key), std::out_of_range);
    }
  }
  // Five inserts but four entries, because the second "spell/3/name" replaced the value of the
  // first.
  EXPECT_EQ(t.size(), 4u);
  // First arrival keeps its place in the order; the value is the latest.
  const auto items = t.items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].first, "spell/3/name");
  EXPECT_EQ(items[0].second, "Second");
  EXPECT_EQ(items[3].first, "SPELL/3/NAME");
}

TEST(PackTexts, ManyKeysSurviveGrowthAndMerges) {
  PackTextMap a;
  for (int i = 0; i < 20000; ++i) a.insert_or_assign("k/" + std::to_string(i), "v" + std::to_string(i));
  PackTextMap b{{"k/5", "from b"}, {"only/b", "b"}};
  PackTextMap merged = a;
  merged.insert_all(b);
  // 20000 keys from a plus one: "k/5" is replaced and only "only/b" is new.
  EXPECT_EQ(merged.size(), 20001u);
  for (int i = 0; i < 20000; i += 997) EXPECT_EQ(a.at("k/" + std::to_string(i)), "v" + std::to_string(i));
  EXPECT_EQ(merged.at("k/5"), "from b");
  EXPECT_EQ(merged.at("only/b"), "b");
  EXPECT_EQ(a.at("k/5"), "v5");  // the copy merged, not the original
  EXPECT_EQ(merged.find("k/20000"), std::nullopt);
}

TEST(PackTexts, EqualityIgnoresOrderAndStaleBytes) {
  PackTextMap x{{"a", "1"}, {"b", "2"}};
  PackTextMap y{{"b", "old"}, {"a", "1"}};
  EXPECT_NE(x, y);
  y.insert_or_assign("b", "2");
  EXPECT_EQ(x, y);
  y.insert_or_assign("c", "3");
  EXPECT_NE(x, y);
  EXPECT_EQ(PackTextMap{}, PackTextMap{});
}

TEST(PackTexts, KeptStorageIsPointedIntoAndSharedByCopies) {
  const char* first = nullptr;
  PackTextMap kept;
  PackTextMap copy;
  {
    auto table = std::make_shared<const std::string>("spell/1/name=Kept line|spell/2/name=Other");
    const std::string_view all(*table);
    // Has to happen before the block ends: insert_kept stores views, and the local table pointer
    // goes away there.
    kept.keep(table);
    // The key is bytes 0 to 11, '=' is 12, the value is 13 to 21 and '|' is 22, so the next key
    // starts at 23 and its value at 36.
    kept.insert_kept(all.substr(0, 12), all.substr(13, 9));
    kept.insert_kept(all.substr(23, 12), all.substr(36));
    kept.insert_or_assign("copied", "in");
    first = all.data() + 13;
  }  // the map holds the storage now
  EXPECT_EQ(kept.at("spell/1/name"), "Kept line");
  EXPECT_EQ(kept.at("spell/1/name").data(), first);  // not copied
  EXPECT_EQ(kept.at("spell/2/name"), "Other");
  EXPECT_EQ(kept.byte_size(), 12u + 9u + 12u + 5u + 6u + 2u);
  copy = kept;
  kept.insert_or_assign("copied", "changed in the original");
  copy.insert_or_assign("copied", "changed in the copy");
  // Both views point into the buffer that copy shares with kept; the new key is "Oth", cut from
  // "Other".
  copy.insert_kept(kept.at("spell/2/name").substr(0, 3), kept.at("spell/1/name"));
  EXPECT_EQ(kept.at("copied"), "changed in the original");
  EXPECT_EQ(copy.at("copied"), "changed in the copy");
  EXPECT_EQ(copy.at("Oth"), "Kept line");
  EXPECT_FALSE(kept.contains("Oth"));
  PackTextMap moved = std::move(kept);
  EXPECT_EQ(moved.at("spell/1/name").data(), first);
  EXPECT_EQ(moved.at("copied"), "changed in the original");
}

}  // namespace
