#pragma once
// One HTTPS GET through libcurl, the program's only HTTP transport (the release check, the
// self-update, the patch-server client): HTTPS only, also for redirects; the trust is the
// given CA bytes or the system's store. The body goes to a callback as it arrives, so callers
// cap or stream it themselves and never trust a declared length; the progress callback is
// where a cancel and the limit on waiting for the headers are answered. Every call makes its
// own easy handle (they are not thread-safe); calls that pass one `HttpsShare` pool their
// connections, name lookups and TLS sessions.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace yvex {

// Sets libcurl up once for the process; every entry point here calls it, and a program may
// call it early, before it starts threads.
void https_global_init();

// What several threads' requests share: one libcurl share handle with a lock per kind of
// shared data. Safe to use from any number of threads at once; outlives every request that
// uses it.
class HttpsShare {
 public:
  HttpsShare();
  ~HttpsShare();
  HttpsShare(const HttpsShare&) = delete;
  HttpsShare& operator=(const HttpsShare&) = delete;
  struct State;

 private:
  friend struct HttpsShareAccess;
  std::unique_ptr<State> state_;
};

struct HttpsGetOptions {
  std::string user_agent;
  std::vector<std::string> headers;  // further "Name: value" lines
  std::string ca_pem;                // empty: the system's store
  std::chrono::milliseconds total_limit{0};    // whole request; 0: none
  std::chrono::milliseconds connect_limit{0};  // 0: libcurl's own
  std::chrono::milliseconds header_limit{0};   // until the final headers' end; 0: none
  // Fails a transfer slower than `low_speed_bytes` a second for `low_speed_window`; 0: off.
  long low_speed_bytes = 0;
  std::chrono::seconds low_speed_window{0};
  long buffer_size = 0;  // libcurl's receive buffer; 0: its default
  long max_redirects = 10;
  const std::atomic<bool>* cancel = nullptr;  // set: the transfer ends as Cancelled
  const HttpsShare* share = nullptr;          // set: pooled with the other users of it
};

// The final response's headers have been read: its declared body length, if any.
using HttpsHeadersSeen = std::function<void(std::optional<std::uint64_t> declared)>;
// A piece of the body; false stops the transfer (`HttpsGetOutcome::Kind::Stopped`).
using HttpsBodyPiece = std::function<bool(std::span<const std::uint8_t> bytes)>;

struct HttpsGetOutcome {
  enum class Kind : std::uint8_t {
    Done,       // the whole body arrived
    Failed,     // connection, TLS, time limit, status 400 and above, redirects, scheme
    Short,      // the body ended before its declared length
    Stopped,    // the body callback said stop
    Cancelled,  // the cancel flag was seen
  };
  Kind kind = Kind::Done;
  std::string error;  // Failed: the client's description
  std::uint64_t received = 0;
  std::optional<std::uint64_t> declared;
};

HttpsGetOutcome https_get(const std::string& url, const HttpsGetOptions& options, const HttpsHeadersSeen& on_headers,
                          const HttpsBodyPiece& on_body);

}  // namespace yvex
