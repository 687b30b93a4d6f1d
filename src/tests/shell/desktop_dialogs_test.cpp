#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "yvex_app/shell/desktop_dialogs.hpp"
#include "yvex_testkit/capture.hpp"

using namespace yvex;

namespace {

TEST(DesktopDialogs, OnePathPerAnswerOrNothing) {
  yvex_testkit::LogCapture log("warn");
  EXPECT_EQ(dialog_answer("/games/vesper\n"), std::filesystem::path("/games/vesper"));
  EXPECT_EQ(dialog_answer("/games/vesper"), std::filesystem::path("/games/vesper"));
  EXPECT_FALSE(dialog_answer(""));
  EXPECT_FALSE(dialog_answer("\n"));
  EXPECT_FALSE(dialog_answer("/a\n/b\n"));
  EXPECT_FALSE(dialog_answer("relative/dir\n"));
}

// Several files: zenity gives one path a line; a line that is not an absolute path (a name with
// a line break in it came apart) refuses the whole answer.
TEST(DesktopDialogs, SeveralFilesAreOneAbsolutePathALine) {
  yvex_testkit::LogCapture log("warn");
  using Paths = std::vector<std::filesystem::path>;
  EXPECT_EQ(dialog_answers("/a/x.rpy\n/b/y z.rpy\n"), (Paths{"/a/x.rpy", "/b/y z.rpy"}));
  EXPECT_EQ(dialog_answers("/a/x.rpy"), (Paths{"/a/x.rpy"}));
  EXPECT_EQ(dialog_answers(""), Paths{});
  EXPECT_EQ(dialog_answers("/a/x\nrpy\n"), Paths{});
  EXPECT_EQ(dialog_answers("/a/x.rpy\n\n/b\n"), Paths{});
  FileDialog d{"Import replays…", {{"rpy", {"rpy", "RPY"}}}, std::nullopt, {}};
  EXPECT_EQ(zenity_arguments(d, DialogKind::OpenMany),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Import replays…", "--multiple",
                                      "--separator=\n", "--file-filter=rpy | *.rpy *.RPY"}));
}

TEST(DesktopDialogs, ArgumentsAreSeparateWordsNeverAShellLine) {
  FileDialog d{"Pick; rm -rf $HOME", {{"Replays", {"rpy"}}}, std::filesystem::path("/tmp/a b"), "x.rpy"};
  const auto a = zenity_arguments(d, DialogKind::Open);
  EXPECT_EQ(a, (std::vector<std::string>{"zenity", "--file-selection", "--title=Pick; rm -rf $HOME",
                                         "--filename=/tmp/a b/x.rpy", "--file-filter=Replays | *.rpy"}));
  EXPECT_EQ(zenity_arguments(FileDialog{"t", {}, std::nullopt, {}}, DialogKind::Folder).back(), "--directory");
}

// The save dialog proposes its file name and asks before it lets an existing file be chosen.
TEST(DesktopDialogs, SaveDialogProposesTheNameAndConfirmsAnOverwrite) {
  FileDialog d{"Export saves…", {{"zip", {"zip"}}}, std::nullopt, "yvex-saves-2024-03-09.zip"};
  EXPECT_EQ(zenity_arguments(d, DialogKind::Save),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Export saves…", "--save",
                                      "--confirm-overwrite", "--filename=yvex-saves-2024-03-09.zip",
                                      "--file-filter=zip | *.zip"}));
}

TEST(DesktopDialogs, ProgramOutputIsCappedAndFailuresAreNothing) {
  EXPECT_EQ(run_for_output({"printf", "%s", "/x\n"}, 100), "/x\n");
  EXPECT_EQ(run_for_output({"printf", "%s", "0123456789"}, 4), "0123");
  EXPECT_FALSE(run_for_output({"false"}, 100));
  EXPECT_FALSE(run_for_output({"no-such-program-for-yvex"}, 100));
}

// A dialog program's own warnings (zenity prints dozens a dialog) stay out of our standard
// error; other programs keep writing to it.
TEST(DesktopDialogs, ADroppedStandardErrorNeverReachesOurs) {
  yvex_testkit::TempDir dir("dialog-stderr");
  const auto caught = dir.path() / "stderr.txt";
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::dup2(file, STDERR_FILENO), STDERR_FILENO);
  const std::vector<std::string> argv{"sh", "-c", "echo dconf-warning >&2; echo /picked"};
  const auto dropped = run_for_output(argv, 100, ChildStderr::Drop);
  const std::string after_drop = yvex_testkit::read_text(caught);
  const auto inherited = run_for_output(argv, 100);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
  EXPECT_EQ(dropped, "/picked\n");
  EXPECT_EQ(inherited, "/picked\n");
  EXPECT_EQ(after_drop, "");
  EXPECT_EQ(yvex_testkit::read_text(caught), "dconf-warning\n");
}

// zenity's own warnings stay out of our standard error for every kind of dialog, the dialog of
// several files as well: a stand-in zenity on the search path warns and answers.
TEST(DesktopDialogs, EveryDialogDropsZenitysStandardError) {
  namespace fs = std::filesystem;
  yvex_testkit::TempDir dir("zenity-stderr");
  const fs::path script = dir.path() / "zenity";
  std::ofstream(script) << "#!/bin/sh\n"
                           "echo 'Gtk-WARNING: no theme' >&2\n"
                           "case \"$*\" in *--multiple*) printf '/a/one.rpy\\n/a/two.rpy\\n' ;; *) echo /a/picked ;; esac\n";
  fs::permissions(script, fs::perms::owner_all);
  const char* before = std::getenv("PATH");
  const std::string saved_path = before ? before : "";
  ASSERT_EQ(::setenv("PATH", (dir.path().string() + ":" + saved_path).c_str(), 1), 0);
  const auto caught = dir.path() / "stderr.txt";
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::dup2(file, STDERR_FILENO), STDERR_FILENO);
  ZenityDialogs dialogs;
  const FileDialog d{"Pick", {}, std::nullopt, {}};
  const auto unavailable = dialogs.unavailable();
  const auto one = dialogs.open_file(d);
  const auto several = dialogs.open_files(d);
  const auto folder = dialogs.pick_folder(d);
  const auto saved_as = dialogs.save_file(d);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
  ::setenv("PATH", saved_path.c_str(), 1);
  EXPECT_FALSE(unavailable);
  EXPECT_EQ(one, fs::path("/a/picked"));
  EXPECT_EQ(several, (std::vector<fs::path>{"/a/one.rpy", "/a/two.rpy"}));
  EXPECT_EQ(folder, fs::path("/a/picked"));
  EXPECT_EQ(saved_as, fs::path("/a/picked"));
  EXPECT_EQ(yvex_testkit::read_text(caught), "");
}

// Our dialog texts are UTF-8: a dialog program started where our locale is not (the C locale,
// or a UTF-8 locale that is not installed) is given the C.UTF-8 locale, whatever LC_ALL said.
TEST(DesktopDialogs, ADialogRunsInAUtf8LocaleWhereOursIsNot) {
  char path[] = "PATH=/x", all[] = "LC_ALL=C", lang[] = "LANG=en_US.UTF-8";
  char* env[] = {path, all, lang, nullptr};
  EXPECT_EQ(dialog_environment(env, "UTF-8"), std::nullopt);
  EXPECT_EQ(dialog_environment(env, "ANSI_X3.4-1968"),
            (std::vector<std::string>{"PATH=/x", "LANG=en_US.UTF-8", "LC_ALL=C.UTF-8"}));
  char* none[] = {nullptr};
  EXPECT_EQ(dialog_environment(none, ""), (std::vector<std::string>{"LC_ALL=C.UTF-8"}));

  namespace fs = std::filesystem;
  yvex_testkit::TempDir dir("zenity-locale");
  const fs::path seen = dir.path() / "seen";
  // A stand-in that refuses a non-ASCII title outside a UTF-8 locale, as zenity does, and
  // otherwise notes the locale it ran in; one that fails whatever it is given.
  fs::create_directories(dir.path() / "picky");
  fs::create_directories(dir.path() / "broken");
  std::ofstream(dir.path() / "picky" / "zenity") << "#!/bin/sh\n"
                                                    "echo \"${LC_ALL:-unset}\" > '" << seen.string() << "'\n"
                                                    "[ \"$LC_ALL\" = C.UTF-8 ] || exit 255\n"
                                                    "echo /a/picked\n";
  std::ofstream(dir.path() / "broken" / "zenity") << "#!/bin/sh\nexit 255\n";
  fs::permissions(dir.path() / "picky" / "zenity", fs::perms::owner_all);
  fs::permissions(dir.path() / "broken" / "zenity", fs::perms::owner_all);
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v) {
      ::setenv(name, v->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  };
  const auto saved_path = saved("PATH"), saved_all = saved("LC_ALL"), saved_ctype = saved("LC_CTYPE"), saved_lang = saved("LANG");
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_CTYPE");
  ::setenv("LANG", "xx_YY.UTF-8", 1);  // named, but installed nowhere
  ::setenv("PATH", ((dir.path() / "picky").string() + ":" + saved_path.value_or("")).c_str(), 1);
  ZenityDialogs dialogs;
  const FileDialog d{"Export video\u2026", {}, std::nullopt, {}};
  const auto picked = dialogs.save_file(d);
  yvex_testkit::LogCapture log("warn");
  ::setenv("PATH", ((dir.path() / "broken").string() + ":" + saved_path.value_or("")).c_str(), 1);
  const auto failed = dialogs.open_file(d);
  restore("PATH", saved_path);
  restore("LC_ALL", saved_all);
  restore("LC_CTYPE", saved_ctype);
  restore("LANG", saved_lang);
  EXPECT_EQ(picked, fs::path("/a/picked"));
  EXPECT_EQ(yvex_testkit::read_text(seen), "C.UTF-8\n");
  EXPECT_FALSE(failed);
  EXPECT_TRUE(log.contains("dialog: zenity failed (exit status 255)"));
}

// A program is found on the search path as posix_spawnp would start it: an executable regular
// file; a name with a slash is taken as it is.
TEST(DesktopDialogs, AProgramIsFoundOnlyAsAnExecutableFileOnTheSearchPath) {
  yvex_testkit::TempDir dir("find-program");
  namespace fs = std::filesystem;
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "b" / "zenity");  // a folder of the name does not count
  fs::create_directories(dir.path() / "c");
  std::ofstream(dir.path() / "a" / "zenity") << "#!/bin/sh\n";  // not executable
  std::ofstream(dir.path() / "c" / "zenity") << "#!/bin/sh\n";
  fs::permissions(dir.path() / "c" / "zenity", fs::perms::owner_all);
  const std::string a = (dir.path() / "a").string(), b = (dir.path() / "b").string(), c = (dir.path() / "c").string();
  EXPECT_EQ(find_program("zenity", (a + ":" + b + ":" + c).c_str()), dir.path() / "c" / "zenity");
  EXPECT_FALSE(find_program("zenity", (a + ":" + b).c_str()));
  EXPECT_FALSE(find_program("zenity", ""));
  EXPECT_EQ(find_program((dir.path() / "c" / "zenity").string(), nullptr), dir.path() / "c" / "zenity");
  EXPECT_FALSE(find_program((dir.path() / "a" / "zenity").string(), c.c_str()));
  EXPECT_TRUE(find_program("sh", nullptr));  // the default path
}

std::atomic<int> terms_seen{0};

// A SIGTERM while a dialog is up ends the dialog at once and then reaches the program's own
// handler (the event loop's quit), instead of waiting behind the dialog.
TEST(DesktopDialogs, ASignalWhileADialogIsUpEndsItAndReachesTheProgram) {
  struct sigaction mine {}, before {};
  mine.sa_handler = [](int) { terms_seen.fetch_add(1); };
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(::sigaction(SIGTERM, &mine, &before), 0);
  // The dialog stands in as a program that sends the signal to us and then waits for ever.
  const ChildRun run = run_child({"sh", "-c", "kill -TERM $PPID; exec sleep 1000"}, 100);
  ::sigaction(SIGTERM, &before, nullptr);
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.stopped);
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM);
  EXPECT_EQ(terms_seen.load(), 1);
}

}  // namespace
