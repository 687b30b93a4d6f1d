// The end-to-end run of the program under Xvfb: a demo folder, the program started on it, its
// window found and grabbed, closed with SIGTERM, and what it leaves behind checked; then the
// fixed-frame shot run and a start-up failure.
//   yvex-e2e PROGRAM WORK-FOLDER
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "yvex/screenshot.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/demo_folder.hpp"

// Last: the X11 headers define macros (None, Success, ...) that clash with ordinary names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

using yvex_testkit::read_text;

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, const fs::path& err_file) {
  // The run's own variables replace those of the same name (the first of two would win).
  auto name_of = [](const std::string& e) { return e.substr(0, e.find('=')); };
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& x : extra_env) replaced |= name_of(x) == name_of(entry);
    if (!replaced) env_store.push_back(entry);
  }
  for (const auto& e : extra_env) env_store.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

std::optional<int> wait_exit(pid_t pid, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return std::nullopt;
}

Window find_named(Display* d, Window w, const char* name) {
  char* got = nullptr;
  if (XFetchName(d, w, &got) && got) {
    const bool same = std::string(got) == name;
    XFree(got);
    XWindowAttributes a{};
    if (same && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
  }
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = find_named(d, kids[i], name);
  if (kids) XFree(kids);
  return found;
}

struct Grab {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

Grab grab(Display* d, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  Grab g{static_cast<std::uint32_t>(a.width), static_cast<std::uint32_t>(a.height), {}};
  XImage* img = XGetImage(d, w, 0, 0, g.width, g.height, AllPlanes, ZPixmap);
  if (!img) return {};
  g.rgba.resize(std::size_t{g.width} * g.height * 4);
  for (std::uint32_t y = 0; y < g.height; ++y) {
    for (std::uint32_t x = 0; x < g.width; ++x) {
      const unsigned long p = XGetPixel(img, static_cast<int>(x), static_cast<int>(y));
      auto* o = &g.rgba[(std::size_t{y} * g.width + x) * 4];
      o[0] = static_cast<std::uint8_t>((p & img->red_mask) >> 16);
      o[1] = static_cast<std::uint8_t>((p & img->green_mask) >> 8);
      o[2] = static_cast<std::uint8_t>(p & img->blue_mask);
      o[3] = 255;
    }
  }
  XDestroyImage(img);
  return g;
}

bool uniform(const Grab& g) {
  for (std::size_t i = 4; i + 3 < g.rgba.size(); i += 4) {
    if (g.rgba[i] != g.rgba[0] || g.rgba[i + 1] != g.rgba[1] || g.rgba[i + 2] != g.rgba[2]) return false;
  }
  return true;
}

bool holds_colour(const Grab& g, const std::uint8_t (&c)[3]) {
  for (std::size_t i = 0; i + 3 < g.rgba.size(); i += 4) {
    if (std::abs(g.rgba[i] - c[0]) <= 6 && std::abs(g.rgba[i + 1] - c[1]) <= 6 && std::abs(g.rgba[i + 2] - c[2]) <= 6) {
      return true;
    }
  }
  return false;
}

bool audio_not_silent(const fs::path& p) {
  const std::string bytes = read_text(p);
  for (char c : bytes) {
    if (c != 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: yvex-e2e PROGRAM WORK-FOLDER [--expect-title]\n");
    return 2;
  }
  const std::string program = argv[1];
  const fs::path work = argv[2];
  // The World shows the title art once the title screen draws it, with its music; until then
  // the supervisor's start-up logo picture stands alone, and the check is that it is shown.
  const bool expect_title = argc > 3 && std::string(argv[3]) == "--expect-title";
  std::error_code ec;
  fs::remove_all(work, ec);
  const fs::path demo = work / "demo", save = work / "save", cfg = work / "config", empty = work / "empty";
  fs::create_directories(empty);
  check(yvex_testkit::write_demo_folder(demo.string()), "demo folder written");

  const std::vector<std::string> env{"XDG_CONFIG_HOME=" + cfg.string(), "SDL_AUDIODRIVER=disk",
                                     "SDL_DISKAUDIOFILE=" + (work / "audio.raw").string(), "YVEX_LOG=info",
                                     "SDL_VIDEODRIVER=x11"};
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const auto t0 = Clock::now();
  const pid_t pid = spawn({program, demo.string(), "--no-launcher", "--save-dir", save.string()}, env, work / "run1.err");
  check(pid > 0, "program started");
  Window w = 0;
  while (pid > 0 && !w && Clock::now() - t0 < std::chrono::seconds(10)) {
    w = find_named(d, DefaultRootWindow(d), "yvex");
    if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double shown = std::chrono::duration<double>(Clock::now() - t0).count();
  check(w != 0, "window \"yvex\" found");
  std::printf("figure: window shown after %.3f s (aim 2 s)\n", shown);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  if (w) {
    const Grab g = grab(d, w);
    check(g.width == 640 && g.height == 480, "window is 640 x 480");
    yvex::RgbaPicture pic{g.width, g.height, g.rgba};
    if (!g.rgba.empty()) (void)yvex::write_shot_file(work / "window.png", pic);
    if (expect_title) {
      check(!uniform(g), "the picture is not one uniform colour");
      check(holds_colour(g, yvex_testkit::kDemoTitleColour), "the picture holds the title art's colour");
    } else {
      check(!g.rgba.empty() && holds_colour(g, yvex_testkit::kDemoTitleColour), "the window shows the start-up logo");
    }
  }
  if (pid > 0) ::kill(pid, SIGTERM);
  const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
  check(code && *code == 0, "exit status 0 after SIGTERM");
  check(fs::exists(save / "score.dat"), "score.dat written");
  const std::string log = read_text(cfg / "yvex" / "yvex.log");
  check(fs::exists(cfg / "yvex" / "yvex.log") && log.find(" ERROR ") == std::string::npos, "yvex.log without errors");
  check(!fs::exists(cfg / "yvex" / "last_error.txt"), "no last_error.txt");
  const std::string err1 = read_text(work / "run1.err");
  if (auto at = err1.find("first present after "); at != std::string::npos) {
    std::printf("figure: %s\n", err1.substr(at, err1.find('\n', at) - at).c_str());
  }
  if (expect_title) check(audio_not_silent(work / "audio.raw"), "the music is heard");

  // The fixed-frame shot: frame 120 rendered off screen into /tmp/yvex_shot.png.
  fs::remove(yvex::kShotPath, ec);
  const pid_t shot = spawn({program, demo.string(), "--shot", "120"}, env, work / "run2.err");
  const auto shot_code = shot > 0 ? wait_exit(shot, std::chrono::seconds(60)) : std::nullopt;
  check(shot_code && *shot_code == 0, "--shot 120 exits 0");
  check(fs::exists(yvex::kShotPath) && fs::file_size(yvex::kShotPath, ec) > 0, "/tmp/yvex_shot.png written");

  // An explicit folder without game data: exit 1 and a start-up failure report.
  const pid_t bad = spawn({program, empty.string()}, env, work / "run3.err");
  const auto bad_code = bad > 0 ? wait_exit(bad, std::chrono::seconds(20)) : std::nullopt;
  check(bad_code && *bad_code == 1, "an empty folder exits 1");
  const std::string report = read_text(cfg / "yvex" / "last_error.txt");
  check(report.find("start-up failure:\n") != std::string::npos &&
            report.find("no yvex.dat or yvex.pak in this folder") != std::string::npos,
        "last_error.txt reports the start-up failure");
  check(read_text(work / "run3.err").find(": no yvex.dat or yvex.pak in this folder") != std::string::npos,
        "the message is on standard error");

  // The PNG encode of a 1280 x 960 screenshot (it blocks one redraw).
  std::vector<std::uint8_t> rgb(1280 * 960 * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
  const auto e0 = Clock::now();
  const auto png = yvex::encode_png(rgb, 1280, 960, 3);
  std::printf("figure: PNG encode of 1280 x 960 in %.1f ms (aim 60 ms)\n",
              std::chrono::duration<double, std::milli>(Clock::now() - e0).count());
  check(png.ok(), "PNG encoded");
  XCloseDisplay(d);
  return failures == 0 ? 0 : 1;
}
