/*
 * Builds a presentation pack in memory and writes it as a folder or as a zip archive, so that both
 * forms carry the same names and bytes. The pack is a plain list of files that keeps the order of
 * the add calls. Both writers throw std::runtime_error when a file or the archive cannot be
 * written.
 */
#include "yvex_testkit/presentation_pack.hpp"

#include <zip.h>

#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "yvex_testkit/font_writer.hpp"
#include "yvex_testkit/render.hpp"

namespace yvex_testkit {

PresentationPack& PresentationPack::add(std::string name, std::vector<std::uint8_t> bytes) {
  files.push_back({std::move(name), std::move(bytes)});
  return *this;
}

PresentationPack& PresentationPack::add_text(std::string name, std::string_view text) {
  return add(std::move(name), std::vector<std::uint8_t>(text.begin(), text.end()));
}

// An empty id or language leaves its key out. The extra text must come last: in TOML, keys after a
// [table] header belong to that table.
std::string pack_toml_text(std::string_view id, std::string_view language, std::string_view more) {
  std::string out = "class = \"presentation\"\n";
  if (!id.empty()) out += fmt::format("id = {}\n", nlohmann::json(std::string(id)).dump());
  if (!language.empty()) out += fmt::format("language = {}\n", nlohmann::json(std::string(language)).dump());
  out += more;
  return out;
}

// The object is written by hand because a nlohmann::json object would sort its keys and drop
// duplicates.
std::string text_table_json(const std::vector<std::pair<std::string, std::string>>& texts) {
  std::string out = "{";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out += fmt::format("{}\n  {}: {}", i ? "," : "", nlohmann::json(texts[i].first).dump(),
                       nlohmann::json(texts[i].second).dump());
  }
  return out + "\n}\n";
}

PresentationPack sample_presentation_pack(std::string_view id, std::string_view language) {
  PresentationPack pack;
  pack.add_text("pack.toml", pack_toml_text(id, language, "[targets]\ndialogue = \"squeeze\"\n[fonts]\ntext = \"fonts/box.ttf\"\n"));
  pack.add_text("text/msg.json", text_table_json({{"msg/msg1a.dat/0/0", "Pack line"}, {"music/0/title", "Pack title"}}));
  // The font has the letters of both sample texts, "Pack line" and "Pack title", and the space.
  pack.add("fonts/box.ttf", write_font(box_font(U"Packlinetd ")));
  pack.add("title/logo.png", encode_png(4, 4, solid_rgba(4, 4, {0, 200, 0, 255})));
  return pack;
}

void write_pack_folder(const std::filesystem::path& folder, const PresentationPack& pack) {
  for (const auto& f : pack.files) {
    const auto path = folder / f.name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    // A stream that failed to open also fails here, so one check covers both cases.
    if (!out) throw std::runtime_error("write " + path.string());
  }
}

void write_pack_zip(const std::filesystem::path& file, const PresentationPack& pack, bool deflate, bool raw_names) {
  std::filesystem::create_directories(file.parent_path());
  int code = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) throw std::runtime_error("zip_open " + file.string());
  for (const auto& f : pack.files) {
    // The last argument 0 leaves the buffer with the caller. libzip reads it during zip_close, so
    // pack must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, f.bytes.data(), f.bytes.size(), 0);
    const zip_int64_t at = source ? zip_file_add(archive, f.name.c_str(), source, raw_names ? ZIP_FL_ENC_RAW : ZIP_FL_ENC_UTF_8) : -1;
    if (at < 0) {
      // A successful add takes over the source; after a failed one it still belongs to this
      // function.
      if (source) zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("zip_file_add " + f.name);
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(at), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
  }
  // The archive is written here. On failure the handle stays open, and zip_discard releases it.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("zip_close " + file.string());
  }
}

}  // namespace yvex_testkit
