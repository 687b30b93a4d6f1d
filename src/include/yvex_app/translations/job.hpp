#pragma once
// The translation jobs' shared record: one per launcher, behind one lock, written by the job
// threads and read by the launcher once per frame as a copy.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/progress.hpp"
#include "yvex/result.hpp"
#include "yvex_vantry/manage.hpp"

namespace yvex {

// One language of the patch server's list, as the importer's listing makes it.
using ServerTranslation = yvex_vantry::ServerTranslation;

struct JobOutcome {
  struct Installed {
    std::string language;
    double percent = 0;
    bool operator==(const Installed&) const = default;
  };
  struct Removed {
    std::string language;
    bool operator==(const Removed&) const = default;
  };
  struct Failed {
    std::string language;
    std::string error;  // the error with its causes, each after ": "
    bool operator==(const Failed&) const = default;
  };
  std::variant<Installed, Removed, Failed> v;
  bool operator==(const JobOutcome&) const = default;
};

struct TranslationJob {
  std::string status;
  std::optional<std::string> running;  // the running job's language code ("" for the server list)
  std::optional<std::vector<ServerTranslation>> server_list;
  std::optional<JobOutcome> outcome;
  std::uint64_t done = 0, total = 0;
  std::uint64_t generation = 0;
  std::uint64_t failures = 0;  // listings that ended in a fatal error, not by a failure they report
  bool building = false;
};

// The record with its lock; every access holds the lock only to read or write fields.
struct LockedTranslationJob {
  std::mutex mutex;
  TranslationJob job;
};
using SharedTranslationJob = std::shared_ptr<LockedTranslationJob>;
SharedTranslationJob new_translation_job();

// What a job hands to the importer: the record and the wake callable (the launcher's does
// nothing: its panel asks for frames while a job runs).
class JobContext final : public StepReporter {
 public:
  JobContext(SharedTranslationJob job, std::function<void()> wake = {}) : job_(std::move(job)), wake_(std::move(wake)) {}
  const SharedTranslationJob& job() const { return job_; }
  void wake() const {
    if (wake_) wake_();
  }
  void step(std::string_view text) override;
  void progress(std::uint64_t done, std::uint64_t total) override;

 private:
  SharedTranslationJob job_;
  std::function<void()> wake_;
};

// Logs the step ("translations: {}") and makes it, trimmed, the status.
void log_translation_step(const JobContext& ctx, std::string_view text);
// Stores the progress. Download workers report concurrently and out of order: for an
// unchanged total the larger `done` is kept, so the count never runs backwards.
void set_job_progress(const JobContext& ctx, std::uint64_t done, std::uint64_t total);
// A copy of the whole record, taken under the lock.
TranslationJob pack_job_state(const SharedTranslationJob& job);
// The text of a caught fatal error: the Panic's own, else "panic".
std::string panic_message(const std::exception_ptr& payload);

// Ends a job: the generation is raised, the outcome (or Failed with the error) stored and
// `running` cleared, then the record's readers are woken.
void end_translation_job(const JobContext& ctx, std::string_view language, Result<JobOutcome, Error> result);
// Runs the work under the fatal-error guard and ends the job with what it gives.
void run_translation_job(const JobContext& ctx, std::string_view language,
                         const std::function<Result<JobOutcome, Error>()>& work);

// Starts a detached thread; throws std::system_error when none can be created.
using ThreadStarter = std::function<void(std::function<void()>)>;
void start_detached_thread(std::function<void()> body);
// Runs the job on its own worker. When no worker can be made the job ends at once as Failed
// with the system's error, so `running` (already set by the caller) does not stay set.
bool start_translation_job(const JobContext& ctx, std::string language, std::function<Result<JobOutcome, Error>()> work,
                           const ThreadStarter& starter = start_detached_thread);

}  // namespace yvex
