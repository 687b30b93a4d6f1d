/*
 * Runs the presence socket client against real Unix sockets in a temporary runtime folder, with an
 * IpcPeer playing the other end. presence_connect finds a socket, shakes hands and fills the slot;
 * send_activity and clear_activity then work through that slot and leave it empty once the
 * connection is over. Frame 0 at the peer is the handshake, so the frames a test is about start at
 * index 1.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "yvex_app/presence/ipc.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/env.hpp"
#include "yvex_testkit/ipc_peer.hpp"

using namespace yvex;
using yvex_testkit::IpcPeer;
using yvex_testkit::IpcPeerBehaviour;
using Ms = std::chrono::milliseconds;

namespace {

// The options' environment names the temporary folder, so socket(n) and the client under test
// arrive at the same paths. The 300 ms limit keeps the tests with a stuck peer short.
struct IpcRuntime {
  yvex_testkit::TempDir dir{"ipc-runtime"};
  IpcOptions options;
  IpcRuntime() {
    options.env = yvex_testkit::fake_env({{"XDG_RUNTIME_DIR", dir.path().string()}});
    options.io_limit = Ms(300);
  }
  std::string socket(int n) const { return ipc_socket_path(options.env, n); }
};

// A socket file with no listener behind it, as a client that crashed leaves it.
void ipc_stale_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  // bind creates the file and close leaves it there. As listen is never called, a later connect is
  // refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

double ipc_seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TEST(PresenceIpc, TheSocketFolderIsTheRuntimeFolderThenTheTemporaryOne) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string folder;
  };
  // An empty or relative value counts as unset, so the search moves on from XDG_RUNTIME_DIR to
  // TMPDIR and ends at /tmp.
  const Case cases[] = {
      {{{"XDG_RUNTIME_DIR", "/run/user/7"}, {"TMPDIR", "/var/tmp"}}, "/run/user/7"},
      {{{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", "/var/tmp"}}, "/var/tmp"},
      {{{"XDG_RUNTIME_DIR", "run/user"}, {"TMPDIR", "/var/tmp"}}, "/var/tmp"},
      {{{"TMPDIR", "tmp"}}, "/tmp"},
      {{}, "/tmp"},
  };
  for (const auto& c : cases) {
    const auto env = yvex_testkit::fake_env(c.env);
    EXPECT_EQ(ipc_socket_folder(env), c.folder);
    EXPECT_EQ(ipc_socket_path(env, 4), c.folder + "/discord-ipc-4");
  }
}

TEST(PresenceIpc, ConnectPassesOverWhatIsNotOurListeningSocketAndHandsShakesOnTheFirstThatOpens) {
  IpcRuntime rt;
  std::optional<IpcPeer> foreign;
  if (::getuid() == 0) {
    // A listening socket that belongs to someone else.
    foreign.emplace(rt.socket(0));
    // Only root can give a file away, hence the two branches. The peer here still listens and
    // would accept, so its zero connections at the end show that the owner is checked before
    // connecting.
    ASSERT_EQ(::chown(rt.socket(0).c_str(), 65534, 65534), 0);
  } else {
    ipc_stale_socket(rt.socket(0));
  }
  ipc_stale_socket(rt.socket(1));
  std::ofstream(rt.socket(2)) << "not a socket";
  IpcPeer peer(rt.socket(3));
  IpcPeer later(rt.socket(4));

  IpcSlot slot;
  ASSERT_TRUE(presence_connect(slot, rt.options));
  ASSERT_TRUE(slot.has_value());
  ASSERT_TRUE(peer.wait_frames(1, Ms(2000)));
  const auto frame = peer.frames().at(0);
  EXPECT_EQ(frame.opcode, 0u);
  EXPECT_EQ(frame.payload, R"({"client_id":")" + std::string(kPresenceClientId) + R"(","v":1})");
  EXPECT_TRUE(std::regex_match(std::string(kPresenceClientId), std::regex("[0-9]{19}")));
  if (foreign) {
    EXPECT_EQ(foreign->connections(), 0);
  }
  // Socket 4 would have worked too, but the search stops at the first success, number 3.
  EXPECT_EQ(later.connections(), 0);
}

TEST(PresenceIpc, NoSocketToOpenIsOneDebugRecord) {
  IpcRuntime rt;
  // A folder so deep that the socket's name does not fit an address counts as no socket.
  const auto deep = rt.dir.path() / std::string(120, 'd');
  std::filesystem::create_directories(deep);
  for (const auto& folder : {rt.dir.path(), deep}) {
    yvex_testkit::LogCapture log("debug");
    IpcOptions o = rt.options;
    o.env = yvex_testkit::fake_env({{"XDG_RUNTIME_DIR", folder.string()}});
    IpcSlot slot;
    EXPECT_FALSE(presence_connect(slot, o));
    EXPECT_FALSE(slot.has_value());
    // Comparing the whole list shows that the failed search gives one record in total, not one for
    // each socket number tried.
    EXPECT_EQ(log.target_lines(),
              std::vector<std::string>{"yvex::discord::ipc: discord: not reachable: failed to connect to IPC socket"});
  }
}

TEST(PresenceIpc, TheHandshakeReplyDecides) {
  struct Case {
    const char* name;
    IpcPeerBehaviour behaviour;
    std::string reply;
    const char* failure;  // none: success
  };
  // A frame starts with four bytes of opcode and four of length. This one keeps the opcode and
  // claims 4 GiB - 1 bytes that never follow, so the client has to refuse it from the header
  // alone; waiting for the payload would break the time bound below.
  const std::string big_header = IpcPeer::frame_bytes(1, "").substr(0, 4) + std::string("\xFF\xFF\xFF\xFF", 4);
  // One byte over the cap. Had the spaces been read, the failure would be the JSON one, so the
  // expected message shows that the size was refused first.
  const std::string over_cap = IpcPeer::frame_bytes(1, std::string(kIpcMaxReply + 1, ' '));
  // The opcode of the reply does not matter, as 7 passes; the payload has to be valid UTF-8 and
  // JSON from end to end. The short payload is the 10-byte frame of "{}" cut to 9, so its header
  // promises two bytes and one arrives.
  const Case cases[] = {
      {"any opcode", IpcPeerBehaviour::Answer, IpcPeer::frame_bytes(7, "{}"), nullptr},
      {"not UTF-8", IpcPeerBehaviour::Answer, IpcPeer::frame_bytes(1, "\"\xFF\xFE\""),
       "failed to recieve valid UTF-8 response"},
      {"not JSON", IpcPeerBehaviour::Answer, IpcPeer::frame_bytes(1, "{} trailing"), "failed to parse response json"},
      {"length 4 GiB - 1", IpcPeerBehaviour::Answer, big_header, "failed to read to IPC socket"},
      {"length over 64 KiB", IpcPeerBehaviour::Answer, over_cap, "failed to read to IPC socket"},
      {"short payload then close", IpcPeerBehaviour::CloseAfterHandshake, IpcPeer::frame_bytes(1, "{}").substr(0, 9),
       "failed to read to IPC socket"},
      {"closed at the handshake", IpcPeerBehaviour::CloseAtHandshake, "", "failed to read to IPC socket"},
      {"never answers", IpcPeerBehaviour::Silent, "", "failed to read to IPC socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IpcRuntime rt;
    IpcPeer peer(rt.socket(0), c.behaviour);
    peer.set_reply(c.reply);
    yvex_testkit::LogCapture log("debug");
    IpcSlot slot;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = presence_connect(slot, rt.options);
    const double took = ipc_seconds_since(t0);
    EXPECT_EQ(ok, c.failure == nullptr);
    EXPECT_EQ(slot.has_value(), ok);
    if (c.failure) {
      EXPECT_EQ(log.messages(), std::vector<std::string>{std::string("discord: not reachable: ") + c.failure});
    } else {
      EXPECT_TRUE(log.messages().empty());
    }
    // Only a peer that never answers uses up the read limit.
    if (c.behaviour == IpcPeerBehaviour::Silent) {
      // The limit is 300 ms; 0.25 s leaves some slack on the low side and still tells a timeout
      // from the failures that must be noticed at once.
      EXPECT_GE(took, 0.25);
    } else {
      EXPECT_LT(took, 0.25);
    }
  }
}

TEST(PresenceIpc, SetActivityFramesAreCompactSortedAndCarryTheirOwnNonce) {
  IpcRuntime rt;
  IpcPeer peer(rt.socket(0));
  IpcSlot slot;
  ASSERT_TRUE(presence_connect(slot, rt.options));
  // The literal is split after \x01 because the b is a hex digit and would otherwise become part
  // of the escape.
  const PresenceUpdate full{1700000000, "Talvi \xC2\xB7 Hard", std::string("a\x01" "b\"\\\n")};
  const PresenceUpdate no_state{42, "In the menu", std::nullopt};
  const PresenceUpdate no_start{std::nullopt, "Watching a replay", std::string("x")};
  for (const auto* u : {&full, &no_state, &no_start}) EXPECT_TRUE(send_activity(slot, *u, rt.options));
  ASSERT_TRUE(peer.wait_frames(4, Ms(2000)));
  const auto frames = peer.frames();
  const std::string pid = std::to_string(::getpid());
  // The form of a random UUID: version digit 4, then a variant digit from 8 to b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  // Keys are in alphabetical order, and an absent state or start leaves its key out instead of
  // writing null. Control characters are escaped, while the UTF-8 dot goes through as it is.
  const std::string expected_activity[] = {
      R"({"details":"Talvi )" "\xC2\xB7" R"( Hard","state":"a\u0001b\"\\\n","timestamps":{"start":1700000000}})",
      R"({"details":"In the menu","timestamps":{"start":42}})",
      R"({"details":"Watching a replay","state":"x"})",
  };
  std::set<std::string> nonces;
  for (int i = 0; i < 3; ++i) {
    const auto& f = frames[static_cast<std::size_t>(i + 1)];
    EXPECT_EQ(f.opcode, 1u);
    const auto doc = nlohmann::json::parse(f.payload);
    const std::string nonce = doc.at("nonce");
    EXPECT_TRUE(std::regex_match(nonce, uuid)) << nonce;
    nonces.insert(nonce);
    // The nonce differs on each run, so it is taken from the frame and put into the expected text;
    // the rest can then be compared byte for byte.
    EXPECT_EQ(f.payload, R"({"args":{"activity":)" + expected_activity[i] + R"(,"pid":)" + pid +
                             R"(},"cmd":"SET_ACTIVITY","nonce":")" + nonce + R"("})");
  }
  EXPECT_EQ(nonces.size(), 3u);
}

TEST(PresenceIpc, ClearWritesANullActivityThenTheCloseFrame) {
  IpcRuntime rt;
  IpcPeer peer(rt.socket(0));
  IpcSlot slot;
  ASSERT_TRUE(presence_connect(slot, rt.options));
  clear_activity(slot, rt.options);
  EXPECT_FALSE(slot.has_value());
  // The list of frames is complete only after the peer has seen the end of the connection.
  ASSERT_TRUE(peer.wait_closed(Ms(2000)));
  const auto frames = peer.frames();
  // The handshake, the null activity and the close frame.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].opcode, 1u);
  const auto doc = nlohmann::json::parse(frames[1].payload);
  EXPECT_TRUE(doc.at("args").at("activity").is_null());
  EXPECT_NE(frames[1].payload.find(R"("activity":null)"), std::string::npos);
  EXPECT_EQ(frames[2].opcode, 2u);
  EXPECT_EQ(frames[2].payload, "{}");
  // Nothing in the slot: nothing more to do.
  clear_activity(slot, rt.options);
}

TEST(PresenceIpc, AFailedWriteEmptiesTheSlot) {
  struct Case {
    const char* name;
    IpcPeerBehaviour behaviour;
    std::size_t details_size;
  };
  // A peer that has gone (a write there would raise SIGPIPE), and one that stops reading while
  // a status too large for the socket's buffers is written.
  const Case cases[] = {{"peer closed", IpcPeerBehaviour::CloseAfterHandshake, 10},
                        {"peer stopped reading", IpcPeerBehaviour::StopReading, 1 << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IpcRuntime rt;
    IpcPeer peer(rt.socket(0), c.behaviour);
    IpcSlot slot;
    ASSERT_TRUE(presence_connect(slot, rt.options));
    if (c.behaviour == IpcPeerBehaviour::CloseAfterHandshake) {
      // Without this wait the write could still land in the socket's buffer and succeed before the
      // peer closes.
      ASSERT_TRUE(peer.wait_closed(Ms(2000)));
    }
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(send_activity(slot, {std::nullopt, std::string(c.details_size, 'x'), std::nullopt}, rt.options));
    // The write limit, then the close frame's: no wait without end.
    EXPECT_LT(ipc_seconds_since(t0), 5.0);
    EXPECT_FALSE(slot.has_value());
    // An empty slot makes the send fail; connecting again is left to the caller.
    EXPECT_FALSE(send_activity(slot, {std::nullopt, "again", std::nullopt}, rt.options));
  }
}

TEST(PresenceIpc, TheWakeAbandonsAHandshakeInProgress) {
  IpcRuntime rt;
  rt.options.io_limit = Ms(10'000);
  IpcPeer peer(rt.socket(0), IpcPeerBehaviour::Silent);
  // The counter starts at 1, so the descriptor is readable from the beginning and no second thread
  // has to trigger it. With a limit of 10 s, a return within 1 s can only come from the wake.
  const int wake = ::eventfd(1, EFD_CLOEXEC);
  rt.options.wake_fd = wake;
  IpcSlot slot;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(presence_connect(slot, rt.options));
  EXPECT_LT(ipc_seconds_since(t0), 1.0);
  ::close(wake);
}
