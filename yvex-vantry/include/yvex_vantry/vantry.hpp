#pragma once
// The patch-text converter: a translation's patch documents and the game's own texts become
// the pack's five text tables ("builtin.json", "end.json", "msg.json", "music.json",
// "spell.json"). It never fails: whatever it cannot place becomes a note.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "yvex_vantry/lib.hpp"

namespace yvex_vantry {

struct PatchTexts {
  std::filesystem::path language_dir;              // the builder's own
  std::vector<std::filesystem::path> chain_dirs;   // the builder's own
  Json stringdefs = Json::object();
  Json themes = Json::object();
  Json spells = Json::object();
  Json spellcomments = Json::object();
  Json musiccmt = Json::object();
  std::map<std::string, Json> msg_jdiffs;     // MSG stem → document
  std::map<std::string, Json> ending_jdiffs;  // ending file name → document
};

using ConvertedTexts = std::map<std::string, TextTable>;

inline constexpr std::size_t kSpellCards = 222;
inline constexpr std::size_t kMaxEntryInstructions = 100001;

ConvertedTexts convert_translation_files(const PatchTexts& patch, const VanillaTexts& vanilla, ImportNotes& notes);

// One built-in text: the translation `t` (under stringdefs key `key`) checked against the
// game's text `vanilla`; written into the table, or noted under "printf".
void convert_builtin_text(std::uint8_t kind, std::string_view ui_key, std::string_view vanilla, std::string_view key,
                          std::string_view t, ImportNotes& notes, TextTable& table);

// One MSG entry's instructions from `offset`: at most 100,001, none past the end.
struct MsgInstruction {
  std::uint16_t time = 0;
  std::uint8_t opcode = 0;
  std::span<const std::uint8_t> args;
};
std::vector<MsgInstruction> scan_msg_entry(std::span<const std::uint8_t> file, std::uint32_t offset);
// One MSG entry's text boxes (keyed "{time}_{n}") and its op-8 keys ("{time}_h1_{m}").
struct ScannedEntry {
  std::vector<DialogueBox> boxes;
  std::unordered_map<std::string, std::size_t> by_key;
  std::vector<std::string> op8_keys;
};
ScannedEntry scan_dialogue_boxes(std::span<const std::uint8_t> file, std::uint32_t offset);

// An ending script's lines: split at line feeds, trailing CR and NUL bytes removed.
std::vector<std::string_view> ending_lines(std::span<const std::uint8_t> bytes);
bool is_ending_text_line(std::string_view line);

}  // namespace yvex_vantry
