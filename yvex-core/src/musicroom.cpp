// The music room: the track list with titles, comments revealed line by line, and playing a
// track.
#include "yvex_core/musicroom.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "scene_input.hpp"
#include "scene_picture.hpp"
#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex/text.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/hud.hpp"
#include "yvex_out/builtin.hpp"

namespace yvex_core {

namespace in = scene_input;

namespace {

// Runs the music room scene through set-up, calc, draw and teardown callbacks that share one
// MusicRoom held in w.state.scene. Set-up reads the comment file and the heard flags and then
// builds one title sprite per track; calc moves the cursor and steps r.frames, which first times
// the opening and later the line-by-line comments; draw places the rows in view.
// enter_music_room_scene has to store the room before the tasks are registered, because set-up
// looks it up there. The heard flags live in the score record, and note_music_heard also sets them
// for music played outside this room.
constexpr const char* kMusicRoomTarget = "yvex_core::musicroom";
constexpr std::uint32_t kTextColour = 0xFFE0C0, kShadeColour = 0x300000;
constexpr std::size_t kCommentCut = 64;

// Gives null when the scene variant holds another scene or the box is empty, so callers test the
// result before use.
MusicRoom* room_of(World& w) {
  auto* box = std::get_if<Box<MusicRoom>>(&w.state.scene);
  return box != nullptr && *box ? &**box : nullptr;
}

std::int32_t track_count(const MusicRoom& r) { return static_cast<std::int32_t>(r.tracks.size()); }
// Guards indexing: it turns away the cursor of -1 that move_cursor leaves for an empty list.
bool valid_track(const MusicRoom& r, std::int32_t i) { return i >= 0 && i < track_count(r); }

// Aims the text at the sprite named by vm.slot and vm.sprite, so the callers here start the VM's
// script first.
void render_text(World& w, AnmVm& vm, yvex_out::GameText text, std::uint32_t colour, std::uint32_t shade) {
  const AnmSpriteView view(w.state.anm_manager);
  yvex_out::queue_text_sprite(w.draw_list, view, {static_cast<std::int16_t>(vm.slot), vm.sprite}, std::move(text),
                              colour, shade);
}

// Comment line `j` of a track, cut to 64 bytes (empty when the track has fewer lines).
yvex_out::GameText comment_line(const MusicRoom& r, std::int32_t track, std::size_t j) {
  yvex_out::GameText t;
  // The track number is not checked here; callers pass one that valid_track has accepted or a loop
  // index into the tracks.
  const auto& lines = r.tracks[static_cast<std::size_t>(track)].lines;
  if (j < lines.size()) t.text.assign(lines[j].begin(), lines[j].begin() + std::min(lines[j].size(), kCommentCut));
  t.reference.value = yvex_out::TextRef::MusicComment{static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(j)};
  return t;
}

// Starts a script from slot 0, unlike the track titles, which use slot 23. Interrupt 1 is written
// after the start, so it stands whatever the start does to the VM.
void restart_vm(World& w, AnmVm& vm, std::int16_t script) {
  vm.owner_tag = script;
  start_anm_vm(w.state.anm_manager, w.state.rng, vm, 0, static_cast<std::uint64_t>(script));
  vm.pending_interrupt = 1;
}

// The cursor row gets interrupt 1 and the other rows get 2. With a cursor of -1 no index matches,
// so no row is marked. The opening passes 1 for the comment lines and a cursor move passes 2.
void mark_rows(MusicRoom& r, std::int16_t comment_interrupt) {
  for (std::size_t i = 0; i < r.track_vms.size(); ++i) {
    r.track_vms[i].pending_interrupt = static_cast<std::int32_t>(i) == r.cursor ? 1 : 2;
  }
  for (AnmVm& vm : r.comment_vms) vm.pending_interrupt = comment_interrupt;
}

// The picture is optional: when loading fails, image_shown is not set and teardown then has no
// texture slot to free.
void load_picture(MusicRoom& r, World& w) {
  if (const auto slot = load_scene_picture(w, "music.jpg", kMusicRoomTarget)) {
    r.image_shown = 1;
    r.image_slot = *slot;
  }
}

// Needs r.tracks and r.heard filled first. Script 0 of slot 23 drives the room's own VM, so track
// k runs script k + 1.
void build_track_vms(MusicRoom& r, World& w) {
  r.track_vms.clear();
  for (std::size_t k = 0; k < r.tracks.size(); ++k) {
    AnmVm vm;
    vm.owner_tag = static_cast<std::int16_t>(k + 1);
    start_anm_vm(w.state.anm_manager, w.state.rng, vm, 23, k + 1);
    vm.flags |= anm_flag::kAnchorX | anm_flag::kAnchorY;
    // Rows are 18 apart, so track 3 starts at y = 102 + 54 = 156. Drawing sets the position again
    // from the scrolled window.
    vm.pos = {93.0f, 102.0f + 18.0f * static_cast<float>(k), 0.0f};
    // An unheard track gets built-in text 6 in darker colours instead of its title. The choice is
    // made while the scene is set up, so a title does not change during a visit.
    if (r.heard[k] == 1) {
      yvex_out::GameText title{r.tracks[k].title, {}};
      title.reference.value = yvex_out::TextRef::MusicTitle{static_cast<std::uint8_t>(k)};
      render_text(w, vm, std::move(title), 0xC0E0FF, 0x302080);
    } else {
      render_text(w, vm, yvex_out::builtin_text(6), 0x80A0C0, 0x100040);
    }
    r.track_vms.push_back(std::move(vm));
  }
}

void show_comment_line(MusicRoom& r, World& w) {
  if (r.frames < 10 || r.frames > 22 || r.frames % 2 != 0 || !valid_track(r, r.cursor)) return;
  const auto j = static_cast<std::size_t>(r.frames / 2 - 5);
  yvex_out::GameText text;
  // The real comment appears for a track heard before or playing now; other tracks get a built-in
  // text picked by line number.
  if (r.cursor == r.playing || r.heard[static_cast<std::size_t>(r.cursor)] == 1) {
    text = comment_line(r, r.cursor, j);
  } else {
    text = yvex_out::builtin_text(yvex_out::builtin_id(9, static_cast<std::uint32_t>(j)));
  }
  AnmVm& vm = r.comment_vms[j];
  restart_vm(w, vm, static_cast<std::int16_t>(10 + j));
  // An empty line switches its sprite off, since no new text is queued for it and a live sprite
  // could still show the previous track's line.
  if (text.text.empty()) {
    vm.flags &= ~anm_flag::kLive;
    return;
  }
  vm.flags |= anm_flag::kLive;
  render_text(w, vm, std::move(text), kTextColour, kShadeColour);
}

void play_cursor_track(MusicRoom& r, World& w) {
  r.playing = r.cursor;
  music_room_play_track(r, w);
  // Restarting the count reveals the comment again, this time with the real lines, because the
  // cursor is now on the playing track.
  r.frames = 0;
  if (!valid_track(r, r.cursor)) return;
  restart_vm(w, r.now_playing_vm, 17);
  render_text(w, r.now_playing_vm, comment_line(r, r.cursor, 0), kTextColour, kShadeColour);
}

// Moves the cursor by one with wrap-around and keeps it inside the scrolled window. If ten rows
// fitted and there were 20 tracks, going up from 0 would give cursor 19 and first_row 10.
void move_cursor(MusicRoom& r, std::int32_t step) {
  const std::int32_t n = track_count(r);
  r.cursor += step;
  if (step < 0 && r.cursor < 0) {
    // An empty list leaves the cursor at -1; nothing indexes with it.
    r.cursor = n - 1;
    r.first_row = std::max(n - static_cast<std::int32_t>(kMusicRoomRows), 0);
  } else if (step < 0) {
    // Going up scrolls only when the cursor passes above the first shown row.
    r.first_row = std::min(r.first_row, r.cursor);
  } else if (r.cursor >= n) {
    r.cursor = 0;
    r.first_row = 0;
  } else {
    // Going down scrolls just enough to make the cursor row the last one shown.
    r.first_row = std::max(r.first_row, r.cursor - static_cast<std::int32_t>(kMusicRoomRows) + 1);
  }
  mark_rows(r, 2);
  r.frames = 0;
}

}  // namespace

// Returns a half-open range of track indices. The end stops at the track count, so a list shorter
// than the window gives fewer rows and an empty list gives none.
std::pair<std::int32_t, std::int32_t> music_room_shown_rows(const MusicRoom& r) {
  const std::int32_t first = std::max(r.first_row, 0);
  return {first, std::min(track_count(r), first + static_cast<std::int32_t>(kMusicRoomRows))};
}

namespace {

// The scripts share one random generator, so changing this order can change which script receives
// which number.
void run_vms(MusicRoom& r, World& w) {
  auto& anm = w.state.anm_manager;
  auto& rng = w.state.rng;
  run_anm_vm(r.vm, anm, rng);
  for (AnmVm& vm : r.track_vms) run_anm_vm(vm, anm, rng);
  for (AnmVm& vm : r.comment_vms) run_anm_vm(vm, anm, rng);
  run_anm_vm(r.now_playing_vm, anm, rng);
}

}  // namespace

// Places a copy at a fixed spot in opaque white, which leaves the position and colour of the
// running VM untouched.
AnmVm music_room_now_playing_sprite(const MusicRoom& r) {
  AnmVm copy = r.now_playing_vm;
  copy.pos = {320.0f, 52.0f, 0.0f};
  copy.colour = 0xFFFFFFFF;
  return copy;
}

MusicRoom new_music_room_state() { return MusicRoom{}; }

void scene_music_fade_out(World& w, float step, std::uint32_t midi_volume) {
  SoundManager& sm = w.state.sound;
  if (sm.music_mode == 0) return;
  // Music mode 2 without a ready MIDI device does not stop here; it goes on to the fade request
  // below.
  if (sm.music_mode == 2 && sm.midi_ready) {
    const auto volume = static_cast<std::int32_t>(std::min<std::uint32_t>(midi_volume, 0x7FFFFFFF));
    sm.commands.push_back(SoundCommand::bgm(BgmCommand{BgmCommand::Volume{volume}}));
    return;
  }
  const float speed = w.state.anm_manager.time_scale;
  // Slowed time stretches the fade: a step of 8 at a time scale of 0.5 asks for 16 seconds. A
  // scale of 0 or less, or of 1 or more, counts as 1, which also avoids dividing by zero.
  const float scale = speed > 0.0f && speed < 1.0f ? speed : 1.0f;
  sm.fade_request.pending = 1;
  sm.fade_request.seconds = yvex::f32_to_i32(step / scale);
}

namespace {

std::string header_text(const yvex_formats::MusicCommentBlock& track) {
  return yvex::utf8_lossy(std::string_view(reinterpret_cast<const char*>(track.header.data()), track.header.size()));
}

// Whether music that starts now is heard by the player: the music plays and the game is
// the player's own.
bool music_heard_now(const World& w) {
  const auto mode = w.state.config.music_mode;
  constexpr std::uint32_t kDemoOrReplay = (1u << 1) | (1u << 3);
  return (mode == 1 || mode == 2) && (w.state.game_flags & kDemoOrReplay) == 0;
}

// The track keys of the comment file, one per track that has a music flag; read once.
const std::vector<std::string>& music_track_keys(World& w) {
  // The result is kept even when it is empty, so missing game data or an unreadable file is tried
  // once and later calls match no track.
  if (w.music_track_keys) return *w.music_track_keys;
  std::vector<std::string> keys;
  if (w.content.game_data) {
    auto text = read_data_file(*w.content.game_data, "musiccmt.txt");
    if (text.ok()) {
      for (const auto& track : yvex_formats::parse_music_comments(text.value())) {
        // The cap keeps a key's index usable as an index into the flags in note_music_heard.
        if (keys.size() == kMusicRoomMaxTracks) break;
        keys.push_back(bgm_track_key(header_text(track)));
      }
    } else {
      YVEX_LOG(Debug, kMusicRoomTarget, "musiccmt.txt: {}", text.error());
    }
  }
  return w.music_track_keys.emplace(std::move(keys));
}

}  // namespace

// Plays r.playing and not the cursor row, so the retry key restarts the current track after the
// cursor has moved on.
void music_room_play_track(MusicRoom& r, World& w) {
  if (valid_track(r, r.playing)) play_bgm(w.state.sound, header_text(r.tracks[static_cast<std::size_t>(r.playing)]));
  if (music_heard_now(w)) w.state.score_record.score_data.play_stats.flags[0] = 1;
}

// Compares track keys rather than raw paths. The loop does not stop at the first match, so tracks
// that share a key are flagged together.
void note_music_heard(World& w, std::string_view path) {
  if (path.empty() || !music_heard_now(w)) return;
  const std::string key = bgm_track_key(path);
  const auto& keys = music_track_keys(w);
  auto& flags = w.state.score_record.score_data.play_stats.flags;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) flags[i] = 1;
  }
}

void note_stage_music_heard(World& w, std::uint64_t slot) {
  if (slot < w.stage_music_paths.size()) note_music_heard(w, w.stage_music_paths[slot]);
}

// The opening takes nine calls, with r.frames from 0 to 8, and ignores input. After that cursor
// moves come before confirm, so confirm plays the row just reached.
TaskResult music_room_calc(MusicRoom& r, World& w) {
  if (r.ready == 0) {
    if (r.frames == 0) mark_rows(r, 1);
    const bool now_ready = r.frames >= 8;
    if (now_ready) r.ready = 1;
    r.frames = now_ready ? 0 : r.frames + 1;
  } else {
    if (in::moving(w, keys::kUp)) move_cursor(r, -1);
    if (in::moving(w, keys::kDown)) move_cursor(r, 1);
    show_comment_line(r, w);
    if (in::changed_down(w, in::kConfirm)) play_cursor_track(r, w);
    if (in::changed_down(w, in::kCancel)) {
      w.state.scene_request = 1;
      // Marks the room as left so that the draw task removes itself too; this return skips the
      // script step.
      r.leaving = 1;
      return TaskResult::Remove;
    }
    if (in::pressed(w, keys::kSkip)) scene_music_fade_out(w, 8.0f, 8000);
    if (in::pressed(w, keys::kRetry)) music_room_play_track(r, w);
    r.frames += 2;
  }
  run_vms(r, w);
  return TaskResult::Next;
}

TaskResult music_room_draw(MusicRoom& r, World& w) {
  if (r.leaving != 0) return TaskResult::Remove;
  auto& anm = w.state.anm_manager;
  update_vm_matrix(anm, r.vm, static_cast<std::int32_t>(r.vm.projection_mode));
  const auto [first, end] = music_room_shown_rows(r);
  for (std::int32_t i = first; i < end; ++i) {
    // build_track_vms makes one sprite per track, so a shortfall means the two lists have got out
    // of step.
    if (static_cast<std::size_t>(i) >= r.track_vms.size()) yvex::fatal("music room: a track without its sprite");
    AnmVm& vm = r.track_vms[static_cast<std::size_t>(i)];
    // The height counts from the first shown row, so the list scrolls while the row number printed
    // below stays that of the track.
    const float y = 102.0f + 18.0f * static_cast<float>(i - first);
    vm.pos = {93.0f, y, 0.0f};
    update_vm_matrix(anm, vm, static_cast<std::int32_t>(vm.projection_mode));
    if (i == r.cursor) push_scene_message(w, 33, y, "\x7F", vm.colour);
    push_scene_message(w, 48, y, fmt::format("{:2}.", i + 1), vm.colour);
  }
  for (AnmVm& vm : r.comment_vms) update_vm_matrix(anm, vm, static_cast<std::int32_t>(vm.projection_mode));
  push_scene_message(w, 320, 32, "Now Playing", 0xFFFFFFFF);
  AnmVm copy = music_room_now_playing_sprite(r);
  update_vm_matrix(anm, copy, static_cast<std::int32_t>(copy.projection_mode));
  // Hands back the matrix and flags alone; the position and colour forced on the copy must not
  // reach the script's VM.
  r.now_playing_vm.matrix = copy.matrix;
  r.now_playing_vm.flags = copy.flags;
  return TaskResult::Next;
}

yvex::Result<void, yvex::Error> enter_music_room_scene(World& w, MusicRoom room) {
  // Must come before the registrations, since set-up ends in a fatal error when the state holds no
  // room.
  w.state.scene = Box<MusicRoom>(std::make_unique<MusicRoom>(std::move(room)));
  w.state.scene_kind = SceneKind::MusicRoom;
  YVEX_CHECK(register_task(w, false, 4, 0, TaskKind::Scene));
  YVEX_CHECK(register_task(w, true, 3, 0, TaskKind::Scene));
  return {};
}

yvex::Result<void, yvex::Error> music_room_scene_setup(World& w, bool is_draw, std::uint8_t) {
  // Set-up is called for both tasks; doing the work on the calc side alone loads things once.
  if (is_draw) return {};
  MusicRoom* r = room_of(w);
  if (r == nullptr) yvex::fatal("music room set-up without a music room");
  load_picture(*r, w);
  YVEX_CHECK(load_world_anm_slot(w, 23, "music00.anm"));
  auto text = read_data_file(*w.content.game_data, "musiccmt.txt");
  if (!text.ok()) return yvex::err(yvex::Error::from(text.error()).context("musiccmt.txt"));
  r->tracks = yvex_formats::parse_music_comments(text.value());
  // The comment reader keeps at most 32 tracks, one per music flag.
  if (r->tracks.size() > kMusicRoomMaxTracks) r->tracks.resize(kMusicRoomMaxTracks);
  const auto& flags = w.state.score_record.score_data.play_stats.flags;
  // Flags become exactly 0 or 1, because later tests compare heard with 1. This has to precede
  // build_track_vms, which picks the titles from it.
  for (std::size_t i = 0; i < kMusicRoomMaxTracks; ++i) r->heard[i] = flags[i] != 0 ? 1 : 0;
  r->vm = AnmVm{};
  start_anm_vm(w.state.anm_manager, w.state.rng, r->vm, 23, 0);
  build_track_vms(*r, w);
  return {};
}

TaskResult music_room_scene_calc(World& w, std::uint8_t) {
  MusicRoom* r = room_of(w);
  return r ? music_room_calc(*r, w) : TaskResult::Next;
}

TaskResult music_room_scene_draw(World& w, std::uint8_t) {
  MusicRoom* r = room_of(w);
  return r ? music_room_draw(*r, w) : TaskResult::Next;
}

// Releases what set-up loaded, on the calc side alone. Clearing image_shown keeps a second call
// from freeing the texture slot twice.
void music_room_scene_teardown(World& w, bool from_draw, std::uint8_t) {
  if (from_draw) return;
  MusicRoom* r = room_of(w);
  if (r == nullptr) return;
  if (r->image_shown == 1) {
    yvex_out::free_texture_slot(w.draw_list, r->image_slot);
    r->image_shown = 0;
  }
  release_anm_slot(w.state.anm_manager, w.draw_list, 23);
}

}  // namespace yvex_core
