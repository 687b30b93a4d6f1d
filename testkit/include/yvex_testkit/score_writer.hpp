#pragma once
// Score files for tests: well-formed ones through the library's own writer, and the
// pieces to build files that the writer would never produce.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_formats/scoredat.hpp"

namespace yvex_testkit {

// The file the game would save for `data` with these salt bytes.
std::vector<std::uint8_t> score_file(const yvex_formats::ScoreData& data, std::uint8_t salt1 = 0x11,
                                     std::uint8_t salt6 = 0x66);

// One chunk: header with kind, size (both size fields), version and marker; zero body.
std::vector<std::uint8_t> score_chunk(std::string_view kind, std::uint8_t version, std::uint16_t size,
                                      std::uint8_t marker = 0);
// Chunks laid end to end, beginning with a sound "ZOKE" chunk unless `zoke` is false.
std::vector<std::uint8_t> score_stream(std::span<const std::vector<std::uint8_t>> chunks, bool zoke = true);

// The plain image (header with checksum, then the compressed stream) before sealing.
std::vector<std::uint8_t> plain_score_image(std::span<const std::uint8_t> stream);
// A plain image with its checksum (offset 2) recomputed after a change.
std::vector<std::uint8_t> with_score_checksum(std::vector<std::uint8_t> plain);
// A stored file from a plain image, which may have been altered after its checksum was set.
std::vector<std::uint8_t> seal_score(std::vector<std::uint8_t> plain);

// A version file with one line that matches the score file's stamp of the game keys (the
// game's own line ending; defined with the game folder's files), and one such line for the
// stamp given.
std::vector<std::uint8_t> version_file();
std::string version_line(std::string_view text, std::uint32_t exe_size, std::uint32_t exe_sum);

}  // namespace yvex_testkit
