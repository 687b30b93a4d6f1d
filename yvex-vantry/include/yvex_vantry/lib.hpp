#pragma once
// The importer's shared pieces: the game's own texts, the build notes, reading and merging
// patch JSON, patch metadata, the built-in id walk, line fitting and clean-up, printf
// specifiers, and the small writers of pack files.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include <yvex/error.hpp>
#include <yvex/result.hpp>
#include <yvex_formats/msg.hpp>
#include <yvex_formats/musiccmt.hpp>
#include <yvex_out/builtin.hpp>
#include <yvex_out/textref.hpp>

#include "yvex_vantry/settings.hpp"

namespace yvex_vantry {

using Json = nlohmann::json;
// A text table: key → text, in byte order of the keys.
using TextTable = std::map<std::string, std::string>;

// ---- the game's own texts ----------------------------------------------------------------

struct VanillaTexts {
  std::vector<std::optional<yvex_formats::MsgFile>> msg_files;      // 33, by MSG_STEMS row
  std::vector<std::optional<std::vector<std::uint8_t>>> ending_files;  // 14, by ENDING_FILES row
  std::vector<yvex_formats::MusicCommentBlock> music_comments;
};

// The texts of the data file: a pack container when the name ends in ".pak" (any case),
// else a data archive. Fails only when the container does not open.
yvex::Result<VanillaTexts, yvex::Error> read_vanilla_texts(std::string_view name, std::vector<std::uint8_t> bytes);
// Every entry of the folder as a full path, in the system's order.
yvex::Result<std::vector<std::filesystem::path>, std::error_code> list_dir_entries(const std::filesystem::path& dir);
// The first regular file (links are not followed) named `name` ignoring ASCII case.
std::optional<std::filesystem::path> find_file_nocase(std::vector<std::filesystem::path> paths, std::string_view name);
// A regular file, judged without following links.
bool is_plain_file(const std::filesystem::path& path);

// ---- notes -------------------------------------------------------------------------------

using ImportNotes = std::map<std::string, std::vector<std::string>>;
void add_note(ImportNotes& notes, std::string_view category, std::string text);
// "category: count\n" and "  note\n" per note, categories in byte order.
std::string coverage_report(const ImportNotes& notes);

// ---- patch JSON --------------------------------------------------------------------------

inline constexpr std::uint64_t kChainFileLimit = 16ull << 20;
// Documents nested deeper than this are refused as parse errors: merging and copying them
// recurses once per level.
inline constexpr std::size_t kJsonDepthLimit = 256;

// One JSON object from bytes (a leading byte-order mark skipped); errors read "name: …".
yvex::Result<Json, yvex::Error> read_json_object(std::span<const std::uint8_t> data, std::string_view name);
// The chain's copies of one file merged, later patches winning; nothing when none has it.
yvex::Result<std::optional<Json>, yvex::Error> read_json_limited(std::span<const std::filesystem::path> dirs,
                                                                 std::string_view name);
// Deep merge of objects; arrays and other values are replaced whole.
void merge_json_objects(Json& into, const Json& from);

// ---- patch metadata ----------------------------------------------------------------------

using FileMap = std::map<std::string, std::uint32_t>;
yvex::Result<FileMap, yvex::Error> read_files_js(std::span<const std::uint8_t> data);
struct Dependency {
  std::string repo;
  std::string patch;
  bool operator==(const Dependency&) const = default;
};
std::vector<Dependency> patch_dependencies(const Json& patch_js, std::string_view repo);
bool is_valid_id(std::string_view text);
bool is_safe_relative_path(std::string_view text);
bool is_importable_file(std::string_view name);
// The first 8 bytes of the SHA-256 of the raw files.js, as 16 lower-case hex digits.
std::string patch_revision(std::span<const std::uint8_t> data);

// A member name read as a number: an optional "+" and ASCII digits within `max`.
std::optional<std::uint64_t> read_number_key(std::string_view key, std::uint64_t max = UINT64_MAX);

// ---- built-in ids ------------------------------------------------------------------------

// The 131 built-in ids in the converter's and the coverage's walk order.
std::vector<yvex_out::BuiltinTextId> build_group_index_list();

// ---- lines -------------------------------------------------------------------------------

std::optional<std::vector<std::string>> json_lines(const Json& value);
// Flattens layout markup ("<tag$text$…>"), tabs to blanks, trailing white space cut.
std::string clean_patch_text(std::string_view text, std::uint64_t& counter);
std::string unescape_percent(std::string_view text);
void fit_text_lines(TextTable& table, std::span<const std::string> slot_keys, std::span<const std::string> lines,
                    std::string_view label, ImportNotes& notes);
std::vector<std::string> music_comment_lines(std::span<const std::string> lines, std::size_t track,
                                             const std::map<std::size_t, std::string>& titles,
                                             const VanillaTexts& vanilla);

struct DialogueBox {
  std::uint16_t time = 0;
  std::string key;
  std::vector<std::uint32_t> slots;  // line numbers; those above 16 bits get no key
};
using BoxCounters = std::unordered_map<std::uint16_t, std::uint32_t>;
// Appends a box "{key}_{n}" (n counts the boxes opened before under that key).
std::size_t new_dialogue_box(BoxCounters& counters, std::vector<DialogueBox>& boxes, std::uint16_t key);

// ---- printf specifiers -------------------------------------------------------------------

struct BadSpec {
  std::string text;
};
// The specifiers (%d, %s with flags and widths), or the first bad one.
std::variant<std::vector<std::string>, BadSpec> printf_specs(std::string_view text);
std::vector<char> spec_kinds(std::span<const std::string> specs);
// A text in double quotes with backslash escapes, for notes and reports.
std::string quote_text(std::string_view text);
// ["a", "b"] with each item quoted; "[]" when empty.
std::string format_spec_list(std::span<const std::string> items);

// ---- pack writers ------------------------------------------------------------------------

void json_escape_string(std::string& out, std::string_view text);
// A name that stays inside the folder it is joined to: "/"-separated components, none of them
// empty, "." or "..", so no leading "/" either.
bool plain_relative_name(std::string_view name);
// The flat table: pretty form with an indent of two, then a line feed.
std::string write_text_table(const TextTable& table);
// Writes under `dir` only: names that are absolute or hold "..", "." or empty components
// are refused, and the file is created without following a link at its place.
yvex::Result<void, yvex::Error> write_pack_file(const std::filesystem::path& dir, std::string_view name,
                                                std::span<const std::uint8_t> bytes);
// Each text in double quotes, joined by ", ".
std::string quoted_list(std::span<const std::string> texts);
std::string replace_with_spaces(std::string_view text, char32_t a, char32_t b, char32_t c);
// The text as a TOML basic string, quotes included: every control character escaped.
std::string toml_string(std::string_view text);
std::string source_line_value(std::string_view text, std::string_view prefix);

struct AttributionSource {
  std::string patch;
  std::string source;
  std::string retrieved;
  std::string revision;
};
// `date` is the build's UTC date "%Y-%m-%d".
std::string write_attribution(const AttributionSource& source, std::string_view fonts_section, std::string_view date,
                              const ImporterSettings& settings);
// Today's date in UTC.
std::string utc_date_today();

// ---- text helpers ------------------------------------------------------------------------

// Decodes UTF-8 into code points; invalid bytes become U+FFFD.
std::u32string utf8_to_u32(std::string_view text);
void append_utf8(std::string& out, char32_t c);
bool is_unicode_space(char32_t c);
std::string trim_unicode_space(std::string_view text, bool front, bool back);

}  // namespace yvex_vantry
