// The dialogue runner: entry starts with the route decision, the frame step over the MSG
// instructions, and the line boxes with their text keys.
#include <algorithm>
#include <cmath>
#include <span>

#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/msg.hpp"
#include "yvex_formats/ecl.hpp"
#include "yvex_formats/game_keys_world.hpp"
#include "yvex_out/textref.hpp"

namespace yvex_core {

namespace {

constexpr const char* kLogTarget = "yvex_core::msg";

// Stage indices (0..8 = 1, 2, 3, 4A, 4B, 5, 6A, 6B, Extra).
constexpr std::uint64_t kStage5 = 5, kStage6A = 6, kStage6B = 7, kStageExtra = 8;

// Rows are stages and columns are teams. On 4A only teams 1 and 2 have a stem of their own and on
// 4B only teams 0 and 3; the other pairings share msg4dm. 6B and Extra use the numbers 7 and 8.
constexpr std::array<std::array<const char*, 4>, 9> kMsgStems{{
    {"msg1a", "msg1b", "msg1c", "msg1d"},
    {"msg2a", "msg2b", "msg2c", "msg2d"},
    {"msg3a", "msg3b", "msg3c", "msg3d"},
    {"msg4dm", "msg4ab", "msg4ac", "msg4dm"},
    {"msg4ba", "msg4dm", "msg4dm", "msg4bd"},
    {"msg5a", "msg5b", "msg5c", "msg5d"},
    {"msg6a", "msg6b", "msg6c", "msg6d"},
    {"msg7a", "msg7b", "msg7c", "msg7d"},
    {"msg8a", "msg8b", "msg8c", "msg8d"},
}};

// Shot types 0 to 3 are the teams themselves. Types 4 to 11 are single characters, two to a team:
// 4 and 5 give 0, 6 and 7 give 1, 10 and 11 give 3. The modulo keeps the result within 0 to 3.
std::uint8_t team_of(std::uint8_t shot_type) {
  const std::uint8_t s = shot_type % 12;
  return s < 4 ? s : static_cast<std::uint8_t>((s - 4) / 2);
}

// One instruction at a byte offset: u16 time, u8 op, u8 argument length, the arguments.
struct MsgInsn {
  std::uint16_t time = 0;
  std::uint8_t op = 0;
  // A view into the script's own bytes, so it must not outlive the loaded file.
  std::span<const std::uint8_t> args;
  std::uint32_t next = 0;
};

// Nothing when fewer than 4 bytes, or fewer than the instruction's length, remain.
std::optional<MsgInsn> insn_at(const yvex_formats::MsgFile& file, std::uint32_t at) {
  const std::vector<std::uint8_t>& d = file.data;
  // The checks subtract from the size instead of adding to the offset, so a large offset cannot
  // wrap around and pass.
  if (at > d.size() || d.size() - at < 4) return std::nullopt;
  const std::size_t n = d[at + 3];
  if (d.size() - at - 4 < n) return std::nullopt;
  MsgInsn i;
  i.time = static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
  i.op = d[at + 2];
  i.args = std::span<const std::uint8_t>(d.data() + at + 4, n);
  // Header plus arguments: an instruction at 100 with 4 argument bytes is followed by one at 108.
  i.next = static_cast<std::uint32_t>(at + 4 + n);
  return i;
}

// Little-endian argument fields; bytes past the argument length read as 0.
std::uint32_t arg_bytes(std::span<const std::uint8_t> a, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < width; ++k) {
    if (at + k < a.size()) v |= static_cast<std::uint32_t>(a[at + k]) << (8 * k);
  }
  return v;
}
std::uint8_t arg_u8(std::span<const std::uint8_t> a, std::size_t at) { return static_cast<std::uint8_t>(arg_bytes(a, at, 1)); }
std::uint16_t arg_u16(std::span<const std::uint8_t> a, std::size_t at) { return static_cast<std::uint16_t>(arg_bytes(a, at, 2)); }
std::int16_t arg_i16(std::span<const std::uint8_t> a, std::size_t at) { return static_cast<std::int16_t>(arg_bytes(a, at, 2)); }
std::int32_t arg_i32(std::span<const std::uint8_t> a, std::size_t at) { return static_cast<std::int32_t>(arg_bytes(a, at, 4)); }

// These are the ops that take their text through line_text. The step counts lines by this test, so
// an op that gains or loses a text line must be changed here as well, or the keys of later lines
// shift.
bool is_line_op(std::uint8_t op) { return op == 3 || op == 16 || op == 19 || op == 20; }

void clear_positions(AnmVm& vm) {
  vm.pos = Vec3f{};
  vm.pos_offset = Vec3f{};
}

void queue_request(DialogueRunner& r, std::uint8_t kind, std::uint8_t u8 = 0, std::int32_t i32 = 0,
                   std::uint64_t u64 = 0) {
  r.requests.push_back(HudRequest{kind, u8, i32, u64});
}

// The colour is split into a low half of two bytes and a high byte: {0x11, 0x22, 0x33} becomes
// 0x2211 and 0x33. Lines queue up in order, so a blank pushed first comes before the line that
// follows it.
void push_line(DialogueRunner& r, yvex_out::GameText text, std::uint64_t box, const std::array<std::uint8_t, 3>& c) {
  yvex_out::DialogueText t;
  t.text = std::move(text);
  t.target = box;
  t.colour_low = static_cast<std::uint16_t>(c[0] | (c[1] << 8));
  t.colour_high = c[2];
  r.lines.pending.emplace_back(std::move(t));
}

// Box 1 blanked with a space before a new page.
void blank_box_1(DialogueRunner& r) {
  // A negative tag means the box was never started in this entry, so there is nothing to blank.
  if (r.vms[kFirstLineBoxVm + 1].owner_tag < 0) return;
  yvex_out::GameText blank;
  blank.text = {' '};
  push_line(r, std::move(blank), 1, {255, 255, 255});
}

// The text of a line instruction with its key: the stem of the stage and team, the lowest entry
// sharing this body and the number of lines before it in the entry.
yvex_out::GameText line_text(const DialogueRunner& r, std::span<const std::uint8_t> args, std::size_t start) {
  yvex_out::GameText t;
  t.text = yvex_formats::unmask_text(args, start);
  // Without a key entry the line is still shown; it only carries no reference. The same holds when
  // the stem is not among the known ones.
  if (!r.key_entry) return t;
  const std::string stem = dialogue_stem(r.stage, r.shot_type);
  for (std::size_t k = 0; k < yvex_out::MSG_STEMS.size(); ++k) {
    if (yvex_out::MSG_STEMS[k] == stem) {
      t.reference.value = yvex_out::TextRef::Msg{static_cast<std::uint8_t>(k), *r.key_entry, r.line_count};
      break;
    }
  }
  return t;
}

// The tag turns non-negative, which marks the box as in use for blank_box_1. The box number also
// picks the script in slot 0.
void start_line_box(DialogueRunner& r, AnmManager& anm, GameRng& rng, std::uint64_t box) {
  AnmVm& vm = r.vms[kFirstLineBoxVm + box];
  vm.owner_tag = static_cast<std::int16_t>(box);
  clear_positions(vm);
  start_anm_vm(anm, rng, vm, 0, box);
}

// Ops 15 and 17: the portraits turn towards the new speaker.
void change_speaker(DialogueRunner& r, std::uint8_t s) {
  if (s > 3) return;
  if (s != r.speaker) {
    // All four portraits get 4 first, and the lines after it overwrite that for the old and the
    // new speaker, so the order matters.
    for (std::size_t k = 0; k < 4; ++k) r.vms[k].pending_interrupt = 4;
    // The exclusive or is 2 or more exactly when the speakers belong to different pairs, 0 and 1
    // against 2 and 3. From 1 to 2 it is 3 and the old speaker gets 6; from 0 to 1 it is 1 and the
    // old speaker keeps 4.
    if (r.speaker <= 3 && (s ^ r.speaker) >= 2) r.vms[r.speaker].pending_interrupt = 6;
  }
  r.vms[s].pending_interrupt = 3;
  r.speaker = s;
}

// A negative face leaves the portrait as it is, which lets op 15 name faces for some speakers
// only.
void set_portrait_sprite(DialogueRunner& r, const AnmManager& anm, std::int64_t speaker, std::int64_t face) {
  if (speaker < 0 || speaker > 3 || face < 0) return;
  set_vm_sprite(anm, r.vms[static_cast<std::size_t>(speaker)], face);
}

// Advance moves on to the next instruction in the same frame. Stay ends the frame with the cursor
// in place, so the op runs again next frame. End stops the script, and Start enters another entry
// and goes on in the same frame.
enum class Flow : std::uint8_t { Advance, Stay, End, Start };

struct OpResult {
  Flow flow = Flow::Advance;
  std::int32_t entry = 0;
};

// Skip is true for as long as the key is held. The other three are true only on the frame of the
// press.
struct FrameKeys {
  bool skip = false;
  bool shot = false, up = false, down = false;
};

// A wait of op 4 or the timeout of op 21: counts up to n frames.
Flow wait_out(DialogueRunner& r, std::int32_t n) {
  // For n = 3 the op stays for three frames and passes on the fourth. The counter is not cleared
  // here; the ops that show a line set it back to 0.
  if (r.wait < n) {
    ++r.wait;
    return Flow::Stay;
  }
  r.new_page = 1;
  r.min_wait = 30;
  return Flow::Advance;
}

OpResult run_op(DialogueRunner& r, AnmManager& anm, GameRng& rng, const MsgInsn& i, const FrameKeys& k) {
  const auto a = i.args;
  switch (i.op) {
    case 0:
      // A negative entry is what the rest of the runner takes as not running.
      r.entry = -1;
      return {Flow::End};
    case 1: {
      const std::uint16_t who = arg_u16(a, 0);
      const std::int16_t script = arg_i16(a, 2);
      // The check drops an unknown portrait and a negative script number, so the portrait then
      // stays unchanged.
      if (who < 4 && script >= 0) {
        AnmVm& vm = r.vms[who];
        vm.owner_tag = script;
        clear_positions(vm);
        start_anm_vm(anm, rng, vm, r.speaker_slots[who], static_cast<std::uint64_t>(script & 0x7fff));
      }
      return {};
    }
    case 2: {
      const std::uint16_t who = arg_u16(a, 0);
      const std::int16_t sprite = arg_i16(a, 2);
      if (who < 4 && sprite >= 0) set_vm_sprite(anm, r.vms[who], sprite & 0x7fff);
      return {};
    }
    case 3: {
      const std::uint16_t who = arg_u16(a, 0);
      const std::uint16_t flag = arg_u16(a, 2);
      // A line for box 0 opens a new page, so the old text of box 1 is blanked before it.
      if (flag == 0) blank_box_1(r);
      show_dialogue_line(r, anm, rng, flag != 0 ? 1 : 0, line_text(r, a, 4), r.colours[std::min<std::uint16_t>(who, 3)]);
      r.wait = 0;
      return {};
    }
    case 4: {
      // The skip flag was taken at the start of the frame. The permission is tested again because
      // op 13 may have withdrawn it earlier in this same frame.
      if (k.skip && r.skip_allowed != 0) return {};
      // The press stays set for the whole frame, but a line shown after this wait sets the counter
      // to 0, below any minimum used here. One press therefore cannot also pass the wait after the
      // next line.
      if (r.wait >= r.min_wait && k.shot) {
        r.new_page = 1;
        r.min_wait = 8;
        return {};
      }
      return {wait_out(r, arg_i32(a, 0))};
    }
    case 5: {
      const std::uint16_t who = arg_u16(a, 0);
      if (who < 4) r.vms[who].pending_interrupt = arg_u8(a, 2);
      return {};
    }
    case 6:
      // The hold is counted down by one at the start of each frame step.
      ++r.hold;
      return {};
    case 7:
      queue_request(r, 0, 0, arg_i32(a, 0));
      return {};
    case 8: {
      // Box 2 is started here from speaker 2's slot, unlike start_line_box, which takes its
      // scripts from slot 0.
      AnmVm& vm = r.vms[kFirstLineBoxVm + 2];
      vm.owner_tag = 1;
      clear_positions(vm);
      start_anm_vm(anm, rng, vm, r.speaker_slots[2], 1);
      r.wait = 0;
      return {};
    }
    case 9:
      r.stage_cleared = 1;
      queue_request(r, 3);
      return {};
    case 10:
      // The cursor never passes this op, so the dialogue stays here, with its animations still
      // running, until the runner is restarted or removed.
      return {Flow::Stay};
    case 11: {
      const bool final_stage = r.stage == kStage6A || r.stage == kStage6B || r.stage == kStageExtra;
      // The op runs again each frame, and this test keeps a second request from joining one that
      // is still in the queue.
      const bool queued = std::any_of(r.requests.begin(), r.requests.end(), [](const HudRequest& q) { return q.kind == 4; });
      if (final_stage && !queued) queue_request(r, 4);
      return {Flow::Stay};
    }
    case 12:
      queue_request(r, 1);
      return {};
    case 13:
      r.skip_allowed = arg_u8(a, 0) != 0 ? 1 : 0;
      return {};
    case 14:
      queue_request(r, 2);
      return {};
    case 15: {
      const std::int32_t who = arg_i32(a, 0);
      // Only the low byte counts. An argument of -1 becomes 255, which change_speaker ignores,
      // while the line colour falls back to that of speaker 3.
      const std::uint8_t s = static_cast<std::uint8_t>(who);
      change_speaker(r, s);
      for (std::int64_t f = 0; f < 4; ++f) set_portrait_sprite(r, anm, f, arg_i32(a, 4 + 4 * static_cast<std::size_t>(f)));
      r.line_speaker = std::min<std::uint8_t>(s, 3);
      r.new_page = 1;
      return {};
    }
    case 16: {
      // The first line after a page break goes to box 0 and the following ones to boxes 1 and 2.
      // Waits and speaker changes set the flag for the next page.
      if (r.new_page != 0) {
        blank_box_1(r);
        r.line_index = 0;
      }
      show_dialogue_line(r, anm, rng, r.line_index, line_text(r, a, 0), r.colours[r.line_speaker]);
      r.wait = 0;
      r.new_page = 0;
      // Stops at 255 so that the index cannot wrap back to box 0. Lines past box 2 are not shown
      // but still count towards the text keys.
      if (r.line_index < 255) ++r.line_index;
      return {};
    }
    case 17: {
      const std::uint8_t s = static_cast<std::uint8_t>(arg_i32(a, 0));
      change_speaker(r, s);
      if (s < 4) set_portrait_sprite(r, anm, s, arg_i32(a, 4));
      r.line_speaker = std::min<std::uint8_t>(s, 3);
      r.new_page = 1;
      return {};
    }
    case 18:
      r.backdrop = arg_u8(a, 0) != 0 ? 1 : 0;
      return {};
    case 19:
    case 20: {
      // Ops 19 and 20 fill boxes 0 and 1 with the two answers that op 21 highlights, both in the
      // first colour.
      const std::uint64_t box = i.op == 19 ? 0 : 1;
      start_line_box(r, anm, rng, box);
      push_line(r, line_text(r, a, 0), box, r.colours[0]);
      r.wait = 0;
      return {};
    }
    case 21: {
      if (k.up || k.down) {
        // Up selects answer 0 and wins when both keys are pressed together. The request is queued
        // only if the choice really changes.
        const std::uint8_t c = k.up ? 0 : 1;
        if (c != r.choice) queue_request(r, 6, 12);
        r.choice = c;
      }
      r.vms[kFirstLineBoxVm + r.choice].colour = 0xffffffff;
      r.vms[kFirstLineBoxVm + (1 - r.choice)].colour = 0xe0606060;
      // A press is accepted only after 60 frames on the choice. A timeout moves on as well, with
      // whichever answer is selected at that moment.
      if (r.wait >= 60 && k.shot) {
        queue_request(r, 6, 10);
        return {};
      }
      return {wait_out(r, arg_i32(a, 0))};
    }
    case 22:
      queue_request(r, 5, r.choice);
      // Answer 0 continues at entry 1 and answer 1 at entry 2.
      return {Flow::Start, static_cast<std::int32_t>(r.choice) + 1};
    default:
      return {};
  }
}

// The script time moves by one frame at the game speed.
void tick_time(DialogueRunner& r, float step_fraction) {
  r.prev_time = r.time;
  // Near full speed counts as a whole frame and leaves the fraction alone. At 0.5 the time moves
  // on every second call.
  if (step_fraction > 0.99f) {
    ++r.time;
    return;
  }
  r.time_frac += step_fraction;
  if (r.time_frac >= 1.0f) {
    ++r.time;
    r.time_frac -= 1.0f;
  }
}

}  // namespace

// Gives up to four image names. Slots 0 and 1 hold the team's two characters and stay empty in
// card mode, slot 2 is for the stage, and slot 3 is a second image that only stages 5, 6B and
// Extra have outside card mode.
std::array<std::optional<std::string>, 4> stage_image_stem(std::uint64_t stage, std::uint8_t shot_type, bool card_mode,
                                                           std::uint16_t card) {
  namespace keys = yvex_formats::game_keys;
  constexpr std::array<const char*, 9> kStageStems{"st01", "st02", "st03", "st04a", "st04b",
                                                   "st05", "st06", "st06", "st08m"};
  std::array<std::optional<std::string>, 4> out;
  const std::uint64_t g = stage % 9;
  const auto face = [](std::string_view stem) { return "face_" + std::string(stem) + ".anm"; };
  if (!card_mode) {
    const std::size_t team = team_of(shot_type);
    // The character codes lie in pairs by team: shot type 6 is team 1 and takes codes 2 and 3.
    out[0] = face(std::string(keys::kCharacterCodes[2 * team]) + "00");
    out[1] = face(std::string(keys::kCharacterCodes[2 * team + 1]) + "00");
    out[2] = face(kStageStems[g]);
    if (g == kStage5) out[3] = face("st05b");
    if (g == kStage6B) out[3] = face("st07");
    if (g == kStageExtra) out[3] = face("st08");
    return out;
  }
  switch (g) {
    case 0: out[2] = face("st01sp"); break;
    case 1: out[2] = face("st02sp"); break;
    case 2: out[2] = face("st03sp"); break;
    case 3:
      // On 4A the image depends on the card; a card without a code of its own falls back to the
      // stage's general image.
      if (const auto code = keys::practice_card_code(card)) {
        out[2] = face(std::string(*code) + "sp");
      } else {
        out[2] = face("st04asp");
      }
      break;
    case 4: out[2] = face("st04bsp"); break;
    case 5: out[2] = face(card == 212 ? "st05msp" : "st05sp"); break;
    case 6: out[2] = face("st06sp"); break;
    case 7: out[2] = face(card >= 147 && card <= 150 ? "st06sp" : "st07sp"); break;
    default:
      // The two card sets do not overlap, so at most one applies. A card in neither leaves the
      // slot empty.
      if ((card >= 191 && card <= 193) || card == 213) out[2] = face("st08msp");
      if ((card >= 194 && card <= 204) || card == 211) out[2] = face("st08sp");
      break;
  }
  return out;
}

std::string dialogue_stem(std::uint64_t stage, std::uint8_t shot_type) {
  return kMsgStems[stage % 9][team_of(shot_type)];
}

// A fixed route comes first, then a recorded one, and only then the player's clear data. A replay
// thus follows its recording whatever the viewer has cleared.
RouteDecision decide_route(const RouteFacts& f) {
  if (f.fixed_route != 0) return {1, 0};
  if (f.replay_route_known == 1) {
    // The recording stored the live decision's outcome, so every class comes back as it was
    // decided (entry 3 is always choice 0 live).
    if (f.replay_route == 1) return {2, 1};
    if (f.replay_route == 2) return {3, 0};
    return {1, 0};
  }
  if (f.cleared_b == 1 || f.shot_type >= 4) return {3, 0};
  // The flag serves both as the offset of the entry and as the choice: 0 gives entry 1 with choice
  // 0, and 1 gives entry 2 with choice 1.
  return {1 + f.cleared_a, f.cleared_a};
}

// The inverse of the replay branch in decide_route: entries 1, 2 and 3 are stored as 0, 1 and 2.
// The two must be changed together, or old recordings take another route.
std::uint8_t route_replay_code(const RouteDecision& d) {
  if (d.entry == 3) return 2;
  if (d.entry == 2) return 1;
  return 0;
}

RouteFacts route_facts(const DialogueRunner& r) {
  return RouteFacts{r.fixed_route, r.replay_route_known, r.replay_route, r.cleared_a, r.cleared_b, r.shot_type};
}

// One marked column among the first four is enough for each flag. The two flags come from
// different tables and different bits.
RouteClearBits route_clear_bits(const yvex_formats::ClearTable& clear_table, const yvex_formats::ClearTable& stage_table,
                                std::uint8_t shot_type) {
  const std::size_t row = shot_type % 12;
  RouteClearBits b;
  for (std::size_t d = 0; d < 4; ++d) {
    if ((stage_table[row][d] & 0x40) != 0) b.cleared_a = 1;
    if ((clear_table[row][d] & 0x80) != 0) b.cleared_b = 1;
  }
  return b;
}

// A tag of -1 marks a VM as unused, which blank_box_1 relies on.
DialogueRunner init_dialogue_runner() {
  DialogueRunner r;
  for (AnmVm& vm : r.vms) {
    reset_anm_vm(vm);
    vm.owner_tag = -1;
  }
  return r;
}

std::uint32_t restart_dialogue_runner(DialogueRunner& r, std::int32_t requested) {
  if (!r.script) return static_cast<std::uint32_t>(requested);
  // Starting from a fresh runner resets the time, waits, line count, choice and all VMs. Only the
  // fields copied below survive, so a new field that has to last across entries must be added to
  // this list. Pending lines and requests are kept because op 22 queues its choice just before it
  // restarts.
  DialogueRunner fresh = init_dialogue_runner();
  fresh.lines = std::move(r.lines);
  fresh.requests = std::move(r.requests);
  fresh.stage = r.stage;
  fresh.clock = r.clock;
  fresh.shot_type = r.shot_type;
  fresh.fixed_route = r.fixed_route;
  fresh.replay_route_known = r.replay_route_known;
  fresh.replay_route = r.replay_route;
  fresh.cleared_a = r.cleared_a;
  fresh.cleared_b = r.cleared_b;
  fresh.script = std::move(r.script);
  fresh.speaker_slots = r.speaker_slots;
  r = std::move(fresh);

  std::int32_t e = requested;
  if (e == 0) {
    // The swap changes the slots that ops 1 and 8 use. It carries over into later entries because
    // speaker_slots is copied on each restart.
    if (r.stage == kStage6B || r.stage == kStageExtra) std::swap(r.speaker_slots[2], r.speaker_slots[3]);
    if (r.stage == kStage6A || r.stage == kStage6B || r.stage == kStageExtra) queue_request(r, 8, 0, 0, 2);
    if (r.stage == kStage5) queue_request(r, 7, 0, 0, 22);
    if (r.stage == kStage6B) queue_request(r, 7, 0, 0, 24);
    if (r.stage == kStageExtra) queue_request(r, 7, 0, 0, 25);
  }
  // Entry 10 on stage 5 is a request for the route decision and is replaced by entry 1, 2 or 3
  // before the lookup. The code kept in route_made has the form that decide_route accepts as a
  // replay route.
  if (e == 10 && r.stage == kStage5) {
    const RouteDecision d = decide_route(route_facts(r));
    e = d.entry;
    r.choice = d.choice;
    r.route_made = route_replay_code(d);
    queue_request(r, 5, d.choice);
  }
  // On 6B, once the clock has reached 12, a request for entry 6 or higher is turned into entry 5.
  if (r.stage == kStage6B && r.clock >= 12 && e >= 6) e = 5;

  const std::vector<std::uint32_t>& entries = r.script->entries;
  // The range check comes after the replacements above. The return value is the entry they
  // produced, whether or not it exists in the script.
  if (e >= 0 && static_cast<std::size_t>(e) < entries.size()) {
    r.entry = e;
    r.cursor = entries[static_cast<std::size_t>(e)];
    r.vms[kFirstLineBoxVm].owner_tag = -1;
    r.vms[kFirstLineBoxVm + 1].owner_tag = -1;
    r.backdrop = 1;
    r.skip_allowed = 1;
    r.new_page = 1;
    r.min_wait = 6;
    r.collect_request = 1;
    // Entries that share a body share their texts: the keys name the lowest of them.
    const auto first = std::find(entries.begin(), entries.end(), r.cursor);
    // The cursor was taken from this table, so the search always finds it. With offsets {16, 80,
    // 80}, entry 2 gets key 1.
    const auto index = static_cast<std::size_t>(first - entries.begin());
    r.key_entry = index <= 0xFFFF ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(index)) : std::nullopt;
  }
  return static_cast<std::uint32_t>(e);
}

void show_dialogue_line(DialogueRunner& r, AnmManager& anm, GameRng& rng, std::uint64_t box, yvex_out::GameText text,
                        const std::array<std::uint8_t, 3>& colour) {
  // Op 16 may count past the last box; such a line is dropped here.
  if (box > 2) return;
  start_line_box(r, anm, rng, box);
  push_line(r, std::move(text), box, colour);
}

std::uint8_t step_dialogue_runner(DialogueRunner& r, AnmManager& anm, GameRng& rng, const DialogueInput& in) {
  if (!r.script || r.entry < 0) return 0;
  if (r.hold > 0) --r.hold;
  FrameKeys k;
  k.skip = r.skip_allowed != 0 && (in.keys & keys::kSkip) != 0;
  if (k.skip) {
    // Holding skip sets the time to that of the next instruction, so it is due at once. Later
    // instructions in the frame still have to wait for their own time.
    if (const auto i = insn_at(*r.script, r.cursor)) {
      r.time = i->time;
      r.prev_time = -999;
    }
  }
  const std::uint16_t pressed = static_cast<std::uint16_t>(in.keys & ~in.previous_keys);
  k.shot = (pressed & keys::kShot) != 0;
  k.up = (pressed & keys::kUp) != 0;
  k.down = (pressed & keys::kDown) != 0;

  // The limit covers the whole frame, including entries started within it, so a script that keeps
  // restarting itself cannot hang the game.
  std::uint32_t budget = kMsgMaxInstructionsPerFrame;
  while (r.script && r.entry >= 0) {
    const std::optional<MsgInsn> i = insn_at(*r.script, r.cursor);
    // An offset past the end or a cut-off instruction ends the dialogue instead of reading beyond
    // the data.
    if (!i) {
      r.entry = -1;
      break;
    }
    // The time moves only here, while the next instruction is not yet due. During a wait or a
    // choice the script time stands still.
    if (i->time > r.time) {
      tick_time(r, in.step_fraction);
      break;
    }
    if (budget-- == 0) {
      YVEX_LOG(Warn, kLogTarget, "dialogue entry {} ran {} instructions in one frame; the frame ends here", r.entry,
               kMsgMaxInstructionsPerFrame);
      break;
    }
    const OpResult res = run_op(r, anm, rng, *i, k);
    if (res.flow == Flow::Advance) {
      // Counted after the op has run, so line_text sees the number of lines before its own. The
      // count stops at the top of its 16 bits.
      if (is_line_op(i->op) && r.line_count < 0xFFFF) ++r.line_count;
      r.cursor = i->next;
    } else if (res.flow == Flow::Start) {
      restart_dialogue_runner(r, res.entry);
    } else {
      break;
    }
  }

  // The animations run after the script, so VMs started and interrupts set in this frame take
  // effect in it. They also run on the frame in which the dialogue ends.
  for (AnmVm& vm : r.vms) {
    if (vm.script) run_anm_vm(vm, anm, rng);
  }
  // Tests the key and the permission afresh, as op 13 may have changed the latter during this
  // frame. Any time up to 59 is moved to 60.
  if ((in.keys & keys::kSkip) != 0 && r.time <= 59 && r.skip_allowed != 0) {
    r.time = 60;
    r.prev_time = -999;
  }
  return r.script && r.entry >= 0 ? r.skip_allowed : 0;
}

std::array<std::int16_t, 3> dialogue_front_sprites(const DialogueRunner& r) {
  return {r.vms[kFirstLineBoxVm].sprite, r.vms[kFirstLineBoxVm + 1].sprite, r.vms[kFirstLineBoxVm + 2].sprite};
}

bool dialogue_running(const DialogueRunner& r) { return r.script != nullptr && r.entry >= 0; }

void step_world_dialogue(World& w) {
  WorldState& s = w.state;
  if (!s.dialogue) {
    s.dialogue_skippable = 0;
    return;
  }
  DialogueRunner& r = *s.dialogue;
  // The clock is refreshed before the step, since a restart within it uses the value on 6B.
  if (s.player) r.clock = s.player->night_clock;
  // The play keys, so that a replay presses the same keys on the same frames.
  const DialogueInput in{static_cast<std::uint16_t>(s.play_keys), static_cast<std::uint16_t>(s.play_keys_previous),
                         s.anm_manager.time_scale};
  s.dialogue_skippable = step_dialogue_runner(r, s.anm_manager, s.rng, in);
}

namespace {

// The height of the tallest sprite that a pending line's box shows; the last one when none
// shows (a pass of blanks only).
std::uint32_t dialogue_line_height(const yvex_out::AnmSpriteTables& anm, const yvex_out::DialogueTexts& lines,
                                   const std::array<std::int16_t, 3>& front) {
  // Slot 0 is the one from which the line boxes start their scripts, so its sprite table has the
  // heights.
  const auto table = anm.anm_sprites(0);
  if (!table) return lines.line_height;
  std::uint32_t tallest = 0;
  for (const auto& entry : lines.pending) {
    if (!entry) break;
    if (entry->target > 2) continue;
    const std::int16_t n = front[entry->target];
    // A box that shows no sprite counts as sprite 0.
    const std::size_t sprite = n < 1 ? 0 : static_cast<std::size_t>(n);
    if (sprite >= table->size()) continue;
    tallest = std::max(tallest, yvex::f32_to_u32(std::round((*table)[sprite].height)));
  }
  return tallest != 0 ? tallest : lines.line_height;
}

}  // namespace

void queue_hud_text_sprites(World& w) {
  if (!w.state.dialogue) return;
  DialogueRunner& r = *w.state.dialogue;
  const AnmSpriteView view(w.state.anm_manager);
  // These are the sprites the boxes show now. The line height is taken from them before the lines
  // are queued, so both agree on the same bands.
  const auto front = dialogue_front_sprites(r);
  // A line is drawn into the band of the sprite its box shows, as tall as that sprite.
  if (!r.lines.pending.empty()) r.lines.line_height = dialogue_line_height(view, r.lines, front);
  yvex_out::queue_dialogue_text_sprites(w.draw_list, view, &r.lines, front);
}

}  // namespace yvex_core
