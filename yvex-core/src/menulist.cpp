// The title's replay list (state 7): the candidates, the small entries, the list with its stage
// choice and playback option, and the start of the chosen replay from its file.
#include "yvex_core/menulist.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

#include "menu/internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_formats/replay.hpp"

namespace yvex_core {

namespace {

constexpr const char* kListLog = "yvex_core::menulist";
constexpr std::string_view kUserFolder = "replay/yvx_ud";
constexpr std::string_view kSlotPrefix = "replay/yvx_";
constexpr std::string_view kSuffix = ".rpy";
// The page size is shared by the left and right jumps, by the drawing, and by the menu item of a
// row, which is 80 plus the cursor modulo 15. Changing it needs items 80 and up to match.
constexpr std::size_t kPageRows = 15;

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Reads the summary alone, so listing a file never decodes its full recording. A file whose
// summary fails to parse gives nothing, and load_replay_entries then leaves it out. Stages the
// replay lacks stay empty in stages, which is what the stage choice tests later.
std::optional<ReplayEntry> entry_of(std::string path, std::span<const std::uint8_t> bytes,
                                    std::optional<std::string_view> version_text) {
  auto summary = yvex_formats::read_replay_summary(bytes, version_text);
  if (!summary.ok()) return std::nullopt;
  ReplayEntry e;
  e.path = std::move(path);
  e.info = std::move(summary.value().info);
  for (std::size_t k = 0; k < e.stages.size(); ++k) {
    if (summary.value().stages[k]) e.stages[k] = summary.value().stages[k]->end_score;
  }
  return e;
}

}  // namespace

// The numbered slot names are added without checking that the files exist; load_replay_entries
// drops the ones it cannot read. The user files follow them.
std::vector<std::string> replay_list_candidates(Host& host) {
  std::vector<std::string> names;
  for (std::size_t slot = 1; slot <= kReplaySlotFiles; ++slot) names.push_back(fmt::format("replay/yvx_{:02}.rpy", slot));
  std::vector<std::string> user;
  for (const DirEntry& d : host.list_dir(kUserFolder)) {
    if (d.is_dir || !ends_with(d.name, kSuffix)) continue;
    // Only plain names are joined under the folder; anything with a separator is not ours.
    if (d.name.find('/') != std::string::npos || d.name.find('\\') != std::string::npos) continue;
    user.push_back(d.name);
  }
  // Sorting comes before the cut, so the names kept are the lowest ones and do not depend on the
  // order in which the host lists the folder.
  std::sort(user.begin(), user.end());
  if (user.size() > kUserReplayFiles) user.resize(kUserReplayFiles);
  for (auto& n : user) names.push_back(std::string(kUserFolder) + "/" + n);
  return names;
}

// Entries keep the order of the names, but unreadable or unparsable files leave no gap. An index
// into the result is therefore not a slot number, and the row label is taken from the path
// instead.
std::vector<ReplayEntry> load_replay_entries(Host& host, const std::vector<std::string>& names,
                                             std::optional<std::string_view> version_text) {
  std::vector<ReplayEntry> out;
  for (const auto& name : names) {
    const auto bytes = host.read_file(name);
    if (!bytes) continue;
    if (auto e = entry_of(name, *bytes, version_text)) out.push_back(std::move(*e));
  }
  return out;
}

// The card is a signed little-endian 16-bit value at bytes 20 and 21. Bytes 05 00 give 5, a spell
// replay; bytes FF FF give -1, which is not one. Info too short to hold the field also counts as
// -1.
std::int16_t replay_entry_card(const ReplayEntry& entry) {
  if (entry.info.size() < 22) return -1;
  return static_cast<std::int16_t>(entry.info[20] | (entry.info[21] << 8));
}

bool replay_entry_is_spell(const ReplayEntry& entry) { return replay_entry_card(entry) >= 0; }

std::optional<std::uint64_t> first_replay_stage(const ReplayEntry& entry) {
  for (std::size_t k = 0; k < entry.stages.size(); ++k) {
    if (entry.stages[k]) return k;
  }
  return std::nullopt;
}

// "replay/yvx_07.rpy" loses its prefix and suffix and becomes "No.07". "replay/yvx_ud/abc.rpy"
// shrinks to "ud/abc", and the leading "ud" turns it into "User ", so every user file carries the
// same label.
std::string replay_row_label(std::string_view path) {
  std::string_view rest = path;
  if (rest.substr(0, kSlotPrefix.size()) == kSlotPrefix) rest.remove_prefix(kSlotPrefix.size());
  if (const auto dot = rest.find(kSuffix); dot != std::string_view::npos) rest = rest.substr(0, dot);
  if (rest.size() >= 2 && rest.substr(0, 2) == "ud") return "User ";
  return fmt::format("No.{:>2}", rest);
}

namespace menu_detail {

namespace {

// Items 108 to 110 are the playback options. The chosen one is sent 21 like the others and then
// 20, so the 20 has to come last.
void set_replay_detail_items(TitleMenu& menu, bool spell) {
  interrupt_item(menu, 108, 21);
  interrupt_item(menu, 109, 21);
  if (spell) {
    AnmVm& vm = item(menu, 110);
    // A spell replay has two options, so the third item gets no interrupt and loses the top byte
    // of its colour, the alpha.
    vm.colour &= 0x00FFFFFFu;
  } else {
    interrupt_item(menu, 110, 21);
  }
  interrupt_item(menu, 108 + std::min<std::uint32_t>(menu.cursor, 2), 20);
}

void refuse(World& world, std::string_view what) {
  YVEX_LOG(Warn, kListLog, "{}", what);
  play(world, sound::kInvalid);
}

// The cursor must index replay_entries; step_list calls this only when the list is not empty. On
// success the cursor changes meaning from list row to stage.
void open_entry(TitleMenu& menu, World& world) {
  auto& s = world.state;
  play(world, sound::kOk);
  const ReplayEntry& e = menu.replay_entries[menu.cursor];
  const auto first = first_replay_stage(e);
  // The 70 bytes cover the text field read below, bytes 22 to 69. The check must stay ahead of the
  // iterator arithmetic on info and of the use of first.
  if (!first || e.info.size() < 70) {
    // A replay without stages would end the program; it is refused and the list stays.
    refuse(world, fmt::format("リプレイデータが異常: {}", e.path));
    return;
  }
  menu.replay_detail_open = 1;
  // The entry is remembered before the cursor is reused for the stage; both later steps and the
  // drawing find the replay through it.
  menu.replay_detail_entry = menu.cursor;
  menu.title_text_vm = AnmVm{};
  const AnmSlot* slot = anm_slot(s.anm_manager, 22);
  if (slot != nullptr && slot->scripts.size() >= 12) start_anm_vm(s.anm_manager, s.rng, menu.title_text_vm, 22, 11);
  const auto text_begin = e.info.begin() + 22;
  // The text ends at the first zero byte, or after 48 bytes when the field holds none.
  const auto text_end = std::find(text_begin, e.info.begin() + 70, std::uint8_t{0});
  yvex_out::GameText text{std::vector<std::uint8_t>(text_begin, text_end), {}};
  if (replay_entry_is_spell(e)) {
    text.reference.value = yvex_out::TextRef::Spell{static_cast<std::uint16_t>(replay_entry_card(e)),
                                                    yvex_out::SpellPart::Name, 0};
  }
  const AnmSpriteView view(s.anm_manager);
  (void)yvex_out::queue_vm_text_sprite(world.draw_list, view,
                                       {static_cast<std::int16_t>(menu.title_text_vm.slot), menu.title_text_vm.sprite},
                                       std::move(text));
  menu.cursor = static_cast<std::uint32_t>(*first);
  menu.replay_mode = 2;
  interrupt_all(menu, 15);
  // Sent after interrupt_all, so the chosen row ends up with its own interrupt. List row 17 is the
  // third row of the second page: 80 + 17 % 15 = 82.
  interrupt_item(menu, 80 + static_cast<std::size_t>(menu.replay_list_cursor) % kPageRows, 17);
}

// The list holds only summaries, so the file is read again and decoded in full here. It may have
// vanished or changed since the list was built, and each such failure returns through refuse with
// the menu still in its playback option step.
void start_entry(TitleMenu& menu, World& world, const ReplayEntry& e) {
  auto& s = world.state;
  const auto bytes = world.host ? world.host->read_file(e.path) : std::nullopt;
  if (!bytes) return refuse(world, fmt::format("{}: no longer readable", e.path));
  auto record = yvex_formats::read_replay(*bytes, menu_detail::replay_version_text(world));
  if (!record.ok()) return refuse(world, fmt::format("{}: {}", e.path, record.error().display()));
  if (!start_replay_playback(world, std::move(record.value()), true, menu.replay_stage, false, 0)) {
    // Leaving without a playback would stop the title's calc for good: the list stays.
    return refuse(world, fmt::format("{}: playback refused", e.path));
  }
  // The music stops and the title is left only once playback has been accepted.
  stop_bgm(s.sound);
  menu.leave = 1;
}

void step_list(TitleMenu& menu, World& world, const Keys& k) {
  const std::uint32_t n = static_cast<std::uint32_t>(menu.replay_entries.size());
  if (const int step = k.step(keys::kUp, keys::kDown); step != 0 && n > 0) {
    // Adding n first keeps the unsigned sum right for a step of -1. With 5 entries and the cursor
    // at 0, 0 + 5 - 1 = 4 selects the last one. With a single entry the cursor comes back to
    // itself and no sound plays.
    const std::uint32_t c = (menu.cursor + n + static_cast<std::uint32_t>(step)) % n;
    if (c != menu.cursor) play(world, sound::kSelect);
    menu.cursor = c;
  }
  if (n > kPageRows) {
    if (k.repeating(keys::kLeft)) {
      // Page jumps wrap over the entries, not over whole pages. With 20 entries, left from 3 gives
      // (3 + 20 - 15) % 20 = 8, and right from 10 gives 25 % 20 = 5.
      menu.cursor = (menu.cursor + n - kPageRows % n) % n;
      play(world, sound::kSelect);
    } else if (k.repeating(keys::kRight)) {
      menu.cursor = (menu.cursor + kPageRows) % n;
      play(world, sound::kSelect);
    }
  }
  // The list row is kept apart from the cursor because the next two steps reuse the cursor.
  // Drawing and the way back from the stage choice rely on this copy.
  menu.replay_list_cursor = static_cast<std::int32_t>(menu.cursor);
  // Confirm and cancel wait until the counter, zeroed at frame 8 of the state, has passed 9.
  // Moving the cursor already works before that.
  if (menu.replay_frames <= 9) return;
  if (k.confirm()) {
    if (n > 0) open_entry(menu, world);
  } else if (k.cancel()) {
    play(world, sound::kCancel);
    menu.replay_frames = 0;
    interrupt_all(menu, 16);
    start_delayed(menu, 30, title_state::kTop, 4, 0);
  }
}

void step_stage_choice(TitleMenu& menu, World& world, const Keys& k) {
  const ReplayEntry& e = menu.replay_entries[menu.replay_detail_entry];
  if (const int step = k.step(keys::kUp, keys::kDown); step != 0) {
    play(world, sound::kSelect);
    // The loop below ends only on a stage that is present, so with none it would never stop.
    if (first_replay_stage(e)) {
      std::uint32_t c = menu.cursor;
      do {
        // Adding 8 modulo 9 is one step back. With stages 0, 1 and 5 present, down from 1 passes
        // 2, 3 and 4 and lands on 5; up from 0 passes 8, 7 and 6 and lands on 5 too.
        c = step > 0 ? (c + 1) % 9 : (c + 8) % 9;
      } while (!e.stages[c]);
      menu.cursor = c;
    }
  }
  // Copied on each step, so the stage survives when the cursor is zeroed for the playback option.
  // start_entry plays from it and cancelling the option restores the cursor from it.
  menu.replay_stage = menu.cursor;
  if (k.confirm()) {
    play(world, sound::kOk);
    menu.replay_mode = 3;
    menu.cursor = 0;
    interrupt_all(menu, 19);
    interrupt_item(menu, 80 + static_cast<std::size_t>(menu.replay_list_cursor) % kPageRows, 17);
    set_replay_detail_items(menu, replay_entry_is_spell(e));
  } else if (k.cancel()) {
    play(world, sound::kCancel);
    menu.replay_mode = 1;
    menu.cursor = static_cast<std::uint32_t>(menu.replay_list_cursor);
    menu.replay_detail_open = 0;
    interrupt_all(menu, 14);
  }
}

void step_playback_option(TitleMenu& menu, World& world, const Keys& k) {
  const ReplayEntry& e = menu.replay_entries[menu.replay_detail_entry];
  const bool spell = replay_entry_is_spell(e);
  // The count has to agree with set_replay_detail_items, which hides the third item for a spell
  // replay.
  const std::uint32_t n = spell ? 2 : 3;
  if (const int step = k.step(keys::kUp, keys::kDown); step != 0) {
    const std::uint32_t c = (menu.cursor % n + n + static_cast<std::uint32_t>(step)) % n;
    if (c != menu.cursor) {
      menu.cursor = c;
      play(world, sound::kSelect);
      set_replay_detail_items(menu, spell);
    }
  }
  if (k.confirm()) {
    play(world, sound::kOk);
    // The option index itself becomes the replay speed setting, 0 to 2, or 0 to 1 for a spell. It
    // is stored before the start is attempted, so it stays set even if the start is refused.
    world.state.replay_speed = static_cast<std::uint8_t>(menu.cursor);
    start_entry(menu, world, e);
  } else if (k.cancel()) {
    play(world, sound::kCancel);
    menu.replay_mode = 2;
    menu.cursor = static_cast<std::uint32_t>(menu.replay_stage);
    interrupt_all(menu, 15);
    interrupt_item(menu, 80 + static_cast<std::size_t>(menu.replay_list_cursor) % kPageRows, 17);
  }
}

}  // namespace

void step_replay_list(TitleMenu& menu, World& world) {
  const Keys k = keys_of(world);
  if (menu.frames_in_state == 0) {
    load_menu_image(menu, world, "select00.png");
    interrupt_all(menu, 14);
    menu.label_active = 0;
    menu.replay_entries.clear();
    if (world.host) {
      // The whole list is read on the first frame of the state and not again while the state
      // lasts. Without a host it stays empty.
      menu.replay_entries = load_replay_entries(*world.host, replay_list_candidates(*world.host), menu_detail::replay_version_text(world));
    }
    YVEX_LOG(Info, menu_detail::kLog, "replay list: {} replays", menu.replay_entries.size());
    menu.replay_mode = 1;
    menu.replay_detail_open = 0;
    if (menu.previous_state == title_state::kTop) menu.cursor = 0;
    const std::uint32_t n = static_cast<std::uint32_t>(menu.replay_entries.size());
    // Coming from a state other than the top menu keeps the cursor, and the list may be shorter by
    // now. A cursor of 14 with 12 entries becomes 11.
    menu.cursor = n == 0 ? 0 : std::min(menu.cursor, n - 1);
  }
  if (menu.frames_in_state == 8) menu.replay_frames = 0;
  // Input is taken from frame 9 on, and not while a delayed change is pending, so a cancel cannot
  // be followed by another action.
  if (menu.frames_in_state >= 9 && menu.pending == 0) {
    switch (menu.replay_mode) {
      case 1: step_list(menu, world, k); break;
      case 2: step_stage_choice(menu, world, k); break;
      case 3: step_playback_option(menu, world, k); break;
      default: break;
    }
  }
  menu.replay_frames += 1;
}

namespace {

constexpr std::array<const char*, 12> kPlayerLabels{"Tv & Or", "Kd & Nv", "Iv & Dv", "Ts & Bm", "Talvi  ", "Oresse ",
                                                    "Kelda  ", "Nuvi   ", "Ilvane ", "Dovra  ", "Tesk   ", "Brimma "};
constexpr std::array<const char*, 5> kDifficultyNames{"Easy    ", "Normal  ", "Hard    ", "Extreme ", "Extra   "};

// A field that does not fit in the buffer reads as 0. The top byte is widened to unsigned before
// the shift so that it cannot reach the sign bit of an int.
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (b.size() < at + 4) return 0;
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

float f32_at(const std::vector<std::uint8_t>& b, std::size_t at) { return std::bit_cast<float>(u32_at(b, at)); }

std::uint8_t byte_at(const std::vector<std::uint8_t>& b, std::size_t at) { return at < b.size() ? b[at] : 0; }

// Bit 7 of byte 21 is the sign bit of the card number, so a negative card marks a game replay.
bool game_replay(const ReplayEntry& e) { return (byte_at(e.info, 21) & 0x80) != 0; }

std::string row_text(const ReplayEntry& e) {
  std::string text = fmt::format("{} {:>8}  {:>6} {:>7}  ", replay_row_label(e.path), yvex_formats::replay_info_name(e.info),
                                 yvex_formats::replay_info_date(e.info), kPlayerLabels[byte_at(e.info, 2) % 12]);
  if (game_replay(e)) {
    text += fmt::format("{:>8}", kDifficultyNames[std::min<std::uint8_t>(byte_at(e.info, 3), 4)]);
  } else {
    // Cards count from 0 in the file and from 1 on screen, so card 0 shows as number 1.
    text += fmt::format("Spell No.{:3}", static_cast<std::uint16_t>(replay_entry_card(e)) + 1);
  }
  return text;
}

}  // namespace

void draw_replay_list(TitleMenu& menu, World& world) {
  if (menu.items.size() < 98) yvex::fatal("title menu: too few items for the replay list");
  const AnmVm& header = item_at(menu, 79);
  push_menu_text(world, {"No.   Name       Date  Player   Rank", header.pos.x, header.pos.y});
  // Rounds the list row down to the start of its page: row 17 gives 17 / 15 * 15 = 15, so rows 15
  // to 29 are shown.
  const std::size_t page = static_cast<std::size_t>(std::max(menu.replay_list_cursor, 0)) / kPageRows * kPageRows;
  for (std::size_t k = 0; k < kPageRows && page + k < menu.replay_entries.size(); ++k) {
    const AnmVm& at = item_at(menu, 80 + k);
    const bool cur = static_cast<std::int64_t>(page + k) == menu.replay_list_cursor;
    push_menu_text(world, {row_text(menu.replay_entries[page + k]), at.pos.x, at.pos.y, cur ? 0xFFFFFFFFu : 0xFF808080u,
                           cur ? std::uint8_t{1} : std::uint8_t{0}});
  }
  if (menu.replay_detail_open == 0 || (menu.replay_mode != 2 && menu.replay_mode != 3)) return;
  if (menu.replay_detail_entry >= menu.replay_entries.size()) yvex::fatal("replay detail entry out of range");
  const ReplayEntry& e = menu.replay_entries[menu.replay_detail_entry];
  const AnmVm& rate = item_at(menu, 78);
  push_menu_text(world, {fmt::format("       {:2.3f}%", f32_at(e.info, 176)), rate.pos.x, rate.pos.y});
  const AnmVm& heading = item_at(menu, 95);
  push_menu_text(world, {"Stage    LastScore", heading.pos.x, heading.pos.y});
  if (game_replay(e)) {
    for (std::size_t k = 0; k < 9; ++k) {
      const AnmVm& at = item_at(menu, 96 + k);
      // The stored score lacks its last digit, and the text appends a 0: 123456 shows as 1234560.
      const std::string text = e.stages[k] ? fmt::format("{} {:9}0", kStageNames7[k], *e.stages[k])
                                           : fmt::format("{} ----------", kStageNames7[k]);
      const bool chosen = k == menu.replay_stage;
      std::uint32_t colour = 0;
      std::uint8_t font = 0;
      // While the stage is being chosen the lines are opaque. At the playback option they stay
      // visible with alpha 0x60, and the chosen stage is still the lighter one.
      if (menu.replay_mode == 2) {
        colour = chosen ? 0xFFFFFFFFu : 0xFF808080u;
        font = chosen ? 1 : 0;
      } else {
        colour = chosen ? 0x60FFFFFFu : 0x60808080u;
      }
      push_menu_text(world, {text, at.pos.x, at.pos.y, colour, font});
    }
  } else {
    const AnmVm& at = item_at(menu, 97);
    push_menu_text(world, {fmt::format("No.{:03} {:9}0", static_cast<std::uint16_t>(replay_entry_card(e)) + 1,
                                       u32_at(e.info, 72)),
                           at.pos.x, at.pos.y});
    // The spell name queued by open_entry sits 16 below the score line, so its position is
    // refreshed here from the item on every draw.
    menu.title_text_vm.pos = {at.pos.x, at.pos.y + 16, 0};
  }
}

}  // namespace menu_detail

}  // namespace yvex_core
