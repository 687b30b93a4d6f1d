/*
 * Builds anm files in memory with the testkit writer, reads them back through the yvex_formats
 * readers and compares decoded values and exact errors. Many tests take a valid file, overwrite
 * single header or table words with poke_u32 and check what the reader makes of the altered copy.
 * The patch positions come from the header constants, from anm_layout run on the same specs, or
 * from the sum of the 64-byte header and 4 bytes per sprite. The spec helpers are shared, so a
 * change to their sprites or names moves offsets in several tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "yvex/error.hpp"
#include "yvex_formats/anm.hpp"
#include "yvex_testkit/byte_writer.hpp"
#include "yvex_testkit/anm_writer.hpp"

namespace yf = yvex_formats;
namespace tk = yvex_testkit;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Entry header words, from the entry's start.
constexpr std::size_t kScriptCountAt = 4;
// Holds an offset counted from the entry's own start, so pointing at a name in another entry needs
// the distance between the two entries.
constexpr std::size_t kNameAt = 28;
constexpr std::size_t kVersionAt = 40;
constexpr std::size_t kTextureAt = 48;
// Holds the step from this entry to the next, not a file position; 0 marks the last entry.
constexpr std::size_t kNextAt = 56;

// The two sprites put the script table at 64 + 4 * 2 = 72. The fractional 32.5 shows that sprite
// coordinates survive as floats.
tk::AnmEntrySpec sheet(std::string name, std::vector<tk::AnmScriptSpec> scripts, std::optional<tk::ZoxiSpec> tex) {
  tk::AnmEntrySpec e;
  e.name = std::move(name);
  e.width = 128;
  e.height = 64;
  e.sprites = {{7, 0.0f, 0.0f, 32.0f, 16.0f}, {9, 32.5f, 16.0f, 8.0f, 8.0f}};
  e.scripts = std::move(scripts);
  e.texture = std::move(tex);
  return e;
}

// The height is fixed at 1, so the stored bytes must number width times the pixel size: two pixels
// of format 4 need 6 bytes.
tk::ZoxiSpec one_row(std::uint16_t format, Bytes stored, std::uint16_t width) {
  return tk::ZoxiSpec{format, width, 1, std::move(stored)};
}

// The first entry has a texture and two scripts, the second has neither a texture nor a successor,
// so the script ends differ between them. The second name holds a multi-byte UTF-8 character.
std::vector<tk::AnmEntrySpec> two_entries() {
  const Bytes s0 = tk::anm_instr(3, 0, {1, 2});
  const Bytes s1 = tk::anm_instr(0xFFFF, 5, {});
  const Bytes s2 = tk::anm_instr(4, 1, {0x41200000});
  return {sheet("data/front.png", {{0, s0}, {1, s1}}, one_row(4, {1, 2, 3, 4, 5, 6}, 2)),
          sheet("data/\xe6\x9c\x88.png", {{5, s2}}, std::nullopt)};
}

TEST(Anm, EntriesRoundTripThroughTheWriter) {
  const auto specs = two_entries();
  const Bytes file = tk::write_anm(specs);
  const auto layout = tk::anm_layout(specs);

  const auto offsets = yf::anm_entry_offsets(file);
  ASSERT_TRUE(offsets.ok()) << offsets.error().display();
  ASSERT_EQ(offsets.value(), (std::vector<std::uint64_t>{layout[0].start, layout[1].start}));

  for (std::size_t i = 0; i < specs.size(); ++i) {
    const auto entry = yf::parse_anm_entry(file, offsets.value()[i]);
    ASSERT_TRUE(entry.ok()) << entry.error().display();
    EXPECT_EQ(entry->name, specs[i].name);
    EXPECT_EQ(entry->width, 128u);
    EXPECT_EQ(entry->height, 64u);
    EXPECT_EQ(entry->sprites, specs[i].sprites);
    EXPECT_EQ(entry->has_texture, specs[i].texture.has_value());
    // Must stop the test on a mismatch, as the loop below indexes both lists by the same number.
    ASSERT_EQ(entry->scripts.size(), specs[i].scripts.size());
    for (std::size_t s = 0; s < specs[i].scripts.size(); ++s) {
      EXPECT_EQ(entry->scripts[s].id, specs[i].scripts[s].id);
      // The last script of each entry ends at the texture block, the next entry or the file's end.
      EXPECT_EQ(entry->scripts[s].bytes, specs[i].scripts[s].code) << "entry " << i << " script " << s;
    }
  }
  const auto tex = yf::decode_zoxi_texture(file, layout[0].start);
  ASSERT_TRUE(tex.ok());
  ASSERT_TRUE(tex->has_value());
  // Format 4 stores blue first and has no alpha: 1, 2, 3 becomes 3, 2, 1 with alpha 255.
  EXPECT_EQ((*tex)->rgba, (Bytes{3, 2, 1, 255, 6, 5, 4, 255}));
  // An entry without a texture is a success holding an empty optional, not an error.
  const auto none = yf::decode_zoxi_texture(file, layout[1].start);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

TEST(Anm, PixelFormatsWidenEveryChannel) {
  struct Case {
    std::uint16_t format;
    Bytes stored;
    Bytes rgba;
  };
  // The 16-bit formats are little-endian words, and narrow channels widen by repeating their top
  // bits: 16 of 5 bits gives 16 << 3 | 16 >> 2 = 0x84. Format 2 keeps alpha in its top bit. Format
  // 5 has four bits per channel with alpha highest, so 0x1234 gives alpha 0x11 and colours 0x22,
  // 0x33, 0x44.
  const Case cases[] = {
      {1, {0x10, 0x20, 0x30, 0x40}, {0x30, 0x20, 0x10, 0x40}},
      {2, {0xFF, 0x7F}, {255, 255, 255, 0}},
      {2, {0x00, 0x80}, {0, 0, 0, 255}},
      {2, {0x10, 0x42}, {0x84, 0x84, 0x84, 0}},  // 16 in each 5-bit channel
      {3, {0x00, 0xF8}, {255, 0, 0, 255}},
      {3, {0xE0, 0x07}, {0, 255, 0, 255}},
      {3, {0x20, 0x00}, {0, 4, 0, 255}},  // 6-bit 1 becomes 4
      {3, {0x01, 0x00}, {0, 0, 8, 255}},  // 5-bit 1 becomes 8
      {4, {0x10, 0x20, 0x30}, {0x30, 0x20, 0x10, 255}},
      {5, {0x34, 0x12}, {0x22, 0x33, 0x44, 0x11}},
      {5, {0xFF, 0xFF}, {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    const Bytes file = tk::write_anm({sheet("t", {}, one_row(c.format, c.stored, 1))});
    const auto tex = yf::decode_zoxi_texture(file, 0);
    ASSERT_TRUE(tex.ok()) << "format " << c.format;
    ASSERT_TRUE(tex->has_value());
    EXPECT_EQ((*tex)->format, c.format);
    EXPECT_EQ((*tex)->width, 1u);
    EXPECT_EQ((*tex)->height, 1u);
    EXPECT_EQ((*tex)->rgba, c.rgba) << "format " << c.format;
  }
}

TEST(Anm, WriterEncodingSurvivesDecodingInEachFormat) {
  // Colours that every format can hold exactly (alpha only where the format keeps it).
  const Bytes opaque = {0, 0, 0, 255, 255, 255, 255, 255, 0x84, 0x41, 0x21, 255, 0xFF, 0x00, 0x84, 255};
  // Each byte has two equal hex digits, which is what widening 4 bits yields, so format 5 returns
  // it unchanged; format 1 stores whole bytes.
  const Bytes with_alpha = {0x11, 0x22, 0x33, 0x44, 0xFF, 0xEE, 0xDD, 0x00, 0, 0, 0, 255, 0x88, 0x99, 0xAA, 0xBB};
  // Alpha is only 0 or 255, and each colour is a widened 5-bit value: 0x42 is 8 << 3 | 8 >> 2. The
  // transparent white pixel shows that colour is kept where alpha is 0.
  const Bytes one_bit_alpha = {0x84, 0x42, 0x21, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0x08, 0x10, 0x18, 255};
  const struct {
    std::uint16_t format;
    const Bytes& image;
  } cases[] = {{1, with_alpha}, {2, one_bit_alpha}, {3, opaque}, {4, opaque}, {5, with_alpha}};
  for (const auto& c : cases) {
    const Bytes file = tk::write_anm({sheet("t", {}, tk::zoxi_from_rgba(c.format, 2, 2, c.image))});
    const auto tex = yf::decode_zoxi_texture(file, 0);
    ASSERT_TRUE(tex.ok() && tex->has_value()) << "format " << c.format;
    EXPECT_EQ((*tex)->rgba, c.image) << "format " << c.format;
  }
}

TEST(Anm, ChainEndsAtZeroAndChecksEveryVersion) {
  auto specs = two_entries();
  Bytes file = tk::write_anm(specs);
  const auto layout = tk::anm_layout(specs);

  // A next-entry word of 0 ends the chain even with bytes behind it.
  Bytes first_only = file;
  tk::poke_u32(first_only, kNextAt, 0);
  EXPECT_EQ(yf::anm_entry_offsets(first_only).value(), std::vector<std::uint64_t>{0});

  Bytes old = file;
  // Only the second entry is altered, so a reader that checked just the first version would miss
  // it.
  tk::poke_u32(old, layout[1].start + kVersionAt, 2);
  const auto mismatch = yf::anm_entry_offsets(old);
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(fmt::format("{}", mismatch.error()), "anm version mismatch");
}

TEST(Anm, BrokenChainsEndWithAnError) {
  const Bytes file = tk::write_anm(two_entries());
  struct Case {
    const char* what;
    std::uint32_t next;
    yf::ZoxiError::Kind kind;
  };
  // The first entry starts at 0, so these steps are also file positions. Each leaves less than a
  // 64-byte header. For the last, 0xFFFFFFF0 + 64 in 32 bits would be 0x30 and seem to fit.
  const Case cases[] = {
      {"past the end", static_cast<std::uint32_t>(file.size()), yf::ZoxiError::Kind::BadEntryOffset},
      {"header cut", static_cast<std::uint32_t>(file.size() - 10), yf::ZoxiError::Kind::BadEntryOffset},
      {"would wrap in 32 bits", 0xFFFFFFF0u, yf::ZoxiError::Kind::BadEntryOffset},
  };
  for (const auto& c : cases) {
    Bytes b = file;
    tk::poke_u32(b, kNextAt, c.next);
    const auto r = yf::anm_entry_offsets(b);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().kind, c.kind) << c.what;
  }
  // An entry that names itself as its successor would cycle: the second entry points back
  // by the 32-bit wrap of a negative step, which only leaves the file.
  Bytes loop = file;
  const auto layout = tk::anm_layout(two_entries());
  // The sum of start and step is exactly 2^32. In 32 bits that is 0, the first entry again, and
  // the walk would never end; in 64 bits it lies beyond the file.
  tk::poke_u32(loop, layout[1].start + kNextAt, static_cast<std::uint32_t>(-static_cast<std::int64_t>(layout[1].start)));
  EXPECT_EQ(yf::anm_entry_offsets(loop).error().kind, yf::ZoxiError::Kind::BadEntryOffset);

  // One byte less than a header. A first entry that doesn't fit is reported as truncated at 0,
  // while a bad step to a later entry is BadEntryOffset.
  EXPECT_EQ(yf::anm_entry_offsets(Bytes(63, 0)).error(), yf::ZoxiError::truncated(0));
}

TEST(Anm, ScriptsRunToTheNearestLargerOffset) {
  // Three scripts listed out of file order: each ends where the next higher one starts.
  const Bytes a = tk::anm_instr(1, 0, {});
  const Bytes b = tk::anm_instr(2, 0, {10, 20});
  const Bytes c = tk::anm_instr(3, 0, {30});
  auto spec = sheet("s", {{0, a}, {1, b}, {2, c}}, std::nullopt);
  Bytes file = tk::write_anm({spec});
  const std::size_t table = 64 + 4 * spec.sprites.size();
  // Script records take 8 bytes with the offset in the second word. Reading its two low bytes is
  // enough while the file stays below 64 KiB.
  const std::uint32_t at_a = file[table + 4] | (file[table + 5] << 8);
  // Swap the offsets of the first and third script.
  tk::poke_u32(file, table + 4, at_a + static_cast<std::uint32_t>(a.size() + b.size()));
  // The third record starts at table + 16, so its offset is at table + 20.
  tk::poke_u32(file, table + 20, at_a);
  const auto entry = yf::parse_anm_entry(file, 0);
  ASSERT_TRUE(entry.ok()) << entry.error().display();
  EXPECT_EQ(entry->scripts[0].bytes, c);  // the highest offset runs to the file's end
  EXPECT_EQ(entry->scripts[1].bytes, b);
  EXPECT_EQ(entry->scripts[2].bytes, a);

  // With a texture block the last script stops at it, and a larger offset beyond it is cut there.
  auto textured = sheet("s", {{0, a}, {1, b}}, one_row(3, {0, 0}, 1));
  Bytes tfile = tk::write_anm({textured});
  const std::uint32_t tex_at = tfile[kTextureAt] | (tfile[kTextureAt + 1] << 8);
  const std::size_t t2 = 64 + 4 * textured.sprites.size();
  // The texture start is the limit for the last script, so starting 8 bytes later puts its end
  // before its start; the error carries the script's index.
  tk::poke_u32(tfile, t2 + 12, tex_at + 8);  // script 1 now starts inside the texture
  const auto cut = yf::parse_anm_entry(tfile, 0);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), yf::ZoxiError::bad_script(1));
  tk::poke_u32(tfile, t2 + 12, tex_at);  // starts exactly at the limit: an empty script
  const auto empty = yf::parse_anm_entry(tfile, 0);
  ASSERT_TRUE(empty.ok());
  // Script bytes begin after the tables, 72 + 16, the name "s" with its NUL, 2, and two sprite
  // records of 20 bytes: 130 in all. With script 1 moved to the limit, script 0 also takes the
  // bytes that were script 1's.
  EXPECT_EQ(empty->scripts[0].bytes.size(), tex_at - (t2 + 16 + 2 + 40));
  EXPECT_TRUE(empty->scripts[1].bytes.empty());
}

TEST(Anm, NamesWithoutTerminatorOrValidUtf8) {
  // The literal is split because "\xffc" would be read as one longer hex escape.
  Bytes file = tk::write_anm({sheet("ab\xff" "c", {}, std::nullopt)});
  EXPECT_EQ(yf::parse_anm_entry(file, 0)->name, "ab\xef\xbf\xbd" "c");
  // The name now starts at the last byte, where the terminator is overwritten next. The result is
  // an empty name, not "x", and the entry still parses.
  tk::poke_u32(file, kNameAt, static_cast<std::uint32_t>(file.size() - 1));
  file.back() = 'x';  // no NUL before the end of the file
  EXPECT_EQ(yf::parse_anm_entry(file, 0)->name, "");
  tk::poke_u32(file, kNameAt, 0xFFFFFFF0u);
  EXPECT_EQ(yf::parse_anm_entry(file, 0)->name, "");
}

TEST(Anm, CutOrHostileEntriesAreRefused) {
  const auto spec = sheet("s", {{0, tk::anm_instr(1, 0, {})}}, one_row(1, {1, 2, 3, 4, 5, 6, 7, 8}, 2));
  const Bytes file = tk::write_anm({spec});
  const auto layout = tk::anm_layout({spec});
  const std::size_t tex = layout[0].texture;
  const std::size_t sprite_table = 64;

  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    yf::ZoxiError expected;
    bool texture;  // decode the texture rather than parse the entry
  };
  // A script count of 0x40000000 times 8 bytes would be 0 in 32 bits and pass the size check. In
  // the texture header the format is the upper half of the word at tex + 4, hence 6 << 16, and the
  // word at tex + 8 is width then height: 0x00010003 asks for 3 × 1 pixels, 12 bytes where 8 are
  // stored.
  const Case cases[] = {
      {"sprite record beyond the file", sprite_table, 0xFFFFFFF0u, yf::ZoxiError::truncated(0xFFFFFFF0u), false},
      {"script table beyond the file", kScriptCountAt, 0x40000000u, yf::ZoxiError::truncated(64), false},
      {"texture block past the end", kTextureAt, static_cast<std::uint32_t>(file.size() - 8),
       yf::ZoxiError::of(yf::ZoxiError::Kind::BadZoxiMagic), true},
      {"bad magic", tex, 0x4958505A, yf::ZoxiError::of(yf::ZoxiError::Kind::BadZoxiMagic), true},
      {"format 0", tex + 4, 0, yf::ZoxiError::unknown_format(0), true},
      {"format 6", tex + 4, 6u << 16, yf::ZoxiError::unknown_format(6), true},
      // 65535 × 65535 pixels are checked against the bytes present before anything is allocated.
      {"pixels missing", tex + 8, 0xFFFFFFFFu, yf::ZoxiError::truncated(tex + 16), true},
      {"one pixel short", tex + 8, 0x00010003u, yf::ZoxiError::truncated(tex + 16), true},
  };
  for (const auto& c : cases) {
    Bytes b = file;
    tk::poke_u32(b, c.at, c.value);
    if (c.texture) {
      const auto r = yf::decode_zoxi_texture(b, 0);
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error(), c.expected) << c.what;
    } else {
      const auto r = yf::parse_anm_entry(b, 0);
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error(), c.expected) << c.what;
    }
  }
  // Leaves 63 bytes, one too few for a header.
  EXPECT_EQ(yf::parse_anm_entry(file, file.size() - 63).error(), yf::ZoxiError::truncated(file.size() - 63));
  // Adding the header size to this offset would wrap to 63 and look valid, so the bound must hold
  // without a wrapping sum.
  EXPECT_EQ(yf::decode_zoxi_texture(file, ~0ull).error(), yf::ZoxiError::truncated(~0ull));
}

TEST(Anm, EntriesMayReachIntoTheirSuccessorButNotMultiplyIt) {
  auto specs = two_entries();
  const Bytes file = tk::write_anm(specs);
  const auto layout = tk::anm_layout(specs);

  // Thousands of script ids sharing the whole tail of the file would copy it again and again.
  std::vector<tk::AnmScriptSpec> many;
  for (std::uint32_t i = 0; i < 2000; ++i) many.push_back({i, {}});
  many.push_back({9999, Bytes(512, 0xAB)});
  auto dup = sheet("d", many, std::nullopt);
  Bytes dfile = tk::write_anm({dup});
  const std::size_t table = 64 + 4 * dup.sprites.size();
  // With 2000 equal offsets, the nearest larger one is the start of script 9999, about 16 KB
  // further on. Each script would copy that stretch, some 32 MB from a file of under 17 KB.
  for (std::size_t i = 0; i < 2000; ++i) tk::poke_u32(dfile, table + 8 * i + 4, 64);
  EXPECT_EQ(yf::parse_anm_entry(dfile, 0).error(), yf::ZoxiError::of(yf::ZoxiError::Kind::EntryTooLarge));

  // Offsets are only bounded by the file: pixels, tables and names may lie in the next entry.
  Bytes spill = file;
  // Makes the texture 4 × 1, which needs 12 bytes in format 4; 6 are its own and the other 6 come
  // from the entry behind it.
  tk::poke_u32(spill, layout[0].texture - layout[0].start + 8, 0x00010004u);
  const auto tex = yf::decode_zoxi_texture(spill, 0);
  ASSERT_TRUE(tex.ok()) << tex.error().display();
  EXPECT_EQ((*tex)->rgba.size(), 4u * 4);

  Bytes tables = file;
  const std::uint32_t sprite_count = static_cast<std::uint32_t>(layout[0].end / 4);
  tk::poke_u32(tables, 0, sprite_count);  // the sprite table now runs over the whole first entry
  tk::poke_u32(tables, kScriptCountAt, 0);
  // Offset 0 makes each sprite record read from the start of the file, where the bytes exist, so
  // only the table's length is under test.
  for (std::uint32_t i = 0; i < sprite_count; ++i) tk::poke_u32(tables, 64 + 4 * i, 0);
  const auto wide = yf::parse_anm_entry(tables, 0);
  ASSERT_TRUE(wide.ok()) << wide.error().display();
  EXPECT_EQ(wide->sprites.size(), sprite_count);

  Bytes borrowed = file;
  const std::uint32_t second_name = file[layout[1].start + kNameAt] | (file[layout[1].start + kNameAt + 1] << 8);
  // The first entry starts at 0, so the second entry's start plus its own name offset serves as an
  // offset from the first.
  tk::poke_u32(borrowed, kNameAt, static_cast<std::uint32_t>(layout[1].start + second_name));
  EXPECT_EQ(yf::parse_anm_entry(borrowed, 0)->name, specs[1].name);
}

TEST(Anm, InstructionArguments) {
  const Bytes script = tk::anm_instr(7, 3, {11, 22, 33, 44}, 0b1010);
  const auto in = yf::read_anm_instr(script, 0);
  ASSERT_TRUE(in.has_value());
  // The size of 24 is an 8-byte instruction header plus four 4-byte arguments.
  EXPECT_EQ(*in, (yf::AnmInstr{0, 7, 24, 3, 0b1010}));
  // Seven bytes are left there, one short of an instruction header, so nothing is returned.
  EXPECT_FALSE(yf::read_anm_instr(script, script.size() - 7).has_value());

  struct Case {
    std::uint64_t size;
    std::uint32_t index;
    std::uint32_t value;
  };
  // The argument count is (size - 8) / 4 rounded down: size 15 gives one, so index 1 reads as 0,
  // while size 16 gives two and index 1 is 22. Size 40 claims eight, but index 4 lies behind the
  // 24 bytes present.
  const Case cases[] = {
      {24, 0, 11}, {24, 3, 44}, {24, 4, 0}, {24, 5, 0},  // 4 arguments
      {8, 0, 0},   {7, 0, 0},   {0, 0, 0},               // none, never a negative count
      {15, 1, 0},  {16, 1, 22}, {40, 4, 0},              // beyond the script's bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(yf::anm_instr_arg(0, c.size, script, c.index), c.value) << c.size << " " << c.index;
  }
  // Adding the 8-byte header to this offset would wrap to 3, back inside the script; the result
  // must be 0 instead.
  EXPECT_EQ(yf::anm_instr_arg(~0ull - 4, 24, script, 0), 0u);

  // Arguments 1 to 3 take mask bits 1 to 3. In 0b1010 bits 1 and 3 are set, so the first and third
  // are flagged.
  const auto args = yf::anm_instr_args3(*in, script, 1);
  EXPECT_EQ(args[0], (yf::AnmArg{22, true}));
  EXPECT_EQ(args[1], (yf::AnmArg{33, false}));
  EXPECT_EQ(args[2], (yf::AnmArg{44, true}));
  yf::AnmInstr high = *in;
  // Only bit 15 is set. Starting at 14, the three indices are 14, 15 and 16: the values are
  // missing and read as 0, the flag still follows bit 15, and index 16 gets none.
  high.var_mask = 0x8000;
  EXPECT_EQ(yf::anm_instr_args3(high, script, 14)[1], (yf::AnmArg{0, true}));
  EXPECT_EQ(yf::anm_instr_args3(high, script, 14)[2], (yf::AnmArg{0, false}));
}

TEST(Anm, ErrorTexts) {
  using K = yf::ZoxiError::Kind;
  const std::pair<yf::ZoxiError, const char*> cases[] = {
      {yf::ZoxiError::of(K::BadZoxiMagic), "bad ZOXI magic"},
      {yf::ZoxiError::unknown_format(7), "unknown ZOXI format 7"},
      {yf::ZoxiError::of(K::VersionMismatch), "anm version mismatch"},
      {yf::ZoxiError::truncated(0x1c), "anm: read past end at 0x1c"},
      {yf::ZoxiError::bad_entry_offset(0x200), "anm entry offset 0x200 out of range"},
      {yf::ZoxiError::bad_script(2), "anm script 2 ends before it starts"},
      {yf::ZoxiError::of(K::EntryTooLarge), "anm entry larger than its space"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(fmt::format("{}", e), text);
  // The alternate form appends a second text after the message, so the offset appears twice.
  EXPECT_EQ(fmt::format("{:#}", yf::ZoxiError::truncated(0)), "anm: read past end at 0x0: read past end at 0x0");
}

}  // namespace
