#pragma once
// A loopback HTTPS (or plain HTTP) server for tests of our network clients: a route table of
// path → answer, each answer able to misbehave as a bad server would (redirects, a stall
// before the headers or in the body, a declared length longer than the body, no length at
// all, the body in small pieces). TLS uses a certificate made in-process for 127.0.0.1 and
// localhost; its PEM bytes are what a client trusts (CURLOPT_CAINFO_BLOB). One request per
// connection; every request's line and headers are recorded.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace yvex_testkit {

struct HttpsRoute {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers{};  // extra header lines
  std::string body{};
  // Instead of `body`: `body_size` bytes asked from the generator piece by piece (offset, length).
  std::function<std::string(std::uint64_t offset, std::size_t length)> body_generator{};
  std::uint64_t body_size = 0;
  // Content-Length as declared; by default the body's real size.
  std::optional<std::uint64_t> declared_length{};
  bool no_content_length = false;  // no length: the body ends when the connection closes
  // Interim answers (1xx, e.g. 103 Early Hints) sent before the answer, each with one header.
  std::vector<int> interim{};
  // Absolute address or path; makes the answer a 302 with that Location.
  std::string redirect_to{};
  // Sends the body in pieces of this size (0: at once), waiting `piece_delay` before each.
  std::size_t piece_size = 0;
  std::chrono::milliseconds piece_delay{0};
  // Stalls (sends nothing more until the server stops or `stall_for` passes) before the
  // status line, or after `stall_after_bytes` of the body.
  bool stall_before_headers = false;
  std::optional<std::uint64_t> stall_after_bytes{};
  std::chrono::milliseconds stall_for{std::chrono::hours(1)};
};

struct HttpsRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
};

struct HttpsServerOptions {
  bool plain_http = false;  // no TLS at all
  // Serves a certificate other than the one `ca_pem` gives, so no client trusts it.
  bool untrusted = false;
};

class HttpsServer {
 public:
  explicit HttpsServer(HttpsServerOptions options = {});
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Sets (or replaces) the answer for a path; an unknown path gets 404.
  void route(const std::string& path, HttpsRoute answer);
  // "https://127.0.0.1:PORT/path" ("http://" for a plain listener).
  std::string url(const std::string& path) const;
  std::uint16_t port() const { return port_; }
  // The certificate a client must trust, PEM; empty for a plain listener.
  const std::string& ca_pem() const { return ca_pem_; }
  std::vector<HttpsRequest> requests() const;
  std::size_t request_count() const;
  // Waits until a request for `path` has come (or came before); false when `limit` passes first.
  bool wait_for_request(const std::string& path, std::chrono::milliseconds limit) const;
  // Ends every stall at once (the destructor does too).
  void stop();

 private:
  struct Tls;
  void accept_loop();
  void serve(int fd);
  bool wait_stop(std::chrono::milliseconds limit);

  HttpsServerOptions options_;
  std::unique_ptr<Tls> tls_;
  std::string ca_pem_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  mutable std::condition_variable request_cv_;  // a request recorded
  bool stopping_ = false;
  std::map<std::string, HttpsRoute> routes_;
  std::vector<HttpsRequest> requests_;
  // One thread per connection; finished ones are joined as new connections come, so a test
  // or benchmark making thousands of requests does not keep thousands of ended threads.
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers_;
  std::thread acceptor_;
};

}  // namespace yvex_testkit
