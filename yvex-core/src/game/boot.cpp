// The boot of a World from a game folder: a pollable operation that gives control back twice.
#include <cstring>

#include <fmt/format.h>

#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/menu.hpp"
#include "yvex_formats/pack.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_core {

// BootWorld::State holds the stage, so its type cannot be file-local: a type with linkage whose
// member's type has none is a fault where several sources are compiled as one.
namespace boot_detail {
// Stages run downwards with two branches: the music header comes either from the pack stages or
// from MusicArchive, and the two folder stages are entered only when the host has no such file.
enum class BootStage : std::uint8_t {
  OpenContent,
  GiveBack1,
  Data,
  GiveBack2,
  ProbeMusicPack,
  MusicPackHeader,
  MusicPackManifest,
  MusicArchive,
  ConfigFromHost,
  ConfigFromFolder,
  Configure,
  ScoreFromFolder,
  Finish,
  Done,
};
}  // namespace boot_detail

namespace {
using boot_detail::BootStage;

// The fields read from it are the magic at 0, the version at 4, the manifest's length at 12 and
// its offset at 16.
constexpr std::size_t kPackHeader = 32;

using yvex_formats::u32_at;
// The low word comes first: words 0x10 and 1 give 0x100000010.
std::uint64_t u64_at(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint64_t(u32_at(b, at)) | std::uint64_t(u32_at(b, at + 4)) << 32;
}

}  // namespace

// Everything that must survive between two polls lives here, since step keeps nothing on the stack
// when it returns.
struct BootWorld::State {
  BootRequest req;
  BootStage stage = BootStage::OpenContent;
  std::optional<OpenContent> open;
  std::unique_ptr<SourceRead> read;
  World world;
  Bytes version_text;
  // Empty means that no music could be read, which the boot accepts. A header that is present but
  // wrong ends the boot in configure.
  std::optional<std::array<std::uint8_t, 16>> music_header;
  Bytes music_pack_header;
  std::optional<Bytes> config_bytes;
  std::optional<Bytes> score_bytes;
  // Tells finish whether an unreadable score came from the host, the only case in which a copy is
  // kept.
  bool score_from_host = false;

  using Poll = std::optional<yvex::Result<World, yvex::Error>>;

  // Polls the pending read; nothing while it is under way.
  std::optional<yvex::Result<Bytes, yvex::Error>> await_read() {
    // The finished read is dropped at once, so one read at most is pending and the next stage can
    // start its own.
    auto r = read->poll();
    if (r) read.reset();
    return r;
  }

  // Needs the source in req, which therefore stays there after the other parts of the request have
  // moved into the world.
  void start_read(std::string_view path, ReadRange range) { read = req.source->read(path, range); }

  // The boot holds nothing once it has answered.
  void release() {
    open.reset();
    read.reset();
    req = BootRequest{};
  }

  // Ends the boot for good: the half-built world and the request are let go, and another poll
  // after this is fatal.
  Poll fail(yvex::Error e) {
    stage = BootStage::Done;
    world = World{};
    release();
    return yvex::err(std::move(e));
  }

  // No fault in the pack ends the boot. It is logged and the search goes on with the first 16
  // bytes of the plain archive.
  void music_pack_failed(const std::string& error) {
    YVEX_LOG(Warn, "yvex_core::content", "{}: {}; probing lyrix.dat", "lyrix.pak", error);
    start_read("lyrix.dat", ReadRange::range(0, 16));
    stage = BootStage::MusicArchive;
  }

  Poll step();
  Poll load_data();
  Poll configure();
  void build();
  Poll finish();
};

BootWorld::State::Poll BootWorld::State::load_data() {
  auto& data = *world.content.game_data;
  auto version = read_data_file(data, "yvex_0100d.ver");
  // Only the file's presence is tested here; its text is kept and build hands it to the score
  // record.
  if (!version.ok()) {
    return fail(yvex::with_context(version.error(), "error : データのバージョンが違います"));
  }
  version_text = std::move(version).value();
  auto fmt_bytes = read_data_file(data, "lyrix.fmt");
  if (!fmt_bytes.ok()) return fail(yvex::Error::from(fmt_bytes.error()));
  world.state.sound = load_bgm_format_table(fmt_bytes.value());
  // The sink is optional. Without one the boot goes on and midi_ready is not touched here.
  if (world.audio_sink) {
    world.audio_sink->load_sound_bank(data, world.content.mounted_pack.get());
    world.state.sound.midi_ready = world.audio_sink->set_music_mode();
  }
  // The stage is set before returning, so the next poll carries on behind this work instead of
  // loading the data again.
  stage = BootStage::GiveBack2;
  return std::nullopt;
}

BootWorld::State::Poll BootWorld::State::configure() {
  if (music_header) {
    const auto& h = *music_header;
    // Looks at the first 12 bytes, which is why MusicArchive turns a shorter read into zeros.
    if (std::memcmp(h.data(), "ZWAV", 4) != 0 || u32_at(h, 4) != 1 || u32_at(h, 8) != 0x800) {
      return fail(yvex::Error("lyrix.dat: bad header"));
    }
  }
  const bool music_missing = !music_header;
  // Stays empty when neither the host nor the folder had a file, so the decoder is told apart no
  // file from an empty one.
  std::optional<std::span<const std::uint8_t>> cfg;
  if (config_bytes) cfg = std::span<const std::uint8_t>(*config_bytes);
  world.state.config = decode_config_record(cfg, music_missing);
  // The decoded record is written back at once, so a config found in the game folder is from then
  // on also in the host's file.
  if (req.use_save_files) world.host->write_file("yvex.cfg", encode_config_record(world.state.config));
  return std::nullopt;
}

// Has to follow configure, because the music mode and volume are taken from the decoded config.
void BootWorld::State::build() {
  auto& s = world.state;
  // Both tables start filled with 1, before finish loads the score over this state.
  for (auto& row : s.first_clear) row.fill(1);
  for (auto& row : s.second_clear) row.fill(1);
  world.draw_list = yvex_out::new_draw_list();
  s.score_record.version_text = std::move(version_text);
  s.sound.music_mode = s.config.music_mode;
  s.sound.bgm_volume = s.config.music_volume;
  // The volume goes through the command queue and is drained straight away, so the sound side has
  // it before the session starts.
  s.sound.commands.push_back(
      SoundCommand::bgm({BgmCommand::Volume{bgm_volume_curve(s.sound.volume_offset, s.sound.bgm_volume)}}));
  drain_sound_commands(world);

  world.draw_log = std::move(req.draw_log);
  if (world.draw_sink) {
    const auto& font = world.session_options.font;
    world.draw_sink->set_text_override(
        font ? std::optional(std::span(reinterpret_cast<const std::uint8_t*>(font->data()), font->size()))
             : std::nullopt);
    if (world.draw_log) world.draw_sink->start_capture();
  }
  s.rng = GameRng{};
  // A given seed makes the random sequence repeatable. Otherwise the low 16 bits of the host's
  // time serve, so 0x18F3A2B4C gives 0x2B4C.
  s.rng.state = world.session_options.seed ? *world.session_options.seed
                                           : static_cast<std::uint16_t>(world.host->now_unix_ms() & 0xffff);
}

BootWorld::State::Poll BootWorld::State::finish() {
  auto& s = world.state;
  if (req.use_save_files) {
    std::optional<std::span<const std::uint8_t>> bytes;
    if (score_bytes) bytes = std::span<const std::uint8_t>(*score_bytes);
    const bool ok = load_score(s, bytes, world.host->clock_ms());
    // A score from the game folder that fails to load is not copied. The dereference below holds
    // because score_from_host is set only when bytes were read.
    if (!ok && score_from_host) {
      const std::string name = bad_score_name(world.host->local_now());
      YVEX_LOG(Warn, "yvex_core::game", "score.dat kept as {}", name);
      world.host->write_file(name, *score_bytes);
    }
    s.saves_enabled = true;
  } else {
    (void)load_score(s, std::nullopt, world.host->clock_ms());
  }

  // Applied after load_score so that it overrides the loaded records. The bytes 14 and 3 choose
  // row 14 % 12 = 2, fill its second_clear with 3 and, lacking a third byte, its first_clear with
  // 0.
  if (const auto& clrd = world.session_options.clrd; clrd && clrd->size() >= 2) {
    const std::size_t k = (*clrd)[0] % 12;
    s.second_clear[k].fill((*clrd)[1]);
    s.first_clear[k].fill(clrd->size() > 2 ? (*clrd)[2] : 0);
  }
  // What the records open when the session starts has been announced before. A session that
  // starts in a replay, a stage or an ending reaches its first title from another scene, and
  // without these bits the title would announce everything open as new.
  apply_unlock_bits(world, 0);
  // The developer setting asks for the save that the result screen would: every game's
  // recording goes to that slot when the game ends (the scene switch out of it, or the close).
  if (const auto slot = world.session_options.replay_save) {
    s.replay_save_request = 1;
    s.replay_save_slot = *slot;
  }
  // Made last, when the config, score, unlock bits and seed are all in place. Its failure is still
  // a failed boot.
  auto sup = new_supervisor(world);
  if (!sup.ok()) return fail(std::move(sup).error());
  stage = BootStage::Done;
  // The finished world is moved out before release, and the emptied member gets a fresh one so
  // that no moved-from parts linger.
  World out = std::move(world);
  world = World{};
  release();
  return out;
}

// A continue enters the next stage within the same poll. Control goes back to the caller only
// while an open or a read is pending, at the two planned breaks, and with the final answer.
BootWorld::State::Poll BootWorld::State::step() {
  for (;;) {
    switch (stage) {
      case BootStage::OpenContent: {
        // True only on the first poll; later polls go on with the same operation. A request
        // without a source or host fails here, before anything is opened.
        if (!open) {
          if (!req.source) return fail(yvex::Error("no game folder"));
          if (!req.host) return fail(yvex::Error("no host"));
          open.emplace(req.source);
        }
        auto r = open->poll();
        if (!r) return std::nullopt;
        open.reset();
        if (!r->ok()) return fail(std::move(*r).error());
        world.content = std::move(*r).value();
        world.content.mounted_pack = std::move(req.mounted_pack);
        world.session_options = req.options;
        world.se_log = req.options.se_log;
        // From here on the host is reached through world, since req no longer holds it.
        world.host = std::move(req.host);
        world.audio_sink = std::move(req.audio_sink);
        world.draw_sink = std::move(req.draw_sink);
        if (req.dispatch) world.dispatch = std::move(*req.dispatch);
        stage = BootStage::GiveBack1;
        return std::nullopt;
      }
      case BootStage::GiveBack1:
        stage = BootStage::Data;
        continue;
      case BootStage::Data:
        return load_data();
      case BootStage::GiveBack2:
        stage = BootStage::ProbeMusicPack;
        continue;
      case BootStage::ProbeMusicPack:
        // The pack is preferred when the folder lists it; the plain archive is the fallback.
        if (listing_has(req.source->list_names(), "lyrix.pak")) {
          start_read("lyrix.pak", ReadRange::range(0, kPackHeader));
          stage = BootStage::MusicPackHeader;
        } else {
          start_read("lyrix.dat", ReadRange::range(0, 16));
          stage = BootStage::MusicArchive;
        }
        continue;
      case BootStage::MusicPackHeader: {
        auto r = await_read();
        if (!r) return std::nullopt;
        if (!r->ok()) {
          music_pack_failed(fmt::format("{:#}", r->error()));
          continue;
        }
        Bytes h = std::move(*r).value();
        // The length is tested first, so the comparison and the field reads below stay inside the
        // buffer.
        if (h.size() < kPackHeader || std::memcmp(h.data(), "ZOPU", 4) != 0) {
          music_pack_failed(yvex_formats::PackError::not_pack().display());
          continue;
        }
        if (const std::uint32_t v = u32_at(h, 4); v != 1) {
          music_pack_failed(yvex_formats::PackError::bad_version(v).display());
          continue;
        }
        // The offset and length are taken from the header before it is moved away in the next
        // statement.
        start_read("lyrix.pak", ReadRange::range(u64_at(h, 16), u32_at(h, 12)));
        music_pack_header = std::move(h);
        stage = BootStage::MusicPackManifest;
        continue;
      }
      case BootStage::MusicPackManifest: {
        auto r = await_read();
        if (!r) return std::nullopt;
        if (!r->ok()) {
          music_pack_failed(fmt::format("{:#}", r->error()));
          continue;
        }
        auto manifest = yvex_formats::parse_pack_manifest(music_pack_header, r->value());
        if (!manifest.ok()) {
          music_pack_failed(fmt::format("{:#}", manifest.error()));
          continue;
        }
        // Only a pack of kind 2 with a trailer carries the music header; any other sends the boot
        // to the plain archive.
        if (manifest.value().kind != 2 || !manifest.value().trailer) {
          music_pack_failed(fmt::format("{}: not a BGM pack", "lyrix.pak"));
          continue;
        }
        music_header = manifest.value().trailer->music_header;
        stage = BootStage::ConfigFromHost;
        continue;
      }
      case BootStage::MusicArchive: {
        auto r = await_read();
        if (!r) return std::nullopt;
        // A failed read is no error here. The header stays empty and configure reports the music
        // as missing.
        if (r->ok()) {
          // A header shorter than 12 bytes stays zero and fails the header check.
          const Bytes& got = r->value();
          std::array<std::uint8_t, 16> h{};
          if (got.size() >= 12) std::copy_n(got.begin(), std::min<std::size_t>(16, got.size()), h.begin());
          music_header = h;
        }
        stage = BootStage::ConfigFromHost;
        continue;
      }
      case BootStage::ConfigFromHost:
        if (req.use_save_files) {
          // The host's own file wins, and the game folder is asked only when the host has none.
          config_bytes = world.host->read_file("yvex.cfg");
          if (!config_bytes) {
            start_read("yvex.cfg", ReadRange::whole());
            stage = BootStage::ConfigFromFolder;
            continue;
          }
        }
        stage = BootStage::Configure;
        continue;
      case BootStage::ConfigFromFolder: {
        auto r = await_read();
        if (!r) return std::nullopt;
        // A failed read leaves the bytes empty and the boot goes on, as if there were no config.
        if (r->ok()) config_bytes = std::move(*r).value();
        stage = BootStage::Configure;
        continue;
      }
      case BootStage::Configure: {
        // An engaged answer here means failure only; success comes back empty and build follows in
        // the same poll.
        if (auto failed = configure()) return failed;
        build();
        if (req.use_save_files) {
          score_bytes = world.host->read_file("score.dat");
          score_from_host = score_bytes.has_value();
          if (!score_bytes) {
            start_read("score.dat", ReadRange::whole());
            stage = BootStage::ScoreFromFolder;
            continue;
          }
        }
        stage = BootStage::Finish;
        continue;
      }
      case BootStage::ScoreFromFolder: {
        auto r = await_read();
        if (!r) return std::nullopt;
        if (r->ok()) score_bytes = std::move(*r).value();
        stage = BootStage::Finish;
        continue;
      }
      case BootStage::Finish:
        return finish();
      case BootStage::Done:
        yvex::fatal("boot polled after it completed");
    }
  }
}

BootWorld::BootWorld(BootRequest request) : s_(std::make_unique<State>()) { s_->req = std::move(request); }
// The destructor and moves are defined here because State is complete only in this source, and its
// unique_ptr needs the full type to delete it.
BootWorld::~BootWorld() = default;
BootWorld::BootWorld(BootWorld&&) noexcept = default;
BootWorld& BootWorld::operator=(BootWorld&&) noexcept = default;

std::optional<yvex::Result<World, yvex::Error>> BootWorld::poll() { return s_->step(); }

BootWorld boot_world(BootRequest request) { return BootWorld(std::move(request)); }

// Keeps polling on the calling thread until there is an answer, passing straight through the
// planned breaks, so it suits callers with nothing else to do meanwhile.
yvex::Result<World, yvex::Error> boot_world_now(BootRequest request) {
  BootWorld boot(std::move(request));
  for (;;) {
    if (auto r = boot.poll()) return std::move(*r);
  }
}

}  // namespace yvex_core
