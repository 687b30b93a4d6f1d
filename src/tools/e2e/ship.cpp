// ---- the player's ship where the game has the player ----
#include "common.hpp"

namespace yvex_e2e {

namespace {

// The player's position (play-field coordinates) at frame `frame` of a World run as the program
// runs it with these arguments: the command line read as the program reads it, the same boot
// options, every frame stepped with its draw pass; no keys from a host, the input script plays.
std::optional<std::pair<float, float>> player_at(const fs::path& demo, const std::vector<std::string>& args,
                                                 std::uint64_t frame) {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  auto parsed = yvex::parse_command_line(std::move(c), args);
  if (!parsed.ok()) return std::nullopt;
  yvex_core::BootRequest r;
  r.options = yvex::session_options_from_config(parsed.value());
  auto host = std::make_shared<yvex_testkit::HostState>();
  host->has_save_folder = true;
  r.host = std::make_unique<yvex_testkit::FakeHost>(host);
  r.audio_sink = std::make_unique<yvex_testkit::RecordingAudioSink>(std::make_shared<yvex_testkit::AudioLog>());
  r.draw_sink = std::make_unique<yvex_testkit::RecordingDrawSink>(std::make_shared<yvex_testkit::DrawLogState>());
  r.source = yvex_core::folder_source(demo.string());
  auto booted = yvex_core::boot_world_now(std::move(r));
  if (!booted.ok()) return std::nullopt;
  yvex_core::World world = std::move(booted).value();
  while (world.state.frame_counter < frame) {
    if (yvex_core::step_hidden_frame(world) != yvex_core::StepResult::Continue) return std::nullopt;
  }
  const auto* p = world.state.player.get();
  if (!p) return std::nullopt;
  return std::pair{p->position.x, p->position.y};
}

std::optional<yvex_render::DecodedImage> read_png(const fs::path& path) {
  const std::string bytes = read_text(path);
  auto image = yvex_render::decode_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!image.ok() || image.value().width != 640 || image.value().height != 480) return std::nullopt;
  return std::move(image).value();
}

}  // namespace

// The ship is where the game has the player: two shot runs of the first stage at one frame, the
// ship left alone in one and steered left in the other, differ where the ship was and where it
// went (the rest of the stage is the same in both); the middle of the differing pixels around
// each position the game gives is that position (play field origin 32, 16) within 3 pixels.
// Both runs are turbo runs that reach the shot before any frame is presented; a third run of
// the first script, paced, must give the same picture (the turbo run skipped the drawing of the
// frames before the shot, and the copies of the picture they make came out blank).
void ship_runs(const std::string& program, const fs::path& demo, const fs::path& work, const std::vector<std::string>& env) {
  constexpr std::uint64_t kFrame = 150;
  const std::vector<std::string> scripts{"1:0", "60:0,40:64", "1:0"};
  std::vector<yvex_render::DecodedImage> shots;
  std::vector<std::pair<float, float>> at;
  std::error_code ec;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const fs::path save = work / ("save-ship" + std::to_string(i));
    fs::create_directories(save);
    const std::string turbo = i < 2 ? std::to_string(kFrame + 100) : "0";
    const std::vector<std::string> args{demo.string(), "--stage", "1", "--seed", "7", "--shot", std::to_string(kFrame),
                                        "--turbo", turbo, "--input", scripts[i], "--save-dir", save.string()};
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    fs::remove((work / "tmp" / "yvex_shot.png"), ec);
    const pid_t pid = spawn(argv, env, work / ("run-ship" + std::to_string(i) + ".err"));
    const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(60)) : std::nullopt;
    const auto shot = read_png((work / "tmp" / "yvex_shot.png"));
    fs::copy_file((work / "tmp" / "yvex_shot.png"), work / ("ship" + std::to_string(i) + ".png"), fs::copy_options::overwrite_existing, ec);
    const auto pos = player_at(demo, {args.begin(), args.end()}, kFrame);
    check(code == 0 && shot && pos, "ship run " + std::to_string(i) + ": the shot and the game's player position");
    if (!shot || !pos) return;
    shots.push_back(std::move(*shot));
    at.push_back(*pos);
  }
  check(shots[0].pixels == shots[2].pixels, "a shot inside a turbo run is the picture of the paced run");
  shots.pop_back();
  at.pop_back();
  const float apart = std::hypot(at[0].first - at[1].first, at[0].second - at[1].second);
  check(apart > 60, "the steered ship moved " + std::to_string(static_cast<int>(apart)) + " pixels");
  for (std::size_t i = 0; i < at.size(); ++i) {
    const float cx = 32 + at[i].first, cy = 16 + at[i].second;
    double sx = 0, sy = 0, n = 0;
    for (int y = static_cast<int>(cy) - 28; y <= static_cast<int>(cy) + 28; ++y) {
      for (int x = static_cast<int>(cx) - 28; x <= static_cast<int>(cx) + 28; ++x) {
        if (x < 0 || y < 0 || x >= 640 || y >= 480 || std::hypot(x - cx, y - cy) > 28) continue;
        const auto* a = &shots[0].pixels[(static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 4];
        const auto* b = &shots[1].pixels[(static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 4];
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 48) continue;
        sx += x;
        sy += y;
        n += 1;
      }
    }
    const double mx = n > 0 ? sx / n : -1, my = n > 0 ? sy / n : -1;
    const bool there = n >= 40 && std::abs(mx - cx) <= 3 && std::abs(my - cy) <= 3;
    check(there, "ship " + std::to_string(i) + ": drawn at " + std::to_string(static_cast<int>(std::lround(mx))) + "," +
                     std::to_string(static_cast<int>(std::lround(my))) + " (" + std::to_string(static_cast<int>(n)) +
                     " pixels) where the game has the player, " + std::to_string(static_cast<int>(std::lround(cx))) + "," +
                     std::to_string(static_cast<int>(std::lround(cy))));
  }
}

}  // namespace yvex_e2e
