#pragma once
// A chat client's side of the local socket for tests: binds a Unix stream socket at a path,
// accepts connections one after another on its own thread, reads every frame (8-byte
// little-endian opcode and length, then the payload) and answers the first frame of each
// connection as its behaviour says.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace yvex_testkit {

struct IpcPeerFrame {
  std::uint32_t opcode = 0;
  std::string payload;
};

enum class IpcPeerBehaviour : std::uint8_t {
  Answer,               // the reply bytes after the handshake, then reads on
  Silent,               // reads the handshake and never answers
  CloseAtHandshake,     // reads the handshake and closes
  StopReading,          // answers the handshake, then never reads again
  CloseAfterHandshake,  // answers the handshake, then closes
};

class IpcPeer {
 public:
  IpcPeer(std::string path, IpcPeerBehaviour behaviour = IpcPeerBehaviour::Answer);
  ~IpcPeer();
  IpcPeer(const IpcPeer&) = delete;
  IpcPeer& operator=(const IpcPeer&) = delete;

  // The raw bytes answered to a handshake (default: opcode 1 with "{}"). Set before connecting.
  void set_reply(std::string bytes);
  static std::string frame_bytes(std::uint32_t opcode, std::string_view payload);

  std::vector<IpcPeerFrame> frames() const;
  int connections() const { return connections_.load(); }
  // Waits until `count` frames have arrived; false after `limit`.
  bool wait_frames(std::size_t count, std::chrono::milliseconds limit) const;
  // Waits until a connection has ended (closed by either side); false after `limit`.
  bool wait_closed(std::chrono::milliseconds limit) const;
  const std::string& path() const { return path_; }

 private:
  void run();
  void serve(int fd);
  bool read_exact(int fd, char* out, std::size_t size);

  std::string path_;
  IpcPeerBehaviour behaviour_;
  std::string reply_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<IpcPeerFrame> frames_;
  int closed_ = 0;
  std::thread thread_;
};

}  // namespace yvex_testkit
