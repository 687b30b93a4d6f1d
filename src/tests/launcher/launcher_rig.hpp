#pragma once
// A launcher state with its GUI context and no renderer, for the launcher's tests: passes run,
// nothing is painted; the configuration's folders live in a temporary folder of the test.
#include <imgui.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../input/overlay/gui_test.hpp"
#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/shell/file_dialog.hpp"
#include "yvex_app/theme/theme.hpp"
#include "yvex_testkit/capture.hpp"

namespace yvex_launcher_rig {

// A desktop without a dialog program (until `missing` is cleared): every dialog asked for is
// counted, and answers nothing.
class NoDialogs final : public yvex::DialogService {
 public:
  int shown = 0;
  std::optional<std::string> missing = std::string("zenity was not found on the search path");
  std::optional<std::filesystem::path> open_file(const yvex::FileDialog&) override { return ++shown, std::nullopt; }
  std::vector<std::filesystem::path> open_files(const yvex::FileDialog&) override { return ++shown, std::vector<std::filesystem::path>{}; }
  std::optional<std::filesystem::path> pick_folder(const yvex::FileDialog&) override { return ++shown, std::nullopt; }
  std::optional<std::filesystem::path> save_file(const yvex::FileDialog&) override { return ++shown, std::nullopt; }
  std::optional<std::string> unavailable() const override { return missing; }
};

using yvex_test_gui::mouse_event;

// The rectangle a target was drawn in by the last pass.
inline std::optional<yvex::TargetArea> area_of(const yvex::LauncherState& s, const yvex::FocusTarget& t) {
  for (std::size_t i = 0; i < s.targets.size() && i < s.target_areas.size(); ++i) {
    if (s.targets[i] == t) return s.target_areas[i];
  }
  return std::nullopt;
}

struct LauncherRigSetup {
  const char* dir_name = "launcher";
  // The game folder; without one, a folder with a stand-in data file when `fake_game` is set.
  std::optional<std::filesystem::path> game;
  bool fake_game = true;
  // Folders made below the temporary folder before the launcher starts.
  std::vector<std::filesystem::path> folders;
};

// The launcher's repaint handle as the rig's own: the title picture's worker calls it when it
// is done, which a pass waits for.
struct RepaintSignal {
  std::mutex lock;
  std::condition_variable rang;
};

struct LauncherRig {
  yvex_testkit::TempDir dir;
  std::unique_ptr<yvex::LauncherState> s;
  std::shared_ptr<RepaintSignal> repainted = std::make_shared<RepaintSignal>();

  explicit LauncherRig(bool with_game = true) : LauncherRig(LauncherRigSetup{"launcher", std::nullopt, with_game, {}}) {}
  explicit LauncherRig(const LauncherRigSetup& setup) : dir(setup.dir_name) {
    namespace fs = std::filesystem;
    yvex::PortConfig config = yvex::new_config();
    config.dirs.config_dir = dir.path() / "cfg";
    config.dirs.save_dir = dir.path() / "cfg";
    for (const auto& f : setup.folders) fs::create_directories(dir.path() / f);
    std::optional<fs::path> game = setup.game;
    if (!game && setup.fake_game) {
      fs::create_directories(dir.path() / "game");
      std::ofstream(dir.path() / "game" / "yvex.dat") << "x";
      game = dir.path() / "game";
    }
    if (game) (void)yvex::apply_named_setting(config, yvex::ValueSource::CommandLine, "game_dir", game->string());
    s = yvex::launcher_start_state(config);
    s->gui.context = yvex::new_launcher_context(s->store, false);
    yvex::apply_theme(*s->gui.context, 32, false);
    s->window_input = yvex::new_gui_window_input(1);
    s->env = [](std::string_view) { return std::optional<std::string>(); };
    // The toolkit's clock goes by the rig's passes, not by how long a loaded machine takes.
    s->fixed_frame_seconds = 1.0f / 60;
    s->repaint = [signal = repainted] {
      { std::lock_guard<std::mutex> hold(signal->lock); }
      signal->rang.notify_all();
    };
  }
  // The state goes first: it may wait for a worker of its own, and its GUI context with it.
  ~LauncherRig() {
    s.reset();
    ImGui::SetCurrentContext(nullptr);
  }
  LauncherRig(const LauncherRig&) = delete;
  LauncherRig& operator=(const LauncherRig&) = delete;

  // One pass. The title picture read by a worker arrives in the pass after the one that asked
  // for it, however long the worker takes on a loaded machine, as it does in the program when
  // the machine is idle.
  std::optional<yvex::AppAction> pass(std::uint32_t w = 1024, std::uint32_t h = 768) {
    auto out = yvex::launcher_pass(*s, w, h, {0, 0, 0, 0}, 1);
    wait_title_art();
    return out;
  }
  void wait_title_art() {
    std::unique_lock<std::mutex> hold(repainted->lock);
    repainted->rang.wait(hold, [&] { return yvex::title_art_worker_done(*s); });
  }
  // A finger's tap at (x, y) in points on a window of `pass`'s size: down and up before the next
  // frame, as a touch screen sends a quick one.
  void tap(float x, float y, std::uint32_t w = 1024, std::uint32_t h = 768) {
    finger(SDL_FINGERDOWN, x, y, w, h);
    finger(SDL_FINGERUP, x, y, w, h);
  }
  // The finger going down, moving or coming up at (x, y) in points.
  void finger(Uint32 type, float x, float y, std::uint32_t w = 1024, std::uint32_t h = 768) {
    const float nx = x * s->zoom / static_cast<float>(w), ny = y * s->zoom / static_cast<float>(h);
    s->input(yvex_test_gui::finger_event(type, 1, nx, ny));
  }
  void key(SDL_Scancode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    s->input(e);
  }
};

}  // namespace yvex_launcher_rig
