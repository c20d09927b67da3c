/*
 * Exercises value protection with no keyring reachable, so every key lives in a file under the
 * config home. A protected value is "enc1:" followed by base64 of a nonce, the sealed text and a
 * tag; the key file holds 32 bytes, mode 0600, in a 0700 folder. The process keeps the key it has
 * read for each profile, so tests that need a fresh read switch to a new ScopedUserEnvironment.
 * Purposes get keys of their own, and renewing one revokes only what that purpose sealed.
 */
#include "platform/os/protect.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <optional>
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

// Payload sizes around the sealed text: "secret" (6 bytes) decodes to 12 + 6 + 16 = 34 bytes.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

class ProtectTest : public ::testing::Test {
 protected:
  fs::path KeyFile() const { return environment_.config_home() / "IKAVO Video" / "protect.key"; }

  // EXPECT rather than ASSERT, so a failure is reported and an empty string comes back for the
  // caller to check.
  static std::string Protect(std::string_view clear) {
    std::string stored;
    EXPECT_TRUE(os::ProtectData(clear, &stored));
    return stored;
  }

  static std::optional<std::string> Unprotect(std::string_view stored) {
    // Seeded so that only the return value, not whatever UnprotectData left in clear, decides the
    // result.
    std::string clear = "(untouched)";
    if (!os::UnprotectData(stored, &clear)) return std::nullopt;
    return clear;
  }

  // A private home and config per test, so each starts with no key file.
  zl::test::ScopedUserEnvironment environment_;
  // No keyring: the key file (tests/platform/os/keyring_protect_test.cc has one).
  zl::test::ScopedEnvVar no_bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"};
};

TEST_F(ProtectTest, RoundTrip) {
  // Empty input, embedded NUL and 0xFF bytes, a long value and multibyte UTF-8 all have to
  // round-trip.
  for (const std::string& clear :
       {""s, "secret"s, "\0binary\xFF\0"s, std::string(10000, 'x'), "\xE5\xAF\x86\xE7\xA0\x81"s}) {
    SCOPED_TRACE(clear.size());
    const std::string stored = Protect(clear);
    EXPECT_TRUE(stored.starts_with("enc1:"));
    EXPECT_TRUE(os::IsProtectedData(stored));
    // Searching for an empty string always matches at 0, so the empty case looks for \x01, which
    // base64 text and the marker never hold.
    EXPECT_EQ(stored.find(clear.empty() ? "\x01" : clear), std::string::npos);
    std::string payload;
    // Skips the five characters of "enc1:" before decoding.
    ASSERT_TRUE(base::Base64Decode(std::string_view(stored).substr(5), &payload));
    EXPECT_EQ(payload.size(), kNonceSize + clear.size() + kTagSize);
    EXPECT_EQ(Unprotect(stored), clear);
  }
  EXPECT_NE(Protect("same"), Protect("same")) << "every value has its own nonce";
}

TEST_F(ProtectTest, UnmarkedValuesAreClearText) {
  // The marker counts only as exact lower-case "enc1:" at the very start; anything else is treated
  // as clear and handed back unchanged.
  for (const std::string& stored : {"plain password"s, ""s, "enc1"s, "ENC1:abcd"s, " enc1:x"s}) {
    EXPECT_FALSE(os::IsProtectedData(stored)) << stored;
    EXPECT_EQ(Unprotect(stored), stored);
  }
}

TEST_F(ProtectTest, DamagedValuesAreRefused) {
  const std::string stored = Protect("the secret");
  std::string payload;
  ASSERT_TRUE(base::Base64Decode(std::string_view(stored).substr(5), &payload));
  // Toggles the lowest bit of one byte in a copy, leaving the real payload intact.
  auto flipped = [&payload](std::size_t index) {
    std::string changed = payload;
    changed[index] = static_cast<char>(changed[index] ^ 0x01);
    return changed;
  };
  // Each entry breaks one part: a bit in the nonce, text or tag, a tag one byte short, a payload
  // one byte shorter than nonce plus tag (27 of 28 bytes), and nothing at all.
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
  // Text that is not base64, and a marker with no payload, fail as well rather than reading as
  // clear.
  EXPECT_EQ(Unprotect("enc1:not*base64!"), std::nullopt);
  EXPECT_EQ(Unprotect("enc1:"), std::nullopt);
  EXPECT_EQ(Unprotect(stored), "the secret") << "the original still reads";
}

// The key file appears only with the first protect, and a second protect reuses it byte for byte.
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
  // A second profile gets its own key, so a value sealed under the first no longer opens.
  const zl::test::ScopedUserEnvironment other_user;
  EXPECT_EQ(Unprotect(Protect("theirs")), "theirs");
  EXPECT_EQ(Unprotect(stored), std::nullopt);
}

// Opening under a profile with no key fails and must not create one as a side effect.
TEST_F(ProtectTest, UnprotectMakesNoKey) {
  const zl::test::ScopedUserEnvironment elsewhere;
  const std::string stored = Protect("x");
  const zl::test::ScopedUserEnvironment fresh;
  EXPECT_EQ(Unprotect(stored), std::nullopt);
  EXPECT_FALSE(fs::exists(fresh.config_home() / "IKAVO Video" / "protect.key"));
}

// A damaged key opens nothing it sealed, but is set aside at the next protect
// and replaced by a new key that lasts: one sign-in is remembered again.
TEST_F(ProtectTest, ADamagedKeyFileIsSetAsideAndANewKeyMade) {
  // Whether a .bad entry already exists before the damage is found, as a file or as a folder with
  // content.
  enum class Older { kNone, kFile, kFolder };
  const struct {
    const char* name;
    std::optional<zl::test::Hostile> kind;  // else `text` in a file
    std::string text;
    Older older;
  } cases[] = {
      {"empty", std::nullopt, "", Older::kNone},
      {"garbage", std::nullopt, "short key", Older::kNone},
      {"33 bytes", std::nullopt, std::string(33, 'k'), Older::kNone},
      {"folder", zl::test::Hostile::kFolder, "", Older::kNone},
      {"FIFO", zl::test::Hostile::kFifo, "", Older::kNone},
      {"link to /dev/zero", zl::test::Hostile::kDevZero, "", Older::kNone},
      {"folder over an older .bad folder", zl::test::Hostile::kFolder, "", Older::kFolder},
      {"folder over an older .bad file", zl::test::Hostile::kFolder, "", Older::kFile},
      {"garbage over an older .bad folder", std::nullopt, "short key", Older::kFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A profile of its own: the process keeps the key it read per profile.
    const zl::test::ScopedUserEnvironment profile;
    const fs::path key_file = profile.config_home() / "IKAVO Video" / "protect.key";
    // Sealed with the first, sound key of this profile.
    const std::string old_value = Protect("remembered before");
    const fs::path aside = key_file.string() + ".bad";
    if (c.older == Older::kFile) zl::test::WriteTextFile(aside, "older");
    if (c.older == Older::kFolder) zl::test::WriteTextFile(aside / "inner" / "older", "older");
    const zl::test::ScopedUserEnvironment restarted;  // forgets the key read
    // Copies the sound key and its folder into the new profile; the key is then overwritten with
    // the case's damage.
    fs::copy(profile.config_home(), restarted.config_home(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path restarted_key = restarted.config_home() / "IKAVO Video" / "protect.key";
    if (c.kind) {
      zl::test::PlantHostile(restarted_key, *c.kind, {});
    } else {
      zl::test::WriteTextFile(restarted_key, c.text);
    }

    // Opening makes no key and leaves the damage where it is.
    EXPECT_EQ(Unprotect(old_value), std::nullopt);
    // symlink_status, so a planted symlink counts as present without being followed.
    EXPECT_TRUE(fs::exists(fs::symlink_status(restarted_key)));
    const fs::path restarted_aside = restarted_key.string() + ".bad";
    // At this point only an aside the case planted itself can exist.
    EXPECT_EQ(fs::exists(restarted_aside), c.older != Older::kNone);

    std::string stored;
    // Protecting moves the damage to .bad, replacing any older entry there, and writes a new key.
    ASSERT_TRUE(os::ProtectData("remembered after", &stored));
    EXPECT_EQ(Unprotect(stored), "remembered after");
    EXPECT_EQ(Unprotect(old_value), std::nullopt) << "what the damaged key sealed is lost";
    // The damaged key, set aside in place of any older one.
    const fs::file_status damaged = fs::symlink_status(restarted_aside);
    if (!c.kind) {
      EXPECT_EQ(zl::test::ReadTextFile(restarted_aside), c.text);
    } else if (*c.kind == zl::test::Hostile::kFolder) {
      // The planted folder arrives whole with its inner entry, and the missing older file shows
      // the earlier .bad folder was replaced rather than merged into.
      EXPECT_TRUE(fs::is_directory(restarted_aside / "inner"));
      EXPECT_FALSE(fs::exists(restarted_aside / "inner" / "older"));
    } else {
      // A FIFO or a symlink is moved as itself, not read or followed.
      EXPECT_EQ(fs::is_fifo(damaged), *c.kind == zl::test::Hostile::kFifo);
      EXPECT_EQ(fs::is_symlink(damaged), *c.kind == zl::test::Hostile::kDevZero);
    }
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(restarted_key)));
    EXPECT_EQ(fs::file_size(restarted_key), 32u);
    EXPECT_EQ(FileMode(restarted_key), 0600);

    // The next start reads the new key.
    const zl::test::ScopedUserEnvironment next_start;
    // Only the new key is copied into a fresh profile, which shows the key written to disk is the
    // one that sealed.
    fs::create_directories(next_start.config_home() / "IKAVO Video");
    fs::copy_file(restarted_key, next_start.config_home() / "IKAVO Video" / "protect.key");
    EXPECT_EQ(Unprotect(stored), "remembered after");
  }
}

// Processes that start at once must all end up with the one published key.
TEST_F(ProtectTest, ConcurrentFirstUseAgreesOnOneKey) {
  // Eight children block on a pipe and then protect at once, each writing its sealed value to its
  // own file; the parent, which has read no key yet, must open every one.
  constexpr int kProcesses = 8;
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Each child drops its write end so end-of-file can only come from the parent's close.
      close(start[1]);
      char byte;
      // read returns 0 at end-of-file and ends the loop; a negative result, such as an interrupted
      // read, retries.
      while (read(start[0], &byte, 1) < 0) {
      }
      std::string stored;
      const bool ok = os::ProtectData("value " + std::to_string(i), &stored);
      const fs::path out = environment_.home() / ("out" + std::to_string(i));
      if (ok) zl::test::WriteTextFile(out, stored);
      // _exit leaves the child without running the test framework's teardown; the exit status
      // tells the parent whether protect worked.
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

namespace {

// A purpose's values open until its key is renewed, and then never again; the
// user's key and its values are untouched.
TEST_F(ProtectTest, RenewingAPurposeKeyRevokesOnlyThatPurpose) {
  // Before the purpose has a key, opening for it falls back to the user's key and to clear text.
  const std::string before_purpose = Protect("held by the user's key");
  const std::string plain = "clear before the purpose had a key";
  std::string clear;
  // Stored before the purpose had a key: still read.
  ASSERT_TRUE(os::UnprotectData(before_purpose, &clear, "signin"));
  EXPECT_EQ(clear, "held by the user's key");
  ASSERT_TRUE(os::UnprotectData(plain, &clear, "signin"));
  EXPECT_EQ(clear, plain);

  std::string sealed;
  // The first protect for a purpose makes its key file next to the user's.
  ASSERT_TRUE(os::ProtectData("cookie", &sealed, "signin"));
  const fs::path purpose_key = KeyFile().parent_path() / "protect-signin.key";
  EXPECT_EQ(FileMode(purpose_key), 0600);
  ASSERT_TRUE(os::UnprotectData(sealed, &clear, "signin"));
  EXPECT_EQ(clear, "cookie");
  EXPECT_EQ(Unprotect(sealed), std::nullopt) << "the user's key does not open it";
  std::string other;
  // A second purpose, to show that renewal touches no other purpose's key.
  ASSERT_TRUE(os::ProtectData("other", &other, "other-purpose"));
  const std::string user_key = zl::test::ReadTextFile(KeyFile());

  // 0 is success; the invalid names below must give a non-zero value.
  EXPECT_EQ(os::RenewProtectionKey("signin"), 0);
  EXPECT_FALSE(os::UnprotectData(sealed, &clear, "signin"));
  // Once the purpose has a key, what was stored before it is refused too.
  EXPECT_FALSE(os::UnprotectData(before_purpose, &clear, "signin"));
  EXPECT_FALSE(os::UnprotectData(plain, &clear, "signin"));
  EXPECT_EQ(Unprotect(before_purpose), "held by the user's key");
  ASSERT_TRUE(os::UnprotectData(other, &clear, "other-purpose"));
  EXPECT_EQ(clear, "other");
  // The user's key file is byte for byte what it was before renewal.
  EXPECT_EQ(zl::test::ReadTextFile(KeyFile()), user_key);

  // The new key seals and opens.
  ASSERT_TRUE(os::ProtectData("next cookie", &sealed, "signin"));
  ASSERT_TRUE(os::UnprotectData(sealed, &clear, "signin"));
  EXPECT_EQ(clear, "next cookie");

  // Empty names, path separators, parent references and spaces are refused by all three calls.
  for (const char* bad : {"", "../x", "a b", "sign/in"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(os::ProtectData("x", &sealed, bad));
    EXPECT_FALSE(os::UnprotectData(sealed, &clear, bad));
    EXPECT_NE(os::RenewProtectionKey(bad), 0);
  }
}

}  // namespace
