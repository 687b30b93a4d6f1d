// Writes small valid inputs for each fuzz target: make_fuzz_seeds DIR (DIR/<name>/...).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "seed_files.hpp"
#include "yvex_testkit/archive_writer.hpp"
#include "yvex_testkit/pack_writer.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "yvex_testkit/score_writer.hpp"
#include "yvex_testkit/sample_bytes.hpp"
#include "yvex_formats/archive.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_formats/scoredat.hpp"

namespace tk = yvex_testkit;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Copies up to the terminator and leaves it out, so "alpha" gives five bytes; a string with a NUL
// inside would be cut there.
Bytes text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

}  // namespace

// The blocks below are independent: each builds its input with a test writer or the format library
// and saves it under the folder of its target.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];

  // The last field differs per file, and e01.msg has 0 there although its own bytes begin with
  // "edz" and a letter, so content and field disagree on purpose of the test data.
  const std::vector<tk::ArchiveFileInput> files = {
      {"Stage1.ecl", tk::text_like_bytes(300, 1), 0},
      {"title.anm", tk::image_like_bytes(256, 2), 'A'},
      {"e01.msg", text("edzXuntagged"), 0},
      {"sht.bin", tk::mixed_bytes(200, 3), 'T'},
  };
  write_seed(root / "archive", "four_entries", tk::write_archive(files));
  // A view of the first element alone, so this archive holds the same Stage1.ecl as the one above.
  write_seed(root / "archive", "one_entry", tk::write_archive(std::span(files).first(1)));

  const std::vector<tk::PackFileInput> pack_files = {
      {"a.txt", text("alpha")}, {"B.bin", tk::mixed_bytes(300, 4)}, {"c.dat", tk::text_like_bytes(200, 5)}};
  // This seed and the next hold the same three files and differ only in the last two arguments.
  write_seed(root / "pack", "zstd", tk::write_pack(tk::pack_spec(pack_files, 2, 1)));
  write_seed(root / "pack", "stored", tk::write_pack(tk::pack_spec(pack_files, 1, 0)));
  auto music = tk::pack_spec(std::vector<tk::PackFileInput>{{"t.ogg", text("OggS")}}, 1, 2);
  // Kind and trailer are changed on the finished spec, so both lines must come before write_pack.
  music.kind = 2;
  music.trailer = Bytes(56, 1);
  write_seed(root / "pack", "music", tk::write_pack(music));

  write_seed(root / "lzss", "text", yvex_formats::lzss_encode(tk::text_like_bytes(600, 6)));
  // A hundred equal bytes suit LZSS back references best, in contrast to the text above.
  write_seed(root / "lzss", "run", yvex_formats::lzss_encode(Bytes(100, 'x')));

  yvex_formats::ScoreData score = yvex_formats::new_score_data();
  score.high_scores.push_back(yvex_formats::new_high_score_chunk());
  score.spell_cards[5].seen = 1;
  score.practice[2].present = 1;
  // Calls new_score_data again instead of using score, so the changes above reach the "records"
  // seed only.
  write_seed(root / "scoredat", "default", tk::score_file(yvex_formats::new_score_data()));
  write_seed(root / "scoredat", "records", tk::score_file(score));

  yvex_formats::ReplayRecord replay;
  replay.info = tk::replay_info();
  yvex_formats::ReplayStageSlot stage;
  stage.keys = {0, 1, 2, 3, 0x10, 0x10};
  stage.fps = {60, 59};
  // The same stage goes into slots 0 and 3 while 1 and 2 stay untouched, which leaves a gap
  // between the filled slots.
  replay.stages[0] = stage;
  replay.stages[3] = stage;
  write_seed(root / "replay", "two_stages", tk::replay_file(replay));
  write_seed(root / "replay", "no_stage", tk::replay_file(yvex_formats::ReplayRecord{tk::replay_info(), {}, {}, 0, 0}));
  return 0;
}
