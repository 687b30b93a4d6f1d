/*
 * Runs the self-update worker against a local HTTPS server and checks the stages it reports, the
 * error it ends with and what it leaves in the temporary folder. SuRun ties these together: it
 * owns the server, the folder and the job, and records the progress at each repaint. Most tests
 * set up the two routes, call self_update_thread directly and then read the recorded stages. The
 * exit test runs itself again in a child process, because the program's own end is what it checks.
 */
#include "yvex_app/selfupdate/self_update.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "yvex/hash.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/child_process.hpp"
#include "yvex_testkit/env.hpp"
#include "yvex_testkit/https_server.hpp"

namespace {

using yvex::SelfUpdateError;
using yvex::UpdateProgress;
using yvex_testkit::HttpsRoute;
using yvex_testkit::HttpsServer;
using Stage = UpdateProgress::Stage;

std::string su_hex(const std::string& bytes) {
  return yvex::to_hex(yvex::sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

// The job of release 0.1.7 from the server at `base` ("https://127.0.0.1:PORT/"), its
// installer at "installer" and the checksums at "sums", downloading into `tmp`.
yvex::SelfUpdateJob su_job(const std::string& base, const std::string& ca_pem, const std::filesystem::path& tmp) {
  yvex::SelfUpdateJob job;
  job.release.version = "0.1.7";
  job.release.page_url = "https://example.example/";
  job.release.asset_name = "yvex-0.1.7-windows-nsis.exe";
  job.release.download_url = base + "installer";
  job.release.sums_url = base + "sums";
  // Progress and cancel flag are held through shared pointers, so a copy of the job running on
  // another thread still reports to, and is cancelled through, the same objects.
  job.progress = std::make_shared<yvex::UpdateProgressRecord>();
  job.cancel = std::make_shared<std::atomic<bool>>(false);
  // The server's own certificate authority, so that the client can verify the local server.
  job.agent.ca_pem = ca_pem;
  // The worker takes its temporary folder from this environment, which lets a test look for
  // leftovers in a folder of its own.
  job.env = yvex_testkit::fake_env({{"TMPDIR", tmp.string()}});
  return job;
}

// Records every stage the worker reports, in order.
struct SuRun {
  // The server and the folder must stay declared before the job: members are initialised in this
  // order, and su_job takes its arguments from both.
  HttpsServer server;
  yvex_testkit::TempDir tmp{"self-update"};
  yvex::SelfUpdateJob job;
  std::shared_ptr<std::mutex> seen_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<UpdateProgress>> seen = std::make_shared<std::vector<UpdateProgress>>();

  SuRun() : job(su_job(server.url("/"), server.ca_pem(), tmp.path())) {
    // Captures shared pointers rather than `this`, so the callback stays valid in any copy of the
    // job. The list is written on the worker's thread, hence the mutex.
    job.repaint = [record = job.progress, m = seen_mutex, s = seen] {
      auto p = yvex::read_update_progress(record);
      std::lock_guard lock(*m);
      s->push_back(p);
    };
  }
  void serve_installer(const std::string& body, const std::string& sums_body) {
    HttpsRoute file;
    file.body = body;
    server.route("/installer", file);
    HttpsRoute sums;
    sums.body = sums_body;
    server.route("/sums", sums);
  }
  // The installer as the route gives it, and the checksum list of `expected` (its body by default).
  void serve_route(HttpsRoute file, std::optional<std::string> expected = std::nullopt) {
    HttpsRoute sums;
    // The checksum must be taken from the body before the route is moved into the server below.
    sums.body = sums_for(expected.value_or(file.body));
    server.route("/installer", std::move(file));
    server.route("/sums", std::move(sums));
  }
  // One line of a checksum list: the digest in hex, two spaces, the file name.
  std::string sums_for(const std::string& body) const { return su_hex(body) + "  " + *job.release.asset_name + "\n"; }
  std::vector<UpdateProgress> stages() const {
    // Returns a copy made under the lock, so a test can go through it while the worker still adds
    // stages.
    std::lock_guard lock(*seen_mutex);
    return *seen;
  }
  // Needs at least one recorded stage, so call it only after the worker has reported.
  UpdateProgress last() const { return stages().back(); }
  bool tmp_empty() const { return std::filesystem::is_empty(tmp.path()); }
};

TEST(SelfUpdate, UnfitReleasesFailWithoutARequest) {
  // An empty name, three with a path or drive separator, one with the ending in capitals and one
  // with another ending. Each must fail before the server sees a request.
  for (const char* name : {"", "a/b.exe", "a\\b.exe", "c:b.exe", "B.EXE", "b.msi"}) {
    SuRun run;
    run.job.release.asset_name = name;
    yvex::self_update_thread(run.job);
    EXPECT_EQ(run.last().stage, Stage::Failed) << name;
    EXPECT_EQ(run.last().error.kind, SelfUpdateError::Kind::Sums) << name;
    EXPECT_EQ(run.server.request_count(), 0u) << name;
  }
  SuRun run;
  run.job.release.sums_url.reset();
  yvex::self_update_thread(run.job);
  EXPECT_EQ(run.last().error.kind, SelfUpdateError::Kind::Sums);
  EXPECT_EQ(run.server.request_count(), 0u);
}

TEST(SelfUpdate, SumsLines) {
  const std::string lower(64, 'a');
  const std::string upper(64, 'A');
  struct Case {
    std::string text;
    std::optional<std::string> digest;
  };
  // The name follows two spaces, or a space and a star; a single space is not enough. Capital
  // digits come back in lower case, and carriage returns at the line's end are ignored, even two
  // of them. Lines that don't fit are passed over, as are a digest with a non-hex digit and a
  // longer name that merely begins with f.exe.
  const Case cases[] = {
      {lower + "  f.exe\n", lower},
      {lower + " *f.exe\n", lower},
      {lower + " f.exe\n", std::nullopt},
      {upper + "  f.exe\r\n", lower},
      {"junk\n" + std::string(64, 'b') + "  g.exe\n" + lower + "  f.exe\r\r\n", lower},
      {std::string(63, 'a') + "g  f.exe\n", std::nullopt},
      {lower + "  f.exe.sig\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(yvex::find_sums_digest(c.text, "f.exe"), c.digest) << c.text;
}

TEST(SelfUpdate, WrongDigestRemovesEverythingAndWarns) {
  SuRun run;
  std::string body(200000, 'x');
  std::string served = body;
  // The length stays the same, so the download completes and only the digest can tell the two
  // apart.
  served[1234] = 'y';
  run.serve_installer(served, run.sums_for(body));
  yvex_testkit::LogCapture log("warn");
  yvex::self_update_thread(run.job);
  auto stages = run.stages();
  ASSERT_GE(stages.size(), 2u);
  EXPECT_EQ(stages[stages.size() - 2].stage, Stage::Verifying);
  EXPECT_EQ(stages.back().stage, Stage::Failed);
  EXPECT_EQ(stages.back().error.kind, SelfUpdateError::Kind::Hash);
  EXPECT_TRUE(run.tmp_empty());
  // Exactly one warning, with the kind of error and no detail.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"update: Hash"});
}

TEST(SelfUpdate, RightDigestStartsTheInstallerInItsPrivateFolder) {
  SuRun run;
  // The script writes to a .part file and renames it, so once record.txt exists it is complete and
  // the loop below cannot read half a line.
  auto record = run.tmp.path() / "record.txt";
  // A stand-in installer: a script under the asset's name that notes its arguments and folder.
  std::string script = "#!/bin/sh\necho \"$1 $2 $(pwd)\" > '" + record.string() + ".part'\nmv '" + record.string() +
                       ".part' '" + record.string() + "'\n";
  run.serve_installer(script, run.sums_for(script));
  yvex::self_update_thread(run.job);
  ASSERT_EQ(run.last().stage, Stage::Installing);
  // The installer runs as a process of its own and may still be working when the worker returns,
  // so the test waits up to 3 seconds for its note.
  for (int i = 0; i < 300 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string noted = yvex_testkit::read_text(record);
  ASSERT_TRUE(noted.starts_with("/S /UPDATE " + run.tmp.path().string() + "/yvex-update-")) << noted;
  // "/S /UPDATE " is 11 characters long. Taking off 12 removes that and the newline echo added,
  // which leaves the folder.
  std::filesystem::path folder = noted.substr(11, noted.size() - 12);
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  // The folder and the installer in it are open to their owner alone. lstat looks at the entry
  // itself, so a link would not pass for its target.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat((folder / *run.job.release.asset_name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SelfUpdate, DownloadLengths) {
  {
    SuRun run;
    std::string body(1000, 'z');
    HttpsRoute file;
    file.body = body;
    // The checksum matches the 1000 bytes that are served, so only the missing 4000 can make the
    // update fail.
    file.declared_length = 5000;
    run.serve_route(file, body);
    yvex_testkit::LogCapture log("warn");
    yvex::self_update_thread(run.job);
    EXPECT_EQ(run.last().error, (SelfUpdateError{SelfUpdateError::Kind::Network, "1000 of 5000 bytes"}));
    EXPECT_TRUE(run.tmp_empty());
  }
  {
    SuRun run;
    std::string body(300000, 'q');
    HttpsRoute file;
    file.body = body;
    // Without a length there is no fraction to show. The 30 pieces then give one Downloading
    // report instead of one each.
    file.no_content_length = true;
    file.piece_size = 10000;
    run.serve_route(file, body);
    yvex::self_update_thread(run.job);
    auto stages = run.stages();
    std::size_t downloading = 0;
    for (const auto& s : stages)
      if (s.stage == Stage::Downloading) {
        ++downloading;
        EXPECT_FALSE(s.fraction);
      }
    EXPECT_EQ(downloading, 1u);
    EXPECT_EQ(run.last().stage, Stage::Failed);  // a plain file is no program: the start fails
    EXPECT_EQ(run.last().error.kind, SelfUpdateError::Kind::Install);
  }
  {
    SuRun run;
    std::string body(400000, 'p');
    HttpsRoute file;
    file.body = body;
    // 400 pieces arrive, but at most 101 reports may follow, enough for each whole percent from 0
    // to 100. The last one must reach 1.0.
    file.piece_size = 1000;
    run.serve_route(file, body);
    yvex::self_update_thread(run.job);
    std::size_t downloading = 0;
    std::optional<float> last_fraction;
    for (const auto& s : run.stages())
      if (s.stage == Stage::Downloading) {
        ++downloading;
        last_fraction = s.fraction;
      }
    EXPECT_LE(downloading, 101u);
    EXPECT_GT(downloading, 10u);
    EXPECT_EQ(last_fraction, 1.0f);
  }
}

// Interim answers come before the final one: the installer is opened once, for the final one
// (a second open of the same file would fail and end the download).
TEST(SelfUpdate, InterimAnswersOpenTheInstallerOnce) {
  SuRun run;
  HttpsRoute file;
  file.body = std::string(1000, 'i');
  file.interim = {100, 102, 103};
  run.serve_route(file);
  yvex::self_update_thread(run.job);
  EXPECT_EQ(run.last().stage, Stage::Failed);  // a plain file is no program: the start fails
  EXPECT_EQ(run.last().error.kind, SelfUpdateError::Kind::Install) << run.last().error.detail;
}

// The child's part of the test below: the program downloads from the notes' server into their
// folder and exits once the download has begun.
[[noreturn]] void exit_mid_download(const std::vector<std::string>& notes) {
  // The exit statuses tell the parent how far the child came: 2 for wrong notes, 3 for an
  // unexpected first stage, 7 for the intended end.
  if (notes.size() != 3) std::exit(2);
  yvex_testkit::skip_leak_check_at_exit();
  yvex::SelfUpdateJob job = su_job(notes[0], notes[1], notes[2]);
  // The first stage the worker reports: Downloading once the first bytes are on disk.
  auto first = std::make_shared<std::atomic<int>>(-1);
  job.repaint = [record = job.progress, first] {
    int none = -1;
    // Only the first call finds -1 and stores its stage; later reports fail the exchange and leave
    // it alone.
    if (first->compare_exchange_strong(none, static_cast<int>(yvex::read_update_progress(record).stage))) first->notify_all();
  };
  yvex_testkit::child_step("starting the download");
  // Detached, because the stalled download would keep a join waiting.
  std::thread(yvex::self_update_thread, job).detach();
  yvex_testkit::child_step("waiting for the first bytes");
  first->wait(-1);
  // The download has begun, and stalls after them.
  if (first->load() != static_cast<int>(Stage::Downloading)) std::exit(3);
  yvex_testkit::child_step("stopping the workers before the exit");
  // std::exit neither joins nor unwinds a detached thread, so the worker has to be stopped here
  // for its partial file to be removed.
  yvex::stop_workers_before_exit();  // the program's exit
  yvex_testkit::child_step("exiting");
  std::exit(7);
}

// A program that exits while its download stalls stops the download and removes the partial
// file before it ends, with its own status.
TEST(SelfUpdate, AnExitDuringAStalledDownloadRemovesThePartialFile) {
  // The same test body runs in both processes. In the child the notes are present and this call
  // does not return; the parent goes on to start the child.
  if (const auto notes = yvex_testkit::child_notes()) exit_mid_download(*notes);
  SuRun run;
  HttpsRoute file;
  file.body = std::string(100000, 'e');
  file.stall_after_bytes = 50000;
  run.serve_route(file);
  // The order of the notes matters: exit_mid_download reads them as server, certificate and
  // folder. The server stays in the parent and outlives the child.
  const auto end = yvex_testkit::run_this_test_in_child({run.server.url("/"), run.server.ca_pem(), run.tmp.path().string()});
  // Exit 7: the child saw the first bytes on disk in `tmp` before it exited.
  EXPECT_TRUE(yvex_testkit::child_exited_with(end, 7));
  EXPECT_TRUE(run.tmp_empty());
}

TEST(SelfUpdate, CancelAndStalls) {
  {
    SuRun run;
    HttpsRoute file;
    file.body = std::string(100000, 'c');
    file.stall_after_bytes = 50000;
    run.serve_route(file);
    yvex_testkit::LogCapture log("warn");
    std::thread worker([job = run.job] { yvex::self_update_thread(job); });
    // Waits up to 5 seconds for the first report, so that the cancel reaches a worker already
    // under way.
    for (int i = 0; i < 500 && run.stages().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto start = std::chrono::steady_clock::now();
    run.job.cancel->store(true);
    worker.join();
    // The server sends nothing more, so the worker must notice the flag by itself and not wait for
    // data.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(run.last().stage, Stage::UserCancelled);
    // A cancel by the user is no fault and is not logged as a warning.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(run.tmp_empty());
  }
  {
    SuRun run;
    // Shortened so the test need not sit out the normal window. Nobody cancels here; the stall
    // itself has to end the download.
    run.job.agent.low_speed_window = std::chrono::seconds(1);
    HttpsRoute file;
    file.body = std::string(100000, 'c');
    file.stall_after_bytes = 50000;
    run.serve_route(file);
    yvex::self_update_thread(run.job);
    EXPECT_EQ(run.last().error.kind, SelfUpdateError::Kind::Network);
  }
  {
    SuRun run;
    // Here not even the headers arrive, so this limit must end the request. The 5 seconds below
    // leave room for a slow machine.
    run.job.agent.header_limit = std::chrono::milliseconds(500);
    HttpsRoute sums;
    sums.stall_before_headers = true;
    run.server.route("/sums", sums);
    auto start = std::chrono::steady_clock::now();
    yvex::self_update_thread(run.job);
    EXPECT_EQ(run.last().error.kind, SelfUpdateError::Kind::Network);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

TEST(SelfUpdate, BadSumsAndFolders) {
  {
    SuRun run;
    HttpsRoute sums;
    // 10 MiB and one byte. The oversized list ends the update, and the request count shows that
    // the installer is never asked for.
    sums.body_size = 10485761;
    sums.body_generator = [](std::uint64_t, std::size_t n) { return std::string(n, 'a'); };
    run.server.route("/sums", sums);
    yvex::self_update_thread(run.job);
    EXPECT_EQ(run.last().error.kind, SelfUpdateError::Kind::Network);
    EXPECT_EQ(run.server.request_count(), 1u);
  }
  {
    SuRun run;
    run.serve_installer("x", run.sums_for("x"));
    // The parent folder is missing too. The failure comes after the checksum list is fetched but
    // before the installer is requested.
    run.job.env = yvex_testkit::fake_env({{"TMPDIR", (run.tmp.path() / "missing" / "deeper").string()}});
    yvex::self_update_thread(run.job);
    EXPECT_EQ(run.last().error.kind, SelfUpdateError::Kind::Network);
    EXPECT_EQ(run.server.request_count(), 1u);  // the checksum list only
  }
}

TEST(SelfUpdate, DebugFormEscapesTheDetail) {
  // Quotes and backslashes in the detail each get a backslash in front. Sums carries no detail, so
  // its form has no parentheses.
  EXPECT_EQ(yvex::self_update_error_debug({SelfUpdateError::Kind::Network, R"(a "b" \c)"}), R"(Network("a \"b\" \\c"))");
  EXPECT_EQ(yvex::self_update_error_debug({SelfUpdateError::Kind::Install, "no"}), R"(Install("no"))");
  EXPECT_EQ(yvex::self_update_error_debug({SelfUpdateError::Kind::Sums, {}}), "Sums");
}

}  // namespace
