/*
 * Lists the replay folder with the header of each replay, copies replays in under cleaned names,
 * and shortens home paths for messages. Nothing is kept between calls: the folder itself is the
 * state, so it is listed again whenever a free name is needed. Reading a replay goes through
 * replays_read_bytes, which refuses what is not a regular file or is too large. A copy runs in a
 * fixed order: clean the name, read the source, write the new file, then carry over the
 * modification time.
 */
#include "yvex_app/replays/replays.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "yvex/file.hpp"
#include "yvex/new_file.hpp"
#include "yvex/text.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_app/settings/settings_store.hpp"
#include "yvex_app/shell/session_start.hpp"
#include "yvex_formats/replay.hpp"

namespace yvex {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReplayNameStemMax = 52;

std::string replays_errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

std::string replays_lossy_name(const fs::path& path) { return utf8_lossy(path.filename().native()); }

// The last dot decides, in any letter case: "a.RPY" passes, "a.rpy.bak" does not. A name whose
// only dot comes first, such as ".rpy", has no extension.
bool replays_has_rpy_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return ascii_lower(name.substr(dot + 1)) == "rpy";
}

std::uint64_t replays_seconds(const struct timespec& t) { return t.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(t.tv_sec); }

// Lowest byte first: 01 02 00 00 gives 513. The caller must make sure that four bytes exist from
// `at` on.
std::uint32_t replays_u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::string replays_trim_end(std::string_view text) {
  // trim_unicode trims both ends; the name keeps its leading blanks.
  const auto trimmed = trim_unicode(text);
  // trimmed is a view into text, so the pointer difference is the number of leading blanks. For "
  // AB  " it is 2, and 2 + 2 bytes are kept: "  AB".
  const auto lead = static_cast<std::size_t>(trimmed.data() - text.data());
  return std::string(text.substr(0, lead + trimmed.size()));
}

ReplayHeader replays_header_of(const yvex_formats::ReplaySummary& s) {
  ReplayHeader h;
  // Counts down to find the last stage present; without one, h.stage keeps its default.
  for (std::size_t i = yvex_formats::kReplayStageCount; i-- > 0;) {
    if (s.stages[i]) {
      h.stage = static_cast<std::uint8_t>(i);
      break;
    }
  }
  const std::span<const std::uint8_t> info(s.info);
  h.date = yvex_formats::replay_info_date(info);
  h.name = replays_trim_end(yvex_formats::replay_info_name(info));
  // The file holds a tenth of the score: 123456 stands for 1234560. Widened before multiplying, as
  // the product may not fit 32 bits.
  h.score = std::uint64_t{replays_u32(info, yvex_formats::kReplayInfoScore)} * 10;
  std::uint32_t bits = replays_u32(info, 176);
  // Copied bit for bit, not converted as a number.
  std::memcpy(&h.slowdown, &bits, sizeof bits);
  h.practice = info[19] != 0;
  h.player = info[2];
  h.rank = info[3];
  return h;
}

int replays_compare_names(const ReplayListEntry& a, const ReplayListEntry& b) {
  return a.file_name.compare(b.file_name);
}

}  // namespace

std::optional<fs::path> replay_folder(const PortConfig& config) {
  auto save = save_dir_of_config(config);
  if (!save) return std::nullopt;
  return *save / "replay";
}

std::optional<fs::path> replay_folder(const SettingsStore& store) { return replay_folder(store_to_config(store)); }

// read_replay_bytes, also giving the status of the file it opened.
Result<std::vector<std::uint8_t>, std::string> replays_read_bytes(const fs::path& path, std::optional<OpenedFileStatus>& opened);

// Gives an entry even when the file cannot be read or parsed: the header then holds the error
// text, while the name and, where known, the time and size are still filled in.
ReplayListEntry read_replay_header(const fs::path& path) {
  ReplayListEntry e;
  e.path = path;
  e.file_name = replays_lossy_name(path);
  // The time and size come from the read's own open; a file it cannot open is looked up alone.
  std::optional<OpenedFileStatus> opened;
  auto bytes = replays_read_bytes(path, opened);
  if (opened) {
    e.modified = opened->modified_seconds < 0 ? 0 : static_cast<std::uint64_t>(opened->modified_seconds);
    e.size = opened->size;
  } else if (struct stat st {}; ::stat(path.c_str(), &st) == 0) {
    e.modified = replays_seconds(st.st_mtim);
    e.size = static_cast<std::uint64_t>(st.st_size);
  }
  if (!bytes) {
    e.header = std::move(bytes.error());
    return e;
  }
  auto summary = yvex_formats::read_replay_summary(*bytes, std::nullopt);
  if (!summary) {
    e.header = summary.error().display();
    return e;
  }
  e.header = replays_header_of(*summary);
  return e;
}

// A folder that cannot be opened gives an empty list; an error on the way keeps the entries found
// so far. The result is sorted newest first.
std::vector<ReplayListEntry> scan_replays(const fs::path& folder) {
  std::vector<ReplayListEntry> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code sec;
    // The entry's type as the listing gave it: no lookup per file, and a link is no file here.
    if (it->is_symlink(sec) || sec || !it->is_regular_file(sec) || sec) continue;
    if (!replays_has_rpy_extension(it->path().filename().native())) continue;
    out.push_back(read_replay_header(it->path()));
  }
  sort_replays(out, false);
  return out;
}

// Entries with a header come first, highest score or newest time on top; equal ones go by name. By
// score, "b" with 500, "a" with 500 and "c" with 900 become c, a, b. Entries without a header are
// ordered by name alone.
void sort_replays(std::vector<ReplayListEntry>& entries, bool by_score) {
  std::stable_sort(entries.begin(), entries.end(), [by_score](const ReplayListEntry& a, const ReplayListEntry& b) {
    const auto* ha = entry_header(a);
    const auto* hb = entry_header(b);
    if ((ha != nullptr) != (hb != nullptr)) return ha != nullptr;
    if (ha != nullptr) {
      const auto ka = by_score ? ha->score : a.modified;
      const auto kb = by_score ? hb->score : b.modified;
      if (ka != kb) return ka > kb;
    }
    return replays_compare_names(a, b) < 0;
  });
}

// Makes a plain ASCII file name from any input: "../my run.RPY" loses its folder and ending,
// becomes "my_run" and returns as "my_run.rpy".
std::string safe_replay_name(std::string_view input) {
  const auto cut = input.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? input : input.substr(cut + 1);
  if (name.size() >= 4 && ascii_lower(name.substr(name.size() - 4)) == ".rpy") name.remove_suffix(4);
  std::string mapped;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = decode_utf8_at(name, i);
    // An undecodable byte counts as one unknown character and the loop moves on by one byte; with
    // a length of zero it would not advance.
    const char32_t cp = c.len == 0 ? 0xFFFD : c.cp;
    const bool keep = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '-' ||
                      cp == '.' || cp == '_';
    mapped.push_back(keep ? static_cast<char>(cp) : '_');
    i += c.len == 0 ? 1 : c.len;
  }
  // Leading dots go, so the result is not a hidden file. An input of ".." has nothing left here
  // and becomes "replay.rpy".
  const auto first = mapped.find_first_not_of('.');
  mapped = first == std::string::npos ? std::string() : mapped.substr(first);
  if (mapped.empty()) mapped = "replay";
  // The text is pure ASCII by now, so the cut cannot split a character.
  if (mapped.size() > kReplayNameStemMax) mapped.resize(kReplayNameStemMax);
  return fmt::format("{}.rpy", mapped);
}

// Names are compared in lower case, so two files do not differ by case alone. With "Run.rpy" and
// "run_2.rpy" present, "run.rpy" becomes "run_3.rpy". The answer holds only for the moment of the
// listing, and a folder that cannot be listed counts as empty.
std::string unique_replay_name(const fs::path& folder, std::string_view name) {
  std::set<std::string> taken;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (!ec) {
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      // Entries of any type count, since a folder or a link occupies its name too.
      taken.insert(full_lower(utf8_lossy(it->path().filename().native())));
    }
  }
  if (!taken.contains(full_lower(name))) return std::string(name);
  // Takes the last four bytes to be the ".rpy" ending, as safe_replay_name produces it.
  const std::string_view stem = name.size() >= 4 ? name.substr(0, name.size() - 4) : name;
  for (std::uint64_t n = 2;; ++n) {
    auto candidate = fmt::format("{}_{}.rpy", stem, n);
    if (!taken.contains(full_lower(candidate))) return candidate;
  }
}

Result<std::vector<std::uint8_t>, std::string> read_replay_bytes(const fs::path& path) {
  std::optional<OpenedFileStatus> opened;
  return replays_read_bytes(path, opened);
}

Result<std::vector<std::uint8_t>, std::string> replays_read_bytes(const fs::path& path, std::optional<OpenedFileStatus>& opened) {
  // Opened without blocking and judged regular first: a FIFO or a device would block the
  // launcher's frame or read without end.
  auto bytes = read_regular_file(path, kReplayFileLimit, opened);
  if (bytes.ok()) return std::move(bytes).value();
  switch (bytes.error().kind) {
    case RegularFileError::Kind::NotRegular: return err(std::string("not a regular file"));
    // The limit is in bytes, and shifting by 20 gives MiB: 16777216 becomes 16.
    case RegularFileError::Kind::TooLarge: return err(fmt::format("larger than {} MiB", kReplayFileLimit >> 20));
    case RegularFileError::Kind::System: break;
  }
  return err(replays_errno_text(bytes.error().code.value()));
}

Result<fs::path, std::string> write_new_replay(const fs::path& folder, std::string_view name,
                                               std::span<const std::uint8_t> bytes, const NewFileStop& stop) {
  // What a crash left of an earlier write goes first.
  remove_stale_new_files(folder);
  // A file that appears between choosing the name and placing the new one is never replaced:
  // the placing fails and the listing, asked again, gives the next free name.
  for (int attempt = 0;; ++attempt) {
    const fs::path target = folder / unique_replay_name(folder, name);
    auto written = write_new_file(target, bytes, stop);
    if (written) return target;
    // Only a taken name is worth another try. Other errors, such as a full disk, return at once,
    // and so does a taken name after 65 tries.
    if (written.error() == std::errc::file_exists && attempt < 64) continue;
    return err(fmt::format("{}: {}", target.string(), written.error().message()));
  }
}

// Best effort: the copy is already complete, so a failure here is ignored and leaves the copy with
// its own time.
void keep_modified_time(const fs::path& source, const fs::path& target) {
  struct stat st{};
  if (::stat(source.c_str(), &st) != 0) return;
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  // The access time stays as the copy made it.
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  (void)::futimens(fd, times);
  ::close(fd);
}

Result<fs::path, std::string> copy_replay_into(const fs::path& source, const fs::path& folder) {
  const auto wanted = safe_replay_name(replays_lossy_name(source));
  auto bytes = read_replay_bytes(source);
  // The message names the place the copy would have had, not the source.
  if (!bytes) return err(fmt::format("{}: {}", (folder / unique_replay_name(folder, wanted)).string(), bytes.error()));
  auto written = write_new_replay(folder, wanted, *bytes);
  // scan_replays sorts by this time, so the copy is listed by the age of the replay and not by the
  // moment of copying.
  if (written) keep_modified_time(source, *written);
  return written;
}

namespace {

// HOME without its trailing slashes; none when unset or of one character ("/", "~"), which
// would turn every absolute path into "~...".
std::optional<std::string> home_folder(const EnvLookup& env) {
  auto home = env("HOME");
  if (!home) return std::nullopt;
  while (!home->empty() && home->back() == '/') home->pop_back();
  if (home->size() <= 1) return std::nullopt;
  return home;
}

// A byte that continues a file name in a message (non-ASCII bytes belong to names).
bool name_byte(char c) {
  // char may be signed, in which case a non-ASCII byte would be negative and fail the test against
  // 0x80.
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '_' ||
         c == '-' || c == '.';
}

}  // namespace

// Shortens a text that is one path. With a home of "/home/u", "/home/u/x" becomes "~/x" and
// "/home/u" becomes "~", but "/home/user" stays, because the match must end at a folder boundary.
std::string tilde_path(std::string_view text, const EnvLookup& env) {
  const auto home = home_folder(env);
  if (!home || !text.starts_with(*home)) return std::string(text);
  const auto rest = text.substr(home->size());
  if (!rest.empty() && rest.front() != '/') return std::string(text);
  return fmt::format("~{}", rest);
}

std::string tilde_paths_in_text(std::string_view text, const EnvLookup& env) {
  const auto home = home_folder(env);
  if (!home) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  for (std::size_t at = text.find(*home); at != std::string_view::npos; at = text.find(*home, pos)) {
    const std::size_t end = at + home->size();
    // The match must not be the tail of a longer path: in "/mnt/home/u" the "t" before it rules it
    // out.
    const bool starts = at == 0 || (text[at - 1] != '/' && !name_byte(text[at - 1]));
    // Nor may it be the front of a longer name: "(/home/u)" becomes "(~)", while "/home/user" is
    // left as it is.
    const bool ends = end == text.size() || text[end] == '/' || !name_byte(text[end]);
    out.append(text.substr(pos, at - pos));
    if (starts && ends) {
      out.push_back('~');
      pos = end;
    } else {
      // Only one byte is passed over, so the search also finds a match that begins inside the
      // rejected one.
      out.push_back(text[at]);
      pos = at + 1;
    }
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace yvex
