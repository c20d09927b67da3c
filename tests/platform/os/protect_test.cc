#include "platform/os/protect.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fundo/base64.h"
#include "tests/platform/os/os_test_util.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using os_test::FileMode;

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

class ProtectTest : public ::testing::Test {
 protected:
  fs::path KeyFile() const { return environment_.config_home() / "IKAVO Video" / "protect.key"; }

  static std::string Protect(std::string_view clear) {
    std::string stored;
    EXPECT_TRUE(os::ProtectData(clear, &stored));
    return stored;
  }

  static std::optional<std::string> Unprotect(std::string_view stored) {
    std::string clear = "(untouched)";
    if (!os::UnprotectData(stored, &clear)) return std::nullopt;
    return clear;
  }

  zl::test::ScopedUserEnvironment environment_;
  // No keyring: the key file (tests/platform/os/keyring_protect_test.cc has one).
  zl::test::ScopedEnvVar no_bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"};
};

TEST_F(ProtectTest, RoundTrip) {
  for (const std::string& clear :
       {""s, "secret"s, "\0binary\xFF\0"s, std::string(10000, 'x'), "\xE5\xAF\x86\xE7\xA0\x81"s}) {
    SCOPED_TRACE(clear.size());
    const std::string stored = Protect(clear);
    EXPECT_TRUE(stored.starts_with("enc1:"));
    EXPECT_TRUE(os::IsProtectedData(stored));
    EXPECT_EQ(stored.find(clear.empty() ? "\x01" : clear), std::string::npos);
    std::string payload;
    ASSERT_TRUE(base::Base64Decode(std::string_view(stored).substr(5), &payload));
    EXPECT_EQ(payload.size(), kNonceSize + clear.size() + kTagSize);
    EXPECT_EQ(Unprotect(stored), clear);
  }
  EXPECT_NE(Protect("same"), Protect("same")) << "every value has its own nonce";
}

TEST_F(ProtectTest, UnmarkedValuesAreClearText) {
  for (const std::string& stored : {"plain password"s, ""s, "enc1"s, "ENC1:abcd"s, " enc1:x"s}) {
    EXPECT_FALSE(os::IsProtectedData(stored)) << stored;
    EXPECT_EQ(Unprotect(stored), stored);
  }
}

TEST_F(ProtectTest, DamagedValuesAreRefused) {
  const std::string stored = Protect("the secret");
  std::string payload;
  ASSERT_TRUE(base::Base64Decode(std::string_view(stored).substr(5), &payload));
  auto flipped = [&payload](std::size_t index) {
    std::string changed = payload;
    changed[index] = static_cast<char>(changed[index] ^ 0x01);
    return changed;
  };
  const std::string damaged_payloads[] = {
      flipped(0),                             // nonce
      flipped(kNonceSize + 3),                // ciphertext
      flipped(payload.size() - 1),            // tag
      payload.substr(0, payload.size() - 1),  // short tag
      payload.substr(0, kNonceSize + kTagSize - 1),
      "",
  };
  for (const std::string& damaged : damaged_payloads) {
    std::string encoded;
    base::Base64Encode(damaged, &encoded);
    EXPECT_EQ(Unprotect("enc1:" + encoded), std::nullopt) << encoded;
  }
  EXPECT_EQ(Unprotect("enc1:not*base64!"), std::nullopt);
  EXPECT_EQ(Unprotect("enc1:"), std::nullopt);
  EXPECT_EQ(Unprotect(stored), "the secret") << "the original still reads";
}

TEST_F(ProtectTest, KeyIsPrivateAndStable) {
  EXPECT_FALSE(fs::exists(KeyFile()));
  const std::string first = Protect("one");
  ASSERT_TRUE(fs::exists(KeyFile()));
  EXPECT_EQ(fs::file_size(KeyFile()), 32u);
  EXPECT_EQ(FileMode(KeyFile()), 0600);
  EXPECT_EQ(FileMode(KeyFile().parent_path()), 0700);
  const std::string key = zl::test::ReadTextFile(KeyFile());

  const std::string second = Protect("two");
  EXPECT_EQ(zl::test::ReadTextFile(KeyFile()), key);
  EXPECT_EQ(Unprotect(first), "one");
  EXPECT_EQ(Unprotect(second), "two");
  EXPECT_EQ(std::distance(fs::directory_iterator(KeyFile().parent_path()), {}), 1)
      << "no temporary key file is left";
}

TEST_F(ProtectTest, AnotherUsersValueDoesNotOpen) {
  const std::string stored = Protect("mine");
  const zl::test::ScopedUserEnvironment other_user;
  EXPECT_EQ(Unprotect(Protect("theirs")), "theirs");
  EXPECT_EQ(Unprotect(stored), std::nullopt);
}

TEST_F(ProtectTest, UnprotectMakesNoKey) {
  const zl::test::ScopedUserEnvironment elsewhere;
  const std::string stored = Protect("x");
  const zl::test::ScopedUserEnvironment fresh;
  EXPECT_EQ(Unprotect(stored), std::nullopt);
  EXPECT_FALSE(fs::exists(fresh.config_home() / "IKAVO Video" / "protect.key"));
}

TEST_F(ProtectTest, AKeyFileOfTheWrongSizeIsAnErrorAndIsKept) {
  zl::test::WriteTextFile(KeyFile(), "short key");
  std::string stored;
  EXPECT_FALSE(os::ProtectData("x", &stored));
  EXPECT_EQ(Unprotect("enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), std::nullopt);
  EXPECT_EQ(zl::test::ReadTextFile(KeyFile()), "short key");
}

TEST_F(ProtectTest, AKeyFileThatIsNoRegularFileIsAnErrorAndNeverBlocks) {
  for (const zl::test::Hostile kind :
       {zl::test::Hostile::kFifo, zl::test::Hostile::kFolder, zl::test::Hostile::kDevZero}) {
    zl::test::PlantHostile(KeyFile(), kind, {});
    std::string stored;
    EXPECT_FALSE(os::ProtectData("x", &stored));
    EXPECT_EQ(Unprotect("enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), std::nullopt);
  }
}

// Processes that start at once must all end up with the one published key.
TEST_F(ProtectTest, ConcurrentFirstUseAgreesOnOneKey) {
  constexpr int kProcesses = 8;
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(start[1]);
      char byte;
      while (read(start[0], &byte, 1) < 0) {
      }
      std::string stored;
      const bool ok = os::ProtectData("value " + std::to_string(i), &stored);
      const fs::path out = environment_.home() / ("out" + std::to_string(i));
      if (ok) zl::test::WriteTextFile(out, stored);
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);  // releases every child at once
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < kProcesses; ++i) {
    const std::string stored =
        zl::test::ReadTextFile(environment_.home() / ("out" + std::to_string(i)));
    EXPECT_EQ(Unprotect(stored), "value " + std::to_string(i));
  }
}

}  // namespace
