/*
 * Checks the rules for warnings and errors that are kept for a crash: a bounded ring in memory, a
 * size-limited yvex.log, and the error report built from them. Records go in through
 * app_log_record and come back through recent_log_lines, the log file or the report text. The
 * ring, the open log file and its byte count are shared by the whole process, so each test starts
 * from a reset. A test that looks at a file must call open_log_file with its own temporary folder
 * before it records anything.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "yvex_app/shell/crashlog.hpp"
#include "yvex_testkit/capture.hpp"

namespace fs = std::filesystem;
using yvex::LogLevel;
using yvex_testkit::TempDir;

namespace {

using yvex_testkit::read_text;

// A final newline adds no empty last entry, while blank lines in between stay as empty strings:
// "a\n\nb\n" gives three entries.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string l; std::getline(s, l);) out.push_back(l);
  return out;
}

// The reset runs on both sides of a test, so neither ring entries nor an open log in a deleted
// temporary folder carry over to the next one.
struct CrashlogTest : ::testing::Test {
  void SetUp() override { yvex::reset_log_state(); }
  void TearDown() override { yvex::reset_log_state(); }
};

TEST_F(CrashlogTest, RingKeepsTheLastThirtyWarningsAndErrors) {
  // One record more than the ring holds: w1 falls out, leaving w2 at the front and w31 at the
  // back.
  for (int i = 1; i <= 31; ++i) yvex::app_log_record(LogLevel::Warn, "yvex::app", fmt::format("w{}", i));
  const auto ring = yvex::recent_log_lines();
  ASSERT_EQ(ring.size(), 30u);
  EXPECT_TRUE(ring.front().ends_with(" WARN yvex::app: w2"));
  EXPECT_TRUE(ring.back().ends_with(" WARN yvex::app: w31"));
}

TEST_F(CrashlogTest, InfoNeverReachesTheFileOrTheRing) {
  TempDir dir("crashlog-info");
  yvex::open_log_file(dir.path());
  yvex::app_log_record(LogLevel::Info, "yvex::app", "hello");
  yvex::app_log_record(LogLevel::Error, "yvex::app", "bad");
  EXPECT_EQ(yvex::recent_log_lines().size(), 1u);
  const auto text = read_text(dir.path() / "yvex.log");
  EXPECT_EQ(text.find("hello"), std::string::npos);
  EXPECT_NE(text.find(" ERROR yvex::app: bad\n"), std::string::npos);
}

TEST_F(CrashlogTest, TheCapIsTestedBeforeEachWriteAndCountsBytes) {
  TempDir dir("crashlog-cap");
  yvex::open_log_file(dir.path());
  // The first line is written whole although it crosses the cap. Its 70 x's alone take the count
  // to at least 262170, so the next record finds the file full.
  yvex::set_log_bytes_written(262100);
  const std::string hundred(100 - 30, 'x');  // the time and prefix make up the rest
  yvex::app_log_record(LogLevel::Warn, "t", hundred);
  yvex::app_log_record(LogLevel::Warn, "t", "dropped");
  const auto text = read_text(dir.path() / "yvex.log");
  EXPECT_NE(text.find(hundred), std::string::npos);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  EXPECT_EQ(yvex::recent_log_lines().size(), 2u);  // the ring keeps both

  // Bytes, not characters: a multi-byte letter counts three.
  yvex::reset_log_state();
  TempDir dir2("crashlog-bytes");
  yvex::open_log_file(dir2.path());
  yvex::app_log_record(LogLevel::Warn, "t", "\u3042");
  const std::string line = read_text(dir2.path() / "yvex.log");
  // The size read back covers the time, the prefix, the three-byte letter and the newline.
  // Counting characters would add two fewer and leave the count below the cap, so the third line
  // would get in as well. Only the count moves here; the file still holds the first line, hence
  // two lines at the end.
  yvex::set_log_bytes_written(yvex::LOG_FILE_CAP - (line.size() - 1));
  yvex::app_log_record(LogLevel::Warn, "t", "\u3042");  // exactly at the cap: still written
  yvex::app_log_record(LogLevel::Warn, "t", "\u3042");  // past it
  EXPECT_EQ(read_text(dir2.path() / "yvex.log").size(), line.size() * 2);
}

TEST_F(CrashlogTest, StartUpReportWithAnEmptyRingIsSevenLines) {
  const std::string text = yvex::error_report_text("2026-12-14 17:05:12", "start-up failure", "x: no data", std::nullopt, {});
  const auto lines = lines_of(text);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "yvex last error");
  EXPECT_EQ(lines[1], "time: 2026-12-14 17:05:12");
  EXPECT_EQ(lines[2], "version: 0.1.6");
  EXPECT_TRUE(lines[3].starts_with("platform: linux-"));
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "start-up failure:");
  EXPECT_EQ(lines[6], "x: no data");
  EXPECT_TRUE(text.ends_with("x: no data\n"));
}

TEST_F(CrashlogTest, SectionsAppearOnlyWithContent) {
  // A backtrace of nothing but white space counts as none, so its heading is left out too.
  const std::string blank = yvex::error_report_text("t", "panic", "m", std::string(" \n\t\n"), {});
  EXPECT_EQ(blank.find("backtrace:"), std::string::npos);
  const std::string full = yvex::error_report_text("t", "panic", "m", std::string("  0: f"), {"a", "b"});
  EXPECT_NE(full.find("m\n\nbacktrace:\n  0: f\n\nlast warnings:\na\nb\n"), std::string::npos);
}

TEST_F(CrashlogTest, ThirtyFiveWarningsBeforeAPanicListTheLastThirty) {
  TempDir dir("crashlog-panic");
  yvex::open_log_file(dir.path());
  // With 35 records and room for 30, w1 to w5 are gone and the list runs from w6 to w35.
  for (int i = 1; i <= 35; ++i) yvex::app_log_record(LogLevel::Warn, "t", fmt::format("w{}", i));
  // The report goes to the folder given to open_log_file, and its last section comes from the
  // ring, so the warnings must be recorded first.
  const auto path = yvex::write_error_report("panic", yvex::panic_message_text({"a.cpp", 3, 4}, std::nullopt),
                                             yvex::capture_backtrace());
  ASSERT_TRUE(path);
  const std::string text = read_text(*path);
  EXPECT_NE(text.find("panic:\npanicked at a.cpp:3:4\n"), std::string::npos);
  EXPECT_NE(text.find("\nbacktrace:\n"), std::string::npos);
  const auto at = text.find("\nlast warnings:\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.find("t: w5\n", at), std::string::npos);
  EXPECT_NE(text.find("t: w6\n", at), std::string::npos);
  EXPECT_NE(text.find("t: w35\n", at), std::string::npos);
}

TEST_F(CrashlogTest, PanicTextCarriesOnlyTextPayloads) {
  // A text payload follows on its own line after a colon; without one the colon goes as well.
  EXPECT_EQ(yvex::panic_message_text({"f.cpp", 1, 2}, std::string("boom")), "panicked at f.cpp:1:2:\nboom");
  EXPECT_EQ(yvex::panic_message_text({"f.cpp", 1, 2}, std::nullopt), "panicked at f.cpp:1:2");
}

TEST_F(CrashlogTest, NoConfigurationFolderWritesNothing) {
  yvex::open_log_file(std::nullopt);
  EXPECT_FALSE(yvex::write_error_report("panic", "m", std::nullopt));
}

}  // namespace
