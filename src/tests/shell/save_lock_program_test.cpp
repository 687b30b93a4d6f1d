// Copies of the program itself on one save folder: the configuration folder, the default one.
// Runs only where the program's path is given (the ProgramSaveFolderLock test, under xvfb-run).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>

#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/child_process.hpp"
#include "yvex_testkit/export_replay.hpp"

namespace fs = std::filesystem;
namespace tk = yvex_testkit;

namespace {

bool ended_by(const tk::ChildEnd& end, int signal) {
  return end.ended && WIFSIGNALED(end.status) && WTERMSIG(end.status) == signal;
}

// What a copy printed, ended for a failed check's message (as a logout ends it).
std::string ended_output(tk::TestChild& copy) {
  copy.signal(SIGTERM);
  return copy.wait(std::chrono::seconds(30)).output;
}

// The first copy keeps the folder: a second one started meanwhile says so, starts no game and,
// ended as a logout ends it, saves nothing. Once the first has ended, a third copy takes the
// folder; once that one is killed as a crash kills it, a fourth still does.
TEST(SaveFolderLockProgram, ACopyOnAFolderInUseStartsNoGameAndNoEndedCopyKeepsIt) {
  const char* program = std::getenv("YVEX_PROGRAM");
  if (!program) GTEST_SKIP() << "YVEX_PROGRAM names no program";
  tk::TempDir dir("lock-program");
  auto game = tk::write_export_replay_game(dir.path(), 10);
  ASSERT_TRUE(game) << game.error().chain();
  const fs::path home = dir.path() / "home", save = home / ".config" / "yvex";
  const tk::ChildProgram copy{program,
                              {game->folder.string()},
                              {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                               "XDG_DATA_HOME=" + (home / ".local" / "share").string(), "YVEX_LAUNCHER=off",
                               "YVEX_UPDATE_CHECK=off", "YVEX_LOG=info"}};
  const std::string locked = "save folder " + save.string() + ": locked for this copy";
  const std::string in_use = "save folder " + save.string() + ": in use by another running copy of yvex";
  const std::string title = "title menu: cursor on entry 0";

  tk::TestChild first(copy);
  ASSERT_TRUE(first.wait_for_output(locked)) << ended_output(first);
  ASSERT_TRUE(first.wait_for_output(title)) << ended_output(first);

  tk::TestChild second(copy);
  ASSERT_TRUE(second.wait_for_output(in_use)) << ended_output(second);
  second.signal(SIGTERM);
  const tk::ChildEnd refused = second.wait();
  EXPECT_TRUE(tk::child_exited_with(refused, 0));
  EXPECT_EQ(refused.output.find(locked), std::string::npos) << refused.output;
  EXPECT_EQ(refused.output.find(title), std::string::npos) << refused.output;
  EXPECT_EQ(refused.output.find("score.dat"), std::string::npos) << refused.output;

  first.signal(SIGTERM);
  const tk::ChildEnd kept = first.wait();
  EXPECT_TRUE(tk::child_exited_with(kept, 0));
  EXPECT_NE(kept.output.find("close: score.dat saved"), std::string::npos) << kept.output;

  tk::TestChild third(copy);
  ASSERT_TRUE(third.wait_for_output(locked)) << ended_output(third);
  third.signal(SIGKILL);
  EXPECT_TRUE(ended_by(third.wait(), SIGKILL));

  tk::TestChild fourth(copy);
  ASSERT_TRUE(fourth.wait_for_output(locked)) << ended_output(fourth);
  fourth.signal(SIGTERM);
  EXPECT_TRUE(tk::child_exited_with(fourth.wait(), 0));
}

}  // namespace
