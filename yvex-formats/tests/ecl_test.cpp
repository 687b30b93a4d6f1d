/*
 * Assembles ECL files and single instructions with the test kit and checks how they are parsed and
 * decoded. parse_ecl validates the header and yields the offsets of subs and timelines;
 * read_ecl_instruction reads a header at such an offset, and decode_ecl_shot_args turns that
 * header and the bytes behind it into an operation. Structural damage to a file gives an error,
 * while arguments missing from an instruction read as zero. Spell card texts and masked texts have
 * decoders of their own, tested on bare bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "yvex/error.hpp"
#include "yvex_formats/ecl.hpp"
#include "yvex_formats/game_keys_scripts.hpp"
#include "yvex_testkit/byte_writer.hpp"
#include "yvex_testkit/ecl_writer.hpp"

namespace yf = yvex_formats;
namespace tk = yvex_testkit;
namespace keys = yvex_formats::game_keys;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bit i of the mask marks argument i as a variable. The time is fixed at 30, which the parse test
// relies on.
tk::EclInstrSpec instr(std::uint16_t opcode, std::vector<std::int32_t> args, std::uint16_t mask = 0) {
  tk::EclInstrSpec in;
  in.time = 30;
  in.opcode = opcode;
  in.args = std::move(args);
  in.param_mask = mask;
  return in;
}

tk::EclFileSpec small_spec() {
  tk::EclFileSpec spec;
  // The first sub holds a 12-byte instruction without arguments and then one with six.
  // AssembledFilesParse depends on that order and those sizes.
  spec.subs = {{instr(1, {}), instr(56, {1, 2, 3, 4, 5, 6}, 0b100001)}, {instr(90, {7})}};
  spec.timelines = {Bytes(8, 0x11), Bytes(12, 0x22)};
  return spec;
}

// The operation that the instruction assembled from `in` decodes to.
yf::EclOp decode(const tk::EclInstrSpec& in) {
  // The bytes hold just this instruction, so its header is at offset 0.
  const Bytes bytes = tk::ecl_instr(in);
  const auto header = yf::read_ecl_instruction(bytes, 0);
  EXPECT_TRUE(header.has_value());
  return yf::decode_ecl_shot_args(in.opcode, bytes, *header);
}

TEST(Ecl, AssembledFilesParse) {
  const auto asm_ = tk::assemble_ecl(small_spec());
  const auto file = yf::parse_ecl(asm_.bytes);
  ASSERT_TRUE(file.ok()) << file.error().display();
  EXPECT_EQ(file->data, asm_.bytes);
  EXPECT_EQ(file->subs, asm_.subs);
  EXPECT_EQ(file->timelines, asm_.timelines);

  // Skips the first instruction, which is a bare 12-byte header. The second one's size is 12 + 6 *
  // 4 = 36, and its offset counts from the start of the file, not of the sub.
  const auto second = yf::read_ecl_instruction(file->data, file->subs[0] + 12);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->opcode, 56);
  EXPECT_EQ(second->time, 30);
  EXPECT_EQ(second->size, 36);
  EXPECT_EQ(second->param_mask, 0b100001);
  EXPECT_EQ(second->difficulty_mask, 0xff);
  EXPECT_EQ(second->offset, file->subs[0] + 12);
}

// The fixed header takes 72 bytes: the magic at 0, the sub count at 4 and sixteen timeline offsets
// of four bytes from 8. The table of sub offsets follows at 72. Each case damages one of these
// places.
TEST(Ecl, HeaderChecks) {
  const Bytes good = tk::assemble_ecl(small_spec()).bytes;
  struct Case {
    const char* what;
    Bytes bytes;
    yf::EclError expected;
  };
  Bytes magic = good;
  tk::poke_u32(magic, 0, 0x801);
  Bytes zero_timeline = good;
  // A timeline offset of 0 is refused, unlike a sub offset of 0, which the next test accepts.
  tk::poke_u32(zero_timeline, 8, 0);
  Bytes far_timeline = good;
  // Slot 1 is at 8 + 4 = 12. An offset equal to the file size is already out of range.
  tk::poke_u32(far_timeline, 12, static_cast<std::uint32_t>(good.size()));
  Bytes far_sub = good;
  tk::poke_u32(far_sub, 72 + 4, static_cast<std::uint32_t>(good.size() + 5));
  // Exactly the fixed header, so it passes the length check that 71 bytes fail, but the single
  // table entry would need 76. The timeline count stays 0, which keeps timeline errors out of the
  // way.
  Bytes one_sub(72, 0);
  tk::poke_u32(one_sub, 0, 0x800);
  // Sets the low byte of the little-endian count.
  one_sub[4] = 1;
  Bytes two_subs(76, 0);  // room for one table entry only
  tk::poke_u32(two_subs, 0, 0x800);
  two_subs[4] = 2;
  const Case cases[] = {
      {"71 bytes", Bytes(good.begin(), good.begin() + 71), yf::EclError::of(yf::EclError::Kind::NotEcl)},
      {"magic", magic, yf::EclError::of(yf::EclError::Kind::NotEcl)},
      {"timeline 0 at 0", zero_timeline, yf::EclError::bad_timeline(0, 0)},
      {"timeline 1 at the end", far_timeline, yf::EclError::bad_timeline(1, good.size())},
      {"sub 1 beyond the end", far_sub, yf::EclError::bad_sub(1, good.size() + 5)},
      {"72 bytes, one sub", one_sub, yf::EclError::of(yf::EclError::Kind::SubTableTruncated)},
      {"second sub beyond the table", two_subs, yf::EclError::of(yf::EclError::Kind::SubTableTruncated)},
  };
  for (const auto& c : cases) {
    const auto r = yf::parse_ecl(c.bytes);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.expected) << c.what;
  }
  EXPECT_EQ(fmt::format("{}", yf::parse_ecl(zero_timeline).error()), "timeline 0: bad offset 0x0");
}

TEST(Ecl, CountsAreClampedAndSubOffsetZeroIsAccepted) {
  tk::EclFileSpec spec;
  spec.subs = {{instr(1, {})}, {instr(2, {})}};
  // Four more than the header's sixteen slots; the parser has to stop at the last slot and not
  // read sub offsets as timelines.
  for (int i = 0; i < 20; ++i) spec.timelines.push_back(Bytes(4, static_cast<std::uint8_t>(i)));
  Bytes bytes = tk::assemble_ecl(spec).bytes;
  const auto twenty = yf::parse_ecl(bytes);
  ASSERT_TRUE(twenty.ok()) << twenty.error().display();
  EXPECT_EQ(twenty->timelines.size(), 16u);

  tk::poke_u32(bytes, 72 + 4, 0);
  const auto zero_sub = yf::parse_ecl(bytes);
  ASSERT_TRUE(zero_sub.ok());
  EXPECT_EQ(zero_sub->subs[1], 0u);

  // The counts are signed, and negative ones act as 0 even though the file still carries its subs
  // and timelines.
  tk::EclFileSpec negative = small_spec();
  negative.sub_count = -3;
  negative.timeline_count = -1;
  const auto none = yf::parse_ecl(tk::assemble_ecl(negative).bytes);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->subs.empty());
  EXPECT_TRUE(none->timelines.empty());
}

TEST(Ecl, InstructionHeaders) {
  struct Case {
    std::uint16_t stored;
    std::optional<std::uint16_t> size;
  };
  // Stored sizes below the header's 12 bytes are raised to 12, so stepping by size always
  // advances. With the top bit set the size is negative as a signed 16-bit number and there is no
  // instruction. 0x7fff is accepted although the bytes end long before, because the size is not
  // checked against the file.
  const Case cases[] = {{0, 12}, {4, 12}, {12, 12}, {13, 13}, {0x7fff, 0x7fff}, {0x8000, std::nullopt},
                        {0xffff, std::nullopt}};
  for (const auto& c : cases) {
    tk::EclInstrSpec in = instr(10, {});
    in.size = c.stored;
    const auto h = yf::read_ecl_instruction(tk::ecl_instr(in), 0);
    ASSERT_EQ(h.has_value(), c.size.has_value()) << c.stored;
    if (h) {
      EXPECT_EQ(h->size, *c.size) << c.stored;
    }
  }
  const Bytes twelve = tk::ecl_instr(instr(10, {}));
  EXPECT_TRUE(yf::read_ecl_instruction(twelve, 0).has_value());
  // Starting at 1 leaves 11 bytes, one too few for a header.
  EXPECT_FALSE(yf::read_ecl_instruction(twelve, 1).has_value());
  // This offset would become 0 if it were narrowed to 32 bits, and the read would then wrongly
  // succeed.
  EXPECT_FALSE(yf::read_ecl_instruction(twelve, 0x100000000ull).has_value());
  EXPECT_FALSE(yf::read_ecl_instruction({}, 0).has_value());
}

TEST(Ecl, EveryDecodedOpcodeHasItsKind) {
  struct Row {
    std::uint16_t opcode;
    std::uint8_t kind;
    std::uint8_t variant;
  };
  // Each row is opcode, kind, variant. Opcodes 54 to 57 share their kinds with 58 to 61, which are
  // variant 1, and 90 to 94 are five variants of kind 9. Kinds do not rise with the opcode
  // throughout: 168 is kind 17 and 151 is kind 21.
  const Row rows[] = {
      {54, 0, 0},   {58, 0, 1},   {55, 1, 0},   {59, 1, 1},   {56, 2, 0},   {60, 2, 1},   {57, 3, 0},
      {61, 3, 1},   {62, 4, 0},   {79, 5, 0},   {80, 6, 0},   {81, 7, 0},   {83, 8, 0},   {90, 9, 0},
      {91, 9, 1},   {92, 9, 2},   {93, 9, 3},   {94, 9, 4},   {124, 10, 0}, {128, 11, 0}, {138, 12, 0},
      {139, 13, 0}, {140, 14, 0}, {141, 15, 0}, {142, 16, 0}, {143, 18, 0}, {144, 19, 0}, {145, 20, 0},
      {147, 23, 0}, {148, 24, 0}, {149, 25, 0}, {150, 26, 0}, {151, 21, 0}, {156, 22, 0}, {157, 27, 0},
      {159, 28, 0}, {160, 29, 0}, {163, 30, 0}, {165, 31, 0}, {168, 17, 0}, {173, 32, 0}, {174, 35, 0},
      {175, 36, 0}, {177, 37, 0}, {179, 38, 0}, {180, 39, 0}, {181, 40, 0}, {182, 33, 0}, {183, 34, 0},
  };
  std::vector<bool> listed(0x10000, false);
  for (const auto& r : rows) {
    listed[r.opcode] = true;
    const yf::EclOp op = decode(instr(r.opcode, {1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(op.kind, r.kind) << r.opcode;
    EXPECT_EQ(op.variant, r.variant) << r.opcode;
  }
  // Nonzero arguments and a full mask make any operand that leaks into an unlisted opcode's result
  // visible. The bytes are reused for the whole 16-bit range, with just the header's opcode
  // replaced.
  const Bytes bytes = tk::ecl_instr(instr(0, {1, 2, 3}, 0xffff));
  yf::EclInstruction header = *yf::read_ecl_instruction(bytes, 0);
  for (std::uint32_t opcode = 0; opcode < 0x10000; ++opcode) {
    if (listed[opcode]) continue;
    header.opcode = static_cast<std::uint16_t>(opcode);
    ASSERT_EQ(yf::decode_ecl_shot_args(header.opcode, bytes, header), yf::EclOp{}) << opcode;
  }
}

TEST(Ecl, OperandsFollowTheirOpcodesShape) {
  // Argument i has the value 10 + i, so an expected operand shows which argument it came from.
  const std::vector<std::int32_t> args = {10, 11, 12, 13, 14, 15, 16, 17};
  const std::uint16_t all = 0xff;
  auto ops = [](std::vector<std::pair<std::int32_t, bool>> v) {
    // Places not given keep their default, so the comparison also catches operands that should
    // have stayed unset.
    std::array<yf::EclOperand, 6> out{};
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = {v[i].first, v[i].second};
    return out;
  };
  struct Case {
    std::uint16_t opcode;
    std::uint16_t mask;
    std::array<yf::EclOperand, 6> operands;
    std::int32_t extra_value;
    std::uint8_t extra_byte;
  };
  // Each operand is a value and its variable bit. Some opcodes drop the bits: 138 reports false
  // under a full mask, and 157 does so for its first argument only. In the extra byte, 93 with bit
  // 3 set gives 1, 94 with a clear mask gives 0, and 90, whose extra value stays 0, gives 2.
  const Case cases[] = {
      {54, all, ops({{10, true}}), 0, 0},
      {57, 0b10, ops({{10, false}, {11, true}}), 0, 0},
      {62, all, ops({}), 0, 0},
      {56, 0b101, ops({{10, true}, {11, false}, {12, true}, {13, false}, {14, false}, {15, false}}), 0, 0},
      {90, all, ops({{10, true}, {11, true}, {12, true}, {13, true}, {14, true}, {15, true}}), 0, 2},
      // Arguments 4, 5 and 6 fill places 3, 4 and 5; argument 3 is the extra with its bit.
      {93, 0b1001000, ops({{10, false}, {11, false}, {12, false}, {14, false}, {15, false}, {16, true}}), 13, 1},
      {94, 0, ops({{10, false}, {11, false}, {12, false}, {14, false}, {15, false}, {16, false}}), 13, 0},
      // Opcode 128 skips its first argument and drops the variable bits.
      {128, all, ops({{11, false}, {12, false}, {13, false}, {14, false}}), 0, 0},
      {138, all, ops({{10, false}}), 0, 0},
      {139, 0b110, ops({{10, false}, {11, true}, {12, true}}), 0, 0},
      {145, all, ops({{10, false}}), 0, 0},
      {150, all, ops({{10, false}, {11, false}}), 0, 0},
      {157, all, ops({{10, false}, {11, true}, {12, true}, {13, true}}), 0, 0},
      {144, 0b11, ops({{10, true}, {11, true}}), 0, 0},
      {179, all, ops({}), 0, 0},
  };
  for (const auto& c : cases) {
    const yf::EclOp op = decode(instr(c.opcode, args, c.mask));
    EXPECT_EQ(op.operands, c.operands) << c.opcode;
    EXPECT_EQ(op.extra_value, c.extra_value) << c.opcode;
    EXPECT_EQ(op.extra_byte, c.extra_byte) << c.opcode;
  }
}

TEST(Ecl, ArgumentsBeyondTheFileReadZero) {
  // An instruction at the very end of the file: its header fits, its arguments do not.
  tk::EclInstrSpec in = instr(56, {}, 0xffff);
  // Claims six arguments while the bytes stop after the header; two more are added below.
  in.size = 36;
  Bytes bytes = tk::ecl_instr(in);
  bytes.push_back(0x05);  // half of argument 0
  bytes.push_back(0x00);
  const auto h = yf::read_ecl_instruction(bytes, 0);
  ASSERT_TRUE(h.has_value());
  const yf::EclOp op = yf::decode_ecl_shot_args(56, bytes, *h);
  // The half-present argument reads as 0 and not as 5. The variable bit still comes from the mask
  // in the header, so it survives the missing value.
  for (const auto& o : op.operands) EXPECT_EQ(o, (yf::EclOperand{0, true}));

  // The instruction's own size does not limit argument reads.
  tk::EclInstrSpec shortened = instr(54, {77});
  shortened.size = 12;
  const Bytes sb = tk::ecl_instr(shortened);
  EXPECT_EQ(yf::ecl_operand(sb, *yf::read_ecl_instruction(sb, 0), 0).value, 77);
  // Argument 1000 would start at 12 + 4000, far outside the bytes.
  EXPECT_EQ(yf::ecl_operand(sb, *yf::read_ecl_instruction(sb, 0), 1000).value, 0);
}

TEST(Ecl, SpellCardTexts) {
  // The last text fills its 64-byte field and leaves no room for a terminator.
  const Bytes card = tk::spell_card_instr(12, -3, 500000, "Lantern Sign", "Vesper", "first line",
                                          std::string(64, 'x'));
  const yf::SpellCardTexts t = yf::decode_spell_card_texts(card);
  EXPECT_EQ(t.number, 12);
  EXPECT_EQ(t.id, -3);
  EXPECT_EQ(t.bonus, 500000);
  EXPECT_EQ(std::string(t.name.begin(), t.name.end()), "Lantern Sign");
  EXPECT_EQ(std::string(t.owner.begin(), t.owner.end()), "Vesper");
  EXPECT_EQ(std::string(t.comment_1.begin(), t.comment_1.end()), "first line");
  EXPECT_EQ(t.comment_2.size(), 64u);  // a field without a 0 is taken whole

  // Cut short: the numbers need 14, 16 and 20 bytes, each field its whole extent.
  struct Case {
    std::size_t length;
    std::int16_t number, id;
    std::int32_t bonus;
    std::size_t name, owner, comment_1, comment_2;
  };
  // A field cut by a single byte is dropped whole, not shortened: 67 bytes give no name, 68 give
  // its 12 letters. What lies before the cut is still decoded, so 19 bytes keep number and id and
  // lose just the bonus.
  const Case cases[] = {
      {13, 0, 0, 0, 0, 0, 0, 0},        {14, 12, 0, 0, 0, 0, 0, 0},        {19, 12, -3, 0, 0, 0, 0, 0},
      {67, 12, -3, 500000, 0, 0, 0, 0}, {68, 12, -3, 500000, 12, 0, 0, 0}, {243, 12, -3, 500000, 12, 6, 10, 0},
  };
  for (const auto& c : cases) {
    const auto s = yf::decode_spell_card_texts(std::span(card).first(c.length));
    EXPECT_EQ(s.number, c.number) << c.length;
    EXPECT_EQ(s.id, c.id) << c.length;
    EXPECT_EQ(s.bonus, c.bonus) << c.length;
    EXPECT_EQ(s.name.size(), c.name) << c.length;
    EXPECT_EQ(s.owner.size(), c.owner) << c.length;
    EXPECT_EQ(s.comment_1.size(), c.comment_1) << c.length;
    EXPECT_EQ(s.comment_2.size(), c.comment_2) << c.length;
  }
}

TEST(Ecl, MaskedTexts) {
  Bytes bytes = {1, 2, 3};
  const Bytes masked = tk::masked_text("Stage 1");
  bytes.insert(bytes.end(), masked.begin(), masked.end());
  // Would unmask to a "D" at the end of the text if decoding ran past the terminator.
  bytes.push_back(0x44 ^ keys::kMaskedTextKey);  // after the terminator
  const Bytes text = yf::unmask_text(bytes, 3);
  EXPECT_EQ(std::string(text.begin(), text.end()), "Stage 1");

  Bytes open(masked.begin(), masked.end() - 1);  // no terminator: up to the end
  // Index 6 of "Stage 1" is its last character. The text may begin anywhere in the bytes, since
  // the mask does not depend on the position.
  const Bytes rest = yf::unmask_text(open, 6);
  EXPECT_EQ(std::string(rest.begin(), rest.end()), "1");
  EXPECT_TRUE(yf::unmask_text(open, open.size()).empty());
  // The largest 64-bit offset would wrap around if anything were added to it before the bounds
  // check.
  EXPECT_TRUE(yf::unmask_text(open, ~0ull).empty());
  EXPECT_TRUE(yf::unmask_text({}, 0).empty());
}

TEST(Ecl, ErrorTexts) {
  const std::pair<yf::EclError, const char*> cases[] = {
      {yf::EclError::of(yf::EclError::Kind::NotEcl), "not an ECL file"},
      {yf::EclError::bad_timeline(3, 0x1234), "timeline 3: bad offset 0x1234"},
      {yf::EclError::of(yf::EclError::Kind::SubTableTruncated), "sub table truncated"},
      {yf::EclError::bad_sub(17, 0x80), "sub 17: bad offset 0x80"},
  };
  // Indexes print in decimal and offsets in hexadecimal, so sub 17 stays 17 while 0x80 keeps its
  // prefix.
  for (const auto& [e, text] : cases) EXPECT_EQ(fmt::format("{}", e), text);
}

}  // namespace
