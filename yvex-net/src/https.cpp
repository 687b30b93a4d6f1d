#include "yvex_net/https.hpp"

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace yvex {

struct HttpsShare::State {
  CURLSH* handle = nullptr;
  // One lock per kind of data libcurl shares; it asks for them by kind.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

struct HttpsShareAccess {
  static CURLSH* handle(const HttpsShare& share) { return share.state_->handle; }
};

void https_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

void https_share_lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  auto* state = static_cast<HttpsShare::State*>(user);
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) state->locks[static_cast<std::size_t>(data)].lock();
}

void https_share_unlock(CURL*, curl_lock_data data, void* user) {
  auto* state = static_cast<HttpsShare::State*>(user);
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) state->locks[static_cast<std::size_t>(data)].unlock();
}

struct HttpsTransfer {
  const HttpsGetOptions* options = nullptr;
  const HttpsHeadersSeen* on_headers = nullptr;
  const HttpsBodyPiece* on_body = nullptr;
  CURL* curl = nullptr;
  std::chrono::steady_clock::time_point started;
  bool headers_done = false;
  bool stopped = false;
  bool cancelled = false;
  bool header_timeout = false;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> declared;
};

std::size_t https_header_cb(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<HttpsTransfer*>(user);
  std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  if ((line == "\r\n" || line == "\n") && !t.headers_done) {
    long code = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
    // Neither a redirect's headers nor an interim (1xx) answer's are the answer; the next
    // response's are. The final answer's are seen once (trailers end with a blank line too).
    if (code >= 300 && code < 400) return bytes;
    if (code >= 100 && code < 200) return bytes;
    t.headers_done = true;
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) t.declared = static_cast<std::uint64_t>(length);
    if (code < 400 && *t.on_headers) (*t.on_headers)(t.declared);
  }
  return bytes;
}

std::size_t https_write_cb(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<HttpsTransfer*>(user);
  std::size_t bytes = size * count;
  if (t.options->cancel != nullptr && t.options->cancel->load()) {
    t.cancelled = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (!(*t.on_body)(std::span(reinterpret_cast<const std::uint8_t*>(data), bytes))) {
    t.stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t.received += bytes;
  return bytes;
}

int https_progress_cb(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<HttpsTransfer*>(user);
  if (t.options->cancel != nullptr && t.options->cancel->load()) {
    t.cancelled = true;
    return 1;
  }
  if (!t.headers_done && t.options->header_limit.count() > 0 &&
      std::chrono::steady_clock::now() - t.started > t.options->header_limit) {
    t.header_timeout = true;
    return 1;
  }
  return 0;
}

}  // namespace

HttpsShare::HttpsShare() : state_(std::make_unique<State>()) {
  https_global_init();
  state_->handle = curl_share_init();
  if (state_->handle == nullptr) return;  // requests then go unpooled
  curl_share_setopt(state_->handle, CURLSHOPT_LOCKFUNC, https_share_lock);
  curl_share_setopt(state_->handle, CURLSHOPT_UNLOCKFUNC, https_share_unlock);
  curl_share_setopt(state_->handle, CURLSHOPT_USERDATA, state_.get());
  curl_share_setopt(state_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(state_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(state_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpsShare::~HttpsShare() {
  if (state_->handle != nullptr) curl_share_cleanup(state_->handle);
}

HttpsGetOutcome https_get(const std::string& url, const HttpsGetOptions& options, const HttpsHeadersSeen& on_headers,
                          const HttpsBodyPiece& on_body) {
  https_global_init();
  HttpsGetOutcome out;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    out.kind = HttpsGetOutcome::Kind::Failed;
    out.error = "the HTTPS client could not be set up";
    return out;
  }
  HttpsTransfer t;
  t.options = &options;
  t.on_headers = &on_headers;
  t.on_body = &on_body;
  t.curl = curl;
  t.started = std::chrono::steady_clock::now();
  char error_text[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  for (const std::string& h : options.headers) headers = curl_slist_append(headers, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.max_redirects);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
  if (headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (options.share != nullptr && HttpsShareAccess::handle(*options.share) != nullptr)
    curl_easy_setopt(curl, CURLOPT_SHARE, HttpsShareAccess::handle(*options.share));
  if (!options.ca_pem.empty()) {
    curl_blob blob{const_cast<char*>(options.ca_pem.data()), options.ca_pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (options.total_limit.count() > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(options.total_limit.count()));
  if (options.connect_limit.count() > 0)
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(options.connect_limit.count()));
  if (options.low_speed_bytes > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(options.low_speed_window.count()));
  }
  if (options.buffer_size > 0) curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, options.buffer_size);
  // A proxy's answer to CONNECT (a 200 before the server's own) is not the server's answer.
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, https_header_cb);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, https_write_cb);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, https_progress_cb);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  // The multi loop wakes at least every 100 ms, so a cancel or the header limit is answered
  // at once even while the server sends nothing and libcurl has no reason to call back.
  CURLcode code = CURLE_OK;
  CURLM* multi = curl_multi_init();
  curl_multi_add_handle(multi, curl);
  for (int running = 1; running != 0;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running == 0) break;
    if (https_progress_cb(&t, 0, 0, 0, 0) != 0) {
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  if (code == CURLE_OK) {
    int left = 0;
    code = CURLE_RECV_ERROR;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left))
      if (msg->msg == CURLMSG_DONE) code = msg->data.result;
  }
  curl_multi_remove_handle(multi, curl);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  out.received = t.received;
  out.declared = t.declared;
  if (code == CURLE_OK) return out;
  if (t.cancelled) {
    out.kind = HttpsGetOutcome::Kind::Cancelled;
  } else if (t.stopped) {
    out.kind = HttpsGetOutcome::Kind::Stopped;
  } else if (code == CURLE_PARTIAL_FILE && t.headers_done) {
    out.kind = HttpsGetOutcome::Kind::Short;
  } else {
    out.kind = HttpsGetOutcome::Kind::Failed;
    if (t.header_timeout)
      out.error = "no response headers within " + std::to_string(options.header_limit.count()) + " ms";
    else
      out.error = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
  }
  return out;
}

}  // namespace yvex
