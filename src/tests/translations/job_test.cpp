/*
 * Exercises the shared record of a translation job: its progress, status text, outcome and
 * generation. A JobContext carries that record with an optional wake callback, and the checks read
 * it through pack_job_state. Work runs either on the calling thread through run_translation_job or
 * on a worker through start_translation_job. Where a test checks that running is cleared, it first
 * sets the field by hand, before the work starts. Returned errors, fatal errors, foreign
 * exceptions and a thread that cannot start all end as a Failed outcome in the record.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <system_error>
#include <thread>

#include "yvex/fatal.hpp"
#include "yvex_app/translations/job.hpp"
#include "yvex_testkit/capture.hpp"

using namespace yvex;

namespace {

TEST(TranslationJob, ProgressTurnsBuildingOnWithTheLastFileAndNeverRunsBackwards) {
  std::atomic<int> wakes{0};
  JobContext ctx(new_translation_job(), [&] { ++wakes; });
  set_job_progress(ctx, 0, 3);
  set_job_progress(ctx, 2, 3);
  set_job_progress(ctx, 1, 3);  // a slower worker's older count
  EXPECT_EQ(pack_job_state(ctx.job()).done, 2u);
  EXPECT_FALSE(pack_job_state(ctx.job()).building);
  set_job_progress(ctx, 3, 3);
  EXPECT_TRUE(pack_job_state(ctx.job()).building);
  set_job_progress(ctx, 0, 5);  // a new total starts the count again
  EXPECT_EQ(pack_job_state(ctx.job()).done, 0u);
  EXPECT_FALSE(pack_job_state(ctx.job()).building);
  // Five calls give five wakes: the older count of 1 leaves the record at 2 but still wakes.
  EXPECT_EQ(wakes, 5);
}

TEST(TranslationJob, ConcurrentWorkersEndOnTheFullCount) {
  JobContext ctx(new_translation_job());
  std::atomic<std::uint64_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&] {
      for (;;) {
        // Each worker draws its own number from 1 to 400, but the reports may arrive out of order,
        // 400 before 399 for instance. The end state holds only if a late, lower count cannot undo
        // the full one.
        const std::uint64_t n = next.fetch_add(1) + 1;
        if (n > 400) return;
        set_job_progress(ctx, n, 400);
      }
    });
  }
  for (auto& t : workers) t.join();
  const TranslationJob j = pack_job_state(ctx.job());
  EXPECT_EQ(j.done, 400u);
  EXPECT_TRUE(j.building);
}

TEST(TranslationJob, AStepIsLoggedAsGivenAndStoredTrimmed) {
  yvex_testkit::LogCapture log("info");
  JobContext ctx(new_translation_job());
  log_translation_step(ctx, "  fetching patch.js \n");
  // Three spaces follow the colon: one separator and the two that were passed in.
  EXPECT_TRUE(log.has("yvex::translations: translations:   fetching patch.js \n"));
  EXPECT_EQ(pack_job_state(ctx.job()).status, "fetching patch.js");
  StepReporter& reporter = ctx;  // the importer's view
  reporter.step("done");
  EXPECT_EQ(pack_job_state(ctx.job()).status, "done");
}

TEST(TranslationJob, EveryEndRaisesTheGenerationAndAFatalErrorEndsTheJobFailed) {
  yvex_testkit::LogCapture log("error");
  JobContext ctx(new_translation_job());
  ctx.job()->job.running = "ru";
  // The fatal error does not escape the call; its message becomes the outcome's text behind
  // "internal error: ".
  run_translation_job(ctx, "ru", []() -> Result<JobOutcome, Error> { fatal("slot table broken"); });
  TranslationJob j = pack_job_state(ctx.job());
  EXPECT_FALSE(j.running);
  EXPECT_EQ(j.generation, 1u);
  EXPECT_EQ(j.outcome, (JobOutcome{JobOutcome::Failed{"ru", "internal error: slot table broken"}}));
  EXPECT_TRUE(log.has("translations: job \"ru\" internal error: slot table broken"));

  ctx.job()->job.running = "en";
  run_translation_job(ctx, "en", [] { return Result<JobOutcome, Error>(JobOutcome{JobOutcome::Removed{"en"}}); });
  j = pack_job_state(ctx.job());
  EXPECT_EQ(j.generation, 2u);
  EXPECT_EQ(j.outcome, (JobOutcome{JobOutcome::Removed{"en"}}));

  // A returned error gets no "internal error" prefix, and its context comes before the cause:
  // "write x: no space".
  run_translation_job(ctx, "pt-br", [] { return Result<JobOutcome, Error>(err(Error("no space").context("write x"))); });
  EXPECT_EQ(pack_job_state(ctx.job()).outcome, (JobOutcome{JobOutcome::Failed{"pt-br", "write x: no space"}}));
  // A thrown int carries no message, so the fixed word "panic" stands in for one.
  run_translation_job(ctx, "x", []() -> Result<JobOutcome, Error> { throw 5; });
  EXPECT_EQ(pack_job_state(ctx.job()).outcome, (JobOutcome{JobOutcome::Failed{"x", "internal error: panic"}}));
}

TEST(TranslationJob, AWorkerThatCannotStartEndsTheJobAtOnce) {
  JobContext ctx(new_translation_job());
  ctx.job()->job.running = "ru";
  // The last argument replaces the thread launcher and throws system_error, as std::thread does
  // when no thread can be created. The job body never runs, so its Removed outcome must not
  // appear.
  const bool started = start_translation_job(
      ctx, "ru", [] { return Result<JobOutcome, Error>(JobOutcome{JobOutcome::Removed{"ru"}}); },
      [](std::function<void()>) { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
  EXPECT_FALSE(started);
  const TranslationJob j = pack_job_state(ctx.job());
  EXPECT_FALSE(j.running);
  EXPECT_EQ(j.generation, 1u);
  ASSERT_TRUE(j.outcome);
  const auto* failed = std::get_if<JobOutcome::Failed>(&j.outcome->v);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->language, "ru");
  // Only the prefix is compared, since the system's wording after it varies by platform.
  EXPECT_EQ(failed->error.rfind("worker thread: ", 0), 0u) << failed->error;
}

TEST(TranslationJob, AStartedJobEndsOnItsWorker) {
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  JobContext ctx(new_translation_job(), [&] {
    std::lock_guard l(m);
    ended = true;
    cv.notify_all();
  });
  ctx.job()->job.running = "en";
  ASSERT_TRUE(start_translation_job(ctx, "en", [] { return Result<JobOutcome, Error>(JobOutcome{JobOutcome::Installed{"en", 97.5}}); }));
  std::unique_lock l(m);
  // The predicate covers a wake that arrives before this wait begins.
  cv.wait(l, [&] { return ended; });
  l.unlock();
  // The wake alone is not taken as proof that running is already cleared, so the test yields up to
  // 1000 times before it reads the outcome.
  for (int i = 0; i < 1000 && pack_job_state(ctx.job()).running; ++i) std::this_thread::yield();
  EXPECT_EQ(pack_job_state(ctx.job()).outcome, (JobOutcome{JobOutcome::Installed{"en", 97.5}}));
}

}  // namespace
