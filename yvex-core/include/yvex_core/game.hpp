#pragma once
// The World: the game state that a clone copies, and the session part bound to one run;
// the interfaces through which it reaches its surroundings; the game's random generator;
// the world step, boot, clone and score saving.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/anmdebug.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/ascii.hpp"
#include "yvex_core/box.hpp"
#include "yvex_core/bullet.hpp"
#include "yvex_core/config.hpp"
#include "yvex_core/content.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/ending.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/gamemgr.hpp"
#include "yvex_core/gui.hpp"
#include "yvex_core/hud.hpp"
#include "yvex_core/menu.hpp"
#include "yvex_core/msg.hpp"
#include "yvex_core/musicroom.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_core/result.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_core/supervisor.hpp"
#include "yvex_core/task.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_formats/scoredat.hpp"
#include "yvex_out/drawfmt.hpp"
#include "yvex_out/drawlist.hpp"
#include "yvex_out/drawsink.hpp"

namespace yvex_core {

// ---- interfaces ----

// Game key bits, shared by the keyboard path and the pad mapping.
namespace keys {
inline constexpr std::uint16_t kShot = 1, kBomb = 2, kFocus = 4, kPause = 8, kUp = 16, kDown = 32, kLeft = 64,
                               kRight = 128, kSkip = 256, kQuit = 512, kEnter = 4096, kRetry = 16384;
}

struct InputState {
  std::int32_t stick_x = 0;  // -1000..1000, right positive
  std::int32_t stick_y = 0;  // -1000..1000, down positive
  std::uint32_t buttons = 0;
  std::uint16_t keys = 0;
  bool operator==(const InputState&) const = default;
};

struct LocalDateTime {
  std::int32_t year = 1970;
  std::uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const LocalDateTime&) const = default;
};

struct DirEntry {
  std::string name;
  bool is_dir = false;
  bool operator==(const DirEntry&) const = default;
};

// Input, clocks and the save folder. Names are relative names in the save folder.
class Host {
 public:
  virtual ~Host() = default;
  virtual InputState read_input() = 0;
  virtual std::uint64_t now_unix_ms() = 0;
  // Never decreasing within a session.
  virtual std::uint64_t clock_ms() = 0;
  virtual LocalDateTime local_now() = 0;
  virtual std::optional<Bytes> read_file(std::string_view name) = 0;
  // Failures stay with the host.
  virtual void write_file(std::string_view name, std::span<const std::uint8_t> bytes) = 0;
  virtual void create_dir_all(std::string_view name) = 0;
  virtual std::vector<DirEntry> list_dir(std::string_view name) = 0;
  // The file at the path, else the save-folder file of that name; the error tells why the path
  // could not be read.
  virtual yvex::Result<Bytes, yvex::Error> read_path(std::string_view path) = 0;
  virtual const std::type_info& as_any() const { return typeid(*this); }
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void load_sound_bank(const GameData& data, const MountedPack* pack) = 0;
  // Whether MIDI music can play.
  virtual bool set_music_mode() = 0;
  virtual void apply_sound_command(SoundCommand command) = 0;
  virtual bool stream_open() = 0;
  virtual void open_stream() = 0;
  // 0 releases the output, 1 (paused) and 2 (unfocused) hold it.
  virtual void set_hold(std::uint8_t reason) = 0;
  virtual void set_muted(bool muted) = 0;
};

// The finished frame goes to a yvex_out::DrawSink, declared beside the draw list.
using yvex_out::DrawSink;

// ---- the game's random generator ----

struct GameRng {
  // Absent: tracing off. Present: one printed call stack per draw.
  std::optional<std::vector<std::string>> trace;
  std::uint32_t stage_calls = 0;
  std::uint32_t total_calls = 0;
  std::uint16_t state = 0;
  bool operator==(const GameRng&) const = default;
};

std::uint16_t rng_next(GameRng& rng);
// The first draw is the high half.
std::uint32_t rng_next_u32(GameRng& rng);
// In [0, 1]; rounding can give exactly 1.0.
float rng_next_unit(GameRng& rng);
// The generator as after `draws` draws whose values nobody reads, counters included, in at
// most about 2^17 steps (one draw at a time while tracing).
void rng_skip(GameRng& rng, std::uint64_t draws);

std::uint16_t map_pad_input(const GameConfig& map, const InputState& input, std::uint16_t& focus_hold);

// ---- frame history ----

struct StateSnapshot {
  std::array<std::uint64_t, 22> values{};
  bool operator==(const StateSnapshot&) const = default;
};

struct FrameHistoryEntry {
  std::array<std::uint64_t, 36> words{};
  bool operator==(const FrameHistoryEntry&) const = default;
};

struct FrameHistory {
  std::deque<std::uint64_t> queue64;
  std::deque<std::array<std::uint8_t, 24>> queue24;
  std::vector<FrameHistoryEntry> entries;
  std::uint64_t running_index = 0;
  std::uint32_t value = 0;
  bool operator==(const FrameHistory&) const = default;
};

// ---- the game state ----

// 13 rows (12 shot types and "any") of five difficulties.
using ClearTable = yvex_formats::ClearTable;

// Two clocks over the host's milliseconds. `timer` is the running time: it counts from the
// score load, and every save and the records' statistics page fold it into the score data's
// total time. `play` is the play time: it runs only while a game is played (stopped while the
// pause or continue menu is open, never started in playback) and is folded into the score
// data's play time when it stops and at every save.
struct PlayClock {
  yvex_formats::PlayTimer timer;
  yvex_formats::PlayTimer play;
  // Kept beside the play timer as the record lays it out; the score writer does not use them.
  std::array<std::uint64_t, 2> words{};
  bool operator==(const PlayClock& o) const {
    return timer.running == o.timer.running && timer.mark_ms == o.timer.mark_ms && play.running == o.play.running &&
           play.mark_ms == o.play.mark_ms && words == o.words;
  }
};

struct ScoreRecord {
  PlayClock play_clock;
  CarriedState carried;
  yvex_formats::ScoreData score_data;
  std::optional<std::vector<yvex_formats::SpellCardRecord>> spell_snapshot;
  std::optional<Bytes> version_text;
  std::optional<yvex_formats::ReplayRecord> replay_record;
  std::optional<FrameHistory> frame_history;
  Bytes card_bytes = Bytes(222, 0);
  bool score_file_loaded = false;
  bool operator==(const ScoreRecord&) const = default;
};

struct InputMembers {
  std::int32_t stick_x = 0;
  std::int32_t stick_y = 0;
  std::uint32_t buttons = 0;
  // This frame's keys from the host or the input script, and from the pad.
  std::uint16_t raw_keys = 0;
  std::uint16_t pad_keys = 0;
  std::uint16_t focus_hold = 0;
  // The keys held this frame and last frame; during a dropped slowdown frame the keys pressed
  // are added to `held_keys` so that the next frame sees them.
  std::uint16_t held_keys = 0;
  std::uint16_t previous_held_keys = 0;
  // Frames since the held keys last changed, cycling through 31..38 once it reaches 38.
  std::uint32_t repeat_counter = 0;
  bool repeat_pulse = false;
  bool operator==(const InputMembers&) const = default;
};

// A value posted for the frame history, and whether it was posted this frame.
struct PostedValues {
  bool posted = false;
  std::int32_t a = 0;
  std::int32_t b = 0;
  bool operator==(const PostedValues&) const = default;
};

enum class SceneKind : std::uint64_t { None = 0, Title = 1, Result = 2, Ending = 3, MusicRoom = 4 };

using SceneBox = std::variant<std::monostate, Box<TitleMenu>, Box<ResultScene>, Box<EndingScene>, Box<MusicRoom>>;

// The rank and its bounds; steps clamp the rank between the bounds after changing it.
struct RankState {
  std::int32_t rank = 0;
  std::int32_t upper = 0;
  std::int32_t lower = 0;
  std::uint32_t adjust_counter = 0;
  bool operator==(const RankState&) const = default;
};

// Everything of the game that a clone copies. Members in declaration order.
struct WorldState {
  AnmManager anm_manager;
  GameRng rng;
  std::vector<TaskEntry> calc_tasks;
  std::vector<TaskEntry> draw_tasks;
  std::vector<RemovedTask> removed_tasks;
  std::vector<TaskKind> running_tasks;
  std::uint64_t task_serial = 0;
  std::uint64_t frame_counter = 0;
  ScoreRecord score_record;
  GameConfig config;
  std::uint32_t game_flags = 0;
  // Scene numbers (supervisor.hpp, `scene::`); a request of -1 quits.
  std::int32_t scene_request = 0;
  std::int32_t previous_scene = 0;
  std::int32_t current_scene = 0;
  std::int32_t difficulty = 0;
  std::uint64_t stage_index = 0;
  // The member after stage_index, taken by the state snapshot.
  std::int32_t stage_value = 0;
  std::uint8_t shot_type = 0;
  std::uint16_t spell_card = 0;
  bool new_game = false;
  std::uint8_t continues_used = 0;
  std::uint8_t replay_speed = 0;
  ClearTable first_clear{};
  ClearTable second_clear{};
  bool saves_enabled = false;
  // This frame's queued screen texts (at most 256), taken by the text manager's draw passes.
  std::vector<ScreenText> screen_texts;
  std::vector<SeRequest> se_requests;
  SoundManager sound;
  EffectManager effects;
  FieldOverlay popups;
  RankState rank;
  HudState hud_state;
  // Zone requests that effects append (`push_quad_cross`).
  std::vector<ZoneRequest> cross_quads;
  // While non-zero the GUI's card step and the kind-1 screen effect hold still.
  std::int32_t counter_a = 0;
  // Decremented by the supervisor every frame while above zero.
  std::int32_t countdown = 0;
  // 0 none, 1 asked for by the game manager, 2 the pause menu is running.
  std::uint8_t pause_state = 0;
  // Set when the player runs out of lives; the continue menu clears it.
  std::uint8_t continue_request = 0;
  // The continue menu's signals to the game manager: advance the player's night clock, and
  // start the continued game.
  std::uint8_t continue_clock_step = 0;
  std::uint8_t continue_resume = 0;
  // Set by a scene's fade-out; a dimming fade-in that waits for it then clears.
  std::uint8_t fade_release = 0;
  // Frames since the game started, counted by the game manager.
  std::uint32_t game_frame = 0;
  // The game manager's flow values: transitions, slowdown, demo and continue counters.
  GameFlowState game_flow;
  std::optional<CarriedHud> carried_hud;
  Box<Player> player;
  Box<BulletManager> bullets;
  Box<EnemyManager> enemies;
  Box<Stage> stage;
  Box<HudTask> hud;
  Box<GuiTask> gui;
  Box<DialogueRunner> dialogue;
  Box<GameManager> game_manager;
  Box<Supervisor> supervisor;
  Box<ReplayObject> replay;
  SceneKind scene_kind = SceneKind::None;
  SceneBox scene;
  Box<AsciiManager> ascii;
  Box<AnmDebugViewer> anm_debug;
  std::vector<SharedRecord> shared_records;
  std::vector<GuiEvent> gui_events;
  std::deque<const char*> notice_queue;
  std::uint32_t notice_mode = 0;
  std::uint32_t notice_slot = 0;
  std::int32_t notice_counter = 0;
  std::int32_t notice_frame = 0;
  std::uint16_t notice_start_keys = 0;
  InputMembers input;
  // Values kept for the game manager and the title menu, read by the frame history.
  std::uint32_t run_value0 = 0;
  // The configuration record in effect for the running game; during playback the replay's
  // own. The player's settings in `config` stay as they are, so yvex.cfg keeps them.
  std::array<std::uint8_t, kConfigRecordSize> run_config{};
  std::int32_t run_value1 = 0;
  PostedValues menu_post;
  PostedValues game_post;
  std::array<std::uint8_t, 3> history_bytes{};
  std::uint16_t stage_seed = 0;
  // The stage-start value that the task set-up otherwise takes from its per-difficulty table.
  std::uint32_t stage_start_value = 0;
  bool music_kept = false;
  std::array<std::uint8_t, 4> stage_flags{};
  std::uint8_t draw_hold = 0;
  std::uint8_t draw_hold_bits = 0;
  std::uint8_t demo_shot_offset = 0;
  std::int8_t draw_skip = 0;
  std::uint8_t blank_frames = 2;
  // The play keys the player reads (the replay object writes them), this frame's and the last.
  std::uint32_t play_keys = 0;
  std::uint32_t play_keys_previous = 0;
  // Kept on while a bomb's screen tint runs; the stage's last draw reads it.
  std::uint8_t keep_modulation = 0;
  // A play-field tint asked for the next stage draw: 1 pending, with its modulation colour.
  std::uint32_t tint_request = 0;
  std::uint32_t tint_request_colour = 0x80808080;
  Vec3f player_position;
  std::int32_t night_clock = 0;
  // The running dialogue may be skipped (the replay's fast-forward reads it).
  std::uint8_t dialogue_skippable = 0;
  // ---- the game flow the supervisor follows (the game manager's values are in `game_flow`) ----
  // A scene asks for the loading sprites (the result scene).
  std::uint8_t loading_request = 0;
  // Frames until a scene's fade-out starts (0: none); with a frame history its fade marks decide.
  std::uint32_t fade_out_countdown = 0;
  // The title's "Press Shot Button" prompt: its counter runs from 2 on; its colour, and the
  // status line's alternate colour switch.
  std::uint32_t attract_counter = 0;
  std::uint32_t prompt_colour = 0xFFFFFFFF;
  std::uint8_t alternate_colour = 0;
  // The recorded frame-rate byte's flag bit that the game screen's draw reads in playback (the
  // byte itself is `game_flow.fps_byte`).
  std::uint8_t fps_flag = 0;
  // 1: playback runs extra game frames per step (the replay's fast-forward).
  std::uint8_t fast_forward = 0;
  // The ending shown by a start-up ending request.
  std::uint32_t ending_value = 0;
  // A replay save asked for at the end of a game (1), its slot 1..15 and the name to write.
  std::uint8_t replay_save_request = 0;
  std::uint64_t replay_save_slot = 0;
  std::array<std::uint8_t, 8> replay_save_name{'N', 'O', ' ', 'N', 'A', 'M', 'E', 0};
  // What the game manager's teardown keeps of the game that ended, for the result scene.
  LastGameRecord last_game;
  bool operator==(const WorldState&) const = default;
};

// ---- start options ----

// Start an ending directly: a route with its letter, or an ending file.
struct EndingRequest {
  struct Route {
    std::uint8_t shot_type = 0;
    std::uint32_t letter = 'a';
    bool operator==(const Route&) const = default;
  };
  struct File {
    std::string name;
    bool operator==(const File&) const = default;
  };
  std::variant<Route, File> v;
  bool operator==(const EndingRequest&) const = default;
};

struct ScreenFxRequest {
  std::uint32_t frame = 0;
  std::uint8_t kind = 0;
  std::array<std::int32_t, 4> params{};
  bool operator==(const ScreenFxRequest&) const = default;
};

// An interrupt the ANM viewer sends to all its sprites at a frame.
using AnmInterrupt = AnmDebugInterrupt;

struct SessionOptions {
  std::optional<std::uint16_t> seed;
  std::optional<std::uint64_t> stage;
  std::uint32_t stage_frame = 0;
  std::optional<std::uint8_t> player;
  std::optional<std::int32_t> rank;
  std::optional<float> power;
  std::uint8_t continues = 0;
  std::optional<EndingRequest> ending;
  std::optional<std::string> replay;
  std::uint8_t replay_speed = 0;
  std::optional<std::uint32_t> replay_save;
  std::optional<std::string> input;
  bool invuln = false;
  bool unlock = false;
  std::uint32_t enemy_dmg = 0;
  std::optional<std::uint32_t> bomb;
  std::optional<std::vector<std::uint16_t>> clrd;
  std::optional<ScreenFxRequest> screen_fx;
  std::optional<std::uint32_t> slot_test;
  std::optional<std::string> anm;
  std::vector<AnmInterrupt> anm_int;
  // x, y and an optional step dx between the sprites.
  std::vector<float> anm_pos;
  std::optional<std::int32_t> anm_mode;
  std::optional<std::string> font;
  bool se_log = false;
  bool operator==(const SessionOptions&) const = default;
};

// The draw log of the developer setting `drawlog`: its sink, range and counters.
using yvex_out::DrawLog;

// ---- the World ----

struct World {
  WorldState state;
  yvex_out::DrawList draw_list;
  std::unique_ptr<DrawSink> draw_sink;
  GameContent content;
  std::unique_ptr<AudioSink> audio_sink;
  std::optional<std::vector<SoundLogEntry>> sound_log;
  SessionOptions session_options;
  // Set when the title screen could not be built from the logo: every return to the title
  // would make the same switch again, so the return fails with it instead.
  std::optional<yvex::Error> title_failure;
  std::unique_ptr<Host> host;
  std::optional<DrawLog> draw_log;
  bool se_log = false;
  bool emit = true;
  // The value of the task entry whose set-up runs (register_task sets it for the set-up).
  std::uint8_t setup_value = 0;
  // The scene switches made (wrapping) and the scene the last one was asked for: a restart or a
  // game-again switch lands in the game again within its step, which the scene alone never
  // shows. Kept for the application's run statistics, outside the game state.
  std::uint32_t scene_switches = 0;
  std::int32_t switched_for = 0;
  // What the music room counts as heard, kept beside the game state (whose hash and replays
  // they do not concern): the paths the stage set-up gave the music slots 0..3 (empty: none),
  // and the track keys of "musiccmt.txt" in its order, read when a track first starts.
  std::array<std::string, 4> stage_music_paths{};
  std::optional<std::vector<std::string>> music_track_keys;
  // The per-kind callbacks of the scheduler.
  TaskDispatch dispatch;

  World();
  World(World&&) noexcept;
  World& operator=(World&&) noexcept;
  // Drops the game state first, then the session part in declaration order.
  ~World();
};

// ---- operations on the whole World ----

// Moves the DrawList out for one call; a placeholder with `suppress` set stands in the World.
yvex_out::DrawList lend_draw_list(World& world);
void return_draw_list(World& world, yvex_out::DrawList&& list);

enum class StepResult : std::uint8_t { Continue = 0, Quit = 1, ToTitle = 2 };

StepResult world_step(World& world);

// The frame's draw pass, run after every world_step whether the frame is shown or not: the
// draw steps change game state; commands are emitted only while `world.emit` is set. Covers
// the blank frames after a return to the title and the unlock pictures.
void draw_world(World& world);
// Closes the frame and hands the draw list to the DrawSink.
void submit_draw_list(World& world);
// Renders the draw list with capture and, with a draw log, writes the frame's block; write
// failures stay with the log's writer.
void write_draw_log(World& world);
// What the draw log's frame line reads of the game state.
yvex_out::DrawFrameInfo draw_frame_info(const WorldState& state);

// Ends the running game state and starts the supervisor afresh, without rebuilding the
// World; the error is the supervisor's, or the title's failure once the title could not be
// built (the scores are written first either way).
yvex::Result<void, yvex::Error> try_return_to_title(World& world);
// The same for callers that go on either way; a failure is logged.
void return_to_title(World& world);

StateSnapshot take_state_snapshot(const WorldState& state);
FrameHistoryEntry frame_history_entry(WorldState& state, std::int64_t word22);
void append_frame_history(WorldState& state);

// A deep copy of the game state alone.
WorldState clone_world(const World& world);

// Replaces the score data's spell-card records with the working list taken at the game
// start, when there is one.
void clone_spell_records(WorldState& state);
// The play clock of a game: stopped, its time since the last mark folded into the play time;
// restarted at the host's clock, unless a replay plays.
void stop_play_clock(World& world);
void restart_play_clock(World& world);
// Builds score.dat from `state` with its own generator and writes it through the host when
// saves are enabled; answers the encoded bytes. The running clock and, while a game is
// played, the play clock are folded in first.
Bytes save_score_file(WorldState& state, bool trim, Host& host);
// Saves score.dat and yvex.cfg from a clone, leaving the live World untouched.
Bytes save_from_clone(const World& world);
// Saves from the live World when the game run ends.
void save_on_exit(World& world);
// Installs the score data from the bytes of score.dat (defaults without them) and starts the
// play clock at `now_ms`; false when the bytes did not parse.
bool load_score(WorldState& state, std::optional<std::span<const std::uint8_t>> bytes, std::uint64_t now_ms);
// Puts the recorded stage-start values back when a replayed stage begins: the run's
// configuration, the player's values and the generator state (after eight discarded draws).
yvex::Result<void, yvex::Error> apply_replay_stage_start(WorldState& state, PlayerStageStart& player);
// The name a bad score file is kept under.
std::string bad_score_name(const LocalDateTime& t);

// ---- boot ----

struct BootRequest {
  SessionOptions options;
  std::optional<DrawLog> draw_log;
  std::unique_ptr<DrawSink> draw_sink;
  std::unique_ptr<AudioSink> audio_sink;
  std::unique_ptr<Host> host;
  std::shared_ptr<const MountedPack> mounted_pack;
  std::shared_ptr<GameSource> source;
  bool use_save_files = true;
  // Empty: the game's own dispatch.
  std::optional<TaskDispatch> dispatch;
};

// The asynchronous boot: poll until it answers the World or the error. It gives control back
// twice on the way so that a loading frame can be shown. Usable from any one thread at a time.
class BootWorld {
 public:
  explicit BootWorld(BootRequest request);
  ~BootWorld();
  BootWorld(BootWorld&&) noexcept;
  BootWorld& operator=(BootWorld&&) noexcept;
  std::optional<yvex::Result<World, yvex::Error>> poll();

  struct State;

 private:
  std::unique_ptr<State> s_;
};

BootWorld boot_world(BootRequest request);
// Polls until done, for callers that may block.
yvex::Result<World, yvex::Error> boot_world_now(BootRequest request);

}  // namespace yvex_core
