#include "yvex_testkit/https_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace yvex_testkit {

namespace {

struct HttpsCert {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

void https_add_ext(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("https server: certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A self-signed P-256 certificate for the loopback names, valid from an hour ago for 30 days.
HttpsCert https_make_cert(long serial) {
  HttpsCert out;
  out.key = EVP_EC_gen("P-256");
  out.cert = X509_new();
  if (out.key == nullptr || out.cert == nullptr) throw std::runtime_error("https server: key");
  X509_set_version(out.cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(out.cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(out.cert), 30L * 86400);
  X509_set_pubkey(out.cert, out.key);
  X509_NAME* name = X509_get_subject_name(out.cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("yvex loopback"), -1,
                             -1, 0);
  X509_set_issuer_name(out.cert, name);
  https_add_ext(out.cert, NID_basic_constraints, "critical,CA:TRUE");
  https_add_ext(out.cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
  https_add_ext(out.cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  if (X509_sign(out.cert, out.key, EVP_sha256()) == 0) throw std::runtime_error("https server: sign");
  return out;
}

void https_free_cert(HttpsCert& cert) {
  X509_free(cert.cert);
  EVP_PKEY_free(cert.key);
  cert = {};
}

std::string https_cert_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return out;
}

std::string https_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

std::string https_trim(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

const char* https_reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

struct HttpsServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() { SSL_CTX_free(ctx); }
};

// One connection's byte pipe: TLS or the bare socket.
class HttpsConnection {
 public:
  HttpsConnection(int fd, SSL_CTX* ctx) : fd_(fd) {
    if (ctx != nullptr) {
      ssl_ = SSL_new(ctx);
      SSL_set_fd(ssl_, fd);
      if (SSL_accept(ssl_) != 1) ok_ = false;
    }
  }
  ~HttpsConnection() {
    if (ssl_ != nullptr) {
      if (ok_) SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::close(fd_);
  }
  bool ok() const { return ok_; }
  long read(char* out, std::size_t size) {
    if (ssl_ != nullptr) return SSL_read(ssl_, out, static_cast<int>(size));
    return ::recv(fd_, out, size, 0);
  }
  bool write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      long n = ssl_ != nullptr ? SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done))
                               : ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) {
        ok_ = false;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
  bool ok_ = true;
};

HttpsServer::HttpsServer(HttpsServerOptions options) : options_(options) {
  // A client that goes away mid-body must not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  if (!options_.plain_http) {
    tls_ = std::make_unique<Tls>();
    tls_->ctx = SSL_CTX_new(TLS_server_method());
    HttpsCert trusted = https_make_cert(1);
    ca_pem_ = https_cert_pem(trusted.cert);
    HttpsCert served = trusted;
    HttpsCert other;
    if (options_.untrusted) {
      other = https_make_cert(2);
      served = other;
    }
    if (SSL_CTX_use_certificate(tls_->ctx, served.cert) != 1 || SSL_CTX_use_PrivateKey(tls_->ctx, served.key) != 1)
      throw std::runtime_error("https server: certificate");
    https_free_cert(trusted);
    if (options_.untrusted) https_free_cert(other);
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0)
    throw std::runtime_error("https server: bind");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpsServer::~HttpsServer() {
  stop();
  if (acceptor_.joinable()) acceptor_.join();
  for (Worker& worker : workers_) worker.thread.join();
  ::close(listen_fd_);
}

void HttpsServer::stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  stop_cv_.notify_all();
}

bool HttpsServer::wait_stop(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return stop_cv_.wait_for(lock, limit, [this] { return stopping_; });
}

void HttpsServer::route(const std::string& path, HttpsRoute answer) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(answer);
}

std::string HttpsServer::url(const std::string& path) const {
  return (options_.plain_http ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(port_) + path;
}

std::vector<HttpsRequest> HttpsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t HttpsServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

bool HttpsServer::wait_for_request(const std::string& path, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return request_cv_.wait_for(lock, limit, [&] {
    return std::any_of(requests_.begin(), requests_.end(), [&](const HttpsRequest& r) { return r.path == path; });
  });
}

void HttpsServer::accept_loop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    pollfd pfd{listen_fd_, POLLIN, 0};
    if (::poll(&pfd, 1, 50) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::lock_guard lock(mutex_);
    std::erase_if(workers_, [](Worker& w) {
      if (!w.done->load()) return false;
      w.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, fd, done] {
                          serve(fd);
                          done->store(true);
                        }),
                        done});
  }
}

void HttpsServer::serve(int fd) {
  HttpsConnection conn(fd, tls_ ? tls_->ctx : nullptr);
  if (!conn.ok()) return;
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > 65536) return;
    long n = conn.read(buffer, sizeof buffer);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  HttpsRequest request;
  std::size_t line_end = head.find("\r\n");
  std::string line = head.substr(0, line_end);
  std::size_t sp1 = line.find(' ');
  std::size_t sp2 = line.find(' ', sp1 + 1);
  request.method = line.substr(0, sp1);
  request.path = sp1 == std::string::npos ? "" : line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::size_t pos = line_end + 2;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string::npos || end == pos) break;
    std::string header = head.substr(pos, end - pos);
    std::size_t colon = header.find(':');
    if (colon != std::string::npos)
      request.headers[https_lower(header.substr(0, colon))] = https_trim(header.substr(colon + 1));
    pos = end + 2;
  }
  HttpsRoute answer;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    request_cv_.notify_all();
    auto found = routes_.find(request.path);
    if (found != routes_.end()) {
      answer = found->second;
    } else {
      answer.status = 404;
      answer.body = "not found";
    }
  }
  if (answer.stall_before_headers) {
    wait_stop(answer.stall_for);
    return;
  }
  if (!answer.redirect_to.empty()) {
    if (answer.status == 200) answer.status = 302;
    answer.headers.emplace_back("Location", answer.redirect_to);
  }
  std::uint64_t size = answer.body_generator ? answer.body_size : answer.body.size();
  std::string out;
  for (int code : answer.interim) out += "HTTP/1.1 " + std::to_string(code) + " " + https_reason(code) + "\r\nLink: </x>\r\n\r\n";
  out += "HTTP/1.1 " + std::to_string(answer.status) + " " + https_reason(answer.status) + "\r\n";
  out += "Connection: close\r\n";
  if (!answer.no_content_length)
    out += "Content-Length: " + std::to_string(answer.declared_length.value_or(size)) + "\r\n";
  for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  if (!conn.write(out)) return;
  std::size_t piece = answer.piece_size == 0 ? 65536 : answer.piece_size;
  std::uint64_t sent = 0;
  while (sent < size) {
    if (answer.stall_after_bytes && sent >= *answer.stall_after_bytes) {
      wait_stop(answer.stall_for);
      return;
    }
    std::uint64_t want = std::min<std::uint64_t>(piece, size - sent);
    if (answer.stall_after_bytes) want = std::min<std::uint64_t>(want, *answer.stall_after_bytes - sent);
    if (answer.piece_delay.count() > 0 && wait_stop(answer.piece_delay)) return;
    std::string chunk = answer.body_generator
                            ? answer.body_generator(sent, static_cast<std::size_t>(want))
                            : answer.body.substr(static_cast<std::size_t>(sent), static_cast<std::size_t>(want));
    if (!conn.write(chunk)) return;
    sent += want;
  }
  if (answer.stall_after_bytes && sent >= *answer.stall_after_bytes) wait_stop(answer.stall_for);
}

}  // namespace yvex_testkit
