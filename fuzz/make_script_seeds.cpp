// Writes small valid inputs for the script and music readers' fuzz targets:
// make_script_seeds DIR (DIR/<name>/...).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "seed_files.hpp"
#include "yvex_testkit/anm_asm.hpp"
#include "yvex_testkit/anm_writer.hpp"
#include "yvex_testkit/ecl_writer.hpp"
#include "yvex_testkit/ecl_thread.hpp"
#include "yvex_testkit/end_writer.hpp"
#include "yvex_testkit/msg_writer.hpp"
#include "yvex_testkit/music_writer.hpp"

namespace tk = yvex_testkit;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Makes an entry with two sprites and two scripts. The format matters only when textured is true;
// without a texture the argument is ignored.
tk::AnmEntrySpec anm_entry(std::uint16_t format, bool textured) {
  tk::AnmEntrySpec e;
  e.sprites = {{0, 0, 0, 16, 16}, {1, 16, 0, 16, 16}};
  // The mask 0b101 has bits 0 and 2 set and bit 1 clear, for an instruction with three arguments.
  e.scripts = {{0, tk::anm_instr(3, 0, {1, 2, 3}, 0b101)}, {1, tk::anm_instr(0xffff, 0, {})}};
  if (textured) {
    // Four RGBA pixels for the 2 by 2 texture, 16 bytes in all. Their alphas are 255, 128, 0 and
    // 40, so formats that store alpha get opaque, partial and clear pixels.
    const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};
    e.texture = tk::zoxi_from_rgba(format, 2, 2, rgba);
  }
  return e;
}

// Fills opcode, arguments and mask only; the other fields of the spec keep their defaults. The
// list is taken by value and moved in, so callers can pass a braced list without a second copy.
tk::EclInstrSpec op(std::uint16_t opcode, std::vector<std::int32_t> args, std::uint16_t mask) {
  tk::EclInstrSpec in;
  in.opcode = opcode;
  in.args = std::move(args);
  in.param_mask = mask;
  return in;
}

}  // namespace

// Each block writes the seeds of one reader below DIR. The two lambdas, anmvm_seed and eclvm_seed,
// put control bytes in front of the code, because those targets take settings and script from one
// input.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_script_seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];

  for (std::uint16_t f = 1; f <= 5; ++f) {
    // Every file pairs a textured entry with an untextured one; only the textured one changes with
    // f.
    write_seed(root / "anm", "format" + std::to_string(f), tk::write_anm({anm_entry(f, true), anm_entry(f, false)}));
  }

  // Sprite scripts behind four control bytes (speed, interrupts, speed-restored pattern, mode).
  const auto anmvm_seed = [&](const std::string& name, const Bytes& code) {
    // Both sprite script seeds get the same control bytes, in the order named above, and so differ
    // only in their code.
    Bytes seed = {0, 0x21, 0x04, 2};
    seed.insert(seed.end(), code.begin(), code.end());
    write_seed(root / "anmvm", name, seed);
  };
  anmvm_seed("fade_and_move", tk::AnmAsm()
                                  .op(3, {tk::ai(0)})
                                  .op(17, {tk::af(10), tk::af(20), tk::af(0), tk::ai(8)})
                                  .op(34, {tk::ai(6), tk::ai(4), tk::ai(0)})
                                  .op(35, {tk::ai(5), tk::ai(1), tk::af(1), tk::af(2), tk::af(3)})
                                  .op(79, {tk::ai(3)})
                                  .op(20)
                                  .op(21, {tk::ai(-1)})
                                  .op(8, {tk::ai(9)})
                                  .op(89)
                                  .end()
                                  .code());
  // The label stands after the first instruction, so the two jumps to "top" repeat the loop body
  // without running op 3 again. Ops 72 and 5 both take the label through at_label, which spares
  // working out offsets by hand when an instruction is added in between.
  anmvm_seed("loop_and_math", tk::AnmAsm()
                                  .op(3, {tk::ai(1)})
                                  .label("top")
                                  .op(39, {tk::ivar(0), tk::ai(3)})
                                  .op(46, {tk::af(2), tk::af(0)})
                                  .op(59, {tk::ivar(1), tk::ai(7)})
                                  .op(60, {tk::fvar(0), tk::af(6.28f)})
                                  .op(61, {tk::fvar(1), tk::fvar(0)})
                                  .op(72, {tk::ivar(0), tk::ai(50), tk::at_label("top"), tk::ai(0)})
                                  .op(5, {tk::ai(4), tk::at_label("top"), tk::ai(0)})
                                  .op(13, {tk::af(0), tk::af(0), tk::af(0.1f)})
                                  .op(2)
                                  .code());

  tk::EclFileSpec ecl;
  // The masks cover different places: 0b11 the first two of six arguments, 0b1000 the fourth of
  // seven, and 0 none of five.
  ecl.subs = {{op(56, {1, 2, 3, 4, 5, 6}, 0b11), op(93, {1, 2, 3, 4, 5, 6, 7}, 0b1000)}, {op(128, {9, 8, 7, 6, 5}, 0)}};
  ecl.timelines = {Bytes(16, 0)};
  tk::EclFileSpec card;
  card.subs = {{}};
  write_seed(root / "ecl", "two_subs", tk::assemble_ecl(ecl).bytes);
  Bytes with_card = tk::assemble_ecl(card).bytes;
  const Bytes spell = tk::spell_card_instr(1, 2, 3, "name", "owner", "one", "two");
  // The instruction is appended after assembly, so it lies behind everything the assembler laid
  // out and no offset written by the assembler accounts for it.
  with_card.insert(with_card.end(), spell.begin(), spell.end());
  write_seed(root / "ecl", "spell_card", with_card);

  // fuzz_eclvm: four control bytes, then subs at every 64th byte.
  auto eclvm_seed = [&](const std::string& name, std::vector<std::vector<tk::EclInstrSpec>> subs) {
    Bytes out = {2, 40, 0x5A, 0};
    for (const auto& sub : subs) {
      Bytes code;
      for (const auto& in : sub) {
        const Bytes b = tk::ecl_instr(in);
        code.insert(code.end(), b.begin(), b.end());
      }
      // Pads a short sub with 0xFF and cuts a longer one at 64 bytes. With the four control bytes
      // in front, sub k starts at 4 + 64 * k, so sub 2 starts at byte 132.
      code.resize(64, 0xFF);
      out.insert(out.end(), code.begin(), code.end());
    }
    write_seed(root / "eclvm", name, out);
  };
  eclvm_seed("flow", {{tk::ecl_op(0, 126, {1, 3}), tk::ecl_op(0, 135, {0, 2}), tk::ecl_op(0, 52, {1}),
                       tk::ecl_op(1, 5, {1, -20, 3})},
                      {tk::ecl_op(0, 65, {tk::ecl_f32(1.0f), tk::ecl_f32(2.0f)}), tk::ecl_op(0, 53, {})},
                      {tk::ecl_op(0, 2, {3}), tk::ecl_op(0, 88, {1, 1}), tk::ecl_op(0, 4, {-1, -32})}});
  eclvm_seed("math", {{tk::ecl_op(0, 6, {10000, 10032}, 0b11), tk::ecl_op(0, 23, {10001, 10000, 0}, 0b11),
                       tk::ecl_op(0, 36, {tk::ecl_f32(10042.0f), 5, 7, 1, 0, tk::ecl_f32(9.0f), 0, 0})},
                      {tk::ecl_op(0, 178, {10, 2, tk::ecl_f32(1.5f)}), tk::ecl_op(0, 86, {10002, 10008, 1}, 0b11)}});
  // A pattern fired into the store's free slots, each of its bullets firing a sub-pattern of
  // four as it is made. Each transform instruction is stretched to a whole sub, so that every
  // sub starts on an instruction: sub 1 sets the second entry and fires, sub 2 only fires.
  const auto whole_sub = [](tk::EclInstrSpec in) {
    // Thirteen arguments of four bytes are 52, which with 12 bytes for the rest of the instruction
    // fill the 64 of a sub. No 0xFF padding then follows, and the next sub comes directly after.
    in.args.resize(13, 0);
    return in;
  };
  // Packs three numbers into one argument: 2 in the low bits, 3 from bit 16 and 3 from bit 24,
  // which gives 0x03030002.
  const std::int32_t sub_fire = 2 | (3 << 16) | (3 << 24);  // entries from 2, sprite 3, a ring
  // Used twice below, in the op 111 of sub 0 and as the last argument of op 96; the two places
  // must keep the same value.
  const std::int32_t sub_pattern = 0x1000000;
  eclvm_seed("pattern",
             {{whole_sub(tk::ecl_op(0, 111, {0, sub_pattern, 0, sub_fire, 4, tk::ecl_f32(2.0f), tk::ecl_f32(1.0f)}))},
              {whole_sub(tk::ecl_op(0, 111, {1, 0, 0, 1, 0, tk::ecl_f32(0.0f), tk::ecl_f32(0.2f)}))},
              {tk::ecl_op(0, 96, {3, 3, 2, tk::ecl_f32(2.0f), tk::ecl_f32(1.0f), tk::ecl_f32(0.0f),
                                  tk::ecl_f32(0.1f), sub_pattern})}});

  write_seed(root / "msg", "three", tk::write_msg({{1, 2, 3, 4}, {5, 6, 7, 8, 9}, {0, 0, 0, 0}}));

  yvex_formats::ShotTable sht;
  yvex_formats::ShotRecord rec;
  rec.first = 0x00010002;
  // Two levels of unequal length, two records with 8 and one record with 16, so the second does
  // not start at a multiple of the first one's record count.
  sht.levels = {{{rec, rec}, 8}, {{rec}, 16}};
  write_seed(root / "sht", "two_levels", tk::write_sht(sht));

  // The two strings with a NUL inside need their length given, or they would end at it: "@s8", NUL
  // and "0" are 5 bytes, "@w120", NUL and "60" are 8. The literals are split after \0 because a
  // digit right behind it would be read as part of the octal escape.
  write_seed(root / "end", "ending", tk::write_end({std::string("@s8\0" "0", 5), "@c16777215", "A line of text", std::string("@w120\0" "60", 8), "@Fstaff00b.end", "@z"}));

  write_seed(root / "lyrix", "three",
       tk::write_bgm_format({{"th_00.wav", 0, 400, 8000}, {"th_01.wav", 8000, 12, 16}, {"", 0, 0, 0}}));

  // The comments have two lines and one line, so the line count varies between the entries.
  write_seed(root / "musiccmt", "two",
       tk::write_music_comments({{"No.1", "Title", {"line one", "line two"}}, {"No.2", "Other", {"x"}}}));
  return 0;
}
