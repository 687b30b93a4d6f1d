// The game's own texts for an import, and the folder walks the importer needs.
#include <sys/stat.h>

#include <yvex_formats/archive.hpp>
#include <yvex_formats/pack.hpp>

#include "yvex_vantry/lib.hpp"

namespace yvex_vantry {
namespace fs = std::filesystem;

namespace {

// Folds A to Z only, whatever the locale; bytes of multi-byte characters pass unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_pak(std::string_view name) {
  if (name.size() < 4) return false;
  auto tail = name.substr(name.size() - 4);
  return ascii_lower(tail[0]) == '.' && ascii_lower(tail[1]) == 'p' && ascii_lower(tail[2]) == 'a' &&
         ascii_lower(tail[3]) == 'k';
}

// One walk serves both container formats: read takes an entry name and answers its bytes or
// nullopt. Entries that can't be had are left out instead of failing the import.
template <class Reader>
VanillaTexts read_texts(const Reader& read) {
  VanillaTexts out;
  out.msg_files.resize(yvex_out::MSG_STEMS.size());
  out.ending_files.resize(yvex_out::ENDING_FILES.size());
  for (std::size_t i = 0; i < yvex_out::MSG_STEMS.size(); ++i) {
    auto bytes = read(fmt::format("{}.dat", yvex_out::MSG_STEMS[i]));
    // The slot stays in place with its default value, so index i still belongs to stem i.
    if (!bytes) continue;
    auto msg = yvex_formats::parse_msg(std::move(*bytes));
    if (msg) out.msg_files[i] = std::move(*msg);
  }
  for (std::size_t i = 0; i < yvex_out::ENDING_FILES.size(); ++i) {
    out.ending_files[i] = read(std::string(yvex_out::ENDING_FILES[i]));
  }
  if (auto comments = read("musiccmt.txt")) out.music_comments = yvex_formats::parse_music_comments(*comments);
  return out;
}

}  // namespace

// The name alone picks the format: a .pak ending in any case means a pack, anything else an
// archive. Only a container that doesn't open is an error; an entry that can't be read counts as
// absent.
yvex::Result<VanillaTexts, yvex::Error> read_vanilla_texts(std::string_view name, std::vector<std::uint8_t> bytes) {
  if (ends_with_pak(name)) {
    auto pack = yvex_formats::open_pack(std::move(bytes));
    if (!pack) return yvex::err(yvex::Error::from(pack.error()));
    return read_texts([&](const std::string& entry) -> std::optional<std::vector<std::uint8_t>> {
      auto r = yvex_formats::read_pack_entry(*pack, entry);
      if (!r) return std::nullopt;
      return std::move(*r);
    });
  }
  auto archive = yvex_formats::open_archive(std::move(bytes));
  if (!archive) return yvex::err(yvex::Error::from(archive.error()));
  return read_texts([&](const std::string& entry) -> std::optional<std::vector<std::uint8_t>> {
    auto r = yvex_formats::read_archive_entry(*archive, entry);
    if (!r) return std::nullopt;
    return std::move(*r);
  });
}

// Answers all entries or an error, never a partial list. The order is whatever the file system
// gives, so a caller that needs a fixed one must sort.
yvex::Result<std::vector<fs::path>, std::error_code> list_dir_entries(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return yvex::err(ec);
  std::vector<fs::path> out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return yvex::err(ec);
    out.push_back(dir / it->path().filename());
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop before the
  // check inside it runs. Without this check the short list would look complete.
  if (ec) return yvex::err(ec);
  return out;
}

// lstat doesn't follow links, so a symbolic link to a regular file answers false.
bool is_plain_file(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode);
}

// The first match in the given order wins. The list is taken by value so that the match can be
// moved out of it.
std::optional<fs::path> find_file_nocase(std::vector<fs::path> paths, std::string_view name) {
  for (auto& p : paths) {
    if (!is_plain_file(p)) continue;
    if (!p.has_filename()) continue;
    const std::string file = p.filename().string();
    // Equal sizes let one index run over both strings below.
    if (file.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < file.size() && same; ++i) same = ascii_lower(file[i]) == ascii_lower(name[i]);
    if (same) return std::move(p);
  }
  return std::nullopt;
}

}  // namespace yvex_vantry
