// The patch-server client over TLS to a loopback server: whole-document fetches with their
// retries and refusals, and the download workers with their checks, caps and reports.
#include <algorithm>
#include <chrono>
#include <fstream>

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <yvex/fatal.hpp>
#include <yvex/hash.hpp>
#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/https_server.hpp>
#include <yvex_testkit/patch_repo.hpp>
#include <yvex_vantry/manage.hpp>

namespace tk = yvex_testkit;
namespace fs = std::filesystem;
using namespace yvex_vantry;
using namespace std::chrono_literals;

namespace {

// The mutex guards the list because download workers may call the sleeper from several threads at
// once. The tests read the list without the lock, after the fetches have returned.
struct FetchPauses {
  std::mutex mutex;
  std::vector<std::chrono::milliseconds> seen;
};

// A client of the server that records its pauses instead of sleeping.
std::shared_ptr<PatchClient> fetch_client(const tk::HttpsServer& server, FetchPauses* pauses,
                                          std::chrono::milliseconds limit = 10s) {
  PatchClientOptions o;
  o.server_base = server.url("/root/");
  o.server_domain = "127.0.0.1";
  o.root_repository = "root";
  o.ca_pem = server.ca_pem();
  o.time_limit = limit;
  // The callback keeps a raw pointer, so the FetchPauses must outlive the client. A null pointer
  // drops the pause unrecorded.
  o.sleeper = [pauses](std::chrono::milliseconds d) {
    if (pauses == nullptr) return;
    std::lock_guard lock(pauses->mutex);
    pauses->seen.push_back(d);
  };
  return default_patch_servers(o);
}

// A file that cannot be opened reads as an empty string, so a match with non-empty text also
// proves that the file exists.
std::string fetch_file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t fetch_crc(std::string_view text) {
  return yvex::crc32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(PatchLanguageCodes, CodesBecomeIdsAndAnythingElseIsRefused) {
  const std::pair<const char*, const char*> good[] = {{"en", "lang_en"}, {"lang_en", "lang_en"}, {"pt-br", "lang_pt-br"}};
  for (const auto& [in, id] : good) {
    auto got = patch_id_for_language(in);
    ASSERT_TRUE(got) << in;
    EXPECT_EQ(*got, id);
  }
  // These cover the empty code, the prefix with nothing after it, capitals, an underscore inside
  // the code, path characters, a trailing space and bytes outside ASCII.
  for (const char* in : {"", "lang_", "EN", "en_us", "lang_../x", "de ", "d\xc3\xa9"}) {
    auto got = patch_id_for_language(in);
    ASSERT_FALSE(got) << in;
    EXPECT_EQ(got.error().chain(), fmt::format("{}: not a language code", in));
  }
}

TEST(PatchHttpGet, AFailingAddressIsTriedThriceAndGivesTheLastRequestError) {
  tk::HttpsServer server;
  FetchPauses pauses;
  auto client = fetch_client(server, &pauses);
  const std::string url = server.url("/root/missing.js");
  auto got = http_get(*client, url);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().chain().starts_with(fmt::format("GET {}: ", url))) << got.error().chain();
  EXPECT_EQ(server.request_count(), 3u);
  // Three attempts have two gaps between them: 500 ms, then twice that. No pause follows the last
  // failure.
  EXPECT_EQ(pauses.seen, (std::vector<std::chrono::milliseconds>{500ms, 1000ms}));

  server.route("/root/ok.js", {.body = "{}"});
  auto ok = http_get(*client, server.url("/root/ok.js"));
  ASSERT_TRUE(ok) << ok.error().chain();
  EXPECT_EQ(std::string(ok->begin(), ok->end()), "{}");
}

// No sleeper is set here, so the client really waits: 500 ms + 1000 ms = 1500 ms. Only a lower
// bound is checked, as the requests add time of their own.
TEST(PatchHttpGet, TheRealPausesTakeAtLeastOneAndAHalfSeconds) {
  tk::HttpsServer server;
  PatchClientOptions o;
  o.server_base = server.url("/root/");
  o.root_repository = "root";
  o.ca_pem = server.ca_pem();
  PatchClient client(o);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(http_get(client, server.url("/gone")));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_EQ(server.request_count(), 3u);
}

TEST(PatchHttpGet, ServerMisbehaviourFailsEveryAttemptAndTheCapHoldsWithoutALength) {
  tk::HttpsServer server;
  tk::HttpsServer plain({.plain_http = true});
  tk::HttpsServer stranger({.untrusted = true});
  plain.route("/doc", {.body = "{}"});
  stranger.route("/doc", {.body = "{}"});
  // Makes each piece of a body on request, so a body at the limit need not be held as one string.
  // The first parameter is ignored because the content is the same throughout.
  auto filler = [](std::uint64_t, std::size_t n) { return std::string(n, 'x'); };
  server.route("/exact", {.body_generator = filler, .body_size = kBodyLimit});
  server.route("/over", {.body_generator = filler, .body_size = kBodyLimit + 1});
  // With no length announced, the client can only notice the excess by counting what it has read.
  server.route("/over-unlisted", {.body_generator = filler, .body_size = kBodyLimit + 1, .no_content_length = true});
  // The header promises 100 bytes and the body has 2, so an early end must count as a failure and
  // not as a complete document.
  server.route("/short", {.body = "{}", .declared_length = 100});
  server.route("/stall", {.body = std::string(1000, 'x'), .stall_after_bytes = 10});
  // The first hop uses TLS and its target does not. The fetch must stop before it asks the plain
  // server, which the zero count at the end confirms.
  server.route("/to-plain", {.redirect_to = plain.url("/doc")});
  server.route("/loop", {.redirect_to = "/loop"});
  server.route("/teapot", {.status = 503, .body = "busy"});
  FetchPauses pauses;
  // A generous limit for the big bodies on a busy machine, a short one for the stall.
  auto client = fetch_client(server, &pauses, 60s);
  auto hasty = fetch_client(server, &pauses, 400ms);

  auto exact = http_get(*client, server.url("/exact"));
  ASSERT_TRUE(exact) << exact.error().chain();
  EXPECT_EQ(exact->size(), kBodyLimit);

  struct Case {
    std::string url;
    bool request_error;  // "GET {url}: …" rather than the body's own message
  };
  const Case cases[] = {
      {server.url("/over"), false},        {server.url("/over-unlisted"), false}, {server.url("/short"), false},
      {server.url("/stall"), true},        {server.url("/to-plain"), true},       {server.url("/loop"), true},
      {server.url("/teapot"), true},       {plain.url("/doc"), true},             {stranger.url("/doc"), true},
      {"https://", true},                  {"not an address", true},
  };
  for (const Case& c : cases) {
    const std::size_t before = server.request_count();
    const auto start = std::chrono::steady_clock::now();
    // Only the stalled body uses the 400 ms client. Three attempts take about 1.2 s, well under
    // the 10 s bound below, which the 60 s client would exceed.
    const bool stall = c.url.ends_with("/stall");
    auto got = http_get(stall ? *hasty : *client, c.url);
    ASSERT_FALSE(got) << c.url;
    const std::string text = got.error().chain();
    EXPECT_EQ(text.starts_with(fmt::format("GET {}: ", c.url)), c.request_error) << c.url << " → " << text;
    // Addresses of the other servers and malformed ones do not add to this counter. The check is a
    // minimum because /loop can cost several requests per attempt while its redirect is followed.
    if (c.url.starts_with(server.url("/"))) {
      EXPECT_GE(server.request_count() - before, 3u) << c.url;
    }
    if (stall) {
      EXPECT_NE(text.find("timed out"), std::string::npos) << text;
      EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    }
  }
  EXPECT_EQ(plain.request_count(), 0u);  // neither asked directly nor through the redirect
  const std::size_t over_requests = server.request_count();
  EXPECT_GE(over_requests, 3u);
}

// The order of the members matters: the client is initialised from the server and the pauses, so
// both must be declared before it, and both are destroyed after it.
struct FetchDownloadSet {
  tk::HttpsServer server;
  tk::TempDir dir{"patch-downloads"};
  FetchPauses pauses;
  std::shared_ptr<PatchClient> client = fetch_client(server, &pauses);
  std::vector<DownloadEntry> entries;
  // Routes the file on the server and lists it for download. The CRC defaults to that of the body,
  // and passing another one makes a mismatch. The reference points into the vector, where the next
  // add may invalidate it, so a caller that needs the entry later copies it.
  DownloadEntry& add(const std::string& name, std::string_view body, std::optional<std::uint32_t> crc = {}) {
    server.route("/root/p/" + name, {.body = std::string(body)});
    entries.push_back({server.url("/root/p/" + name), dir.path() / "cache" / name, crc.value_or(fetch_crc(body))});
    return entries.back();
  }
};

TEST(PatchDownloads, FilesArriveIntactOnesAreSkippedAndFailuresAreCountedToo) {
  FetchDownloadSet set;
  set.add("a.txt", "alpha");
  set.add("deep/er/b.txt", "beta");
  const auto wrong = set.add("c.txt", "gamma", 12345);
  set.entries.push_back({set.server.url("/root/p/missing"), set.dir.path() / "cache" / "missing", 0});
  const auto intact = set.add("d.txt", "delta");
  const auto damaged = set.add("e.txt", "epsilon");
  fs::create_directories(set.dir.path() / "cache");
  // This content matches the listed CRC, so the file must be left alone. The next one has an extra
  // character and must be fetched again.
  std::ofstream(intact.destination) << "delta";
  std::ofstream(damaged.destination) << "epsilon!";
  // A link at a destination is replaced, never written through.
  const auto outside = set.dir.path() / "outside.txt";
  std::ofstream(outside) << "keep";
  fs::create_symlink(outside, set.dir.path() / "cache" / "a.txt");

  tk::RecordingReporter report;
  const auto errors = run_scoped_downloads(*set.client, set.entries, report);
  // A wrong CRC gives only a warning and the file stays, so the missing file is the one error.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with(fmt::format("GET {}: ", set.entries[3].url))) << errors[0];
  EXPECT_EQ(fetch_file_text(set.dir.path() / "cache" / "a.txt"), "alpha");
  EXPECT_FALSE(fs::is_symlink(set.dir.path() / "cache" / "a.txt"));
  EXPECT_EQ(fetch_file_text(outside), "keep");
  EXPECT_EQ(fetch_file_text(set.dir.path() / "cache" / "deep/er/b.txt"), "beta");
  EXPECT_EQ(fetch_file_text(wrong.destination), "gamma");
  EXPECT_EQ(fetch_file_text(damaged.destination), "epsilon");
  EXPECT_EQ(report.steps(), (std::vector<std::string>{
                                fmt::format("  warning: {}: CRC32 differs from files.js (kept)", wrong.url)}));
  for (const auto& r : set.server.requests()) EXPECT_NE(r.path, "/root/p/d.txt");
  // (0, n) first, then each of 1..n once, in any order; the intact file is not counted.
  auto progress = report.progress_reports();
  // Six entries less the intact one leave five to fetch. With the opening (0, 5) that makes six
  // reports, and the failed file counts as done too.
  ASSERT_EQ(progress.size(), 6u);
  EXPECT_EQ(progress[0], std::make_pair(std::uint64_t{0}, std::uint64_t{5}));
  std::vector<std::uint64_t> done;
  for (std::size_t i = 1; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i].second, 5u);
    done.push_back(progress[i].first);
  }
  std::sort(done.begin(), done.end());
  EXPECT_EQ(done, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(set.pauses.seen.size(), 2u);  // only the missing file was retried

  tk::RecordingReporter empty;
  EXPECT_TRUE(run_scoped_downloads(*set.client, {}, empty).empty());
  EXPECT_EQ(empty.progress_reports(), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}}));
}

// A link planted on a folder of the cache, at any depth below its root, is refused as a link
// at a file's own place is, and nothing is made or written where it points.
TEST(PatchDownloads, ALinkOnAFolderOfTheCacheIsRefused) {
  tk::TempDir dir{"patch-cache-link"};
  const fs::path root = dir.path() / "vantry";
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(root / "lang_de");
  fs::create_directories(outside);
  // The folder lang_de is real and the link sits one level below it, so a check of just the root
  // and its direct children would miss it.
  fs::create_symlink(outside, root / "lang_de" / "rev");
  const std::vector<std::uint8_t> bytes{'x'};
  const std::string loop = std::error_code(ELOOP, std::system_category()).message();
  // The first file lies directly in the linked folder. The second would also need the folders base
  // and x to be made behind the link.
  for (const fs::path& file : {root / "lang_de" / "rev" / "patch.js", root / "lang_de" / "rev" / "base" / "x" / "a.png"}) {
    auto written = write_cache_file(file, bytes, root);
    ASSERT_FALSE(written.ok()) << file;
    EXPECT_EQ(written.error().chain(), loop);
  }
  EXPECT_TRUE(fs::is_empty(outside));
  // Without a link the folders are made and the file written.
  ASSERT_TRUE(write_cache_file(root / "lang_en" / "rev" / "a" / "b.txt", bytes, root).ok());
  EXPECT_EQ(fetch_file_text(root / "lang_en" / "rev" / "a" / "b.txt"), "x");
}

TEST(PatchDownloads, TheLanguageCapPassesAnExactTotalAndFailsEveryLaterFile) {
  FetchDownloadSet set;
  // The limit is 1048576 bytes. The first two files add up to 614400 + 434176 = 1048576, so b just
  // fits and the single byte of c is too much.
  set.client->options.language_limit = 1 << 20;
  set.add("a", std::string(600 << 10, 'a'));
  set.add("b", std::string(424 << 10, 'b'));  // exactly 1 MiB with a
  set.add("c", "c");
  set.add("d", "d");
  std::vector<const DownloadEntry*> refs;
  // These pointers stay valid only while nothing more is added to the vector.
  for (const auto& e : set.entries) refs.push_back(&e);
  tk::RecordingReporter report;
  // One worker on the calling thread, so the order of the total is the list's.
  DownloadShared shared{.entries = refs, .client = *set.client, .report = report};
  download_worker(shared);
  EXPECT_EQ(shared.errors, (std::vector<std::string>{fmt::format("{}: language larger than 1 MiB", set.entries[2].url),
                                                     fmt::format("{}: language larger than 1 MiB", set.entries[3].url)}));
  EXPECT_TRUE(fs::exists(set.entries[1].destination));
  EXPECT_FALSE(fs::exists(set.entries[2].destination));
  EXPECT_EQ(shared.done.load(), 4u);
}

TEST(PatchDownloads, AFatalErrorInAWorkerReachesTheCallerAfterTheJoin) {
  FetchDownloadSet set;
  for (int i = 0; i < 12; ++i) set.add(fmt::format("f{}", i), "x", 1);  // every file warns
  struct PanickingReporter : yvex::StepReporter {
    // Atomic because several workers can call step at the same time.
    std::atomic<int> steps{0};
    void step(std::string_view) override {
      ++steps;
      throw yvex::Panic("reporter broke");
    }
    void progress(std::uint64_t, std::uint64_t) override {}
  } report;
  // An exception that leaves a thread's function ends the program, so a worker's panic has to be
  // carried to the calling thread and thrown again there.
  try {
    (void)run_scoped_downloads(*set.client, set.entries, report);
    ADD_FAILURE() << "no panic";
  } catch (const yvex::Panic& p) {
    EXPECT_STREQ(p.what(), "reporter broke");
  }
  EXPECT_GE(report.steps.load(), 1);
}

}  // namespace
