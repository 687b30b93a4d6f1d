#include "yvex_testkit/ipc_peer.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace yvex_testkit {

IpcPeer::IpcPeer(std::string path, IpcPeerBehaviour behaviour)
    : path_(std::move(path)), behaviour_(behaviour), reply_(frame_bytes(1, "{}")) {
  ::unlink(path_.c_str());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path_.size() >= sizeof(addr.sun_path)) {
    throw std::runtime_error("ipc peer: path too long (" + std::to_string(path_.size()) + " bytes, at most " +
                             std::to_string(sizeof(addr.sun_path) - 1) + "): " + path_);
  }
  std::memcpy(addr.sun_path, path_.data(), path_.size());
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 4) != 0)
    throw std::runtime_error("ipc peer: cannot listen at " + path_ + ": " + std::strerror(errno));
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { run(); });
}

IpcPeer::~IpcPeer() {
  const std::uint64_t one = 1;
  (void)!::write(stop_fd_, &one, sizeof one);
  thread_.join();
  ::close(listen_fd_);
  ::close(stop_fd_);
  ::unlink(path_.c_str());
}

void IpcPeer::set_reply(std::string bytes) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(bytes);
}

std::string IpcPeer::frame_bytes(std::uint32_t opcode, std::string_view payload) {
  std::string out(8, '\0');
  const auto length = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) {
    out[static_cast<std::size_t>(i)] = static_cast<char>((opcode >> (8 * i)) & 0xFF);
    out[static_cast<std::size_t>(4 + i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
  }
  return out + std::string(payload);
}

std::vector<IpcPeerFrame> IpcPeer::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

bool IpcPeer::wait_frames(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return frames_.size() >= count; });
}

bool IpcPeer::wait_closed(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return closed_ > 0; });
}

// Waits for `fd` to be readable; false when the peer is stopping.
static bool ipc_peer_wait(int fd, int stop_fd) {
  for (;;) {
    std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{stop_fd, POLLIN, 0}};
    const int n = ::poll(fds.data(), 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[1].revents & POLLIN)) return false;
    if (fds[0].revents) return true;
  }
}

bool IpcPeer::read_exact(int fd, char* out, std::size_t size) {
  while (size > 0) {
    if (!ipc_peer_wait(fd, stop_fd_)) return false;
    const ssize_t n = ::recv(fd, out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void IpcPeer::run() {
  while (ipc_peer_wait(listen_fd_, stop_fd_)) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    connections_.fetch_add(1);
    serve(fd);
    ::close(fd);
    {
      std::lock_guard lock(mutex_);
      ++closed_;
    }
    changed_.notify_all();
  }
}

void IpcPeer::serve(int fd) {
  for (bool first = true;; first = false) {
    std::array<char, 8> header{};
    if (!read_exact(fd, header.data(), header.size())) return;
    auto le = [&](int at) {
      std::uint32_t v = 0;
      for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[at + i])) << (8 * i);
      return v;
    };
    IpcPeerFrame frame{le(0), std::string(le(4), '\0')};
    if (!read_exact(fd, frame.payload.data(), frame.payload.size())) return;
    std::string reply;
    {
      std::lock_guard lock(mutex_);
      frames_.push_back(std::move(frame));
      reply = reply_;
    }
    changed_.notify_all();
    if (!first) continue;
    switch (behaviour_) {
      case IpcPeerBehaviour::Answer:
      case IpcPeerBehaviour::StopReading:
      case IpcPeerBehaviour::CloseAfterHandshake:
        (void)!::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        break;
      case IpcPeerBehaviour::Silent:
      case IpcPeerBehaviour::CloseAtHandshake: break;
    }
    if (behaviour_ == IpcPeerBehaviour::CloseAtHandshake || behaviour_ == IpcPeerBehaviour::CloseAfterHandshake) return;
    if (behaviour_ == IpcPeerBehaviour::Silent || behaviour_ == IpcPeerBehaviour::StopReading) {
      // Holds the connection without reading until the client goes or the test ends.
      std::array<pollfd, 2> fds{pollfd{fd, 0, 0}, pollfd{stop_fd_, POLLIN, 0}};
      while (::poll(fds.data(), 2, -1) >= 0 && !(fds[1].revents & POLLIN) && !(fds[0].revents & (POLLHUP | POLLERR))) {
      }
      return;
    }
  }
}

}  // namespace yvex_testkit
