// The ending: its set-up with the clear records, the script of text lines and '@' commands,
// the fade and the teardown.
#include "yvex_core/ending.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "scene_input.hpp"
#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/game.hpp"
#include "yvex_formats/end.hpp"
#include "yvex_out/textref.hpp"
#include "yvex_core/musicroom.hpp"

namespace yvex_core {

namespace in = scene_input;

namespace {

constexpr const char* kEndingTarget = "yvex_core::ending";
// Tested in the game flags twice: record_ending decides by it whether to count a clear, and the
// set-up which script to load.
constexpr std::uint32_t kClearedFlag = 1u << 4;
constexpr std::uint32_t kMaxClearCount = 999'999;

// Null when the world holds another kind of scene or an empty box. The set-up treats that as
// fatal; the calc, draw and teardown callbacks do nothing.
EndingScene* scene_of(World& w) {
  auto* box = std::get_if<Box<EndingScene>>(&w.state.scene);
  return box != nullptr && *box ? &**box : nullptr;
}

// Accepts both separators, so "data\end00b.end" and "data/end00b.end" both give "end00b.end". A
// name without a separator comes back whole.
std::string_view last_component(std::string_view name) {
  const auto cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// A view, not a copy: it is valid only while the characters behind the string view live.
std::span<const std::uint8_t> ending_bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One frame presented from inside the set-up, a full-screen clear to opaque white, along the
// path of the draw pass's blank frames: the draw log, the hand-over to the sink and the frame
// history see it as a frame of its own.
void present_white_frame(World& w) {
  auto& list = w.draw_list;
  list.last_viewport = {0, 0, 640, 480};
  if (w.emit) {
    yvex_out::push_cmd_viewport(list, 0, 0, 640, 480);
    yvex_out::push_cmd(list, yvex_out::DrawCmd{yvex_out::DrawCmd::Clear{vertex_colour(0xFFFFFFFFu)}});
    if (w.state.anm_debug) emit_anm_debug(w, list);
  }
  // The log is written while the commands are still in the list, before the frame is handed over.
  if (w.draw_log) write_draw_log(w);
  submit_draw_list(w);
  // Without a sink nobody takes the frame; it must not stay in the list for the next one.
  if (!w.draw_sink) (void)yvex_out::take_frame(list);
  append_frame_history(w.state);
  list.last_viewport = {0, 0, 640, 480};
}

// Posts interrupt 2 to every line sprite and sends the next text line back to the first of them.
void clear_page(EndingScene& e) {
  for (AnmVm& vm : e.line_vms) vm.pending_interrupt = 2;
  e.next_line = 0;
}

// Tag 0 still passes the test in end_iteration, so the sprites keep running; only a negative tag
// stops them.
void reset_line_scripts(EndingScene& e) {
  for (AnmVm& vm : e.line_vms) vm.owner_tag = 0;
}

// Past the rest of the line and the CR and LF bytes that follow it.
void skip_line(EndingScene& e) {
  // The second loop takes every CR and LF in a row, so blank lines between two lines are swallowed
  // and never shown as text. Both loops stop at the end of the script, which covers a last line
  // without a line break.
  const auto& s = e.script;
  while (e.read_pos < s.size() && s[e.read_pos] != '\n') ++e.read_pos;
  while (e.read_pos < s.size() && (s[e.read_pos] == '\r' || s[e.read_pos] == '\n')) ++e.read_pos;
}

// Looks at columns 0 to 3 only, while record_ending can also write column 4; a mark there does not
// count here.
bool any_word_has(const ClearTable& t, std::size_t first_row, std::size_t rows, std::uint16_t mark) {
  for (std::size_t r = first_row; r < first_row + rows; ++r) {
    for (std::size_t d = 0; d < 4; ++d) {
      if ((t[r][d] & mark) != 0) return true;
    }
  }
  return false;
}

void load_picture(EndingScene& e, World& w, std::string_view name) {
  const std::string_view file = last_component(name);
  auto data = load_data_file(*w.content.game_data, w.content.mounted_pack.get(), file);
  if (!data.ok()) {
    YVEX_LOG(Warn, kEndingTarget, "ending @b {}: {:#}", yvex::excerpt(name), data.error());
    return;
  }
  auto slot = yvex_out::register_image_texture(w.draw_list, ending_bytes_of(file), data.value().bytes, data.value().pack_image);
  if (!slot.ok()) {
    YVEX_LOG(Warn, kEndingTarget, "ending @b {}: {:#}", yvex::excerpt(name), slot.error());
    return;
  }
  // The old picture is given up only once the new one is registered, so a failed read or
  // registration leaves the current picture on the screen.
  if (e.picture_shown == 1) yvex_out::free_texture_slot(w.draw_list, e.picture_slot);
  e.picture_shown = 1;
  e.picture_slot = slot.value();
}

void chain_file(EndingScene& e, World& w, const std::string& name) {
  reset_line_scripts(e);
  // Bounds the file loads of one step when scripts chain to each other. ending_calc sets the
  // counter back to zero at the start of each step; the load in the set-up is not counted.
  if (e.loads_this_step >= kEndingMaxLoadsPerStep) {
    YVEX_LOG(Warn, kEndingTarget, "ending @F {}: more than {} files in one step; passed over", yvex::excerpt(name),
             kEndingMaxLoadsPerStep);
    return;
  }
  ++e.loads_this_step;
  auto loaded = load_ending_script(e, w, name);
  if (!loaded.ok()) {
    YVEX_LOG(Warn, kEndingTarget, "ending @F {}: {:#}", yvex::excerpt(name), loaded.error());
    return;
  }
  // From the first chained file on, the staff permission worked out by record_ending replaces the
  // one for the ending itself. A refused or failed load returns earlier and changes neither the
  // script nor the permission.
  e.skip_allowed = e.staff_skip_allowed;
}

void place_line_sprite(EndingScene& e, World& w, std::int32_t index, std::int32_t script, std::int32_t sprite) {
  // A negative index falls on the first sprite; one past the end is ignored.
  const auto i = static_cast<std::size_t>(std::max(index, 0));
  if (i >= e.line_vms.size()) return;
  AnmVm& vm = e.line_vms[i];
  // The clamp keeps the tag in the positive range of 16 bits, so end_iteration goes on running
  // this sprite.
  vm.owner_tag = static_cast<std::int16_t>(std::clamp(script, 0, 0x7FFF));
  vm.pos = {};
  vm.pos_offset = {};
  start_anm_vm(w.state.anm_manager, w.state.rng, vm, 24, static_cast<std::uint64_t>(vm.owner_tag));
  set_vm_sprite(w.state.anm_manager, vm, sprite);
}

// What read_script does after a command: read the next line, stop for this iteration because a
// wait was set, or end the scene.
enum class After { Read, EndIteration, Ended };

After run_command(EndingScene& e, World& w, std::uint8_t letter) {
  // The arguments are read through a cursor of its own; the scene's position follows only after
  // the command, so commands with too few arguments need no care of their own.
  yvex_formats::EndScriptCursor c{e.script, e.read_pos};
  auto num = [&] { return yvex_formats::end_script_int(c); };
  auto text = [&] { return yvex_formats::end_script_line(c); };
  After after = After::Read;
  switch (letter) {
    case '0':
    case '1':
    case '2':
    case '3':
      // The letters '0' to '3' become modes 1 to 4, because 0 stands for no fade. Modes 1 and 3
      // take the cover away, 2 and 4 bring it on; 3 and 4 are white, the others black.
      e.fade_mode = static_cast<std::uint8_t>(letter - '0' + 1);
      e.fade_count = 0;
      e.fade_length = num();
      break;
    case 'F': {
      // The name has to be an owned copy, since chain_file replaces the script buffer it was read
      // from.
      const std::string name = text();
      // Stored before the load, which sets the position to 0 on success. If the load is refused,
      // the old script goes on from behind the name.
      e.read_pos = c.pos;
      chain_file(e, w, name);
      skip_line(e);
      return After::Read;
    }
    case 'M': {
      const std::int32_t v = num();
      // The argument is in seconds. The product is formed in 64 bits and then limited to 32:
      // 5,000,000 seconds would be 5,000,000,000 ms and become 4,294,967,295; a negative value
      // becomes 0.
      const std::int64_t ms = std::clamp<std::int64_t>(std::int64_t{v} * 1000, 0, 0xFFFFFFFFll);
      scene_music_fade_out(w, static_cast<float>(v), static_cast<std::uint32_t>(ms));
      break;
    }
    case 'R': reset_line_scripts(e); break;
    case 'V': {
      // Declarators are evaluated in order, so a is the first number of the line and b the second.
      // "1 4" gives a speed of 0.25 per iteration.
      const std::int32_t a = num(), b = num();
      // A zero divisor stops the scroll rather than dividing by zero.
      e.scroll_speed = b == 0 ? 0.0f : static_cast<float>(a) / static_cast<float>(b);
      break;
    }
    case 'a': {
      const std::int32_t i = num(), script = num(), sprite = num();
      place_line_sprite(e, w, i, script, sprite);
      break;
    }
    case 'b': load_picture(e, w, text()); break;
    // Only the low 24 bits are kept, so a script cannot set the top byte.
    case 'c': e.text_colour = static_cast<std::uint32_t>(num()) & 0xFFFFFFu; break;
    case 'm': {
      const std::string name = text();
      play_bgm(w.state.sound, name);
      w.state.score_record.score_data.play_stats.flags[0] = 1;
      note_music_heard(w, name);
      break;
    }
    case 'r':
      e.page_wait = num();
      e.page_wait_min = num();
      // Clearing the line wait lets reading resume in the very iteration in which the page wait
      // runs out.
      e.line_wait = 0;
      after = After::EndIteration;
      break;
    case 's':
      e.line_delay = num();
      e.line_delay_fast = num();
      break;
    case 'v': e.scroll_y = static_cast<float>(num()); break;
    case 'w':
      e.line_wait = num();
      e.line_wait_min = num();
      after = After::EndIteration;
      break;
    case 'z': e.ended = 1; return After::Ended;
    default: break;
  }
  // The position never moves backwards and never passes the end of the script, wherever the cursor
  // stopped.
  e.read_pos = std::max(e.read_pos, std::min<std::uint64_t>(c.pos, e.script.size()));
  skip_line(e);
  return after;
}

void show_text_line(EndingScene& e, World& w) {
  const auto& s = e.script;
  // The zero-based line number, counted as the line feeds before the position: after three of them
  // it is 3. It has to be taken before the loop below moves the position.
  const auto line_number = static_cast<std::uint64_t>(
      std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(e.read_pos), std::uint8_t{'\n'}));
  yvex_out::GameText text;
  // Text is taken in pairs of bytes, at most 33 pairs or 66 bytes; skip_line drops what is left of
  // a longer line. Only the first byte of a pair is tested for the line's end, and a pair cut off
  // by the end of the script is filled up with 0.
  for (int pair = 0; pair < 33; ++pair) {
    if (e.read_pos >= s.size()) break;
    const std::uint8_t first = s[e.read_pos];
    if (first == 0 || first == '\n' || first == '\r') break;
    text.text.push_back(first);
    text.text.push_back(e.read_pos + 1 < s.size() ? s[e.read_pos + 1] : 0);
    e.read_pos = std::min<std::uint64_t>(e.read_pos + 2, s.size());
  }
  // The reference names a file from the known list and a 16-bit line, so other files and later
  // lines go without one.
  if (e.known_file != 0 && line_number < 65536) {
    text.reference.value = yvex_out::TextRef::Ending{e.ending_number, static_cast<std::uint16_t>(line_number)};
  }
  // Text beyond the last line sprite is not shown, but it still counts as a line and still sets
  // the wait below.
  if (e.next_line < e.line_vms.size()) {
    AnmVm& vm = e.line_vms[e.next_line];
    const AnmSpriteView view(w.state.anm_manager);
    // The sprite is made visible only if its text was queued; interrupt 1 is posted either way.
    if (yvex_out::queue_ending_text_sprite(w.draw_list, view, {static_cast<std::int16_t>(vm.slot), vm.sprite},
                                           std::move(text), e.text_colour)) {
      vm.flags |= anm_flag::kVisible;
    }
    vm.pending_interrupt = 1;
  }
  ++e.next_line;
  // With confirm held the short delay is used at once. Otherwise the short delay becomes the
  // minimum: with delays of 60 and 10, a cut has no effect during the first 10 iterations of the
  // wait.
  e.line_wait = (in::held(w) & in::kConfirm) != 0 ? e.line_delay_fast : e.line_delay;
  e.line_wait_min = e.line_delay_fast;
  skip_line(e);
}

// Reads on until a text line is shown, a wait is set or the scene ends; true when it ended.
bool read_script(EndingScene& e, World& w) {
  // The bound keeps a long run of commands without a wait from holding up the step; reading goes
  // on from the same place in the next iteration.
  for (std::uint32_t n = 0; n < kEndingMaxLinesPerIteration; ++n) {
    // Running off the end of the script ends the scene just as the 'z' command does.
    if (e.read_pos >= e.script.size()) {
      e.ended = 1;
      return true;
    }
    if (e.script[e.read_pos] != '@') {
      show_text_line(e, w);
      return false;
    }
    // A lone '@' as the last byte has no letter to read. Skipping it moves to the end of the
    // script, and the next turn ends the scene.
    if (e.read_pos + 1 >= e.script.size()) {
      skip_line(e);
      continue;
    }
    const std::uint8_t letter = e.script[e.read_pos + 1];
    // Past the '@' and the letter, so that the command's cursor starts at its arguments.
    e.read_pos += 2;
    const After after = run_command(e, w, letter);
    if (after == After::Ended) return true;
    if (after == After::EndIteration) return false;
  }
  YVEX_LOG(Warn, kEndingTarget, "ending: {} command lines without a text line or a wait; the step ends",
           kEndingMaxLinesPerIteration);
  return false;
}

// The waits of one iteration: true when the script is read in it.
bool waits_done(EndingScene& e, bool cut) {
  // The page wait ends in the iteration that brings it to 0: a wait of 3 returns false twice, and
  // on the third call clears the page and falls through to reading. A cut ends it early, but only
  // once the minimum has counted down to 0.
  if (e.page_wait >= 1) {
    const std::int32_t was = e.page_wait--;
    bool clear = was == 1;
    if (e.page_wait_min != 0) {
      --e.page_wait_min;
    } else if (cut) {
      e.page_wait = 0;
      clear = true;
    }
    if (!clear) return false;
    clear_page(e);
  }
  // Unlike the page wait, this one returns false even in the iteration that uses it up: a wait of
  // 2 blocks two calls and the third reads. After a cut, too, reading starts with the next
  // iteration.
  if (e.line_wait != 0) {
    --e.line_wait;
    if (e.line_wait_min != 0) {
      --e.line_wait_min;
    } else if (cut) {
      e.line_wait = 0;
    }
    return false;
  }
  return true;
}

void end_iteration(EndingScene& e, World& w) {
  ++e.frames;
  // The scroll runs down to 0 and then stops for good until a script sets a new speed. From 100 at
  // a speed of 0.25 that takes 400 iterations.
  e.scroll_y -= e.scroll_speed;
  if (e.scroll_y <= 0.0f) {
    e.scroll_y = 0.0f;
    e.scroll_speed = 0.0f;
  }
  for (AnmVm& vm : e.line_vms) {
    if (vm.owner_tag >= 0) run_anm_vm(vm, w.state.anm_manager, w.state.rng);
  }
}

}  // namespace

EndingScene new_ending_scene() { return EndingScene{}; }

std::string ending_file_name(std::uint8_t shot_type, bool cleared, std::uint64_t stage) {
  const std::uint32_t s = shot_type % 12u;
  // Types 0 to 3 each have a number of their own; 4 to 11 share the same four numbers in pairs.
  // Type 7 gives (7 - 4) / 2 = 1, so a cleared run with stage index 7 loads "end01c.end".
  const std::uint32_t team = s < 4 ? s : (s - 4) / 2;
  const char letter = !cleared ? 'a' : stage % 9 == 7 ? 'c' : 'b';
  return fmt::format("end{:02}{}.end", team, letter);
}

// The scene changes only after the read has succeeded. chain_file relies on that to go on with the
// old script when a file cannot be read.
yvex::Result<void, yvex::Error> load_ending_script(EndingScene& e, World& w, std::string_view name) {
  const std::string_view file = last_component(name);
  auto bytes = read_data_file(*w.content.game_data, file);
  if (!bytes.ok()) return yvex::err(yvex::Error::from(bytes.error()).context(std::string(file)));
  e.script = std::move(bytes).value();
  e.read_pos = 0;
  // Reset before the search, so that a file outside the list does not keep the number of the file
  // before it.
  e.known_file = 0;
  e.ending_number = 0;
  const auto& files = yvex_out::ENDING_FILES;
  const auto hit = std::find(files.begin(), files.end(), file);
  if (hit != files.end()) {
    e.known_file = 1;
    e.ending_number = static_cast<std::uint8_t>(hit - files.begin());
  }
  return {};
}

void record_ending(EndingScene& e, World& w) {
  auto& st = w.state;
  auto& data = st.score_record.score_data;
  const std::size_t s = st.shot_type % 12u;
  const auto d = static_cast<std::size_t>(std::clamp(st.difficulty, 0, 4));
  if ((st.game_flags & kClearedFlag) == 0) {
    // Without a clear, the skip permission comes from the closing flag, which is used up here;
    // neither the clear counts nor the clear tables are touched.
    e.skip_allowed = data.clear_progress[s].closing != 0 ? 1 : 0;
    data.clear_progress[s].closing = 0;
    data.play_stats.flags[18] = 1;
    return;
  }
  // Each clear counts twice, in the row of its difficulty (0 to 4) and in row 6, and both stop at
  // kMaxClearCount.
  for (std::size_t row : {d, std::size_t{6}}) {
    auto& clears = data.play_stats.counts[row].clears;
    clears = std::min(clears + 1, kMaxClearCount);
  }
  // The two tables as the unlock rules and the route choice read them: the first marks a clear
  // without continues, the second any clear.
  const bool route_b = st.stage_index % 9 == 7;
  const std::uint16_t mark = route_b ? 0x4000 : 0x8000;
  const bool route_before = route_b ? any_word_has(st.first_clear, 0, 4, mark) : any_word_has(st.second_clear, 0, 4, mark);
  e.staff_skip_allowed = route_before ? 1 : 0;
  const bool no_continues = st.continues_used == 0;
  // Both permissions have to be read before the marks are set below; otherwise this very clear
  // would already allow its own ending to be skipped.
  e.skip_allowed = any_word_has(no_continues ? st.first_clear : st.second_clear, s, 1, mark) ? 1 : 0;
  if (no_continues) {
    st.first_clear[s][d] |= mark;
    // Shot types fill rows 0 to 11; row 12 gathers the marks of all of them.
    st.first_clear[12][d] |= mark;
  }
  st.second_clear[s][d] |= mark;
  st.second_clear[12][d] |= mark;
  data.play_stats.flags[18] = 1;
  data.play_stats.flags[19] = 1;
}

// One step runs one iteration, or nine while the skip key is held and allowed, so waits, scrolling
// and line sprites all speed up together.
TaskResult ending_calc(EndingScene& e, World& w) {
  e.loads_this_step = 0;
  const bool skip = (in::held(w) & keys::kSkip) != 0 && e.skip_allowed != 0;
  const int iterations = skip ? 9 : 1;
  for (int i = 0; i < iterations; ++i) {
    // Asked again in each iteration, because a chained file can change the skip permission in the
    // middle of a step.
    const bool cut = in::confirm(w) || ((in::held(w) & keys::kSkip) != 0 && e.skip_allowed != 0);
    // The script is read only when no wait is left. When it ends, the step returns at once,
    // without a last end_iteration.
    if (waits_done(e, cut) && read_script(e, w)) return TaskResult::Remove;
    end_iteration(e, w);
  }
  return TaskResult::Next;
}

void ending_draw(EndingScene& e, World& w) {
  if (e.ended != 0) return;
  for (AnmVm& vm : e.line_vms) update_vm_matrix(w.state.anm_manager, vm, static_cast<std::int32_t>(vm.projection_mode));
  if (e.fade_mode == 0) {
    e.fade_colour = 0;
    return;
  }
  // The length is at least 1, which keeps the divisions below from dividing by zero.
  const std::int32_t c = e.fade_count, length = std::max(e.fade_length, 1), step = std::min(c, length);
  const bool white = e.fade_mode >= 3;
  std::uint32_t alpha = 0;
  if (e.fade_mode == 1 || e.fade_mode == 3) {
    if (c >= length) {
      e.fade_mode = 0;
    } else {
      // At count 15 of 60 this is 255 - 63 = 192. Once the count reaches the length the mode goes
      // back to 0 and the alpha stays 0.
      alpha = static_cast<std::uint32_t>(255 - static_cast<std::int64_t>(step) * 255 / length);
    }
  } else {
    // The cover stays at 255 when the count reaches the length, so the screen remains hidden until
    // the script sets another fade.
    alpha = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::max(step, 0)) * 255 / length);
  }
  // The fade advances in the draw pass, so it follows drawn frames and is not sped up by the nine
  // iterations of a skip.
  if (c < length) ++e.fade_count;
  e.fade_colour = (alpha << 24) + (white ? 0xFFFFFFu : 0u);
}

yvex::Result<void, yvex::Error> ending_scene_setup(World& w, bool is_draw, std::uint8_t) {
  if (is_draw) return {};
  EndingScene* e = scene_of(w);
  if (e == nullptr) yvex::fatal("ending set-up without an ending scene");
  present_white_frame(w);
  present_white_frame(w);
  // Slot 24 holds the sprites of the 'a' command; the teardown releases it.
  YVEX_CHECK(load_world_anm_slot(w, 24, "staff01.anm"));
  // The records are written before the ending script is looked for, so the clear is kept even if
  // that file cannot be read.
  record_ending(*e, w);
  e->line_vms.assign(kEndingLineVms, AnmVm{});
  // Each text line has its own sprite, running scripts from 18 upwards and placed 16 apart: the
  // third one stands at (64, 432).
  for (std::size_t k = 0; k < kEndingLineVms; ++k) {
    AnmVm& vm = e->line_vms[k];
    vm.owner_tag = static_cast<std::int16_t>(18 + k);
    start_anm_vm(w.state.anm_manager, w.state.rng, vm, 0, 18 + k);
    vm.pos = {64.0f, 400.0f + 16.0f * static_cast<float>(k), 0.0f};
  }
  std::string name;
  const auto& request = w.session_options.ending;
  // A file named in the session options takes the place of the one derived from the run.
  if (const auto* file = request ? std::get_if<EndingRequest::File>(&request->v) : nullptr) {
    name = file->name;
  } else {
    name = ending_file_name(w.state.shot_type, (w.state.game_flags & kClearedFlag) != 0, w.state.stage_index);
  }
  YVEX_LOG(Info, kEndingTarget, "ending script {}", yvex::excerpt(name));
  YVEX_CHECK(load_ending_script(*e, w, name));
  return {};
}

TaskResult ending_scene_calc(World& w, std::uint8_t) {
  EndingScene* e = scene_of(w);
  return e ? ending_calc(*e, w) : TaskResult::Next;
}

TaskResult ending_scene_draw(World& w, std::uint8_t) {
  if (EndingScene* e = scene_of(w)) ending_draw(*e, w);
  return TaskResult::Next;
}

void ending_scene_teardown(World& w, bool from_draw, std::uint8_t) {
  // Everything is released from the calc side only, so the call from the draw side leaves the
  // scene as it is.
  if (from_draw) return;
  EndingScene* e = scene_of(w);
  if (e == nullptr) return;
  release_anm_slot(w.state.anm_manager, w.draw_list, 24);
  if (e->picture_shown == 1) {
    yvex_out::free_texture_slot(w.draw_list, e->picture_slot);
    // Cleared along with the slot, so that another teardown does not free the same slot again.
    e->picture_shown = 0;
  }
  e->frames = 0;
  if (w.state.scene_request == 9) w.state.scene_request = 6;
}

}  // namespace yvex_core
