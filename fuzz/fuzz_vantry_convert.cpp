// The patch-text converter over documents and a dialogue file built from the input: the
// pieces between NUL bytes are a jdiff (also used as every other document), the stringdefs
// and the game file's bytes (MSG, ending and music comments at once).
#include <cstddef>
#include <cstdint>
#include <span>

#include "yvex_vantry/vantry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  std::span<const std::uint8_t> parts[3];
  std::size_t start = 0, n = 0;
  for (std::size_t i = 0; i <= size && n < 3; ++i) {
    if (i == size || (input[i] == 0 && n < 2)) {
      parts[n++] = input.subspan(start, i - start);
      start = i + 1;
    }
  }
  using yvex_vantry::Json;
  auto jdiff = yvex_vantry::read_json_object(parts[0], "jdiff");
  auto stringdefs = yvex_vantry::read_json_object(parts[1], "stringdefs");
  yvex_vantry::PatchTexts patch;
  if (jdiff) {
    patch.msg_jdiffs["msg1a"] = *jdiff;
    patch.ending_jdiffs["end00a.end"] = *jdiff;
    patch.spells = *jdiff;
    patch.spellcomments = *jdiff;
    patch.themes = *jdiff;
    patch.musiccmt = *jdiff;
  }
  if (stringdefs) patch.stringdefs = *stringdefs;
  yvex_vantry::VanillaTexts vanilla;
  vanilla.msg_files.resize(33);
  vanilla.ending_files.resize(14);
  const std::vector<std::uint8_t> game(parts[2].begin(), parts[2].end());
  if (auto msg = yvex_formats::parse_msg(game)) vanilla.msg_files[0] = std::move(*msg);
  vanilla.ending_files[0] = game;
  vanilla.music_comments = yvex_formats::parse_music_comments(game);
  yvex_vantry::ImportNotes notes;
  const auto out = yvex_vantry::convert_translation_files(patch, vanilla, notes);
  return out.size() == 5 ? 0 : 1;
}
