/*
 * Sets up a PatchClient and performs its HTTP requests. The settings become client options, and
 * the constructor registers the root repository's address, so lookups of that repository need no
 * request. http_get repeats http_get_once with growing pauses until a body arrives, the attempts
 * run out or the client is cancelled. encode_url_path stands apart and prepares paths for use in a
 * URL.
 */
#include <thread>

#include <fmt/format.h>

#include "yvex_vantry/manage.hpp"

namespace yvex_vantry {

// Just these three settings are carried over; the other options keep their defaults.
PatchClientOptions patch_client_options(const ImporterSettings& settings) {
  PatchClientOptions out;
  out.server_base = settings.server_base;
  out.server_domain = settings.server_domain;
  out.root_repository = settings.root_repository;
  return out;
}

PatchClient::PatchClient(PatchClientOptions o) : options(std::move(o)) {
  // Reads from options, not from o, which has already been moved from.
  servers.emplace(options.root_repository, options.server_base);
}

std::shared_ptr<PatchClient> default_patch_servers(PatchClientOptions options) {
  return std::make_shared<PatchClient>(std::move(options));
}

namespace {

// One attempt: a request failure carries the "GET" context, a body failure does not.
yvex::Result<std::vector<std::uint8_t>, yvex::Error> http_get_once(PatchClient& client, const std::string& url) {
  yvex::HttpsGetOptions options;
  options.user_agent = "yvex";
  options.ca_pem = client.options.ca_pem;
  options.total_limit = client.options.time_limit;
  options.share = &client.agent;
  options.cancel = client.options.cancel;
  std::vector<std::uint8_t> body;
  bool too_large = false;
  const auto outcome = yvex::https_get(
      url, options, {}, [&](std::span<const std::uint8_t> piece) {
        // The cap is judged on what arrives, never on a declared length.
        if (body.size() + piece.size() > kBodyLimit) {
          too_large = true;
          return false;
        }
        body.insert(body.end(), piece.begin(), piece.end());
        return true;
      });
  using Kind = yvex::HttpsGetOutcome::Kind;
  // Stopped has two readings: when the callback refused a piece, too_large tells so and the limit
  // is named. Failed leaves the switch for the general message below.
  switch (outcome.kind) {
    case Kind::Done:
      return body;
    case Kind::Stopped:
      if (too_large) return yvex::err(yvex::Error(fmt::format("response body larger than {} bytes", kBodyLimit)));
      return yvex::err(yvex::Error("reading the response body stopped"));
    case Kind::Short:
      return yvex::err(yvex::Error(fmt::format("response body ended after {} of {} bytes", outcome.received,
                                               outcome.declared.value_or(0))));
    case Kind::Cancelled:
      return yvex::err(yvex::Error("cancelled").context(fmt::format("GET {}", url)));
    case Kind::Failed:
      break;
  }
  return yvex::err(yvex::Error(outcome.error.empty() ? std::string("request failed") : outcome.error)
                       .context(fmt::format("GET {}", url)));
}

}  // namespace

// Any kind of failure is tried again, an oversized body included, and the error of the last
// attempt is the one returned.
yvex::Result<std::vector<std::uint8_t>, yvex::Error> http_get(PatchClient& client, const std::string& url) {
  // Indexed by attempt number, so kFetchAttempts may not exceed the three entries. The zero is
  // never slept, because the first attempt skips the pause.
  static constexpr std::chrono::milliseconds kPauses[] = {std::chrono::milliseconds(0), std::chrono::milliseconds(500),
                                                          std::chrono::milliseconds(1000)};
  yvex::Error last;
  const auto cancelled = [&] { return client.options.cancel && client.options.cancel->load(); };
  for (int attempt = 0; attempt < kFetchAttempts; ++attempt) {
    // A cancellation between attempts returns the previous attempt's error, without another pause
    // or request.
    if (attempt > 0 && cancelled()) break;
    if (attempt > 0) {
      if (client.options.sleeper)
        client.options.sleeper(kPauses[attempt]);
      else
        std::this_thread::sleep_for(kPauses[attempt]);
    }
    auto got = http_get_once(client, url);
    if (got) return got;
    last = std::move(got).error();
  }
  return yvex::err(std::move(last));
}

// Works byte by byte and keeps slashes, so a whole path can be passed. A space (0x20) becomes %20
// and a two-byte UTF-8 letter becomes two escapes. A percent sign is escaped as well, so an
// already encoded path would be encoded twice.
std::string encode_url_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char ch : path) {
    // Unsigned, because a negative char would shift to a negative index into kHex.
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace yvex_vantry
