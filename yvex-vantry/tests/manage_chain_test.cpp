// Repository lookup, the dependency chain, the fetch of a language's chain into the download
// cache and the server's list of languages, all against patch repositories served over TLS.
#include <algorithm>
#include <fstream>

#include <fmt/ranges.h>
#include <gtest/gtest.h>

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

// The client starts out knowing the test server's "/root/" as repository "root" and trusts that
// server's certificate. The sleeper does nothing, so pauses between attempts cost no time. The
// client does not keep the server alive, so the server must be declared first and outlive it.
std::shared_ptr<PatchClient> chain_client(const tk::HttpsServer& server, std::chrono::milliseconds limit = 10s) {
  PatchClientOptions o;
  o.server_base = server.url("/root/");
  o.server_domain = "patches.example.org";
  o.root_repository = "root";
  o.ca_pem = server.ca_pem();
  o.time_limit = limit;
  o.sleeper = [](std::chrono::milliseconds) {};
  return default_patch_servers(o);
}

// Paths are compared as they were sent, so a name with a space has to be asked for as "%20".
std::size_t chain_requests_of(const tk::HttpsServer& server, const std::string& path) {
  std::size_t n = 0;
  for (const auto& r : server.requests()) n += r.path == path;
  return n;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string chain_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> chain_ids(const std::vector<FetchedPatch>& chain) {
  std::vector<std::string> out;
  for (const auto& p : chain) out.push_back(p.patch);
  return out;
}

TEST(PatchNeighbours, AddressesAreFilteredTrimmedAndTheBuiltInDomainGoesFirst) {
  const Json repo = Json::parse(R"({"neighbors": ["http://plain.example/", "https:/", 5, "https://",
      "https://a.example.org///", "https://b.example/x", "https://b.example/x"]})");
  EXPECT_EQ(neighbour_urls(repo), (std::vector<std::string>{"https:/", "https://a.example.org/", "https://b.example/x/",
                                                            "https://b.example/x/"}));
  EXPECT_TRUE(neighbour_urls(Json::parse(R"({"neighbors": {"a": 1}})")).empty());
  EXPECT_TRUE(neighbour_urls(Json::object()).empty());

  std::vector<std::string> urls = {"https://one.other/", "https://a.patches.example.org/", "https://two.other/",
                                   "https://b.patches.example.org/r/"};
  // Hosts under the given domain move to the front, and both groups keep their inner order.
  order_neighbours(urls, "patches.example.org");
  EXPECT_EQ(urls, (std::vector<std::string>{"https://a.patches.example.org/", "https://b.patches.example.org/r/",
                                            "https://one.other/", "https://two.other/"}));
}

TEST(PatchRepositories, TheRootNeedsNoLookupAndNeighboursAreProbedAndRemembered) {
  tk::HttpsServer server;
  const std::string dead = server.url("/dead/");  // every document 404
  const std::string thief = server.url("/thief/");
  const std::string other = server.url("/other/");
  // The order matters: the search must get past a neighbour that does not answer and one claiming
  // the id "root" before it reaches the wanted one.
  tk::mount_patch_repo(server, "/root/", {.id = "root", .neighbours = {dead, thief, other}});
  tk::mount_patch_repo(server, "/thief/", {.id = "root"});
  tk::mount_patch_repo(server, "/other/", {.id = "other"});
  auto client = chain_client(server);

  auto root = find_repository_server(*client, "root");
  ASSERT_TRUE(root);
  EXPECT_EQ(*root, server.url("/root/"));
  // The root's address comes from the options, so finding it must not touch the network.
  EXPECT_EQ(server.request_count(), 0u);

  auto found = find_repository_server(*client, "other");
  ASSERT_TRUE(found) << found.error().chain();
  EXPECT_EQ(*found, other);
  // The neighbour claiming the root's id does not take the root's place.
  EXPECT_EQ(client->servers.at("root"), server.url("/root/"));
  // A failing document is asked for three times before the neighbour is given up.
  EXPECT_EQ(chain_requests_of(server, "/dead/repo.js"), 3u);

  // Known now: no request. Unknown: the stored list, without the dead neighbour again.
  const std::size_t before = server.request_count();
  ASSERT_TRUE(find_repository_server(*client, "other"));
  EXPECT_EQ(server.request_count(), before);
  auto missing = find_repository_server(*client, "nowhere");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().chain(), "repo nowhere is not among the neighbours of repository root");
  EXPECT_EQ(chain_requests_of(server, "/root/repo.js"), 1u);
  EXPECT_EQ(chain_requests_of(server, "/dead/repo.js"), 3u);
}

TEST(PatchRepositories, NoNeighboursFailsOnceAndTheRootListIsNotFetchedAgain) {
  tk::HttpsServer server;
  tk::mount_patch_repo(server, "/root/", {.id = "root"});
  auto client = chain_client(server);
  // The second round must give the same error from what the client remembers, so the total stays
  // at one request for both lookups.
  for (int i = 0; i < 2; ++i) {
    auto got = find_repository_server(*client, "far");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().chain(), "repo far is not among the neighbours of repository root");
  }
  EXPECT_EQ(server.request_count(), 1u);
}

// Patches of the root repository by id → dependencies.
tk::PatchRepoSpec chain_graph(const std::vector<std::pair<std::string, std::vector<std::string>>>& graph) {
  tk::PatchRepoSpec repo{.id = "root"};
  for (const auto& [id, deps] : graph) repo.patches.push_back({.id = id, .dependencies = deps});
  return repo;
}

TEST(PatchDependencies, ChainsComeDependenciesFirstEachOnceWithinTheDepth) {
  struct Case {
    std::vector<std::pair<std::string, std::vector<std::string>>> graph;
    std::vector<std::string> chain;
    std::size_t warnings;
  };
  // Ten patches in a row, p0 needing p1 and so on up to p9. The start is depth 0 and p8 at depth 8
  // is the last one taken, so the expected chain has nine entries and p9 is never requested.
  std::vector<std::pair<std::string, std::vector<std::string>>> line;
  for (int i = 0; i < 10; ++i) line.push_back({fmt::format("p{}", i), i < 9 ? std::vector{fmt::format("p{}", i + 1)} : std::vector<std::string>{}});
  // In the second graph both p0 and b need c, which appears once and before both. The third is a
  // cycle, which ends because p0 is already being handled when b names it.
  const Case cases[] = {
      {{{"p0", {}}}, {"p0"}, 0},
      {{{"p0", {"b", "c"}}, {"b", {"c"}}, {"c", {}}}, {"c", "b", "p0"}, 0},
      {{{"p0", {"b"}}, {"b", {"p0"}}}, {"b", "p0"}, 0},
      {line, {"p8", "p7", "p6", "p5", "p4", "p3", "p2", "p1", "p0"}, 0},
      // A missing dependency named twice, one of them through another repository.
      {{{"p0", {"gone", "b", "far/x"}}, {"b", {"gone"}}}, {"b", "p0"}, 2},
  };
  for (const Case& c : cases) {
    tk::HttpsServer server;
    tk::mount_patch_repo(server, "/root/", chain_graph(c.graph));
    auto client = chain_client(server);
    tk::RecordingReporter report;
    // The chain is gathered in the context across the recursive calls, so every run needs a fresh
    // one. The last argument of the resolver is the depth it starts at.
    ChainContext context{.report = report};
    // Missing dependencies are reported as warnings and the resolution still succeeds; the patches
    // that were found stay in the chain.
    ASSERT_TRUE(resolve_patch_dependencies(*client, "root", "p0", context, 0));
    EXPECT_EQ(chain_ids(context.chain), c.chain);
    EXPECT_EQ(report.steps().size(), c.warnings) << fmt::format("{}", fmt::join(report.steps(), "\n"));
    EXPECT_EQ(chain_requests_of(server, "/root/p9/patch.js"), 0u);
  }
  tk::HttpsServer server;
  tk::mount_patch_repo(server, "/root/", chain_graph({{"p0", {"gone"}}}));
  auto client = chain_client(server);
  tk::RecordingReporter report;
  ChainContext context{.report = report};
  ASSERT_TRUE(resolve_patch_dependencies(*client, "root", "p0", context, 0));
  ASSERT_EQ(report.steps().size(), 1u);
  EXPECT_TRUE(report.steps()[0].starts_with(fmt::format("  dependency root/gone: GET {}", server.url("/root/gone/patch.js"))))
      << report.steps()[0];
  ChainContext start{.report = report};
  // The starting patch is different from a dependency: if it is absent, the whole resolution
  // fails.
  EXPECT_FALSE(resolve_patch_dependencies(*client, "root", "absent", start, 0));
}

TEST(PatchDocuments, BrokenDocumentsGiveTheirReadersErrors) {
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  struct Case {
    std::optional<std::string> patch_js, files_js;
    std::string starts;
  };
  const Case cases[] = {
      {"not json", {}, "patch.js"},
      {"[1]", {}, "patch.js: not a JSON object"},
      {deep, {}, "patch.js"},
      {{}, "{", "files.js"},
      {{}, "\"text\"", "files.js: not a JSON object"},
      {{}, "{\"a\":" + deep + "}", "files.js"},
  };
  for (const Case& c : cases) {
    tk::HttpsServer server;
    // A document left unset in the case is served in its normal form, so exactly one of the two is
    // broken and the error must begin with its name.
    tk::mount_patch_repo(server, "/root/", {.id = "root", .patches = {{.id = "lang_de", .patch_js = c.patch_js, .files_js = c.files_js}}});
    auto client = chain_client(server);
    tk::TempDir dir("chain-broken");
    tk::RecordingReporter report;
    auto got = fetch_translation_chain(*client, "lang_de", dir.path() / "vantry", report);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().chain().starts_with(c.starts)) << got.error().chain();
    // Both documents are read before anything is written, so a failure must not even leave the
    // root folder behind.
    EXPECT_FALSE(fs::exists(dir.path() / "vantry"));
  }
  // files.js values that are no 32-bit numbers are left out; the rest is fetched.
  tk::HttpsServer server;
  tk::RepoPatch lang{.id = "lang_de"};
  lang.add("stringdefs.js", "{}");
  // Only the first entry is valid and carries the real CRC-32 of the served bytes. The others are
  // a fraction, a number too large, a negative and a string. The server has none of those files,
  // so keeping one would make the fetch fail. The doubled braces are the formatter's escape for
  // single ones.
  lang.files_js = fmt::format(R"({{"stringdefs.js": {}, "yvex/a.jdiff": 1.5, "yvex/b.jdiff": 99999999999999999999, "yvex/c.jdiff": -1, "yvex/d.jdiff": "7"}})",
                              yvex::crc32(lang.files[0].bytes));
  tk::mount_patch_repo(server, "/root/", {.id = "root", .patches = {lang}});
  auto client = chain_client(server);
  tk::TempDir dir("chain-numbers");
  tk::RecordingReporter report;
  auto got = fetch_translation_chain(*client, "lang_de", dir.path(), report);
  ASSERT_TRUE(got) << got.error().chain();
  EXPECT_TRUE(fs::exists(got->cache_dir / "stringdefs.js"));
}

// A language patch on top of a second language patch and a base patch, with fonts, pictures
// and per-game documents.
struct ChainRepo {
  tk::HttpsServer server;
  tk::PatchRepoSpec repo{.id = "root"};
  // Finds the patch or adds it. Adding may move the stored patches, so finish with one reference
  // before asking for a new id, as chain_fill does, and look the patch up again later.
  tk::RepoPatch& patch(const std::string& id) {
    for (auto& p : repo.patches)
      if (p.id == id) return p;
    return repo.patches.emplace_back(tk::RepoPatch{.id = id});
  }
  // Edits to the patches reach the server only through this call, so a test that changes one must
  // mount again.
  void mount() { tk::mount_patch_repo(server, "/root/", repo); }
  std::size_t file_requests() const {
    std::size_t n = 0;
    // The three kinds of metadata document are left out of the count. A per-game document such as
    // yvex.js still counts as a file.
    for (const auto& r : server.requests())
      n += !(r.path.ends_with("/patch.js") || r.path.ends_with("/files.js") || r.path.ends_with("/repo.js"));
    return n;
  }
};

// Sets up competing entries on purpose. Two patches hold yvex/msg1.jdiff with different content,
// to show that neither overwrites the other, and two name a font face, to show that the language
// patch wins over its base.
void chain_fill(ChainRepo& r) {
  auto& base = r.patch("base_yvex");
  base.add("yvex/base.jdiff", "{}").add("yvex.js", R"({"font": "Base Face"})");
  base.fonts = {"basefont.ttf"};
  base.add("basefont.ttf", "BASEFONT");
  auto& en = r.patch("lang_en");
  en.dependencies = {"base_yvex"};
  en.add("yvex/msg1.jdiff", "{\"1\": {}}").add("yvex/title.PNG", "png-bytes");
  auto& de = r.patch("lang_de");
  de.title = "Deutsch";
  de.dependencies = {"lang_en", "base_yvex"};
  de.add("stringdefs.js", "{}").add("yvex/msg1.jdiff", "{\"2\": {}}").add("yvex.js", R"({"font": "Noto Sans"})");
  de.add("yvex/readme.txt", "not fetched").add("Font Name.TTF", "FONT").add("yvex/fonts/a.otf", "OTF");
  de.add("yvex/x y.jdiff", "{}");
  // One name for each outcome: two that are downloaded, one in a foreign folder, one with an
  // unsupported ending and one that is declared but not served.
  de.fonts = {"Font Name.TTF", "yvex/fonts/a.otf", "other/a.ttf", "a.woff", "gone.ttf"};
}

TEST(PatchChainFetch, AChainLandsInItsRevisionFolderWithFontsFaceAndSource) {
  ChainRepo r;
  chain_fill(r);
  r.mount();
  auto client = chain_client(r.server);
  tk::TempDir dir("chain-fetch");
  const fs::path root = dir.path() / "vantry";
  tk::RecordingReporter report;
  auto got = fetch_translation_chain(*client, "lang_de", root, report);
  ASSERT_TRUE(got) << got.error().chain();
  const auto& de = r.patch("lang_de");
  const auto& en = r.patch("lang_en");
  const std::string de_files = tk::patch_repo_files_js(de), en_files = tk::patch_repo_files_js(en);
  // The revision covers the files.js texts of the language patches in chain order, dependency
  // first. The base patch takes no part in it, so hashing the texts in the other order or adding
  // the base would give a different folder.
  const std::string both = en_files + de_files;
  const std::string revision = patch_revision(std::span(reinterpret_cast<const std::uint8_t*>(both.data()), both.size()));
  EXPECT_EQ(got->cache_dir, root / "lang_de" / revision);
  const fs::path cache = got->cache_dir;
  // The folders are listed dependency first and the requested patch last. The same file name can
  // therefore exist in both, as the two msg1.jdiff checks below show.
  EXPECT_EQ(got->patch_dirs, (std::vector<fs::path>{cache / "base" / "lang_en", cache}));
  EXPECT_EQ(got->title, "Deutsch");
  EXPECT_EQ(chain_text(cache / "yvex/msg1.jdiff"), "{\"2\": {}}");
  EXPECT_EQ(chain_text(cache / "base/lang_en/yvex/msg1.jdiff"), "{\"1\": {}}");
  EXPECT_EQ(chain_text(cache / "base/lang_en/yvex/title.PNG"), "png-bytes");
  EXPECT_EQ(chain_text(cache / "yvex/x y.jdiff"), "{}");
  // The name is stored with its space but requested percent-encoded.
  EXPECT_EQ(chain_requests_of(r.server, "/root/lang_de/yvex/x%20y.jdiff"), 1u);
  EXPECT_FALSE(fs::exists(cache / "yvex/readme.txt"));
  EXPECT_FALSE(fs::exists(cache / "base" / "base_yvex"));  // not a language patch
  // The per-game document twice: as a selected file and for the face search.
  EXPECT_EQ(chain_text(cache / "yvex.js"), R"({"font": "Noto Sans"})");
  EXPECT_EQ(chain_text(cache / "fonts/root_lang_de/yvex.js"), R"({"font": "Noto Sans"})");
  EXPECT_EQ(chain_requests_of(r.server, "/root/lang_de/yvex.js"), 2u);
  EXPECT_EQ(chain_requests_of(r.server, "/root/base_yvex/yvex.js"), 0u);  // the face was found first
  ASSERT_TRUE(got->fonts.face);
  EXPECT_EQ(got->fonts.face->source, "root/lang_de");
  EXPECT_EQ(got->fonts.face->family, "Noto Sans");
  EXPECT_EQ(chain_requests_of(r.server, "/root/lang_de/Font%20Name.TTF"), 1u);
  EXPECT_EQ(chain_text(cache / "fonts/root_lang_de/Font Name.TTF"), "FONT");
  EXPECT_EQ(chain_text(cache / "fonts/root_lang_de/yvex/fonts/a.otf"), "OTF");
  EXPECT_EQ(chain_text(cache / "fonts/root_base_yvex/basefont.ttf"), "BASEFONT");
  std::vector<std::pair<std::string, std::string>> fonts;
  for (const auto& f : got->fonts.fonts) fonts.emplace_back(f.file, f.status);
  // Last chain entry first; within a patch in the order of the names.
  EXPECT_EQ(fonts, (std::vector<std::pair<std::string, std::string>>{
                       {"Font Name.TTF", "downloaded"},
                       {"a.woff", "for another game, skipped"},
                       {"gone.ttf", "declared, not on the server"},
                       {"other/a.ttf", "for another game, skipped"},
                       {"yvex/fonts/a.otf", "downloaded"},
                       {"basefont.ttf", "downloaded"}}));
  // files.js is kept byte for byte, the same text that went into the revision.
  EXPECT_EQ(chain_text(cache / "files.js"), de_files);
  EXPECT_EQ(chain_text(cache / "patch.js"),
            "{\n  \"dependencies\": [\n    \"lang_en\",\n    \"base_yvex\"\n  ],\n  \"fonts\": {\n    \"Font Name.TTF\": true,\n"
            "    \"a.woff\": true,\n    \"gone.ttf\": true,\n    \"other/a.ttf\": true,\n    \"yvex/fonts/a.otf\": true\n  },\n"
            "  \"id\": \"lang_de\",\n  \"title\": \"Deutsch\"\n}");
  const std::string source = chain_text(cache / "SOURCE.txt");
  // The retrieval time changes from run to run, so only the text before and after it is compared.
  EXPECT_TRUE(source.starts_with(fmt::format("url {}\nretrieved 20", r.server.url("/root/lang_de/")))) << source;
  EXPECT_TRUE(source.ends_with(fmt::format(" UTC\nrevision {}\n", revision))) << source;
  const auto steps = report.steps();
  // The nine are two files from lang_en, four from lang_de (stringdefs.js, msg1.jdiff, yvex.js and
  // "x y.jdiff") and three downloaded fonts. The extra copy of yvex.js for the face search is not
  // counted.
  EXPECT_NE(std::find(steps.begin(), steps.end(),
                      fmt::format("lang_de revision {}: 9 files ({}, {}) in {}", revision, r.server.url("/root/lang_de/"),
                                  kLicenceName, cache.string())),
            steps.end())
      << fmt::format("{}", fmt::join(steps, "\n"));
  // The face search reported no progress: the first report is the main run's (0, n).
  ASSERT_FALSE(report.progress_reports().empty());
  EXPECT_EQ(report.progress_reports()[0], std::make_pair(std::uint64_t{0}, std::uint64_t{9}));

  // Again: nothing intact is fetched, SOURCE.txt stays; a link put in its place would be
  // replaced without touching its target.
  std::ofstream(cache / "SOURCE.txt") << "first";
  const std::size_t files_before = r.file_requests();
  tk::RecordingReporter again;
  auto second = fetch_translation_chain(*client, "lang_de", root, again);
  ASSERT_TRUE(second) << second.error().chain();
  EXPECT_EQ(second->cache_dir, cache);
  // Only metadata may be requested again; even the copy of yvex.js used for the face search has to
  // come from the cache.
  EXPECT_EQ(r.file_requests(), files_before);
  EXPECT_EQ(chain_text(cache / "SOURCE.txt"), "first");
  fs::remove(cache / "SOURCE.txt");
  const fs::path target = dir.path() / "elsewhere.txt";
  std::ofstream(target) << "untouched";
  // Opening the link for writing would change the file it points to. The run must put a regular
  // file in its place, which the three checks after the fetch confirm.
  fs::create_symlink(target, cache / "SOURCE.txt");
  ASSERT_TRUE(fetch_translation_chain(*client, "lang_de", root, again));
  EXPECT_FALSE(fs::is_symlink(cache / "SOURCE.txt"));
  EXPECT_TRUE(chain_text(cache / "SOURCE.txt").starts_with("url "));
  EXPECT_EQ(chain_text(target), "untouched");

  // A changed files.js is a new revision in a folder of its own; the old one stays.
  r.patch("lang_de").add("yvex/msg2.jdiff", "{}");
  r.mount();
  auto third = fetch_translation_chain(*client, "lang_de", root, again);
  ASSERT_TRUE(third) << third.error().chain();
  EXPECT_NE(third->cache_dir, cache);
  EXPECT_TRUE(fs::exists(cache / "files.js"));
}

TEST(PatchChainFetch, BadIdsUnsafeNamesAndTooManyFilesAreRefused) {
  // An empty suffix, capitals with a hyphen, a wrong prefix and path characters are all refused
  // before the first request. The root folder given here is therefore never used.
  for (const char* id : {"lang_", "lang_pt-BR", "base_lang", "lang_../x"}) {
    tk::HttpsServer server;
    auto client = chain_client(server);
    tk::RecordingReporter report;
    auto got = fetch_translation_chain(*client, id, "/nonexistent", report);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().chain(), fmt::format("{}: not a lang_xx patch id", id));
    EXPECT_EQ(server.request_count(), 0u);
  }
  {
    // Names that would leave the cache folder, or that are not plain, are never requested.
    ChainRepo r;
    auto& de = r.patch("lang_de");
    de.add("stringdefs.js", "{}");
    // These names stand in files.js only. They cover climbing out at the start and in the middle,
    // an absolute path, a non-ASCII letter, a blank segment and an empty one.
    de.listed_only = {"../yvex/evil.jdiff", "yvex/../../evil.jdiff", "/yvex/abs.jdiff", "yvex/\xc3\xa9.jdiff",
                      "yvex/ /a.jdiff", "yvex//b.jdiff"};
    de.fonts = {"../evil.ttf", "/abs.ttf"};
    r.mount();
    auto client = chain_client(r.server);
    tk::TempDir dir("chain-unsafe");
    tk::RecordingReporter report;
    auto got = fetch_translation_chain(*client, "lang_de", dir.path() / "vantry", report);
    ASSERT_TRUE(got) << got.error().chain();
    // The single file request is for stringdefs.js. The unsafe names are passed over quietly, and
    // the fetch itself succeeds.
    EXPECT_EQ(r.file_requests(), 1u);
    std::size_t written = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) written += e.is_regular_file();
    EXPECT_EQ(written, 4u);  // stringdefs.js, files.js, patch.js, SOURCE.txt
    for (const auto& f : got->fonts.fonts) EXPECT_EQ(f.status, "for another game, skipped");
  }
  // The limit is inclusive: 5000 files pass and 5001 are refused.
  for (const std::size_t count : {kChainFileCountLimit, kChainFileCountLimit + 1}) {
    // The files are in the cache already, so the limit is judged without 5,000 downloads.
    ChainRepo r;
    auto& de = r.patch("lang_de");
    for (std::size_t i = 0; i < count; ++i) de.add(fmt::format("yvex/m{}.jdiff", i), fmt::format("{}", i));
    r.mount();
    const std::string files_js = tk::patch_repo_files_js(de);
    const std::string revision = patch_revision(std::span(reinterpret_cast<const std::uint8_t*>(files_js.data()), files_js.size()));
    tk::TempDir dir("chain-count");
    // The folder must be the one the fetch will work out for itself, so the revision is computed
    // from the same files.js text the server hands out.
    const fs::path cache = dir.path() / "lang_de" / revision;
    fs::create_directories(cache / "yvex");
    // The stream writes the number in the same decimal form as the served content, so the cached
    // files match their checksums and none is fetched.
    for (std::size_t i = 0; i < count; ++i) std::ofstream(cache / fmt::format("yvex/m{}.jdiff", i)) << i;
    auto client = chain_client(r.server);
    tk::RecordingReporter report;
    auto got = fetch_translation_chain(*client, "lang_de", dir.path(), report);
    EXPECT_EQ(r.file_requests(), 0u);
    if (count == kChainFileCountLimit) {
      ASSERT_TRUE(got) << got.error().chain();
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().chain(), "lang_de: 5001 files listed, more than 5000");
      // SOURCE.txt must be missing after a refusal, so its presence does not vouch for an
      // incomplete folder.
      EXPECT_FALSE(fs::exists(cache / "SOURCE.txt"));
    }
  }
}

TEST(PatchChainFetch, FailedDownloadsEndTheFetchWithEveryFailure) {
  ChainRepo r;
  auto& de = r.patch("lang_de");
  de.add("stringdefs.js", "{}");
  // Both names are listed but not served, so two downloads fail while stringdefs.js succeeds.
  de.listed_only = {"yvex/a.jdiff", "yvex/b.jdiff"};
  r.mount();
  auto client = chain_client(r.server);
  tk::TempDir dir("chain-failed");
  tk::RecordingReporter report;
  auto got = fetch_translation_chain(*client, "lang_de", dir.path(), report);
  ASSERT_FALSE(got);
  const std::string text = got.error().chain();
  EXPECT_TRUE(text.starts_with("lang_de: GET ")) << text;
  // One failure does not hide the other: both are joined with "; " behind the patch id. The test
  // searches for each name separately and so does not depend on which failed first.
  EXPECT_NE(text.find("; GET "), std::string::npos) << text;
  EXPECT_NE(text.find("a.jdiff"), std::string::npos);
  EXPECT_NE(text.find("b.jdiff"), std::string::npos);
}

TEST(PatchServerList, LanguagesAreSurveyedAndFoldedWithTheirBases) {
  ChainRepo r;
  tk::RepoPatch& ex = r.patch("lang_ex");  // the files/images example
  ex.add("yvex/a.jdiff", "{}").add("yvex/pic.PNG", "p").add("yvex/pic.jpeg", "j").add("themes.js", "{}");
  ex.add("yvex/../x.png", "u");
  // The dependencies mix a base patch, a patch of another repository, a usable language and the
  // patch itself; only lang_img may remain as a base in the final list.
  ex.dependencies = {"base_x", "far/lang_zz", "lang_img", "lang_ex"};
  r.patch("lang_img").add("yvex/one.png", "1").add("yvex/two.jpg", "2");
  auto& many = r.patch("lang_many");
  for (int i = 0; i < 50; ++i) many.add(fmt::format("yvex/f{}.jdiff", i), "{}");
  // This patch lists nothing that can be imported and the next has a files.js that is no object.
  // Both must be missing from the list without making the whole listing fail.
  r.patch("lang_empty").add("readme.txt", "-");
  r.patch("lang_broken").files_js = "[]";
  auto& nopatch = r.patch("lang_nopatch");
  nopatch.add("yvex/n.jdiff", "{}");
  nopatch.dependencies = {"lang_ex"};
  // Without its patch.js the dependency named above cannot be learned, so this language is still
  // listed but has no bases.
  nopatch.serve_patch_js = false;
  // A line of ten: the first lists only the eight reached first.
  for (int i = 0; i < 10; ++i) {
    auto& p = r.patch(fmt::format("lang_l{}", i));
    p.add(fmt::format("yvex/l{}.jdiff", i), "{}");
    if (i < 9) p.dependencies = {fmt::format("lang_l{}", i + 1)};
  }
  r.patch("base_x").add("yvex/b.jdiff", "{}");
  // The patch is looked up again here, because the reference taken at the start may have become
  // invalid while the others were added.
  r.patch("lang_ex").title = "Example";
  r.mount();
  auto client = chain_client(r.server);
  {
    // The example's own survey: only the diff file; one picture (the four-letter extension and
    // the unsafe path do not count); its language dependencies as listed.
    const std::vector<ServerPatch> one = {{"lang_ex", "Example"}};
    // Surveying one patch alone shows the raw findings before folding. The patch's dependency on
    // itself is still there, while the base and the foreign repository are already gone.
    SurveyShared shared{.patches = one, .client = *client};
    survey_server_patches(shared);
    const ServerPatchInfo& info = shared.results.at("lang_ex");
    EXPECT_EQ(info.files, (std::set<std::string>{"yvex/a.jdiff"}));
    EXPECT_EQ(info.image_count, 1u);
    EXPECT_EQ(info.language_dependencies, (std::vector<std::string>{"lang_img", "lang_ex"}));
    EXPECT_EQ(info.title, "Example");
  }
  auto got = list_server_translations(*client);
  ASSERT_TRUE(got) << got.error().chain();
  // The map is for looking entries up by id; the separate vector keeps the order in which they
  // were returned, which the map would hide by sorting.
  std::map<std::string, ServerTranslation> by_id;
  std::vector<std::string> order;
  for (const auto& t : *got) {
    by_id[t.id] = t;
    order.push_back(t.id);
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_FALSE(by_id.contains("base_x"));
  EXPECT_FALSE(by_id.contains("lang_empty"));
  EXPECT_FALSE(by_id.contains("lang_broken"));
  const ServerTranslation& e = by_id.at("lang_ex");
  EXPECT_EQ(e.title, "Example");
  EXPECT_EQ(e.bases, (std::vector<std::string>{"lang_img"}));  // itself once, other repositories and bases out
  EXPECT_EQ(e.file_count, 1u);
  // The total adds the files of the bases to its own: one here plus none from lang_img.
  EXPECT_EQ(e.total_files, 1u);
  // Picture counts are not added up, which would give 3.
  EXPECT_EQ(e.images, 2u);  // lang_img's two; its own count is 1
  const std::string ex_files = tk::patch_repo_files_js(r.patch("lang_ex"));
  // This revision covers the patch's own files.js alone, whereas a fetch also mixes in those of
  // the language dependencies. For a language with such bases the two values differ.
  EXPECT_EQ(e.revision, patch_revision(std::span(reinterpret_cast<const std::uint8_t*>(ex_files.data()), ex_files.size())));
  EXPECT_EQ(by_id.at("lang_img").file_count, 0u);
  EXPECT_EQ(by_id.at("lang_img").images, 2u);
  EXPECT_EQ(by_id.at("lang_many").file_count, 47u);
  EXPECT_EQ(by_id.at("lang_many").total_files, 47u);
  EXPECT_TRUE(by_id.at("lang_nopatch").bases.empty());
  const auto& l0 = by_id.at("lang_l0");
  EXPECT_EQ(l0.bases, (std::vector<std::string>{"lang_l1", "lang_l2", "lang_l3", "lang_l4", "lang_l5", "lang_l6",
                                                "lang_l7", "lang_l8"}));
  // One file of its own and one from each of the eight bases; the tenth patch of the line is not
  // counted.
  EXPECT_EQ(l0.total_files, 9u);
}

TEST(PatchServerList, ARepoJsWithoutAPatchObjectIsRefusedAndOnlyLanguagesAreListed) {
  const std::string deep = "{\"patches\": " + std::string(10000, '[') + std::string(10000, ']') + "}";
  // The first two are valid objects without a usable patches object and share one message. For the
  // broken and the deep document only the prefix is fixed, because the rest is the parser's
  // wording.
  const std::pair<std::string, std::string> refusals[] = {
      {R"({"patches": ["lang_de"]})", "repo.js: no patches"},
      {R"({"id": "root"})", "repo.js: no patches"},
      {"[1, 2]", "repo.js: not a JSON object"},
      {"{\"patches\": ", "repo.js: "},
      {deep, "repo.js: "},
  };
  for (const auto& [doc, error] : refusals) {
    tk::HttpsServer server;
    tk::mount_patch_repo(server, "/root/", {.id = "root", .repo_js = doc});
    auto client = chain_client(server);
    auto got = list_server_translations(*client);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().chain().starts_with(error)) << got.error().chain();
  }
  tk::HttpsServer server;
  // None of these ids is a language: one lacks the prefix, one has nothing after it and one uses
  // capitals. The result is an empty list and not an error, and the single request shows that no
  // patch was surveyed.
  tk::mount_patch_repo(server, "/root/", {.id = "root", .repo_js = R"({"patches": {"base": "B", "lang_": "", "lang_DE": ""}})"});
  auto client = chain_client(server);
  auto got = list_server_translations(*client);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
  EXPECT_EQ(server.request_count(), 1u);
  // Nothing is mounted on this server, so fetching repo.js itself fails and the error tells of the
  // request instead of the document.
  tk::HttpsServer down;
  auto failing = chain_client(down);
  auto failed = list_server_translations(*failing);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().chain().starts_with("GET ")) << failed.error().chain();
}

}  // namespace
