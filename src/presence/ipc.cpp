/*
 * Publishes an activity as JSON frames over a local Unix stream socket. Connecting tries numbered
 * socket paths in turn, performs a handshake and fills the caller's slot only after the reply is
 * accepted. Sending and clearing then use that slot, and empty it when a send fails or the
 * activity is cleared. Every frame is an eight-byte header, opcode then length in little-endian
 * order, followed by the text. The socket never blocks; waiting happens in one poll loop that a
 * deadline or a wake descriptor can end.
 */
#include "yvex_app/presence/ipc.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "yvex/log.hpp"
#include "yvex/text.hpp"

namespace yvex {
namespace {

constexpr std::string_view kIpcTarget = "yvex::discord::ipc";
using Clock = std::chrono::steady_clock;

enum class Ready : std::uint8_t { Yes, Woken, TimedOut, Failed };

// Waits until the socket is ready for `events`, the wake descriptor is readable or the
// deadline passes.
Ready wait_socket(int fd, short events, int wake_fd, Clock::time_point deadline) {
  for (;;) {
    // Rounding up keeps a remainder of 0.4 ms as 1 ms; rounding down would report a timeout before
    // the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Ready::TimedOut;
    std::array<pollfd, 2> fds{pollfd{fd, events, 0}, pollfd{wake_fd, POLLIN, 0}};
    // One poll lasts at most 60 s, which keeps the value within int; when it runs out, the loop
    // works out the remaining time again. A negative wake_fd is left out through the count.
    const int n = poll(fds.data(), wake_fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 60'000)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Ready::Failed;
    }
    if (n == 0) continue;
    // The wake is tested first, so it wins over a ready socket. Nothing is read from the
    // descriptor here, so it stays readable for later waits too.
    if (wake_fd >= 0 && (fds[1].revents & POLLIN)) return Ready::Woken;
    // POLLERR and POLLHUP also end the wait as Yes; the next send or receive then reports the real
    // outcome.
    if (fds[0].revents != 0) return Ready::Yes;
  }
}

// Moves `size` bytes through `op` (one send or receive of what is left after `done` bytes),
// waiting for the socket whenever it would block. Zero bytes moved is a failure: a write
// accepted nothing, or the data ended.
template <class Op>
bool transfer_all(int fd, short events, std::size_t size, Op op, int wake_fd, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < size) {
    // The operation is tried before any wait, so the deadline and the wake matter only once the
    // socket would block.
    const ssize_t n = op(done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // A wake, a timeout and a poll failure all end as false. Some bytes may already have moved,
    // which leaves the stream in the middle of a frame.
    if (wait_socket(fd, events, wake_fd, deadline) != Ready::Yes) return false;
  }
  return true;
}

// MSG_NOSIGNAL: a peer that has gone gives EPIPE, not SIGPIPE.
bool write_all(int fd, std::string_view bytes, int wake_fd, Clock::time_point deadline) {
  return transfer_all(
      fd, POLLOUT, bytes.size(),
      [&](std::size_t done) { return ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT); },
      wake_fd, deadline);
}

bool read_exact(int fd, std::span<char> out, int wake_fd, Clock::time_point deadline) {
  return transfer_all(
      fd, POLLIN, out.size(), [&](std::size_t done) { return ::recv(fd, out.data() + done, out.size() - done, MSG_DONTWAIT); },
      wake_fd, deadline);
}

std::uint32_t le32(const char* p) {
  // Read as unsigned bytes, because a signed char of 0x80 or more would spread its sign over the
  // upper bits. The bytes 2C 01 00 00 give 300.
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void put_le32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool absolute_dir(const std::optional<std::string>& v) { return v && !v->empty() && v->front() == '/'; }

// Only a socket of our own user counts: the shared temporary folder lets anyone plant one.
bool own_socket(const std::string& path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a socket is refused as well.
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

// A connected socket, or -1 when this name does not open.
int open_socket(const std::string& path) {
  sockaddr_un addr{};
  // The strict limit leaves room for the terminating zero, which the zeroed addr already holds.
  if (path.size() >= sizeof(addr.sun_path)) return -1;
  if (!own_socket(path)) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
  } while (r != 0 && errno == EINTR);
  // A local stream socket connects at once or not at all (a full backlog answers EAGAIN).
  if (r != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

Result<void, IpcError> read_reply(int fd, int wake_fd, Clock::time_point deadline) {
  std::array<char, 8> header{};
  if (!read_exact(fd, header, wake_fd, deadline)) return err(IpcError::ReadFailed);
  const std::uint32_t length = le32(header.data() + 4);
  // Checked before the payload is allocated, so the peer's length field cannot demand up to 4 GiB.
  if (length > kIpcMaxReply) return err(IpcError::ReadFailed);
  std::string payload(length, '\0');
  if (!read_exact(fd, payload, wake_fd, deadline)) return err(IpcError::ReadFailed);
  if (!is_valid_utf8(payload)) return err(IpcError::ReplyNotUtf8);
  // An empty payload fails here, since empty text is not a JSON document. The opcode and the
  // content of an accepted reply are not examined.
  if (!nlohmann::json::accept(payload)) return err(IpcError::ReplyNotJson);
  return {};
}

Result<IpcConnection, IpcError> connect_and_shake(const IpcOptions& options) {
  int fd = -1;
  // Stops at the first socket that connects; if its handshake then fails, higher numbers are not
  // tried.
  for (int n = 0; n < kIpcSocketCount && fd < 0; ++n) fd = open_socket(ipc_socket_path(options.env, n));
  if (fd < 0) return err(IpcError::ConnectFailed);
  // The connection owns the descriptor from here on, so leaving early closes it.
  IpcConnection connection(fd, std::string(kPresenceClientId));
  // Sending the handshake and reading its reply share this one time limit.
  const auto deadline = Clock::now() + options.io_limit;
  YVEX_CHECK(send_ipc_frame(connection, 0, handshake_document(connection.client_id()), deadline, options.wake_fd));
  YVEX_CHECK(read_reply(fd, options.wake_fd, deadline));
  return connection;
}

}  // namespace

std::string_view ipc_error_text(IpcError error) {
  switch (error) {
    case IpcError::ConnectFailed: return "failed to connect to IPC socket";
    case IpcError::ReadFailed: return "failed to read to IPC socket";
    case IpcError::WriteFailed: return "failed to write to IPC socket";
    // The misspelling is the fixed text's own.
    case IpcError::ReplyNotUtf8: return "failed to recieve valid UTF-8 response";
    case IpcError::ReplyNotJson: return "failed to parse response json";
  }
  return "failed to connect to IPC socket";
}

IpcConnection& IpcConnection::operator=(IpcConnection&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    // The source is left with -1, so its destructor does not close the descriptor that now belongs
    // here.
    fd_ = std::exchange(o.fd_, -1);
    client_id_ = std::move(o.client_id_);
  }
  return *this;
}

IpcConnection::~IpcConnection() {
  if (fd_ >= 0) ::close(fd_);
}

std::string ipc_socket_folder(const EnvLookup& env) {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    auto v = env(name);
    // Unset, empty and relative values are passed over; whether the folder exists is not checked.
    if (absolute_dir(v)) return *v;
  }
  return "/tmp";
}

std::string ipc_socket_path(const EnvLookup& env, int number) {
  std::string folder = ipc_socket_folder(env);
  // Both "/run/x" and "/run/x/" give "/run/x/discord-ipc-0" for number 0, and "/" gives
  // "/discord-ipc-0".
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + (folder == "/" ? "" : "/") + "discord-ipc-" + std::to_string(number);
}

Result<void, IpcError> send_ipc_frame(IpcConnection& connection, std::uint8_t opcode, const nlohmann::json& document,
                                      Clock::time_point deadline, int wake_fd) {
  // The replace handler swaps invalid UTF-8 for U+FFFD; the default handler would throw.
  const std::string text = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The length has to fit the header's 32-bit field.
  if (text.size() > UINT32_MAX) return err(IpcError::WriteFailed);
  std::array<char, 8> header{};
  put_le32(header.data(), opcode);
  put_le32(header.data() + 4, static_cast<std::uint32_t>(text.size()));
  if (!write_all(connection.fd(), std::string_view(header.data(), header.size()), wake_fd, deadline) ||
      !write_all(connection.fd(), text, wake_fd, deadline))
    return err(IpcError::WriteFailed);
  return {};
}

bool presence_connect(IpcSlot& slot, const IpcOptions& options) {
  auto r = connect_and_shake(options);
  if (!r.ok()) {
    YVEX_LOG(Debug, kIpcTarget, "discord: not reachable: {}", ipc_error_text(r.error()));
    return false;
  }
  // Assigned only on success, so a failed attempt leaves the slot as it was.
  slot = std::move(r).value();
  return true;
}

bool send_activity(IpcSlot& slot, const PresenceUpdate& update, const IpcOptions& options) {
  if (!slot) return false;
  const auto deadline = Clock::now() + options.io_limit;
  // True means the frame was written in full; no reply is read. Being woken in the middle of a
  // wait counts as a failure too.
  if (send_ipc_frame(*slot, 1, activity_document(&update, new_nonce()), deadline, options.wake_fd).ok()) return true;
  IpcConnection connection = std::move(*slot);
  // The stream may be cut off inside a frame, so the connection is given up; sends return false
  // until presence_connect fills the slot again.
  slot.reset();
  // A close frame after a failed write has the same short time as the clear at the end.
  close_ipc_connection(std::move(connection), Clock::now() + options.clear_limit, options.wake_fd);
  return false;
}

void clear_activity(IpcSlot& slot, const IpcOptions& options) {
  if (!slot) return;
  IpcConnection connection = std::move(*slot);
  slot.reset();
  // The clearing frame and the close frame share this limit, and options.wake_fd is not passed to
  // either.
  const auto deadline = Clock::now() + options.clear_limit;
  (void)send_ipc_frame(connection, 1, activity_document(nullptr, new_nonce()), deadline);
  close_ipc_connection(std::move(connection), deadline);
}

// Takes the connection by value, so the socket is closed on return whether or not the close frame
// got out.
void close_ipc_connection(IpcConnection connection, Clock::time_point deadline, int wake_fd) {
  (void)send_ipc_frame(connection, 2, nlohmann::json::object(), deadline, wake_fd);
}

std::string new_nonce() {
  std::array<unsigned char, 16> b{};
  std::size_t got = 0;
  while (got < b.size()) {
    const ssize_t n = ::getrandom(b.data() + got, b.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // No kernel source: the nonce only tells messages apart, it guards nothing.
      std::random_device rd;
      // Overwrites the whole array, including bytes getrandom had already delivered.
      for (auto& c : b) c = static_cast<unsigned char>(rd());
      break;
    }
  }
  // Sets the version 4 and variant bits of a random UUID: 0xAB in byte 6 becomes 0x4B, and 0xFF in
  // byte 8 becomes 0xBF.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Dashes before these bytes give groups of 8-4-4-4-12 digits, the 36 characters reserved
    // above.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0F];
  }
  return out;
}

nlohmann::json handshake_document(std::string_view client_id) {
  return nlohmann::json{{"client_id", std::string(client_id)}, {"v", 1}};
}

nlohmann::json activity_document(const PresenceUpdate* update, std::string_view nonce) {
  // Without an update the activity stays JSON null, which is how clear_activity builds its
  // message; the key itself is still sent.
  nlohmann::json activity = nullptr;
  if (update) {
    activity = nlohmann::json::object();
    activity["details"] = update->details;
    // Absent optional values leave their key out instead of writing null.
    if (update->state) activity["state"] = *update->state;
    if (update->start) activity["timestamps"] = nlohmann::json{{"start", *update->start}};
  }
  nlohmann::json args = nlohmann::json::object();
  args["activity"] = std::move(activity);
  args["pid"] = static_cast<std::uint32_t>(::getpid());
  nlohmann::json doc = nlohmann::json::object();
  doc["args"] = std::move(args);
  doc["cmd"] = "SET_ACTIVITY";
  doc["nonce"] = std::string(nonce);
  return doc;
}

}  // namespace yvex
