/*
 * Tests the single-instance channel, where a listener owns a Unix socket in a temporary directory
 * and delivers each message to a callback. Senders run as forked children, because delivery
 * happens only while this process spins the default GLib main context. Each frame is a 4-byte
 * length prefix in host byte order, followed by the kind, a newline and the text. FrameReader is
 * tested on its own for reassembly and refusal of bad frames. The listener is tested for cleanup,
 * stale sockets, connection caps and deadlines.
 */
#include "host/KVUploader/single_instance.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "tests/support/test_environment.h"
#include "tests/support/wait.h"

namespace kvuploader {
namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  std::string SocketPath() const { return (dir_.path() / "KVUploader.sock").string(); }

  // Runs the default main context until `done` holds or the ceiling passes.
  static bool SpinUntil(const std::function<bool()>& done) {
    // Each poll drains up to 100 ready main-context events without blocking, so the listener's
    // callbacks run on this thread between checks.
    return zl::test::WaitUntil(done, zl::test::kWaitCeiling, [] {
      for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
      }
    });
  }

  // Sends from a child process; answers the child's exit status.
  static pid_t SendFromChild(const std::string& path, const InstanceMessage& message) {
    const pid_t child = fork();
    // The child leaves through _exit, which skips atexit handlers and stdio flushing inherited
    // from the test process; its status is 0 when the send succeeded.
    if (child == 0) _exit(SendToRunningInstance(path, message) ? 0 : 1);
    return child;
  }

  static int ExitStatusOf(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal yields -1, which never equals an expected status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  zl::test::TempDir dir_;
};

TEST_F(SingleInstanceTest, SecondProcessForwardsItsCommandLineToTheFirst) {
  std::vector<InstanceMessage> received;
  auto listener = InstanceListener::Listen(
      SocketPath(), [&](const InstanceMessage& message) { received.push_back(message); });
  ASSERT_TRUE(listener);
  // Only the owner may reach the socket.
  EXPECT_EQ(
      std::filesystem::status(SocketPath()).permissions() & std::filesystem::perms::others_all,
      std::filesystem::perms::none);
  // A second listener on the same path is refused while the first runs.
  EXPECT_FALSE(InstanceListener::Listen(SocketPath(), [](const InstanceMessage&) {}));

  // The text holds quotes, a space, a newline and non-ASCII bytes, so it must pass through byte
  // for byte; only the first newline separates kind from text.
  const std::string text = "--upload=[{\"path\":\"/videos/a b.mp4\"}]\n\xe4\xb8\xad";
  const pid_t child = SendFromChild(SocketPath(), {"cmdline", text});
  // Spin before reaping: the child may wait on the listener, and the listener only runs while this
  // thread iterates the main context, so waiting first could hang.
  ASSERT_TRUE(SpinUntil([&] { return !received.empty(); }));
  EXPECT_EQ(ExitStatusOf(child), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].kind, "cmdline");
  EXPECT_EQ(received[0].text, text);

  // The next one arrives too, each once.
  const pid_t second = SendFromChild(SocketPath(), {"cmdline", ""});
  ASSERT_TRUE(SpinUntil([&] { return received.size() == 2; }));
  EXPECT_EQ(ExitStatusOf(second), 0);
  EXPECT_EQ(received[1].text, "");

  // Destroying the listener must also remove its socket file.
  listener.reset();
  EXPECT_FALSE(std::filesystem::exists(SocketPath()));
}

TEST_F(SingleInstanceTest, NobodyListeningMeansSendFails) {
  EXPECT_FALSE(SendToRunningInstance(SocketPath(), {"cmdline", "x"}));
  EXPECT_FALSE(SendToRunningInstance("", {"cmdline", "x"}));
}

TEST_F(SingleInstanceTest, StaleSocketIsReplacedButOtherFilesAreKept) {
  {
    // A socket file left behind by an instance that ended without cleanup.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, SocketPath().c_str());
    // Binding without listening leaves a socket file that nobody accepts on, as a crashed instance
    // would.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
  }
  EXPECT_TRUE(InstanceListener::Listen(SocketPath(), [](const InstanceMessage&) {}));

  const std::string file = (dir_.path() / "plain").string();
  std::ofstream(file) << "keep";
  // A regular file at the path must make Listen fail rather than be deleted.
  EXPECT_FALSE(InstanceListener::Listen(file, [](const InstanceMessage&) {}));
  std::ifstream in(file);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");
}

TEST_F(SingleInstanceTest, OversizedOrMalformedFramesAreDropped) {
  int calls = 0;
  auto listener = InstanceListener::Listen(SocketPath(), [&](const InstanceMessage&) { ++calls; });
  ASSERT_TRUE(listener);
  struct Frame {
    uint32_t length;
    std::string body;
  };
  // Three bad frames: a prefix over the maximum, a complete body with no newline, and a body 5
  // bytes short of its 10-byte prefix.
  for (const Frame& frame : {Frame{static_cast<uint32_t>(kMaxInstanceMessage + 1), "x"},
                             Frame{4, "none"}, Frame{10, "short"}}) {
    const pid_t child = fork();
    if (child == 0) {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strcpy(address.sun_path, SocketPath().c_str());
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) _exit(2);
      write(fd, &frame.length, sizeof(frame.length));
      write(fd, frame.body.data(), frame.body.size());
      // Closing the write side gives the listener end-of-file, so the truncated frame ends instead
      // of waiting for more.
      shutdown(fd, SHUT_WR);
      char ack = 0;
      // Exit 1 means the listener acknowledged the bad frame; 0 means it closed without an ack; 2
      // means the connect failed.
      _exit(read(fd, &ack, 1) == 1 ? 1 : 0);
    }
    int status = -1;
    bool reaped = false;
    ASSERT_TRUE(
        SpinUntil([&] { return reaped || (reaped = waitpid(child, &status, WNOHANG) == child); }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the bad frame was acknowledged";
  }
  EXPECT_EQ(calls, 0);
  // Still serving afterwards.
  const pid_t child = SendFromChild(SocketPath(), {"cmdline", "ok"});
  ASSERT_TRUE(SpinUntil([&] { return calls == 1; }));
  EXPECT_EQ(ExitStatusOf(child), 0);
}

// Builds a frame with a raw length prefix that may disagree with the body's size.
std::string Frame(uint32_t length, const std::string& body) {
  return std::string(reinterpret_cast<const char*>(&length), sizeof(length)) + body;
}

// Frames are reassembled whatever pieces the bytes arrive in.
TEST(FrameReaderTest, ReassemblesFramesFromAnyPiecesAndRefusesBadOnes) {
  using State = FrameReader::State;
  const struct {
    std::string bytes;
    State state;
    const char* kind;
    const char* text;
  } cases[] = {
      {Frame(9, "cmdline\nx"), State::kDone, "cmdline", "x"},
      {Frame(7, "update\n") + "trailing", State::kDone, "update", ""},
      {Frame(1, "\n"), State::kDone, "", ""},
      {Frame(5, "a\nb\nc"), State::kDone, "a", "b\nc"},
      {Frame(4, "none"), State::kBad, "", ""},
      {Frame(static_cast<uint32_t>(kMaxInstanceMessage + 1), "x"), State::kBad, "", ""},
      {Frame(0xFFFFFFFF, ""), State::kBad, "", ""},
      {Frame(10, "short"), State::kNeedMore, "", ""},
      {"\x01\x00", State::kNeedMore, "", ""},
  };
  for (const auto& c : cases) {
    // Feeding byte by byte, 3 at a time and all at once checks that results do not depend on how
    // reads split the stream.
    for (const size_t piece : {size_t{1}, size_t{3}, c.bytes.size()}) {
      SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes in pieces of " << piece);
      FrameReader reader;
      // Feeding stops once the reader leaves kNeedMore, but a single whole Feed still carries the
      // trailing bytes and must end in kDone.
      for (size_t at = 0; at < c.bytes.size() && reader.state() == State::kNeedMore; at += piece)
        reader.Feed(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
      EXPECT_EQ(reader.state(), c.state);
      if (c.state == State::kDone) {
        EXPECT_EQ(reader.message().kind, c.kind);
        EXPECT_EQ(reader.message().text, c.text);
      }
    }
  }
}

// Connections that stall are cut off at their deadline, and no more than the
// cap are read at once; the listener keeps serving meanwhile.
TEST_F(SingleInstanceTest, StalledConnectionsAreCappedAndCutOffAtTheirDeadline) {
  int calls = 0;
  auto listener = InstanceListener::Listen(SocketPath(), [&](const InstanceMessage&) { ++calls; });
  ASSERT_TRUE(listener);
  std::vector<int> stalled;
  // Opens one connection more than the cap, and none of them ever sends a byte.
  for (size_t i = 0; i <= kMaxInstanceConnections; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, SocketPath().c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    stalled.push_back(fd);
    // For example, with a cap of 4 the fifth connect still expects 4 open connections, because the
    // extra one is refused.
    const size_t open = std::min(stalled.size(), kMaxInstanceConnections);
    ASSERT_TRUE(SpinUntil([&] { return listener->open_connections() == open; }));
  }
  // The one over the cap was closed at once.
  char byte = 0;
  // A zero-byte recv means the listener closed the connection.
  ASSERT_TRUE(SpinUntil([&] { return recv(stalled.back(), &byte, 1, MSG_DONTWAIT) == 0; }));
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(SpinUntil([&] { return listener->open_connections() == 0; }));
  // Timing starts only after the cap was reached, so 200 ms of slack and a 500 ms margin allow for
  // connections that were accepted earlier.
  EXPECT_GE(std::chrono::steady_clock::now() - begin + std::chrono::milliseconds(200),
            kInstanceDeadline - std::chrono::milliseconds(500));
  for (int fd : stalled) {
    // Every stalled connection, capped or cut off, must see end-of-file.
    EXPECT_EQ(recv(fd, &byte, 1, MSG_DONTWAIT), 0);
    close(fd);
  }
  // After all of this, a normal sender must still get through.
  const pid_t child = SendFromChild(SocketPath(), {"cmdline", "ok"});
  ASSERT_TRUE(SpinUntil([&] { return calls == 1; }));
  EXPECT_EQ(ExitStatusOf(child), 0);
}

}  // namespace
}  // namespace kvuploader
