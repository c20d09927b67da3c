/*
 * Tests the fixed-size IpcMessage record and the IpcChannel that carries such records between
 * processes over Unix sequenced-packet sockets. Channels are opened through
 * EngineUtils::OpenIpcChannel with a name and a mode. An empty mode or read makes the reader,
 * which creates the socket in a private folder under XDG_RUNTIME_DIR and exposes an event
 * descriptor that polls readable while records wait; write connects to an existing reader. A
 * separate peer program, raw sockets and a forked child running as another user check ordering,
 * sender identity, name and folder rules, dropping of wrong-sized records and refusal of other
 * users.
 */
#include "platform/trimora/ipc_channel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fundo/strings.h"
#include "platform/trimora/engine_utils.h"
#include "tests/support/test_environment.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using trimora::IpcChannel;
using trimora::IpcMessage;

constexpr char kPeerProgram[] = ZL_TEST_BIN_DIR "/trimora_channel_peer";

// True only if poll reports this descriptor readable within timeout_ms; a timeout of 0 checks
// without waiting.
bool WaitReadable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, timeout_ms) == 1 && (entry.revents & POLLIN);
}

int ExitCode(pid_t pid) {
  int status = 0;
  // -1 covers a failed wait and a peer ended by a signal, so only a normal exit gives its code.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs the peer program with the channel name and the number of records as its arguments; returns
// -1 if the spawn fails.
pid_t SpawnPeer(const std::string& name, int count) {
  const std::string count_text = std::to_string(count);
  char* argv[] = {const_cast<char*>(kPeerProgram), const_cast<char*>(name.c_str()),
                  const_cast<char*>(count_text.c_str()), nullptr};
  pid_t pid = -1;
  return posix_spawn(&pid, kPeerProgram, nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zero-filled and at most its size minus one bytes are copied, so sun_path always
  // ends in a terminator; longer paths are cut.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

TEST(IpcMessageTest, EncodesTheRecordLayout) {
  IpcMessage message;
  message.position = 0x0102030405060708;
  message.duration = -2;
  message.type = 7;
  message.value = -1;
  message.text = u"完成 ok";
  const auto record = message.Encode();
  // 544 bytes: 24 bytes of numeric fields, then 520 bytes, or 260 UTF-16 units, of text.
  ASSERT_EQ(record.size(), 544u);
  const uint8_t expected_head[] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  //
                                   0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  //
                                   0x07, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  //
                                   0x8C, 0x5B, 0x10, 0x62, 0x20, 0x00, 'o',  0x00};
  // The head holds the fields in little-endian order, position first, followed by the first text
  // units.
  EXPECT_EQ(std::memcmp(record.data(), expected_head, sizeof expected_head), 0);
  // The text has five UTF-16 units, so its terminator sits at byte 24 + 2 * 5 = 34.
  EXPECT_EQ(record[24 + 2 * 5], 0);  // terminator after five units

  IpcMessage decoded;
  ASSERT_TRUE(IpcMessage::Decode(record.data(), record.size(), &decoded));
  EXPECT_EQ(decoded.position, message.position);
  EXPECT_EQ(decoded.duration, -2);
  EXPECT_EQ(decoded.type, 7);
  EXPECT_EQ(decoded.value, -1);
  EXPECT_EQ(decoded.text, message.text);
  // A buffer one byte short of a record is rejected.
  EXPECT_FALSE(IpcMessage::Decode(record.data(), 543, &decoded));
}

TEST(IpcMessageTest, LongTextIsCutToFitItsTerminator) {
  IpcMessage message;
  message.text = std::u16string(400, u'x');
  const auto record = message.Encode();
  IpcMessage decoded;
  ASSERT_TRUE(IpcMessage::Decode(record.data(), record.size(), &decoded));
  // The 260 units of text space keep one for the terminator, so 400 units are cut to 259.
  EXPECT_EQ(decoded.text.size(), 259u);
  EXPECT_EQ(record[542], 0);
  EXPECT_EQ(record[543], 0);

  // A record from a writer that filled every unit still decodes within bounds.
  std::array<uint8_t, 544> full{};
  std::memset(full.data() + 24, 'y', 520);
  ASSERT_TRUE(IpcMessage::Decode(full.data(), full.size(), &decoded));
  // With no terminator all 260 units are read, and decoding stops at the record's end.
  EXPECT_EQ(decoded.text.size(), 260u);
}

class IpcChannelTest : public ::testing::Test {
 protected:
  const zl::test::ScopedUserEnvironment environment_;  // a runtime folder of its own
  trimora::EngineUtils utils_;
};

TEST_F(IpcChannelTest, RecordsWrittenByAnotherProcessArriveInOrder) {
  // An empty mode opens the reading end.
  const auto channel = utils_.OpenIpcChannel(L"KVMVOutputNotify", "");
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->mode(), IpcChannel::Mode::kRead);
  const int event = channel->GetEvent();
  ASSERT_GE(event, 0);
  // Nothing has been written yet, so the event must not be readable.
  EXPECT_FALSE(WaitReadable(event, 0));

  constexpr int kCount = 40;
  const pid_t peer = SpawnPeer("KVMVOutputNotify", kCount);
  ASSERT_GT(peer, 0);
  for (int i = 0; i < kCount; ++i) {
    // Each record must make the event readable within ten seconds.
    ASSERT_TRUE(WaitReadable(event, 10000)) << "record " << i;
    uint8_t buffer[544];
    pid_t sender = -1;
    ASSERT_TRUE(channel->Read(buffer, sizeof buffer, &sender));
    // Read reports the writing process, which must be the spawned peer rather than this one.
    EXPECT_EQ(sender, peer);  // the writer's own process
    IpcMessage message;
    ASSERT_TRUE(IpcMessage::Decode(buffer, sizeof buffer, &message));
    EXPECT_EQ(message.position, i * 100);
    // For each record the peer writes position i * 100, duration 40 * 100 = 4000, type 2, value i
    // and a numbered text.
    EXPECT_EQ(message.duration, kCount * 100);
    EXPECT_EQ(message.type, 2);
    EXPECT_EQ(message.value, i);
    EXPECT_EQ(base::UTF16ToUTF8(message.text), "进度 " + std::to_string(i));
  }
  // The peer must exit normally with code 0 after sending every record.
  EXPECT_EQ(ExitCode(peer), 0);
  // Drained: the event stays quiet and Read has nothing.
  EXPECT_FALSE(WaitReadable(event, 50));
  uint8_t buffer[544];
  EXPECT_FALSE(channel->Read(buffer, sizeof buffer));
}

TEST_F(IpcChannelTest, TheFolderIsPrivateAndTheNameGoesWithTheReader) {
  const fs::path folder = IpcChannel::ChannelFolder();
  ASSERT_FALSE(folder.empty());
  const fs::path runtime = getenv("XDG_RUNTIME_DIR");
  // The channel folder sits directly inside the runtime folder.
  EXPECT_EQ(folder.parent_path(), runtime);
  {
    const auto channel = utils_.OpenIpcChannel(L"job-1", "");
    ASSERT_NE(channel, nullptr);
    struct stat info;
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(lstat((folder / "job-1").c_str(), &info), 0);
    // Each reader's name is a socket file in the folder.
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The name is taken while its reader lives.
    EXPECT_EQ(utils_.OpenIpcChannel(L"job-1", ""), nullptr);
  }
  // Destroying the reader removes its socket file, so the name can be taken again.
  EXPECT_FALSE(fs::exists(folder / "job-1"));
  EXPECT_NE(utils_.OpenIpcChannel(L"job-1", ""), nullptr);
}

TEST_F(IpcChannelTest, FolderIsMadePrivateOrRefused) {
  const fs::path runtime = getenv("XDG_RUNTIME_DIR");
  const fs::path folder = runtime / "trimora-ipc";
  // A folder made beforehand with mode 0755 is tightened to 0700 rather than refused.
  fs::create_directory(folder);
  chmod(folder.c_str(), 0755);
  EXPECT_NE(utils_.OpenIpcChannel(L"a", ""), nullptr);
  struct stat info;
  ASSERT_EQ(lstat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  // A link in place of the folder could lead anywhere.
  fs::remove_all(folder);
  const zl::test::TempDir elsewhere;
  fs::create_directory_symlink(elsewhere.path(), folder);
  // With a symlink in its place the open fails, and ChannelFolder reports an empty path.
  EXPECT_EQ(utils_.OpenIpcChannel(L"a", ""), nullptr);
  EXPECT_EQ(IpcChannel::ChannelFolder(), "");
}

TEST_F(IpcChannelTest, StaleNameOfADeadReaderIsTakenOver) {
  const fs::path folder = IpcChannel::ChannelFolder();
  const std::string path = (folder / "stale").string();
  // Binding and then closing without listening leaves a socket file that no reader serves.
  const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  const sockaddr_un address = AddressOf(path);
  ASSERT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(socket);  // the file stays, nobody listens
  ASSERT_TRUE(fs::exists(path));

  // The leftover file does not block the name: a new reader takes it, and a writer can connect to
  // it.
  const auto channel = utils_.OpenIpcChannel(L"stale", "");
  ASSERT_NE(channel, nullptr);
  EXPECT_NE(utils_.OpenIpcChannel(L"stale", "write"), nullptr);
}

TEST_F(IpcChannelTest, BadNamesAndOptionsAreRefused) {
  // Empty names, path parts, a leading dot, a space, non-ASCII characters and a 65-character name
  // are refused in both modes.
  for (const wchar_t* name :
       {L"", L"../escape", L"a/b", L".hidden", L"with space", L"名字",
        L"0123456789012345678901234567890123456789012345678901234567890123x"}) {
    SCOPED_TRACE(base::WideToUTF8(name));
    EXPECT_EQ(utils_.OpenIpcChannel(name, ""), nullptr);
    EXPECT_EQ(utils_.OpenIpcChannel(name, "write"), nullptr);
  }
  // The mode duplex is refused even for a valid name.
  EXPECT_EQ(utils_.OpenIpcChannel(L"fine", "duplex"), nullptr);
  // Without a reader there is nothing to write to.
  EXPECT_EQ(utils_.OpenIpcChannel(L"fine", "write"), nullptr);
}

TEST_F(IpcChannelTest, RecordsOfTheWrongSizeAreDropped) {
  const auto reader = utils_.OpenIpcChannel(L"sizes", "read");
  ASSERT_NE(reader, nullptr);
  const auto writer = utils_.OpenIpcChannel(L"sizes", "write");
  ASSERT_NE(writer, nullptr);
  // A writer has no event descriptor.
  EXPECT_EQ(writer->GetEvent(), -1);
  uint8_t big[600] = {};
  EXPECT_FALSE(writer->Write(big, 543));  // the writer refuses them itself

  // A peer that does not go through Write.
  const std::string path = IpcChannel::ChannelFolder() + "/sizes";
  // This raw peer sends a 10-byte and a 600-byte packet ahead of the real record.
  const int raw = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  const sockaddr_un address = AddressOf(path);
  ASSERT_EQ(connect(raw, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(send(raw, big, 10, 0), 10);
  ASSERT_EQ(send(raw, big, sizeof big, 0), static_cast<ssize_t>(sizeof big));
  close(raw);

  IpcMessage message;
  message.value = 42;
  const auto record = message.Encode();
  ASSERT_TRUE(writer->Write(record.data(), record.size()));

  ASSERT_TRUE(WaitReadable(reader->GetEvent(), 10000));
  uint8_t buffer[544];
  ASSERT_TRUE(reader->Read(buffer, sizeof buffer));
  ASSERT_TRUE(IpcMessage::Decode(buffer, sizeof buffer, &message));
  EXPECT_EQ(message.value, 42);
  // The two bad packets were dropped rather than queued, so after the one good record Read has
  // nothing.
  EXPECT_FALSE(reader->Read(buffer, sizeof buffer));
  // Read with a 100-byte buffer also gives false.
  EXPECT_FALSE(reader->Read(buffer, 100));
}

TEST_F(IpcChannelTest, PeerOfAnotherUserIsRefused) {
  // Switching to another user id needs root, so the test is skipped otherwise.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  const auto channel = utils_.OpenIpcChannel(L"guarded", "");
  ASSERT_NE(channel, nullptr);
  // Open the file system's guard, so only the reader's own check is left.
  const std::string folder = IpcChannel::ChannelFolder();
  const fs::path runtime = getenv("XDG_RUNTIME_DIR");  // inside this test's own HOME
  // Mode 0711 lets other users pass through these folders, and 0777 on the socket lets them
  // connect, so the file system no longer stops the other user.
  for (const fs::path& level : {runtime.parent_path(), runtime, fs::path(folder)}) {
    ASSERT_EQ(chmod(level.c_str(), 0711), 0);
  }
  ASSERT_EQ(chmod((folder + "/guarded").c_str(), 0777), 0);

  const sockaddr_un address = AddressOf(folder + "/guarded");
  // Built before fork so the child needs no allocation of its own.
  const auto record = IpcMessage{}.Encode();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // only async-signal-safe calls from here
    // Exit codes 10 and 11 mark failure to switch user and failure to connect; 0 means the
    // connection was made.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    const int peer = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(11);
    // MSG_NOSIGNAL keeps a closed connection from ending the child with SIGPIPE.
    send(peer, record.data(), record.size(), MSG_NOSIGNAL);
    _exit(0);
  }
  ASSERT_EQ(ExitCode(pid), 0) << "the other user could not even connect";
  // The other user's record must not make the event readable within 300 ms.
  EXPECT_FALSE(WaitReadable(channel->GetEvent(), 300));

  // The reader still serves its own user.
  const auto writer = utils_.OpenIpcChannel(L"guarded", "write");
  ASSERT_NE(writer, nullptr);
  // A writer of the reader's own user still gets through after the refusal.
  ASSERT_TRUE(writer->Write(record.data(), record.size()));
  EXPECT_TRUE(WaitReadable(channel->GetEvent(), 10000));
}

}  // namespace
