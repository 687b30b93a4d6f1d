/*
 * Runs the update check against a loopback HTTPS server and a temporary configuration folder, with
 * the clock, environment, address and certificate injected through the inputs. A typical test sets
 * up a route and perhaps a cache file, calls check_for_update, then looks at the answer, the
 * server's request count and the bytes of the cache file. The cache carries state from one call to
 * the next, so routes and cache must be in place before the check. Release parsing and version
 * ordering are also tested directly, without a server. Expected answers assume a running version
 * of 0.1.6, so 0.1.7 is an update and 0.1.5 is not.
 */
#include "yvex_app/update/update_check.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "yvex/file.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_app/settings/settings_store.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/env.hpp"
#include "yvex_testkit/https_server.hpp"

namespace {

using yvex::ReleaseInfo;
using yvex_testkit::HttpsRoute;
using yvex_testkit::HttpsServer;

// A fixed clock in seconds, so cache ages are exact: kUpdNow - 86399 is one second short of a day.
constexpr std::int64_t kUpdNow = 1'800'000'000;

// The extra text lands inside the object after html_url, so it has to begin with its own comma.
// Nothing is escaped, which lets a test put a raw bad byte into the tag.
std::string upd_release_doc(std::string_view tag, std::string_view extra = "") {
  return fmt::format(R"({{"tag_name":"{}","html_url":"https://example.example/r"{}}})", tag, extra);
}

// The server has to exist before the constructor body runs, since the inputs take their URL and
// certificate from it. No route is set here, so a test that expects an answer from the network
// calls serve or route first.
struct UpdFixture {
  HttpsServer server;
  yvex_testkit::TempDir dir{"update-check"};
  yvex::UpdateCheckInputs inputs;
  UpdFixture() {
    inputs.config_dir = dir.path();
    inputs.url = server.url("/latest");
    inputs.ca_pem = server.ca_pem();
    inputs.now = [] { return kUpdNow; };
    inputs.env = yvex_testkit::fake_env({});
  }
  std::filesystem::path cache() const { return dir.path() / "update_check.json"; }
  // A fatal assertion in a helper returns from the helper only; the calling test would go on
  // without its cache file.
  void write_cache(std::string_view text) const { ASSERT_TRUE(yvex::write_file_safely(cache(), text)); }
  void serve(std::string body, int status = 200) {
    HttpsRoute r;
    r.status = status;
    r.body = std::move(body);
    server.route("/latest", std::move(r));
  }
};

// A usable cache younger than 86400 seconds answers without a request; at exactly 86400 it is
// stale. A time in the future, even by 5 seconds, is stale too, as is a time that is negative,
// fractional or a string, and a file that is not the expected object. A null reply still counts as
// fresh, so a check that brought nothing is not repeated the same day.
TEST(UpdateCheck, FreshnessOfTheCache) {
  struct Case {
    std::string cache;
    bool requests;
  };
  // The cache holds the server's reply as a JSON string, not as a nested object, hence the second
  // level of escaped quotes.
  const std::string reply = R"("{\"tag_name\":\"0.1.7\",\"html_url\":\"https://x.example/\"}")";
  const Case cases[] = {
      {fmt::format(R"({{"checked":{},"reply":{}}})", kUpdNow - 86399, reply), false},
      {fmt::format(R"({{"checked":{},"reply":{}}})", kUpdNow - 86400, reply), true},
      {fmt::format(R"({{"checked":{},"reply":{}}})", kUpdNow + 5, reply), true},
      {fmt::format(R"({{"checked":{},"reply":null}})", kUpdNow - 10), false},
      {R"({"checked":-5,"reply":null})", true},
      {R"({"checked":1.5e9,"reply":null})", true},
      {R"({"checked":"1700000000","reply":null})", true},
      {R"([1,2])", true},
      {"not json", true},
  };
  for (const Case& c : cases) {
    UpdFixture f;
    // The server offers 0.1.5 and the cache 0.1.7, so the version in the answer tells which of the
    // two was used.
    f.serve(upd_release_doc("0.1.5"));
    f.write_cache(c.cache);
    auto got = yvex::check_for_update(f.inputs);
    EXPECT_EQ(f.server.request_count(), c.requests ? 1u : 0u) << c.cache;
    // Only the first row passes both conditions; the next two also hold 0.1.7, but they are stale
    // and take the server's reply.
    if (c.cache.find("0.1.7") != std::string::npos && !c.requests) {
      ASSERT_TRUE(got) << c.cache;
      EXPECT_EQ(got->version, "0.1.7");
    }
  }
}

TEST(UpdateCheck, FailedRequestKeepsTheOldReplyAndPutsTheNextOffForADay) {
  UpdFixture f;
  f.serve("gone", 404);
  std::string old_reply = upd_release_doc("v0.1.7");
  // 90000 seconds is past the day, so the check does ask and meets the 404.
  f.write_cache(yvex::update_cache_text(kUpdNow - 90000, old_reply));
  yvex_testkit::LogCapture log("debug");
  auto got = yvex::check_for_update(f.inputs);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->version, "0.1.7");
  // The time moves to now while the reply stays byte for byte, with its "v" still in the tag; the
  // prefix is dropped only in the answer.
  EXPECT_EQ(yvex_testkit::read_text(f.cache()), yvex::update_cache_text(kUpdNow, old_reply));
  EXPECT_EQ(log.count("update check: "), 1u);
  // The same day asks nothing again.
  EXPECT_TRUE(yvex::check_for_update(f.inputs));
  EXPECT_EQ(f.server.request_count(), 1u);
}

// Pins the exact text of the cache, because other tests build their expected file with
// update_cache_text and would not notice a change of format.
TEST(UpdateCheck, CacheBytesAreCompactWithoutLineFeed) {
  EXPECT_EQ(yvex::update_cache_text(17, std::nullopt), R"({"checked":17,"reply":null})");
  // In the raw string the backslashes are literal: the quote and the line feed are stored as JSON
  // escapes, two characters each.
  EXPECT_EQ(yvex::update_cache_text(0, std::string("a\"\n")), R"({"checked":0,"reply":"a\"\n"})");
  UpdFixture f;
  std::string doc = upd_release_doc("0.1.7");
  f.serve(doc);
  auto got = yvex::check_for_update(f.inputs);
  ASSERT_TRUE(got);
  EXPECT_EQ(yvex_testkit::read_text(f.cache()), yvex::update_cache_text(kUpdNow, doc));
  auto requests = f.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers["accept"], "application/vnd.github+json");
  EXPECT_EQ(requests[0].headers["user-agent"], "yvex-update-check");
}

// Bodies that are too long or not UTF-8 are dropped and leave a null reply. Those that arrive
// intact but hold no usable release are stored as they are. In both cases the time is written, so
// the next request waits a day, and nothing is logged, unlike a 404.
TEST(UpdateCheck, BadBodiesShowNothingAndLogNothing) {
  struct Case {
    const char* name;
    HttpsRoute route;
    bool reply_kept;  // a body that arrived whole is the new reply, whatever it says
  };
  HttpsRoute big;
  // One byte over the cap. The second variant sends no length header, so the excess can only be
  // noticed by counting while the body comes in.
  big.body_size = yvex::kReleaseBodyCap + 1;
  big.body_generator = [](std::uint64_t, std::size_t n) { return std::string(n, ' '); };
  HttpsRoute big_no_length = big;
  big_no_length.no_content_length = true;
  HttpsRoute bad_utf8;
  bad_utf8.body = upd_release_doc("0.1.7\xff");
  // Ten thousand open brackets must make the parser give up, not exhaust the stack by recursion.
  HttpsRoute deep;
  deep.body = std::string(10000, '[') + std::string(10000, ']');
  HttpsRoute huge_number;
  // This major number is 2^64, one more than an unsigned 64-bit integer holds.
  huge_number.body = upd_release_doc("18446744073709551616.0.0");
  Case cases[] = {{"10 MiB + 1", big, false},
                  {"10 MiB + 1 without length", big_no_length, false},
                  {"invalid UTF-8", bad_utf8, false},
                  {"nested", deep, true},
                  {"number past 64 bits", huge_number, true}};
  for (Case& c : cases) {
    UpdFixture f;
    f.server.route("/latest", c.route);
    yvex_testkit::LogCapture log("debug");
    EXPECT_FALSE(yvex::check_for_update(f.inputs)) << c.name;
    EXPECT_EQ(log.count("update check"), 0u) << c.name;
    const std::optional<std::string> reply = c.reply_kept ? std::optional(c.route.body) : std::nullopt;
    EXPECT_EQ(yvex_testkit::read_text(f.cache()), yvex::update_cache_text(kUpdNow, reply)) << c.name;
  }
}

TEST(UpdateCheck, RedirectsAndTrust) {
  // Ten redirects in a row pass, eleven fail.
  for (int hops : {10, 11}) {
    UpdFixture f;
    // With 10 hops, /latest leads to /hop1 and so on until /hop9 leads to /hop10, which has the
    // release: ten redirects, eleven requests.
    for (int i = 0; i < hops; ++i) {
      HttpsRoute r;
      r.redirect_to = f.server.url("/hop" + std::to_string(i + 1));
      f.server.route(i == 0 ? "/latest" : "/hop" + std::to_string(i), r);
    }
    HttpsRoute end;
    end.body = upd_release_doc("0.1.7");
    f.server.route("/hop" + std::to_string(hops), end);
    EXPECT_EQ(yvex::check_for_update(f.inputs).has_value(), hops == 10) << hops;
  }
  {
    UpdFixture f;
    // A redirect from HTTPS to plain HTTP is refused before the other server is contacted, which
    // its request count of 0 shows.
    HttpsServer plain(yvex_testkit::HttpsServerOptions{.plain_http = true});
    HttpsRoute end;
    end.body = upd_release_doc("0.1.7");
    plain.route("/latest", end);
    HttpsRoute r;
    r.redirect_to = plain.url("/latest");
    f.server.route("/latest", r);
    EXPECT_FALSE(yvex::check_for_update(f.inputs));
    EXPECT_EQ(plain.request_count(), 0u);
  }
  {
    HttpsServer untrusted(yvex_testkit::HttpsServerOptions{.untrusted = true});
    HttpsRoute end;
    end.body = upd_release_doc("0.1.7");
    untrusted.route("/latest", end);
    UpdFixture f;
    f.inputs.url = untrusted.url("/latest");
    // Passing this server's own certificate text does not help: the check answers nothing and logs
    // one line, as for a failed request.
    f.inputs.ca_pem = untrusted.ca_pem();
    yvex_testkit::LogCapture log("debug");
    EXPECT_FALSE(yvex::check_for_update(f.inputs));
    EXPECT_EQ(log.count("update check: "), 1u);
  }
}

// compare_version tells whether a tag is newer than 0.1.6. Surrounding blanks and any number of
// leading lowercase "v" are accepted, a capital "V" is not. Malformed tags are never newer: two
// parts, a leading zero, an empty identifier or a number past 64 bits. Build metadata counts here,
// although Semantic Versioning ignores it for precedence, so 0.1.6+0 is newer than 0.1.6.
TEST(UpdateCheck, VersionComparison) {
  struct Case {
    const char* tag;
    bool newer;
  };
  const Case cases[] = {
      {"0.1.7", true},       {"vv0.1.7", true},        {"v0.1.6", false},         {"0.1.6", false},
      {"0.2", false},        {"0.1.07", false},        {"0.1.7x", false},         {"V0.1.7", false},
      {"18446744073709551616.0.0", false}, {"0.1.6+", false}, {"0.1.7-rc.1", true}, {"0.1.6-rc.1", false},
      {"0.1.6+0", true},     {"0.1.6+build.2", true},  {" 0.1.7 ", true},         {"18446744073709551615.0.0", true},
      {"0.1.6-", false},     {"0.1.6-01", false},      {"1.0.0-alpha..1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(yvex::compare_version(c.tag), c.newer) << c.tag;

  // Both results are dereferenced unchecked, so the arguments have to be valid versions.
  auto rank = [](const char* a, const char* b) { return yvex::compare_semver(*yvex::parse_semver(a), *yvex::parse_semver(b)); };
  // Fewer identifiers rank below more, numbers below words, and numbers compare by value, so
  // beta.2 is below beta.11. The same holds for build metadata, where 1 also ranks below 01.
  EXPECT_LT(rank("1.0.0-alpha", "1.0.0-alpha.1"), 0);
  EXPECT_LT(rank("1.0.0-alpha.1", "1.0.0-alpha.beta"), 0);
  EXPECT_LT(rank("1.0.0-beta.2", "1.0.0-beta.11"), 0);
  EXPECT_LT(rank("1.0.0-rc.1", "1.0.0"), 0);
  EXPECT_LT(rank("1.0.0+1", "1.0.0+01"), 0);
  EXPECT_LT(rank("1.0.0+9", "1.0.0+a"), 0);
  EXPECT_LT(rank("1.0.0+a", "1.0.0+a.b"), 0);
}

TEST(UpdateCheck, ParseRelease) {
  auto doc = [](std::string_view extra) { return upd_release_doc("  v0.1.7 ", extra); };
  // The draft flag here is the string "true", not the boolean, so it does not drop the release;
  // the boolean prerelease below does.
  auto kept = yvex::parse_release(doc(R"(,"draft":"true")"), yvex::InstallKind::WindowsExe);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->version, "  v0.1.7 ");  // only leading "v" goes, and these come after blanks
  EXPECT_FALSE(yvex::parse_release(doc(R"(,"prerelease":true)"), yvex::InstallKind::WindowsExe));
  // The tag and the page address are both required, and the tag has to be a string.
  EXPECT_FALSE(yvex::parse_release(R"({"tag_name":"0.1.7"})", yvex::InstallKind::WindowsExe));
  EXPECT_FALSE(yvex::parse_release(R"({"tag_name":7,"html_url":"h"})", yvex::InstallKind::WindowsExe));

  // The first installer entry has no download address and is passed over for the second. The
  // lowercase sums file comes first in the list but is not taken, as that name must match in case.
  const std::string assets =
      R"(,"assets":[{"name":"a-windows-nsis.exe"},{"name":"b-windows-nsis.exe","browser_download_url":"https://d/b"},)"
      R"({"name":"c-windows-exe.exe","browser_download_url":"https://d/c"},{"name":"d-android-apk.apk","browser_download_url":"https://d/d"},)"
      R"({"name":"sha256sums","browser_download_url":"https://d/lower"},{"name":"SHA256SUMS","browser_download_url":"https://d/sums"}])";
  struct Case {
    std::optional<yvex::InstallKind> kind;
    const char* download;
    std::optional<std::string> name;
  };
  const Case cases[] = {{yvex::InstallKind::WindowsNsis, "https://d/b", "b-windows-nsis.exe"},
                        {yvex::InstallKind::WindowsExe, "https://d/c", "c-windows-exe.exe"},
                        {yvex::InstallKind::AndroidApk, "https://d/d", "d-android-apk.apk"},
                        {std::nullopt, "https://example.example/r", std::nullopt}};
  // The sums file is found for each kind, even where no asset is chosen and the download falls
  // back to the page.
  for (const Case& c : cases) {
    auto got = yvex::parse_release(upd_release_doc("0.1.7", assets), c.kind);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->download_url, c.download);
    EXPECT_EQ(got->asset_name, c.name);
    EXPECT_EQ(got->sums_url, "https://d/sums");
  }
  // An assets value that is not an array counts as no assets and does not spoil the release.
  auto none = yvex::parse_release(upd_release_doc("0.1.7", R"(,"assets":{"name":"x"})"), yvex::InstallKind::WindowsExe);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->download_url, "https://example.example/r");
  EXPECT_FALSE(none->asset_name);
  EXPECT_FALSE(yvex::is_sums_asset("sha256sums"));
}

TEST(UpdateCheck, ThisPlatformOffersThePageAsTheDownload) {
  UpdFixture f;
  f.serve(upd_release_doc("0.1.7", R"(,"assets":[{"name":"x-windows-exe.exe","browser_download_url":"https://d/x"}])"));
  auto got = yvex::check_for_update(f.inputs);
  ASSERT_TRUE(got);
  // The only kind this platform answers is the other system's plain copy, whose asset is no
  // program here: the check asks for none and Download opens the page.
  EXPECT_EQ(yvex::install_kind(), yvex::InstallKind::WindowsExe);
  EXPECT_EQ(got->download_url, got->page_url);
  EXPECT_FALSE(got->asset_name);
}

TEST(UpdateCheck, EnvironmentDocumentReplacesTheNetwork) {
  UpdFixture f;
  // The server and the cache both differ from the document, so use of either would show: 0.1.9 as
  // the answer, a request counted, or the cache rewritten.
  f.serve(upd_release_doc("0.1.9"));
  f.write_cache("{}");
  auto doc = f.dir.path() / "doc.json";
  ASSERT_TRUE(yvex::write_file_safely(doc, upd_release_doc("v0.1.7")));
  f.inputs.env = yvex_testkit::fake_env({{"YVEX_UPDATE_JSON", doc.string()}});
  auto got = yvex::check_for_update(f.inputs);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->version, "0.1.7");
  EXPECT_EQ(f.server.request_count(), 0u);
  EXPECT_EQ(yvex_testkit::read_text(f.cache()), "{}");

  // A FIFO is refused at once, not waited on.
  auto fifo = f.dir.path() / "fifo";
  // A blocking open for reading would wait for a writer, and none ever comes here, so the check
  // would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  f.inputs.env = yvex_testkit::fake_env({{"YVEX_UPDATE_JSON", fifo.string()}});
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(yvex::check_for_update(f.inputs));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Arming works in two steps: arm_update_check picks Off or Pending from the configuration and
// environment, then start_update_check turns Pending into Off or Started from the settings store.
TEST(UpdateCheck, Arming) {
  yvex::PortConfig config;
  auto none = yvex_testkit::fake_env({});
  auto empty = yvex_testkit::fake_env({{"YVEX_UPDATE_JSON", ""}});
  config.update_check = false;
  EXPECT_EQ(yvex::arm_update_check(config, none), yvex::UpdateCheckState::Off);
  config.update_check = true;
  EXPECT_EQ(yvex::arm_update_check(config, none), yvex::UpdateCheckState::Pending);
  // Setting anm makes this a tool run, which does not check for updates unless YVEX_UPDATE_JSON is
  // present in the environment.
  yvex::PortConfig tool = config;
  tool.anm = "a";
  ASSERT_TRUE(yvex::is_tool_run(tool));
  EXPECT_EQ(yvex::arm_update_check(tool, none), yvex::UpdateCheckState::Off);
  EXPECT_EQ(yvex::arm_update_check(tool, empty), yvex::UpdateCheckState::Pending);

  // The store's slot switched off before the first frame: Off, and no worker.
  UpdFixture f;
  f.serve(upd_release_doc("0.1.7"));
  yvex::SettingsStore store = yvex::store_from_config(config);
  store.dirs.config_dir = f.dir.path();
  // The store was built from a configuration with the check on; the slot's value at start decides,
  // not the earlier Pending.
  yvex::find_slot(store, "update_check").current = yvex::SettingValue::of_bool(false);
  yvex::UpdateCheckFields fields;
  fields.state = yvex::UpdateCheckState::Pending;
  yvex::start_update_check(fields, store, {}, f.inputs);
  EXPECT_EQ(fields.state, yvex::UpdateCheckState::Off);
  EXPECT_FALSE(fields.result);

  // On: the worker fills the slot and asks for a repaint.
  yvex::find_slot(store, "update_check").current = yvex::SettingValue::of_bool(true);
  fields.state = yvex::UpdateCheckState::Pending;
  // The callback shares ownership of the counter, which is atomic because the worker raises it
  // while this thread polls.
  auto repainted = std::make_shared<std::atomic<int>>(0);
  yvex::start_update_check(fields, store, [repainted] { ++*repainted; }, f.inputs);
  EXPECT_EQ(fields.state, yvex::UpdateCheckState::Started);
  // Waits at most 5 seconds (500 times 10 ms). The result is read only after the repaint request,
  // by which time the worker has filled it.
  for (int i = 0; i < 500 && repainted->load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(repainted->load(), 1);
  auto got = yvex::read_update_result(fields.result);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->version, "0.1.7");
  EXPECT_FALSE(fields.installed_by_installer);
}

}  // namespace
