#pragma once
// The release check: at most once a day the latest-release document is fetched (or read from
// the file YVEX_UPDATE_JSON names), cached in "update_check.json" and compared with our
// version; a newer release goes into a shared slot that the launcher reads every frame.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "yvex_app/shell/platform.hpp"

namespace yvex {

struct PortConfig;
struct SettingsStore;

// A placeholder under a reserved name: the real address is set when the project's release
// page exists.
inline constexpr std::string_view kReleasesUrl = "https://releases.example/yvex/releases/latest";
inline constexpr std::string_view kUpdateCacheName = "update_check.json";
inline constexpr std::uint64_t kReleaseBodyCap = 10485760;

struct ReleaseInfo {
  std::string version;
  std::string page_url;
  std::string download_url;
  std::optional<std::string> asset_name;
  std::optional<std::string> sums_url;
  bool operator==(const ReleaseInfo&) const = default;
};
ReleaseInfo clone_release_info(const ReleaseInfo& info);

enum class InstallKind : std::uint8_t { AndroidApk = 0, WindowsNsis = 1, WindowsExe = 2 };
std::string_view install_kind_suffix(InstallKind kind);
// This platform has no installer registration: every copy is kind 2.
InstallKind install_kind();
// The kind whose installer asset the check looks for; none on this platform, where
// `download_url` is always the release page.
std::optional<InstallKind> installer_asset_kind();

enum class UpdateCheckState : std::uint8_t { Off = 0, Pending = 1, Started = 2 };

// Filled at most once by the check; read by the launcher under its lock.
struct UpdateResultSlot {
  std::mutex mutex;
  std::optional<ReleaseInfo> release;
};
using UpdateResult = std::shared_ptr<UpdateResultSlot>;
std::optional<ReleaseInfo> read_update_result(const UpdateResult& slot);

// What one check needs from outside; tests point it at a loopback server and a fixed clock.
struct UpdateCheckInputs {
  std::optional<std::filesystem::path> config_dir;
  std::string url = std::string(kReleasesUrl);
  std::string ca_pem;  // empty: the system's store
  std::function<std::int64_t()> now;  // seconds since 1970; empty: the system clock
  EnvLookup env = process_env;
};

// The launcher state's part of the check.
struct UpdateCheckFields {
  UpdateCheckState state = UpdateCheckState::Off;
  UpdateResult result;
  bool installed_by_installer = false;
};

// Arming: Pending when `update_check` is on, unless a tool run without YVEX_UPDATE_JSON.
UpdateCheckState arm_update_check(const PortConfig& config, const EnvLookup& env);
// Once per frame; acts only while Pending.
void start_update_check(UpdateCheckFields& fields, const SettingsStore& store, const std::function<void()>& repaint,
                        const UpdateCheckInputs& inputs);
void update_check_thread(UpdateCheckInputs inputs, UpdateResult slot, std::function<void()> repaint);
std::optional<ReleaseInfo> check_for_update(const UpdateCheckInputs& inputs);

// Without a kind no installer asset is looked for.
std::optional<ReleaseInfo> parse_release(std::string_view text, std::optional<InstallKind> kind);
bool is_sums_asset(std::string_view name);
// True when `version` (blanks around it and leading "v" ignored) ranks above our own.
bool compare_version(std::string_view version);
// Strict Semantic Versioning 2.0.0, each number within 64 bits.
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // empty: none
  std::optional<std::string> build;
};
std::optional<SemVer> parse_semver(std::string_view text);
// Negative, zero or positive; build metadata breaks a tie (so 0.1.6+r1 is above 0.1.6).
int compare_semver(const SemVer& a, const SemVer& b);

// The compact cache text: {"checked":N,"reply":...} without a final line feed.
std::string update_cache_text(std::int64_t checked, const std::optional<std::string>& reply);

}  // namespace yvex
