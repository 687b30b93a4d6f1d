// The program itself, started where no display can be opened: it says so with SDL's reason and
// ends with status 1, writing no crash report. Runs only where the program's path is given (the
// ProgramNoDisplay test).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/child_process.hpp>

namespace tk = yvex_testkit;
namespace fs = std::filesystem;

namespace {

struct NoDisplayCase {
  const char* name;
  const char* video_driver;  // SDL_VIDEODRIVER, none when null
  const char* reason;        // what the message says after its plain part
};

// Without SDL_VIDEODRIVER SDL once fell back to its offscreen driver and the renderer failed on
// the window's missing handles; with x11 named SDL_Init failed and the program panicked; a
// driver without X11 windows named went the first way.
const NoDisplayCase kNoDisplayCases[] = {
    {"no driver named", nullptr, "x11 not available (DISPLAY is not set)"},
    {"x11 named", "x11", "x11 not available (DISPLAY is not set)"},
    {"offscreen named", "offscreen", "SDL_VIDEODRIVER=offscreen: only x11 windows can be drawn on"},
};

TEST(NoDisplayProgram, SaysNoDisplayCouldBeOpenedAndEndsWithStatusOneWithoutAReport) {
  const char* program = std::getenv("YVEX_PROGRAM");
  if (!program) GTEST_SKIP() << "YVEX_PROGRAM names no program";
  for (const auto& c : kNoDisplayCases) {
    SCOPED_TRACE(c.name);
    tk::TempDir dir("no-display");
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    // An environment of its own: no display of any kind, an empty home, no sound device.
    std::vector<std::string> env{"HOME=" + home.string(), "SDL_AUDIODRIVER=dummy", "LANG=C.UTF-8"};
    for (const char* kept : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(kept)) env.push_back(std::string(kept) + "=" + value);
    }
    if (c.video_driver) env.push_back(std::string("SDL_VIDEODRIVER=") + c.video_driver);
    tk::TestChild child(tk::ChildProgram{program, {}, env, true});
    const tk::ChildEnd end = child.wait();
    EXPECT_TRUE(tk::child_exited_with(end, 1));
    EXPECT_NE(end.output.find(std::string("yvex: no display or video device could be opened: ") + c.reason),
              std::string::npos)
        << end.output;
    EXPECT_EQ(end.output.find("fatal error"), std::string::npos) << end.output;
    const fs::path config = home / ".config" / "yvex";
    EXPECT_FALSE(fs::exists(config / "last_error.txt"));
    EXPECT_NE(tk::read_text(config / "yvex.log").find(c.reason), std::string::npos);
  }
}

}  // namespace
