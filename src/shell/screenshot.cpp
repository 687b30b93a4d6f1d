/*
 * Encodes frames as PNG in memory with libpng and writes them to disk. encode_png does the
 * checking and compression for both writers: write_screenshot_png drops alpha and saves under a
 * dated name in the screenshots folder, while write_shot_file keeps alpha and writes to the path
 * it is given. Encoding finishes before a file is touched, so a bad frame leaves nothing on disk.
 * Failures come back as text.
 */
#include "yvex_app/shell/screenshot.hpp"

#include <png.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "yvex/file.hpp"

namespace yvex {
namespace {

void png_append(png_structp png, png_bytep data, png_size_t length) {
  // The io pointer is the vector given to png_set_write_fn; libpng calls this with successive
  // pieces of the file.
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void png_flush_nothing(png_structp) {}

// libpng requires that its error handler does not return. The text goes to the string registered
// at creation, then control jumps to the setjmp branch in encode_png.
void png_error_to_text(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  *text = message ? message : "PNG encoder error";
  png_longjmp(png, 1);
}
void png_warning_ignored(png_structp, png_const_charp) {}

}  // namespace

Result<std::vector<std::uint8_t>, std::string> encode_png(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                          std::uint32_t height, std::uint32_t channels) {
  if (width == 0 || height == 0 || (channels != 3 && channels != 4)) return err(std::string("bad frame size"));
  // Widened before multiplying, so a large width times channels cannot wrap: 1920 pixels of 3
  // bytes make a row of 5760.
  const std::uint64_t row = std::uint64_t{width} * channels;
  // A buffer longer than the frame is accepted and its tail ignored; a shorter one would be read
  // past its end.
  if (row * height > pixels.size() || row * height > (std::uint64_t{1} << 32)) return err(std::string("bad frame size"));
  std::string error;
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, png_error_to_text, png_warning_ignored);
  if (!png) return err(std::string("PNG encoder unavailable"));
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return err(std::string("PNG encoder unavailable"));
  }
  std::vector<png_bytep> rows(height);
  // libpng takes non-const row pointers though writing only reads them. The rows are tightly
  // packed: row 2 of that example starts at byte 11520.
  for (std::uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels.data() + y * row);
  // Returns 0 on the first pass and nonzero after a libpng error. The vectors and the error string
  // are built before this point, so the jump back does not skip their destructors.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return err(error);
  }
  png_set_write_fn(png, &out, png_append, png_flush_nothing);
  png_set_IHDR(png, info, width, height, 8, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Level 1 is zlib's fastest: the file is larger but the frame is encoded sooner.
  png_set_compression_level(png, 1);
  // Lets libpng choose a filter for each row.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string screenshot_file_name(const yvex_core::LocalDateTime& t) {
  // Zero padding makes names sort by time: 5 March 2024, 07:08:09 gives
  // yvex_2024-03-05_070809.png.
  return fmt::format("yvex_{:04}-{:02}-{:02}_{:02}{:02}{:02}.png", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::filesystem::path shot_file_path() {
  // An empty or relative TMPDIR counts as absent, as for the presence socket.
  const char* folder = std::getenv("TMPDIR");
  // The name is fixed, so a new shot takes the place of the last.
  return std::filesystem::path(folder && *folder == '/' ? folder : "/tmp") / "yvex_shot.png";
}

Result<std::string, std::string> write_screenshot_png(const RgbaPicture& picture,
                                                      const std::optional<std::filesystem::path>& folder,
                                                      const yvex_core::LocalDateTime& when) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(picture.pixels.size() / 4 * 3);
  // Copies three of every four bytes; the i + 3 bound leaves out an incomplete last pixel. Too few
  // pixels for the stated size is caught by encode_png.
  for (std::size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
    rgb.insert(rgb.end(), {picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2]});
  }
  auto png = encode_png(rgb, picture.width, picture.height, 3);
  if (!png.ok()) return err(png.error());
  if (!folder) return err(std::string("no save folder"));
  const auto dir = *folder / "screenshots";
  std::error_code ec;
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(dir, ec);
  if (ec) return err(fmt::format("{}: {}", dir.string(), ec.message()));
  const auto path = dir / screenshot_file_name(when);
  if (auto w = write_file_safely(path, png.value()); !w.ok()) {
    return err(fmt::format("{}: {}", path.string(), w.error().message()));
  }
  return path.string();
}

Result<void, std::string> write_shot_file(const std::filesystem::path& path, const RgbaPicture& picture) {
  // The four channels go in as they are; unlike write_screenshot_png, no folder is created for the
  // path.
  auto png = encode_png(picture.pixels, picture.width, picture.height, 4);
  if (!png.ok()) return err(png.error());
  // The temporary file is made with O_EXCL | O_NOFOLLOW and renamed over the target, which
  // replaces a planted link instead of writing through it.
  if (auto w = write_file_safely(path, png.value()); !w.ok()) {
    return err(fmt::format("{}: {}", path.string(), w.error().message()));
  }
  return {};
}

}  // namespace yvex
