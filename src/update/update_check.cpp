/*
 * Finds out whether a release newer than the running program exists, and leaves it in a
 * mutex-guarded slot for the interface. arm_update_check decides whether a check is wanted, and
 * start_update_check then runs check_for_update on a detached thread, or in place when
 * YVEX_UPDATE_JSON names a file. The reply comes from that file, a cache less than a day old, or
 * the network. It is then parsed and its version compared with kProgramVersion; a reply that
 * cannot be used ends as "no update", not as an error shown to the user.
 */
#include "yvex_app/update/update_check.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "yvex/file.hpp"
#include "yvex/log.hpp"
#include "yvex/text.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_app/settings/settings_store.hpp"
#include "yvex_app/shell/crashlog.hpp"
#include <yvex_net/https.hpp>

namespace yvex {

namespace {

constexpr std::string_view kUpdateTarget = "yvex::update";
constexpr std::int64_t kCacheFreshSeconds = 86400;
// A document nested deeper than this is no release; the parser's own stack stays small.
constexpr std::size_t kReleaseJsonDepth = 64;

// Counts open objects and arrays through the parser's callback: 64 levels pass, the 65th sets
// too_deep. The flag stays set, so the document is refused whatever follows.
std::optional<nlohmann::json> parse_release_json(std::string_view text) {
  std::size_t depth = 0;
  bool too_deep = false;
  auto limit = [&](int, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if (event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) {
      if (++depth > kReleaseJsonDepth) too_deep = true;
    } else if (event == nlohmann::json::parse_event_t::object_end ||
               event == nlohmann::json::parse_event_t::array_end) {
      --depth;
    }
    return !too_deep;
  };
  // The last argument turns exceptions off: malformed text comes back as a discarded value, which
  // the next line tests for.
  nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), limit, false);
  if (too_deep || doc.is_discarded()) return std::nullopt;
  return doc;
}

// Blanks as the version text's trimming knows them.
bool semver_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Drops every leading "v", so "v1.2.3" and "vv1.2.3" both give "1.2.3". The result is a view into
// the caller's text.
std::string_view strip_leading_v(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Reads one core number. Empty text, non-digits and leading zeros are refused: "0" is valid, "01"
// is not.
std::optional<std::uint64_t> semver_number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never wraps. With 1844674407370955161 read so far, a next
    // digit 5 just fits in 64 bits and a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool ident_chars_ok(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

// Keeps empty pieces: "a..b" gives three and "" gives one empty piece. The callers' identifier
// checks rely on this to refuse stray dots.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    out.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

int cmp3(auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Compares digit strings of any length without converting them, so nothing can overflow. Both must
// be free of leading zeros: then the longer is the larger, as "10" against "9", and equal lengths
// compare as text.
int compare_numeric_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return cmp3(a.size(), b.size());
  return cmp3(a.compare(b), 0);
}

int compare_pre(std::string_view a, std::string_view b) {
  // A version without a pre-release part ranks above one with it: 1.2.0 is newer than 1.2.0-rc.1.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  auto xs = split_dots(a), ys = split_dots(b);
  for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
    bool xn = all_digits(xs[i]), yn = all_digits(ys[i]);
    // Two numbers compare by value, so rc.2 comes before rc.10; a number ranks below a word, so 1
    // comes before alpha; two words compare by their bytes.
    int c = xn && yn ? compare_numeric_text(xs[i], ys[i]) : (xn != yn ? (xn ? -1 : 1) : cmp3(xs[i].compare(ys[i]), 0));
    if (c != 0) return c;
  }
  // With all shared identifiers equal, the longer list wins: rc comes before rc.1.
  return cmp3(xs.size(), ys.size());
}

// Differs from compare_pre in that build identifiers may have leading zeros, which must be
// stripped before their values are compared.
int compare_build(std::string_view a, std::string_view b) {
  auto xs = split_dots(a), ys = split_dots(b);
  // An empty identifier counts as an all-digit one.
  auto digits = [](std::string_view s) { return s.empty() || all_digits(s); };
  for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
    bool xn = digits(xs[i]), yn = digits(ys[i]);
    int c = 0;
    if (xn && yn) {
      // For a piece of zeros alone the search finds nothing, and the min turns that into the
      // piece's length, leaving an empty view instead of an out-of-range substr.
      std::string_view xv = xs[i].substr(std::min(xs[i].find_first_not_of('0'), xs[i].size()));
      std::string_view yv = ys[i].substr(std::min(ys[i].find_first_not_of('0'), ys[i].size()));
      c = compare_numeric_text(xv, yv);
      // Equal values are told apart by their zeros: 007 ranks above 7, and 0 above an empty
      // identifier.
      if (c == 0) c = cmp3(xs[i].size(), ys[i].size());
    } else if (xn != yn) {
      c = xn ? -1 : 1;
    } else {
      c = cmp3(xs[i].compare(ys[i]), 0);
    }
    if (c != 0) return c;
  }
  return cmp3(xs.size(), ys.size());
}

std::optional<std::string> read_env_file(const std::string& path) {
  auto bytes = read_regular_file(path, kReleaseBodyCap);
  if (!bytes) return std::nullopt;
  std::string text(bytes.value().begin(), bytes.value().end());
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

struct UpdateCache {
  std::optional<std::int64_t> checked;
  std::optional<std::string> reply;
};

// Every problem with the file or a field leaves the matching member empty. Without a usable time
// the cache counts as stale, so a damaged file leads to a new request.
UpdateCache read_update_cache(const std::filesystem::path& path) {
  UpdateCache cache;
  // The reply is held as a JSON string, where a quote or a line break takes two bytes, so the file
  // can be larger than the body it keeps.
  auto bytes = read_regular_file(path, kReleaseBodyCap * 2 + 4096);
  if (!bytes) return cache;
  std::string text(bytes.value().begin(), bytes.value().end());
  auto doc = parse_release_json(text);
  if (!doc || !doc->is_object()) return cache;
  auto checked = doc->find("checked");
  if (checked != doc->end() && checked->is_number_unsigned()) {
    auto value = checked->get<std::uint64_t>();
    // A larger value would turn negative in the signed conversion, so it is dropped as if the time
    // were absent.
    if (value <= static_cast<std::uint64_t>(INT64_MAX)) cache.checked = static_cast<std::int64_t>(value);
  }
  auto reply = doc->find("reply");
  if (reply != doc->end() && reply->is_string()) cache.reply = reply->get<std::string>();
  return cache;
}

std::int64_t system_now() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::max<std::int64_t>(0, secs.count());
}

struct ReleaseFetch {
  bool request_failed = false;
  std::string error;
  std::optional<std::string> body;
};

// Leaves body empty for a failed request, an incomplete body or one that is not UTF-8; just the
// failed request also carries an error text to log.
ReleaseFetch fetch_release_document(const UpdateCheckInputs& inputs) {
  HttpsGetOptions options;
  options.user_agent = "yvex-update-check";
  options.headers = {"Accept: application/vnd.github+json"};
  options.ca_pem = inputs.ca_pem;
  options.total_limit = std::chrono::seconds(10);
  std::string body;
  auto outcome = https_get(
      inputs.url, options, [](std::optional<std::uint64_t>) {},
      [&](std::span<const std::uint8_t> bytes) {
        // The cap is on what arrives, whatever length the server declared.
        if (body.size() + bytes.size() > kReleaseBodyCap) return false;
        body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
      });
  ReleaseFetch out;
  switch (outcome.kind) {
    case HttpsGetOutcome::Kind::Done:
      if (is_valid_utf8(body)) out.body = std::move(body);
      break;
    case HttpsGetOutcome::Kind::Failed:
      out.request_failed = true;
      out.error = outcome.error;
      break;
    default:
      break;  // a body that could not be read whole: no record
  }
  return out;
}

// Parses again on each use, so a cached reply is judged against the version now running: after an
// update, the same reply yields nothing.
std::optional<ReleaseInfo> release_if_newer(const std::string& reply, std::optional<InstallKind> kind) {
  auto release = parse_release(reply, kind);
  if (release && compare_version(release->version)) return release;
  return std::nullopt;
}

}  // namespace

ReleaseInfo clone_release_info(const ReleaseInfo& info) { return info; }

std::string_view install_kind_suffix(InstallKind kind) {
  switch (kind) {
    case InstallKind::AndroidApk: return "-android-apk.apk";
    case InstallKind::WindowsNsis: return "-windows-nsis.exe";
    case InstallKind::WindowsExe: break;
  }
  return "-windows-exe.exe";
}

InstallKind install_kind() { return InstallKind::WindowsExe; }

// Kind 2's asset is the other system's program: here no asset is a download of ours, and the
// release page is what Download opens.
std::optional<InstallKind> installer_asset_kind() { return std::nullopt; }

// Returns a copy made under the lock, so the caller can keep it while the worker writes the slot.
// A null slot and an empty one read the same.
std::optional<ReleaseInfo> read_update_result(const UpdateResult& slot) {
  if (!slot) return std::nullopt;
  std::lock_guard lock(slot->mutex);
  if (!slot->release) return std::nullopt;
  return clone_release_info(*slot->release);
}

bool is_sums_asset(std::string_view name) { return name == "SHA256SUMS"; }

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // The build part is cut off first because it may contain "-": in 1.2.3+a-b the dash belongs to
  // the build. Of the rest, the first dash starts the pre-release, so 1.2.3-rc-1 has "rc-1".
  std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    for (std::string_view id : split_dots(build))
      if (!ident_chars_ok(id)) return std::nullopt;
    v.build = std::string(build);
    text = text.substr(0, plus);
  }
  std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    std::string_view pre = text.substr(dash + 1);
    for (std::string_view id : split_dots(pre)) {
      if (!ident_chars_ok(id)) return std::nullopt;
      // A numeric pre-release identifier may not have leading zeros: rc.01 is refused.
      // compare_numeric_text depends on this.
      if (all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    }
    v.pre = std::string(pre);
    text = text.substr(0, dash);
  }
  auto core = split_dots(text);
  if (core.size() != 3) return std::nullopt;
  auto major = semver_number(core[0]), minor = semver_number(core[1]), patch = semver_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  if (int c = cmp3(a.major, b.major)) return c;
  if (int c = cmp3(a.minor, b.minor)) return c;
  if (int c = cmp3(a.patch, b.patch)) return c;
  if (int c = compare_pre(a.pre, b.pre)) return c;
  // At equal precedence, a version with a build part ranks above one without: 1.2.3+5 is newer
  // than 1.2.3.
  if (a.build.has_value() != b.build.has_value()) return a.build ? 1 : -1;
  if (!a.build) return 0;
  return compare_build(*a.build, *b.build);
}

// True when the given version is strictly newer than the program. If either text does not parse
// the answer is false, so an odd tag offers no update.
bool compare_version(std::string_view version) {
  while (!version.empty() && semver_blank(version.front())) version.remove_prefix(1);
  while (!version.empty() && semver_blank(version.back())) version.remove_suffix(1);
  auto ours = parse_semver(kProgramVersion);
  auto theirs = parse_semver(strip_leading_v(version));
  if (!ours || !theirs) return false;
  return compare_semver(*theirs, *ours) > 0;
}

std::optional<ReleaseInfo> parse_release(std::string_view text, std::optional<InstallKind> kind) {
  auto doc = parse_release_json(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  // A release is dropped when the flag is a true boolean; a missing flag, or one of another type,
  // lets it through.
  for (const char* drop : {"draft", "prerelease"}) {
    auto it = doc->find(drop);
    if (it != doc->end() && it->is_boolean() && it->get<bool>()) return std::nullopt;
  }
  auto tag = doc->find("tag_name");
  if (tag == doc->end() || !tag->is_string()) return std::nullopt;
  ReleaseInfo info;
  info.version = std::string(strip_leading_v(tag->get_ref<const std::string&>()));
  {
    // Trimming is for the check alone, and info.version keeps its blanks. compare_version trims in
    // the same way, so a version accepted here can be read there.
    std::string_view trimmed = info.version;
    while (!trimmed.empty() && semver_blank(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && semver_blank(trimmed.back())) trimmed.remove_suffix(1);
    if (!parse_semver(strip_leading_v(trimmed))) return std::nullopt;
  }
  auto page = doc->find("html_url");
  if (page == doc->end() || !page->is_string()) return std::nullopt;
  info.page_url = page->get<std::string>();
  auto assets = doc->find("assets");
  // Gives the name and address of the first asset whose name fits and whose address is a string.
  // Malformed entries are skipped, so one bad asset does not spoil the release.
  auto find_asset = [&](auto&& fits) -> std::optional<std::pair<std::string, std::string>> {
    if (assets == doc->end() || !assets->is_array()) return std::nullopt;
    for (const auto& asset : *assets) {
      if (!asset.is_object()) continue;
      auto name = asset.find("name");
      auto url = asset.find("browser_download_url");
      if (name == asset.end() || !name->is_string() || !fits(name->get_ref<const std::string&>())) continue;
      if (url == asset.end() || !url->is_string()) continue;
      return std::pair(name->get<std::string>(), url->get<std::string>());
    }
    return std::nullopt;
  };
  auto installer = kind ? find_asset([suffix = install_kind_suffix(*kind)](const std::string& name) {
    return name.ends_with(suffix);
  })
                       : std::nullopt;
  auto sums = find_asset([](const std::string& name) { return is_sums_asset(name); });
  info.download_url = installer ? installer->second : info.page_url;
  if (installer) info.asset_name = installer->first;
  if (sums) info.sums_url = sums->second;
  return info;
}

// Writes what read_update_cache reads back: a missing reply is stored as null, which is read as no
// reply.
std::string update_cache_text(std::int64_t checked, const std::optional<std::string>& reply) {
  nlohmann::ordered_json doc;
  doc["checked"] = checked;
  doc["reply"] = reply ? nlohmann::ordered_json(*reply) : nlohmann::ordered_json(nullptr);
  // With the replace handler, invalid UTF-8 in a reply is written as a replacement character; the
  // default handler would throw.
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<ReleaseInfo> check_for_update(const UpdateCheckInputs& inputs) {
  const std::optional<InstallKind> kind = installer_asset_kind();
  if (auto file = inputs.env("YVEX_UPDATE_JSON")) {
    // The file named by the variable replaces both cache and network, and nothing is written to
    // the cache.
    auto text = read_env_file(*file);
    if (!text) return std::nullopt;
    return release_if_newer(*text, kind);
  }
  if (!inputs.config_dir) return std::nullopt;
  std::int64_t now = inputs.now ? std::max<std::int64_t>(0, inputs.now()) : system_now();
  std::filesystem::path cache_path = *inputs.config_dir / kUpdateCacheName;
  UpdateCache cache = read_update_cache(cache_path);
  // A time in the future, as after the clock was set back, counts as stale. Stored at 1000, the
  // entry is fresh up to 87399 and stale from 87400.
  bool fresh = cache.checked && *cache.checked <= now && now - *cache.checked < kCacheFreshSeconds;
  std::optional<std::string> reply;
  if (fresh) {
    // A fresh entry without a reply records a check that got nothing; it is not repeated until the
    // entry goes stale.
    if (!cache.reply) return std::nullopt;
    reply = cache.reply;
  } else {
    ReleaseFetch fetch = fetch_release_document(inputs);
    if (fetch.request_failed) YVEX_LOG(Debug, kUpdateTarget, "update check: {}", fetch.error);
    // If the fetch gave no body, the older reply is kept and written with the new time. A server
    // that fails is thus asked again after a day, not at the next start.
    reply = fetch.body ? fetch.body : cache.reply;
    auto written = write_file_safely(cache_path, update_cache_text(now, reply));
    if (!written) YVEX_LOG(Debug, kUpdateTarget, "update check state: {}", written.error().message());
  }
  if (!reply) return std::nullopt;
  return release_if_newer(*reply, kind);
}

UpdateCheckState arm_update_check(const PortConfig& config, const EnvLookup& env) {
  if (!config.update_check) return UpdateCheckState::Off;
  // Tool runs do no check unless YVEX_UPDATE_JSON supplies the answer.
  if (is_tool_run(config) && !env("YVEX_UPDATE_JSON")) return UpdateCheckState::Off;
  return UpdateCheckState::Pending;
}

void update_check_thread(UpdateCheckInputs inputs, UpdateResult slot, std::function<void()> repaint) {
  auto release = check_for_update(inputs);
  if (!release) return;
  {
    std::lock_guard lock(slot->mutex);
    slot->release = std::move(release);
  }
  // Called after the lock is released, so a repaint that reads the slot straight away does not
  // block on this thread.
  if (repaint) repaint();
}

void start_update_check(UpdateCheckFields& fields, const SettingsStore& store, const std::function<void()>& repaint,
                        const UpdateCheckInputs& inputs) {
  // Pending is left on every path below, so repeated calls start one check at most.
  if (fields.state != UpdateCheckState::Pending) return;
  const SettingSlot& slot = find_slot(store, "update_check");
  // Off is final for these fields: switching the setting on later starts nothing unless the state
  // is set to Pending again.
  if (slot.current.tag != SettingValue::Tag::Bool || !slot.current.on) {
    fields.state = UpdateCheckState::Off;
    return;
  }
  fields.result = std::make_shared<UpdateResultSlot>();
  UpdateCheckInputs run = inputs;
  run.config_dir = store.dirs.config_dir;
  if (!inputs.env("YVEX_UPDATE_JSON")) {
    try {
      // Detached: the worker owns its inputs and the slot's share, so ending the program
      // while it waits on a slow server neither waits for it nor pulls anything from under it.
      std::thread(update_check_thread, std::move(run), fields.result, repaint).detach();
    } catch (const std::system_error& e) {
      YVEX_LOG(Debug, kUpdateTarget, "update check: {}", e.what());
    }
  } else if (auto release = check_for_update(run)) {
    std::lock_guard lock(fields.result->mutex);
    fields.result->release = std::move(release);
  }
  fields.installed_by_installer = install_kind() == InstallKind::WindowsNsis;
  fields.state = UpdateCheckState::Started;
}

}  // namespace yvex
