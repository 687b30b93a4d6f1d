// The game's own text slots and how many of them the pack's tables hold.
#include <set>

#include <fmt/format.h>

#include "yvex_vantry/build.hpp"

namespace yvex_vantry {

using yvex_out::TextRef;

// Gathers the keys in a set, so repeats collapse and come out in byte order; the spell keys are
// appended after that sorted part. Even when no MSG, ending or music text was read, the built-in
// and spell keys are still returned.
std::vector<std::string> vanilla_slot_keys(const VanillaTexts& vanilla) {
  std::set<std::string> keys;
  auto put = [&](const TextRef& ref) {
    if (auto k = yvex_out::text_ref_key(ref)) keys.insert(std::move(*k));
  };
  for (std::size_t i = 0; i < vanilla.msg_files.size() && i < yvex_out::MSG_STEMS.size(); ++i) {
    if (!vanilla.msg_files[i]) continue;
    const auto& msg = *vanilla.msg_files[i];
    std::unordered_map<std::uint32_t, bool> seen;
    // Entry and line numbers of the keys are 16-bit: slots beyond them have no key of their own.
    for (std::size_t e = 0; e < msg.entries.size() && e <= 0xffff; ++e) {
      // Entries with the same offset point at one text, so it is counted once, under the lowest
      // entry number: offsets 40, 90, 40 give keys for entries 0 and 1 only.
      if (!seen.emplace(msg.entries[e], true).second) continue;
      std::uint32_t n = 0;
      for (const auto& insn : scan_msg_entry(msg.data, msg.entries[e])) {
        if (insn.opcode != 3 && insn.opcode != 16 && insn.opcode != 19 && insn.opcode != 20) continue;
        if (n <= 0xffff) {
          put(TextRef{TextRef::Msg{static_cast<std::uint8_t>(i), static_cast<std::uint16_t>(e),
                                   static_cast<std::uint16_t>(n)}});
        }
        ++n;
      }
    }
  }
  for (std::size_t i = 0; i < vanilla.ending_files.size() && i < yvex_out::ENDING_FILES.size(); ++i) {
    if (!vanilla.ending_files[i]) continue;
    const auto lines = ending_lines(*vanilla.ending_files[i]);
    for (std::size_t n = 0; n < lines.size() && n <= 0xffff; ++n) {
      if (is_ending_text_line(lines[n])) {
        put(TextRef{TextRef::Ending{static_cast<std::uint8_t>(i), static_cast<std::uint16_t>(n)}});
      }
    }
  }
  // Track and line numbers are cast to 8 bits below, hence both limits of 256.
  for (std::size_t t = 0; t < vanilla.music_comments.size() && t < 256; ++t) {
    put(TextRef{TextRef::MusicTitle{static_cast<std::uint8_t>(t)}});
    for (std::size_t l = 0; l < vanilla.music_comments[t].lines.size() && l < 256; ++l) {
      put(TextRef{TextRef::MusicComment{static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(l)}});
    }
  }
  for (const auto id : build_group_index_list()) {
    if (id.kind == 255) break;
    keys.insert("builtin/" + yvex_out::builtin_ui_key(id));
  }
  std::vector<std::string> out(keys.begin(), keys.end());
  // Adds 222 × 4 = 888 keys without consulting the game's files, since VanillaTexts carries no
  // spell texts.
  for (std::uint16_t card = 0; card < kSpellCards; ++card) {
    for (const auto& ref : {TextRef::Spell{card, yvex_out::SpellPart::Name, 0}, TextRef::Spell{card, yvex_out::SpellPart::Owner, 0},
                            TextRef::Spell{card, yvex_out::SpellPart::Comment, 0},
                            TextRef::Spell{card, yvex_out::SpellPart::Comment, 1}}) {
      out.push_back(*yvex_out::text_ref_key(TextRef{ref}));
    }
  }
  return out;
}

SlotCoverage slot_coverage(const std::vector<std::string>& slot_keys, const ConvertedTexts& texts) {
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> groups;
  for (const auto& key : slot_keys) {
    // The group is the part before the first "/"; a key without one forms a group of its own.
    auto& [translated, total] = groups[key.substr(0, key.find('/'))];
    ++total;
    for (const auto& [name, table] : texts) {
      if (table.contains(key)) {
        ++translated;
        // A key held by several tables still counts once, so translated never exceeds total.
        break;
      }
    }
  }
  SlotCoverage out;
  std::uint64_t all_translated = 0, all_total = 0;
  auto line = [&](std::string_view name, std::uint64_t translated, std::uint64_t total) {
    // Groups exist only once a key was counted, so a total of 0 can reach this only through the
    // "all" row, when there are no slot keys.
    const double percent = total == 0 ? 0.0 : static_cast<double>(translated) * 100.0 / static_cast<double>(total);
    out.coverage_text += fmt::format("  {:<9} {:>5} / {:<5} {:>5.1f}%\n", name, translated, total, percent);
    return percent;
  };
  for (const auto& [name, counts] : groups) {
    line(name, counts.first, counts.second);
    all_translated += counts.first;
    all_total += counts.second;
  }
  // The overall figure weighs slots, not groups: 1 of 1 and 0 of 3 give 25%, not 50%.
  out.coverage = line("all", all_translated, all_total);
  return out;
}

}  // namespace yvex_vantry
