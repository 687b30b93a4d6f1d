/*
 * Builds game archives in memory. Each file is tagged and scrambled if its type asks for it, then
 * compressed and laid behind a reserved header area; the compressed and scrambled table follows,
 * and the header is filled in last, once the table's offset is known. The overrides replace the
 * table or single header numbers without touching the entries, so a header can contradict its
 * contents.
 */
#include "yvex_testkit/archive_writer.hpp"

#include "yvex_formats/archive.hpp"
#include "yvex_formats/game_keys.hpp"

namespace yvex_testkit {
namespace {

namespace yf = yvex_formats;
namespace keys = yvex_formats::game_keys;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> tagged(const ArchiveFileInput& f) {
  if (f.type == 0) return f.content;
  const yf::ScrambleParams* params = keys::entry_scramble(static_cast<std::uint8_t>(f.type));
  std::vector<std::uint8_t> out = {'e', 'd', 'z', static_cast<std::uint8_t>(f.type)};
  // A type without scramble parameters still gets its tag, with the content left as it is.
  if (params == nullptr) {
    out.insert(out.end(), f.content.begin(), f.content.end());
  } else {
    auto scrambled = yf::descramble_block(f.content, *params, yf::ScrambleDirection::Scramble);
    out.insert(out.end(), scrambled.begin(), scrambled.end());
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> archive_record(std::string_view name, std::uint32_t offset, std::uint32_t size) {
  std::vector<std::uint8_t> out(name.begin(), name.end());
  out.push_back(0);
  put_u32(out, offset);
  put_u32(out, size);
  put_u32(out, 0);
  return out;
}

ArchiveEntry encode_archive_entry(const ArchiveFileInput& file) {
  const auto decoded = tagged(file);
  // The recorded size is that before compression and includes the four tag bytes: 10 bytes of
  // content under a type without scramble parameters are recorded as 14.
  return {file.name, yf::lzss_encode(decoded), static_cast<std::uint32_t>(decoded.size())};
}

std::vector<std::uint8_t> write_archive(std::span<const ArchiveFileInput> files, const ArchiveOverrides& overrides) {
  std::vector<ArchiveEntry> entries;
  entries.reserve(files.size());
  for (const ArchiveFileInput& f : files) entries.push_back(encode_archive_entry(f));
  return write_archive_entries(entries, overrides);
}

std::vector<std::uint8_t> write_archive_entries(std::span<const ArchiveEntry> entries, const ArchiveOverrides& overrides) {
  // Reserving the header's room first makes out.size() the true file offset of whatever is
  // appended next.
  std::vector<std::uint8_t> out(kArchiveDataStart, 0);
  std::vector<std::uint8_t> table;
  for (const ArchiveEntry& e : entries) {
    // The record must be made before the stream is appended, while the buffer's end is still the
    // entry's start.
    const auto rec = archive_record(e.name, static_cast<std::uint32_t>(out.size()), e.size);
    table.insert(table.end(), rec.begin(), rec.end());
    out.insert(out.end(), e.stream.begin(), e.stream.end());
  }
  // Replaced before its size is taken, so the header's table size follows the new table unless
  // that is overridden too; the count still comes from the entries.
  if (overrides.table) table = *overrides.table;
  const auto table_off = static_cast<std::uint32_t>(out.size());
  const auto stored_table =
      yf::descramble_block(yf::lzss_encode(table), keys::kArchiveTable, yf::ScrambleDirection::Scramble);
  out.insert(out.end(), stored_table.begin(), stored_table.end());

  std::vector<std::uint8_t> header;
  // The bias is added to overrides as well, so they are given as the plain values a reader should
  // see.
  put_u32(header, overrides.count.value_or(static_cast<std::uint32_t>(entries.size())) + keys::kArchiveCountBias);
  put_u32(header, overrides.table_offset.value_or(table_off) + keys::kArchiveTableOffsetBias);
  put_u32(header, overrides.table_size.value_or(static_cast<std::uint32_t>(table.size())) + keys::kArchiveTableSizeBias);
  header = yf::descramble_block(header, keys::kArchiveHeader, yf::ScrambleDirection::Scramble);
  // The magic stays unscrambled; only the three numbers behind it are scrambled.
  out[0] = 'P', out[1] = 'B', out[2] = 'G', out[3] = 'Z';
  std::copy(header.begin(), header.end(), out.begin() + 4);
  return out;
}

}  // namespace yvex_testkit
