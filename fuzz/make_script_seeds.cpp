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
#include "yvex_testkit/end_writer.hpp"
#include "yvex_testkit/msg_writer.hpp"
#include "yvex_testkit/music_writer.hpp"

namespace tk = yvex_testkit;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

tk::AnmEntrySpec anm_entry(std::uint16_t format, bool textured) {
  tk::AnmEntrySpec e;
  e.sprites = {{0, 0, 0, 16, 16}, {1, 16, 0, 16, 16}};
  e.scripts = {{0, tk::anm_instr(3, 0, {1, 2, 3}, 0b101)}, {1, tk::anm_instr(0xffff, 0, {})}};
  if (textured) {
    const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};
    e.texture = tk::zoxi_from_rgba(format, 2, 2, rgba);
  }
  return e;
}

tk::EclInstrSpec op(std::uint16_t opcode, std::vector<std::int32_t> args, std::uint16_t mask) {
  tk::EclInstrSpec in;
  in.opcode = opcode;
  in.args = std::move(args);
  in.param_mask = mask;
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_script_seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];

  for (std::uint16_t f = 1; f <= 5; ++f) {
    write_seed(root / "anm", "format" + std::to_string(f), tk::write_anm({anm_entry(f, true), anm_entry(f, false)}));
  }

  // Sprite scripts behind four control bytes (speed, interrupts, speed-restored pattern, mode).
  const auto anmvm_seed = [&](const std::string& name, const Bytes& code) {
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
  ecl.subs = {{op(56, {1, 2, 3, 4, 5, 6}, 0b11), op(93, {1, 2, 3, 4, 5, 6, 7}, 0b1000)}, {op(128, {9, 8, 7, 6, 5}, 0)}};
  ecl.timelines = {Bytes(16, 0)};
  tk::EclFileSpec card;
  card.subs = {{}};
  write_seed(root / "ecl", "two_subs", tk::assemble_ecl(ecl).bytes);
  Bytes with_card = tk::assemble_ecl(card).bytes;
  const Bytes spell = tk::spell_card_instr(1, 2, 3, "name", "owner", "one", "two");
  with_card.insert(with_card.end(), spell.begin(), spell.end());
  write_seed(root / "ecl", "spell_card", with_card);

  write_seed(root / "msg", "three", tk::write_msg({{1, 2, 3, 4}, {5, 6, 7, 8, 9}, {0, 0, 0, 0}}));

  yvex_formats::ShotTable sht;
  yvex_formats::ShotRecord rec;
  rec.first = 0x00010002;
  sht.levels = {{{rec, rec}, 8}, {{rec}, 16}};
  write_seed(root / "sht", "two_levels", tk::write_sht(sht));

  write_seed(root / "end", "ending", tk::write_end({std::string("@s8\0" "0", 5), "@c16777215", "A line of text", std::string("@w120\0" "60", 8), "@Fstaff00b.end", "@z"}));

  write_seed(root / "lyrix", "three",
       tk::write_bgm_format({{"th_00.wav", 0, 400, 8000}, {"th_01.wav", 8000, 12, 16}, {"", 0, 0, 0}}));

  write_seed(root / "musiccmt", "two",
       tk::write_music_comments({{"No.1", "Title", {"line one", "line two"}}, {"No.2", "Other", {"x"}}}));
  return 0;
}
