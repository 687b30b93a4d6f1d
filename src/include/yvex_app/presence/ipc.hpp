#pragma once
// The client side of the chat client's local socket: find the socket, introduce ourselves,
// set and clear the status, close. Used only by the presence worker, on its own thread.
//
// Every socket operation waits through poll on the socket and an optional wake descriptor,
// under a deadline: a peer that accepts and never answers, or stops reading, cannot hold the
// worker (and so the session's drop) for longer than the limits below.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "yvex/result.hpp"
#include "yvex_app/shell/platform.hpp"

namespace yvex {

// What the status shows. `start` is Unix time in seconds.
struct PresenceUpdate {
  std::optional<std::int64_t> start;
  std::string details;
  std::optional<std::string> state;
  bool operator==(const PresenceUpdate&) const = default;
};

enum class IpcError : std::uint8_t { ConnectFailed, ReadFailed, WriteFailed, ReplyNotUtf8, ReplyNotJson };
// The fixed text of each kind: all that is ever logged of a failure.
std::string_view ipc_error_text(IpcError error);

// The application's id with the chat service: public, not a secret. A placeholder until the
// program is registered.
inline constexpr std::string_view kPresenceClientId = "1000000000000000001";
inline constexpr int kIpcSocketCount = 10;
// A handshake reply longer than this is refused before its payload is read.
inline constexpr std::uint32_t kIpcMaxReply = 64 * 1024;

struct IpcOptions {
  // Where the sockets are looked for: XDG_RUNTIME_DIR, TMPDIR, then /tmp.
  EnvLookup env = process_env;
  // Signalled (readable) when the work should stop: a connect or write in progress gives up.
  int wake_fd = -1;
  // Longest wait for the handshake's reply and for one frame to be written.
  std::chrono::milliseconds io_limit{3000};
  // The clear and close frames at the end share this much time.
  std::chrono::milliseconds clear_limit{1000};
};

// An open connection; dropping it closes the socket (without a close frame).
class IpcConnection {
 public:
  IpcConnection(int fd, std::string client_id) : fd_(fd), client_id_(std::move(client_id)) {}
  IpcConnection(IpcConnection&& o) noexcept : fd_(std::exchange(o.fd_, -1)), client_id_(std::move(o.client_id_)) {}
  IpcConnection& operator=(IpcConnection&& o) noexcept;
  IpcConnection(const IpcConnection&) = delete;
  IpcConnection& operator=(const IpcConnection&) = delete;
  ~IpcConnection();
  int fd() const { return fd_; }
  const std::string& client_id() const { return client_id_; }

 private:
  int fd_ = -1;
  std::string client_id_;
};

// The worker's one connection, empty while there is none.
using IpcSlot = std::optional<IpcConnection>;

// The socket paths in the order they are tried.
std::string ipc_socket_folder(const EnvLookup& env);
std::string ipc_socket_path(const EnvLookup& env, int number);

// One frame: 32-bit little-endian opcode and length, then the compact JSON text. Waits for
// room until `deadline`, or gives up when `wake_fd` becomes readable.
Result<void, IpcError> send_ipc_frame(IpcConnection& connection, std::uint8_t opcode, const nlohmann::json& document,
                                      std::chrono::steady_clock::time_point deadline, int wake_fd = -1);
// Opens the first socket that opens, hands shakes; on success the connection goes into the
// slot (replacing what was there) and true is answered. A failure is logged at debug level and
// leaves the slot as it was.
bool presence_connect(IpcSlot& slot, const IpcOptions& options);
// False at once with an empty slot; otherwise writes the status. A failed write closes the
// connection and empties the slot.
bool send_activity(IpcSlot& slot, const PresenceUpdate& update, const IpcOptions& options);
// Takes the connection out of the slot and, if there was one, clears the status and closes.
// Ignores the wake descriptor: this is what the wake is for.
void clear_activity(IpcSlot& slot, const IpcOptions& options);
// Writes the close frame (failures ignored) and closes the socket.
void close_ipc_connection(IpcConnection connection, std::chrono::steady_clock::time_point deadline,
                          int wake_fd = -1);

// A random version-4 UUID in its lower-case hyphenated form.
std::string new_nonce();
// The JSON documents of the frames (tests read them back).
nlohmann::json handshake_document(std::string_view client_id);
nlohmann::json activity_document(const PresenceUpdate* update, std::string_view nonce);

}  // namespace yvex
