/*
 * Runs translation work on a thread and publishes its status, progress and outcome in a shared
 * record guarded by a mutex. start_translation_job gives the starter a closure that passes through
 * run_translation_job to end_translation_job. Updates call ctx.wake() with the mutex released, so
 * a woken reader can take it at once.
 */
#include "yvex_app/translations/job.hpp"

#include "yvex_app/translations/import.hpp"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include <yvex/fatal.hpp>
#include <yvex/log.hpp>
#include <yvex/text.hpp>

namespace yvex {
namespace {

constexpr const char* kTranslations = "yvex::translations";

}  // namespace

SharedTranslationJob new_translation_job() { return std::make_shared<LockedTranslationJob>(); }

void JobContext::step(std::string_view text) { log_translation_step(*this, text); }
void JobContext::progress(std::uint64_t done, std::uint64_t total) { set_job_progress(*this, done, total); }

void log_translation_step(const JobContext& ctx, std::string_view text) {
  YVEX_LOG(Info, kTranslations, "translations: {}", text);
  {
    std::lock_guard lock(ctx.job()->mutex);
    ctx.job()->job.status = std::string(trim_unicode(text));
  }
  ctx.wake();
}

void set_job_progress(const JobContext& ctx, std::uint64_t done, std::uint64_t total) {
  {
    std::lock_guard lock(ctx.job()->mutex);
    TranslationJob& j = ctx.job()->job;
    // With an unchanged total the count does not go back: after 50 of 100, a late 40 is ignored. A
    // different total starts over, so 40 of 200 stores 40.
    if (total != j.total || done > j.done) j.done = done;
    j.total = total;
  }
  ctx.wake();
  std::lock_guard lock(ctx.job()->mutex);
  TranslationJob& j = ctx.job()->job;
  j.building = j.done == j.total;
}

TranslationJob pack_job_state(const SharedTranslationJob& job) {
  std::lock_guard lock(job->mutex);
  return job->job;
}

// Rethrowing is how the stored exception's type is recovered. Anything but a Panic, and a null
// pointer too, gives the plain text "panic".
std::string panic_message(const std::exception_ptr& payload) {
  try {
    if (payload) std::rethrow_exception(payload);
  } catch (const Panic& p) {
    return p.what();
  } catch (...) {
  }
  return "panic";
}

void end_translation_job(const JobContext& ctx, std::string_view language, Result<JobOutcome, Error> result) {
  {
    std::lock_guard lock(ctx.job()->mutex);
    ++ctx.job()->job.generation;
  }
  {
    std::lock_guard lock(ctx.job()->mutex);
    TranslationJob& j = ctx.job()->job;
    // A failed result becomes a Failed outcome carrying the language and the whole error chain, so
    // readers of the record need to look at one field.
    j.outcome = result.ok() ? std::move(result).value()
                            : JobOutcome{JobOutcome::Failed{std::string(language), result.error().chain()}};
    j.running.reset();
  }
  ctx.wake();
}

void run_translation_job(const JobContext& ctx, std::string_view language,
                         const std::function<Result<JobOutcome, Error>()>& work) {
  // Counted until the outcome is stored and the launcher woken, so that the exit waits for it.
  const ExitStoppedWorkers::Scope counted(translation_workers());
  std::optional<Result<JobOutcome, Error>> result;
  try {
    result.emplace(work());
  } catch (...) {
    // The worker's entry point: a fatal error ends this job, never the launcher.
    const std::string text = fmt::format("internal error: {}", panic_message(std::current_exception()));
    YVEX_LOG(Error, kTranslations, "translations: job \"{}\" {}", excerpt(language), text);
    result.emplace(err(Error(text)));
  }
  end_translation_job(ctx, language, std::move(*result));
}

void start_detached_thread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

bool start_translation_job(const JobContext& ctx, std::string language, std::function<Result<JobOutcome, Error>()> work,
                           const ThreadStarter& starter) {
  try {
    // The language is copied into the closure, not moved, because the handler below still needs it
    // when the thread cannot start.
    starter([ctx, language, work = std::move(work)] { run_translation_job(ctx, language, work); });
    return true;
  } catch (const std::system_error& e) {
    // No worker exists to report, so the job is ended here; otherwise its record would stay as
    // running.
    end_translation_job(ctx, language, err(Error(e.code().message()).context("worker thread")));
    return false;
  }
}

}  // namespace yvex
