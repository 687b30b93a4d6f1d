// The patch-text converter: dialogue, endings, spell cards, the music room and the built-in
// interface texts, in that order, each into a fresh table.
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "yvex_vantry/vantry.hpp"

namespace yvex_vantry {
namespace {

using yvex_out::TextRef;

std::optional<std::string> key_of(TextRef::Msg m) { return yvex_out::text_ref_key(TextRef{m}); }

// Documents that are not objects (only a hand-built PatchTexts can hold one) count as empty.
const Json& object_or_empty(const Json& j) {
  // Static, so the separate calls that loops make for begin() and end() return the same object, as
  // comparing the iterators requires.
  static const Json empty = Json::object();
  return j.is_object() ? j : empty;
}

std::string prepare_line(std::string_view line, std::uint64_t& counter) {
  return unescape_percent(clean_patch_text(line, counter));
}

// One counter runs through the whole block, so the cleaning of a line can depend on the lines
// before it.
std::vector<std::string> prepare_block(std::span<const std::string> lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  std::uint64_t counter = 0;
  for (const auto& l : lines) out.push_back(prepare_line(l, counter));
  return out;
}

// The index found serves twice: as the position in the vanilla file list and as the file number
// inside the text keys.
std::optional<std::size_t> row_of(std::span<const std::string_view> table, std::string_view name) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i] == name) return i;
  }
  return std::nullopt;
}

// The lines of a "lines" member of an object, or none.
std::optional<std::vector<std::string>> member_lines(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("lines");
  if (it == value.end()) return std::nullopt;
  return json_lines(*it);
}

// ---- dialogue ------------------------------------------------------------------------------

}  // namespace

// Replays a script's instructions to work out which text lines share a box. The result holds the
// boxes with their line numbers, an index from box key to box, and the keys of the op 8
// instructions, which convert_dialogue needs for its notes.
ScannedEntry scan_dialogue_boxes(std::span<const std::uint8_t> file, std::uint32_t offset) {
  ScannedEntry out;
  BoxCounters box_counters;
  std::unordered_map<std::uint16_t, std::uint32_t> op8_counters;
  // Counts text lines over the whole script and does not restart with a new box, so a slot number
  // is unique within the entry.
  std::uint32_t line = 0;
  std::optional<std::size_t> current;
  // flag3 stays set from the first text line on. flag16 is also set by any text line but cleared
  // by ops 4 and 15, so after those an op 16, 19 or 20 opens a new box.
  bool flag3 = false, flag16 = false;
  // A text line joins the open box when it goes on from it, else it opens a box of its own.
  auto place = [&](bool goes_on, std::uint16_t time) {
    if (!goes_on || !current) current = new_dialogue_box(box_counters, out.boxes, time);
    out.boxes[*current].slots.push_back(line);
    flag3 = flag16 = true;
  };
  for (const auto& insn : scan_msg_entry(file, offset)) {
    switch (insn.opcode) {
      case 3:
        // Bytes 2 and 3 of the arguments form a little-endian number. Zero, or arguments shorter
        // than four bytes, opens a new box; another value continues the current one.
        place(flag3 && insn.args.size() >= 4 && (insn.args[2] | (insn.args[3] << 8)) != 0, insn.time);
        break;
      case 16:
      case 19:
      case 20:
        // These ops join the open box only when it carries the same time as the instruction.
        place(flag16 && current && out.boxes[*current].time == insn.time, insn.time);
        break;
      case 4:
      case 15:
        flag16 = false;
        break;
      case 8: {
        auto& m = op8_counters[insn.time];
        // Numbered per time value: two op 8 at time 40 give 40_h1_0 and 40_h1_1, and one at time
        // 60 starts again with 60_h1_0.
        out.op8_keys.push_back(fmt::format("{}_h1_{}", insn.time, m));
        ++m;
        break;
      }
      default:
        break;
    }
    // Raised after the switch, so place has stored this instruction's own number, starting at 0.
    if (insn.opcode == 3 || insn.opcode == 16 || insn.opcode == 19 || insn.opcode == 20) ++line;
  }
  for (std::size_t i = 0; i < out.boxes.size(); ++i) out.by_key.emplace(out.boxes[i].key, i);
  return out;
}

namespace {

void convert_dialogue(const PatchTexts& patch, const VanillaTexts& vanilla, ImportNotes& notes, TextTable& table) {
  for (const auto& [stem, doc] : patch.msg_jdiffs) {
    const auto row = row_of(yvex_out::MSG_STEMS, stem);
    // A stem missing from the table is passed over without a note; one that is in the table but
    // has no vanilla file gets a note.
    if (!row) continue;
    if (*row >= vanilla.msg_files.size() || !vanilla.msg_files[*row]) {
      add_note(notes, "unmapped", fmt::format("{}: not in yvex.dat", stem));
      continue;
    }
    if (!doc.is_object()) continue;
    const auto& msg = *vanilla.msg_files[*row];
    // Several entries may share one script; the lowest number names it. Each script is
    // scanned once, however many entry keys of the document name it.
    std::unordered_map<std::uint32_t, std::uint32_t> first_of_offset;
    // Walking down lets the lowest number overwrite the others. With entries at offsets 100, 200,
    // 100, offset 100 ends up with entry 0, so document key 2 is keyed as entry 0.
    for (std::size_t e = msg.entries.size(); e-- > 0;) first_of_offset[msg.entries[e]] = static_cast<std::uint32_t>(e);
    std::unordered_map<std::uint32_t, ScannedEntry> scanned;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      const std::string& e_key = it.key();
      const auto number = read_number_key(e_key);
      if (!number || *number >= msg.entries.size()) {
        add_note(notes, "unmapped", fmt::format("{} entry {}: no such entry", stem, e_key));
        continue;
      }
      const std::uint32_t keyed = first_of_offset[msg.entries[*number]];
      if (keyed > 0xffff) {
        // Entry numbers of the keys are 16-bit; a larger one would land on another entry's key.
        add_note(notes, "unmapped", fmt::format("{} entry {}: beyond the text keys' entry range", stem, e_key));
        continue;
      }
      if (keyed != *number) {
        add_note(notes, "shared-entry", fmt::format("{} entry {} → keyed as entry {}", stem, e_key, keyed));
      }
      auto found = scanned.find(keyed);
      // The cache is indexed by the naming entry, so document keys that lead to the same script
      // share one scan.
      if (found == scanned.end()) found = scanned.emplace(keyed, scan_dialogue_boxes(msg.data, msg.entries[keyed])).first;
      const ScannedEntry& entry = found->second;
      const Json& value = *it;
      if (!value.is_object()) {
        add_note(notes, "unmapped", fmt::format("{}/{}: not an object", stem, e_key));
        continue;
      }
      for (auto b = value.begin(); b != value.end(); ++b) {
        const std::string& box_key = b.key();
        if (box_key.find("_h1_") != std::string::npos) {
          // These keys are never converted. The note tells whether the script really has such an
          // op 8 or the patch names one that is not there.
          const bool there = std::find(entry.op8_keys.begin(), entry.op8_keys.end(), box_key) != entry.op8_keys.end();
          add_note(notes, "h1-dropped",
                   fmt::format("{}/{}/{}{}", stem, e_key, box_key, there ? "" : " (no op 8 there)"));
          continue;
        }
        auto box = entry.by_key.find(box_key);
        if (box == entry.by_key.end()) {
          add_note(notes, "unmapped", fmt::format("{}/{}/{}: no such box", stem, e_key, box_key));
          continue;
        }
        auto lines = member_lines(*b);
        if (!lines) {
          add_note(notes, "unmapped", fmt::format("{}/{}/{}: no lines", stem, e_key, box_key));
          continue;
        }
        const auto prepared = prepare_block(*lines);
        std::vector<std::string> keys;
        bool beyond = false;
        for (auto l : entry.boxes[box->second].slots) {
          // Only the lines whose numbers do not fit into 16 bits are left out; the rest of the box
          // is still filled.
          if (l > 0xffff) {
            beyond = true;
            continue;
          }
          if (auto k = key_of({static_cast<std::uint8_t>(*row), static_cast<std::uint16_t>(keyed),
                               static_cast<std::uint16_t>(l)})) {
            keys.push_back(std::move(*k));
          }
        }
        if (beyond) {
          add_note(notes, "unmapped", fmt::format("{}/{}/{}: lines beyond the text keys' line range", stem, e_key, box_key));
        }
        // The keys are the box's vanilla lines in script order, and the number of translated lines
        // may differ, so fitting one to the other is left to fit_text_lines.
        fit_text_lines(table, keys, prepared, fmt::format("{}/{}/{}", stem, e_key, box_key), notes);
      }
    }
  }
}

// ---- endings -------------------------------------------------------------------------------

void convert_endings(const PatchTexts& patch, const VanillaTexts& vanilla, ImportNotes& notes, TextTable& table) {
  for (const auto& [name, doc] : patch.ending_jdiffs) {
    const auto row = row_of(yvex_out::ENDING_FILES, name);
    if (!row) continue;
    if (*row >= vanilla.ending_files.size() || !vanilla.ending_files[*row]) {
      add_note(notes, "unmapped", fmt::format("{}: not in yvex.dat", name));
      continue;
    }
    if (!doc.is_object()) continue;
    const auto lines = ending_lines(*vanilla.ending_files[*row]);
    // Text blocks by their first line.
    std::map<std::size_t, std::vector<std::size_t>> blocks;
    for (std::size_t n = 0; n < lines.size(); ++n) {
      if (!is_ending_text_line(lines[n])) continue;
      if (n > 0 && is_ending_text_line(lines[n - 1])) std::prev(blocks.end())->second.push_back(n);
      else blocks[n].push_back(n);
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      const std::string& key = it.key();
      const auto first = read_number_key(key);
      auto block = first ? blocks.find(static_cast<std::size_t>(*first)) : blocks.end();
      if (!first || *first > SIZE_MAX || block == blocks.end()) {
        add_note(notes, "unmapped", fmt::format("{}/{}: not the first line of a text block", name, key));
        continue;
      }
      auto translated = member_lines(*it);
      if (!translated) {
        add_note(notes, "unmapped", fmt::format("{}/{}: no lines", name, key));
        continue;
      }
      const auto prepared = prepare_block(*translated);
      std::vector<std::string> keys;
      for (auto n : block->second) {
        if (n > 0xffff) continue;  // beyond the keys' 16-bit line numbers
        if (auto k = yvex_out::text_ref_key(
                TextRef{TextRef::Ending{static_cast<std::uint8_t>(*row), static_cast<std::uint16_t>(n)}})) {
          keys.push_back(std::move(*k));
        }
      }
      // Fewer keys than lines means that some were dropped above; the remaining ones still receive
      // text.
      if (keys.size() != block->second.size()) {
        add_note(notes, "unmapped", fmt::format("{}/{}: lines beyond the text keys' line range", name, key));
      }
      fit_text_lines(table, keys, prepared, fmt::format("{}/{}", name, key), notes);
    }
  }
}

// ---- spell cards ---------------------------------------------------------------------------

std::string spell_key(std::uint16_t card, yvex_out::SpellPart part, std::uint8_t line = 0) {
  // The optional is dereferenced unchecked, so callers compare the card with kSpellCards first.
  return *yvex_out::text_ref_key(TextRef{TextRef::Spell{card, part, line}});
}

// Names come from spells.js, owners and comments from spellcomments.js. Both go into the same
// table under different parts of a card's key, and a card may appear in just one of the documents.
void convert_spells(const PatchTexts& patch, ImportNotes& notes, TextTable& table) {
  for (auto it = object_or_empty(patch.spells).begin(); it != object_or_empty(patch.spells).end(); ++it) {
    const auto card = read_number_key(it.key(), 0xffff);
    if (!card || *card >= kSpellCards || !it->is_string()) {
      add_note(notes, "unmapped", fmt::format("spells.js {}", it.key()));
      continue;
    }
    std::uint64_t counter = 0;
    table[spell_key(static_cast<std::uint16_t>(*card), yvex_out::SpellPart::Name)] =
        prepare_line(it->get_ref<const std::string&>(), counter);
  }
  for (auto it = object_or_empty(patch.spellcomments).begin(); it != object_or_empty(patch.spellcomments).end(); ++it) {
    const auto card = read_number_key(it.key(), 0xffff);
    if (!card || *card >= kSpellCards) {
      add_note(notes, "unmapped", fmt::format("spellcomments.js {}", it.key()));
      continue;
    }
    if (!it->is_object()) continue;
    const auto c = static_cast<std::uint16_t>(*card);
    if (auto owner = it->find("owner"); owner != it->end() && owner->is_string()) {
      std::uint64_t counter = 0;
      table[spell_key(c, yvex_out::SpellPart::Owner)] = prepare_line(owner->get_ref<const std::string&>(), counter);
    }
    auto comment = it->find("comment_1");
    // A card without a usable comment_1 keeps the owner stored just before.
    if (comment == it->end()) continue;
    auto lines = json_lines(*comment);
    if (!lines) continue;
    std::vector<std::string> prepared;
    for (const auto& l : *lines) {
      // The counter starts anew for each comment line, unlike in prepare_block, where it runs on
      // through the block.
      std::uint64_t counter = 0;
      prepared.push_back(prepare_line(l, counter));
    }
    // A card has two comment lines in the key scheme, whatever number the patch supplies.
    const std::string keys[2] = {spell_key(c, yvex_out::SpellPart::Comment, 0),
                                 spell_key(c, yvex_out::SpellPart::Comment, 1)};
    fit_text_lines(table, keys, prepared, fmt::format("spellcomments {}", it.key()), notes);
  }
}

// ---- music room ----------------------------------------------------------------------------

void convert_music(const PatchTexts& patch, const VanillaTexts& vanilla, ImportNotes& notes, TextTable& table) {
  // Capped at 256 because track numbers are stored in one byte of the key.
  const std::size_t tracks = std::min<std::size_t>(vanilla.music_comments.size(), 256);
  // Collected by the first loop and read by music_comment_lines in the second, so the themes must
  // be converted before the comments.
  std::map<std::size_t, std::string> titles;
  for (auto it = object_or_empty(patch.themes).begin(); it != object_or_empty(patch.themes).end(); ++it) {
    const std::string& key = it.key();
    if (key.size() < 5 || !key.starts_with("yvex_")) continue;
    const std::string_view rest = std::string_view(key).substr(5);
    // A slash after the prefix marks a variant of a theme, which is noted and not converted.
    if (rest.find('/') != std::string_view::npos) {
      add_note(notes, "theme-variant", fmt::format("themes.js {}: skipped", key));
      continue;
    }
    const auto n = read_number_key(rest);
    if (!n || *n < 1 || *n > tracks || !it->is_string()) {
      add_note(notes, "unmapped", fmt::format("themes.js {}", key));
      continue;
    }
    std::uint64_t counter = 0;
    auto title = prepare_line(it->get_ref<const std::string&>(), counter);
    // The documents count tracks from 1 and the keys from 0, so theme number 3 is track 2. The
    // check above has ruled out 0, which would wrap around here.
    const auto track = static_cast<std::size_t>(*n - 1);
    table[*yvex_out::text_ref_key(TextRef{TextRef::MusicTitle{static_cast<std::uint8_t>(track)}})] = title;
    titles[track] = std::move(title);
  }
  for (auto it = object_or_empty(patch.musiccmt).begin(); it != object_or_empty(patch.musiccmt).end(); ++it) {
    const auto n = read_number_key(it.key());
    if (!n || *n < 1 || *n > tracks) {
      add_note(notes, "unmapped", fmt::format("musiccmt.js {}", it.key()));
      continue;
    }
    auto lines = json_lines(*it);
    if (!lines) {
      add_note(notes, "unmapped", fmt::format("musiccmt.js {}: no lines", it.key()));
      continue;
    }
    const auto track = static_cast<std::size_t>(*n - 1);
    const auto built = music_comment_lines(*lines, track, titles, vanilla);
    std::vector<std::string> keys;
    const auto& record = vanilla.music_comments[track];
    // There is one key per line of the vanilla comment, again limited to what a byte can number.
    for (std::size_t l = 0; l < record.lines.size() && l < 256; ++l) {
      keys.push_back(*yvex_out::text_ref_key(
          TextRef{TextRef::MusicComment{static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(l)}}));
    }
    fit_text_lines(table, keys, built, fmt::format("musiccmt {}", it.key()), notes);
  }
}

// ---- built-in texts ------------------------------------------------------------------------

std::optional<std::string> stringdefs_key(const Json& stringdefs, yvex_out::BuiltinTextId id, std::string_view ident) {
  if (id.kind == 21) {
    const std::string prefix = fmt::format("yvex Spell Condition Line {} ", id.flag + 1);
    const std::string card = std::to_string(id.index + 1);
    for (auto it = stringdefs.begin(); it != stringdefs.end(); ++it) {
      const std::string& key = it.key();
      if (!key.starts_with(prefix)) continue;
      std::string_view rest = std::string_view(key).substr(prefix.size());
      std::size_t start = 0;
      while (true) {
        const auto blank = rest.find(' ', start);
        // Compares whole words between blanks, so card 1 does not match a key that lists 12.
        if (rest.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start) == card) {
          return key;
        }
        if (blank == std::string_view::npos) break;
        start = blank + 1;
      }
    }
    return std::nullopt;
  }
  // Other kinds are looked up directly by their identifier; an empty one counts as missing.
  if (ident.empty() || !stringdefs.contains(std::string(ident))) return std::nullopt;
  return std::string(ident);
}

bool trim_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The game's digits put into the translation's %d specifiers, when each one alone gives
// back exactly the digits it stands for.
std::optional<std::string> fill_numbers(std::string_view vanilla, std::string_view c2) {
  // Handles a translation with specifiers where the vanilla text has fixed digits: vanilla "Stage
  // 1" and translation "Level %d" give "Level 1". A text without specifiers, or with a bad one,
  // yields nothing.
  auto specs = printf_specs(c2);
  auto* list = std::get_if<std::vector<std::string>>(&specs);
  if (!list || list->empty()) return std::nullopt;
  std::vector<std::string_view> runs;
  for (std::size_t i = 0; i < vanilla.size();) {
    if (vanilla[i] < '0' || vanilla[i] > '9') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < vanilla.size() && vanilla[j] >= '0' && vanilla[j] <= '9') ++j;
    runs.push_back(vanilla.substr(i, j - i));
    i = j;
  }
  // Digit runs and specifiers are paired by position, so their counts must agree.
  if (runs.size() != list->size()) return std::nullopt;
  std::vector<yvex_out::PrintfArg> args;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if ((*list)[i].back() != 'd') return std::nullopt;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(runs[i].data(), runs[i].data() + runs[i].size(), v);
    if (ec != std::errc() || end != runs[i].data() + runs[i].size()) return std::nullopt;
    const yvex_out::PrintfArg one{v};
    // Each specifier is tried alone to prove that it reproduces the vanilla digits. Padding with
    // blanks is accepted: %2d turns 5 into " 5", which trims to 5. A run of 05 is refused for %d,
    // which would print 5.
    auto alone = yvex_out::format_builtin_for_import((*list)[i], std::span(&one, 1));
    if (!alone) return std::nullopt;
    std::string_view t = *alone;
    while (!t.empty() && trim_blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && trim_blank(t.back())) t.remove_suffix(1);
    if (t != runs[i]) return std::nullopt;
    args.push_back(one);
  }
  return yvex_out::format_builtin_for_import(c2, args);
}

// Goes by the list of built-in texts rather than by the patch's keys, so a text the patch lacks is
// noted, while extra keys in the patch go unmentioned.
void convert_builtins(const PatchTexts& patch, ImportNotes& notes, TextTable& table) {
  for (const auto id : build_group_index_list()) {
    // An id of kind 255 ends the walk.
    if (id.kind == 255) break;
    const auto& entry = yvex_out::builtin_text_entry(id.id());
    const std::string ui = yvex_out::builtin_ui_key(id);
    const Json& stringdefs = object_or_empty(patch.stringdefs);
    const auto key = stringdefs_key(stringdefs, id, entry.patch_id);
    if (!key) {
      add_note(notes, "builtin-missing", fmt::format("{} ({})", ui, quote_text(entry.patch_id)));
      continue;
    }
    const Json& value = stringdefs.at(*key);
    if (!value.is_string()) continue;
    convert_builtin_text(id.kind, ui, entry.text, *key, value.get_ref<const std::string&>(), notes, table);
  }
}

}  // namespace

// Stores the translation if its printf specifiers agree with those of the vanilla text. If they do
// not and the vanilla text has none, two repairs are tried: filling in the vanilla digits, then
// cutting off a known row of number columns. When nothing works the table gets no entry and a note
// gives the reason.
void convert_builtin_text(std::uint8_t kind, std::string_view ui, std::string_view v, std::string_view key,
                          std::string_view t, ImportNotes& notes, TextTable& table) {
  const auto vspecs = printf_specs(v);
  const auto* vlist = std::get_if<std::vector<std::string>>(&vspecs);
  const bool plain = vlist && vlist->empty();
  std::uint64_t counter = 0;
  const std::string cleaned = clean_patch_text(t, counter);
  // Percent signs are unescaped only where the vanilla text has no specifiers. Otherwise the text
  // remains a format string and needs its escapes.
  const std::string candidate = plain ? unescape_percent(cleaned) : cleaned;
  std::optional<std::string> problem;
  const auto cspecs = printf_specs(candidate);
  if (!vlist) {
    problem = fmt::format("vanilla bad spec {}", std::get<BadSpec>(vspecs).text);
  } else if (const auto* bad = std::get_if<BadSpec>(&cspecs)) {
    problem = fmt::format("unsupported spec {}", quote_text(bad->text));
  } else {
    const auto& clist = std::get<std::vector<std::string>>(cspecs);
    // The comparison is made on what spec_kinds returns, not on the specifier strings themselves;
    // the note prints the full lists.
    if (spec_kinds(clist) != spec_kinds(*vlist)) {
      problem = fmt::format("specifiers {} ≠ vanilla {}", format_spec_list(clist), format_spec_list(*vlist));
    }
  }
  const std::string slot = fmt::format("builtin/{}", ui);
  if (!problem) {
    table[slot] = candidate;
    return;
  }
  if (plain) {
    // Receives the text before unescaping, because it is still to be run through the formatter as
    // a format string.
    if (auto filled = fill_numbers(v, cleaned)) {
      table[slot] = std::move(*filled);
      return;
    }
    constexpr std::string_view kColumns = " %6d %6d %6d %6d %6d %6d";
    // For these three kinds a translation may end in six number columns that the vanilla text does
    // not have. They are cut off, and what is left is accepted only if it holds no further
    // specifier.
    if ((kind == 27 || kind == 28 || kind == 29) && std::string_view(cleaned).ends_with(kColumns)) {
      const auto rest = std::string_view(cleaned).substr(0, cleaned.size() - kColumns.size());
      const auto rspecs = printf_specs(rest);
      if (const auto* rl = std::get_if<std::vector<std::string>>(&rspecs); rl && rl->empty()) {
        // rest was cut from the text that still has its escapes, so they are resolved here.
        table[slot] = unescape_percent(rest);
        return;
      }
    }
  }
  add_note(notes, "printf", fmt::format("{} ({}): {}; kept vanilla", ui, key, *problem));
}

// Reads instructions of a four-byte header, holding a little-endian time, the opcode and the
// argument size, followed by the arguments. Header bytes 10 00 03 05 in hex mean time 16, op 3 and
// five argument bytes, so the next header lies nine bytes further on.
std::vector<MsgInstruction> scan_msg_entry(std::span<const std::uint8_t> file, std::uint32_t offset) {
  std::vector<MsgInstruction> out;
  std::size_t at = offset;
  // The bound on at comes before the subtraction, which would wrap for an offset past the end of
  // the file.
  while (out.size() < kMaxEntryInstructions && at <= file.size() && file.size() - at >= 4) {
    const std::uint8_t opcode = file[at + 2];
    const std::size_t size = file[at + 3];
    // Opcode 0 ends the script. An instruction whose arguments would run past the file also ends
    // it, and is not returned.
    if (opcode == 0 || file.size() - at - 4 < size) break;
    out.push_back({static_cast<std::uint16_t>(file[at] | (file[at + 1] << 8)), opcode, file.subspan(at + 4, size)});
    at += 4 + size;
  }
  return out;
}

// Splits at newlines and keeps empty lines, so an index here is the line number used in the text
// keys. "a\r\nb\n" gives "a", "b" and an empty last line. The views point into bytes, which must
// outlive them.
std::vector<std::string_view> ending_lines(std::span<const std::uint8_t> bytes) {
  std::vector<std::string_view> out;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t start = 0;
  while (true) {
    const auto nl = text.find('\n', start);
    auto line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

// Lines that start with @ are not text, and neither are empty ones; both separate the text blocks
// in convert_endings.
bool is_ending_text_line(std::string_view line) { return !line.empty() && line[0] != '\0' && line[0] != '@'; }

// Each converter fills a table of its own, and naming the table creates it, so all five are
// present even when the patch has nothing for them. The notes gather across the calls in this
// order.
ConvertedTexts convert_translation_files(const PatchTexts& patch, const VanillaTexts& vanilla, ImportNotes& notes) {
  ConvertedTexts out;
  convert_dialogue(patch, vanilla, notes, out["msg.json"]);
  convert_endings(patch, vanilla, notes, out["end.json"]);
  convert_spells(patch, notes, out["spell.json"]);
  convert_music(patch, vanilla, notes, out["music.json"]);
  convert_builtins(patch, notes, out["builtin.json"]);
  return out;
}

}  // namespace yvex_vantry
