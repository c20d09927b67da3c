// Data protection against a real keyring: gnome-keyring-daemon on a private
// session bus, unlocked from its standard input. Each profile's values are
// protected by a probe process (tests/platform/os/protect_probe.cc), as the
// client would in its own process.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/private_bus.h"
#include "tests/support/run_program.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kKeyringDaemon[] = "/usr/bin/gnome-keyring-daemon";
constexpr char kFallbackLine[] = "no usable keyring";

// The client's side: one probe process per run of the client.
class Probe {
 public:
  explicit Probe(const fs::path& log) : child_({ZL_PROTECT_PROBE}, log) {}
  std::string Protect(const std::string& clear) { return Ask("protect " + clear); }
  bool Mapped(const std::string& library) { return Ask("mapped " + library) == "yes"; }
  std::optional<std::string> Unprotect(const std::string& stored) {
    return Opened(Ask("unprotect " + stored));
  }
  std::string ProtectFor(const std::string& purpose, const std::string& clear) {
    return Ask("protect-for " + purpose + " " + clear);
  }
  std::optional<std::string> UnprotectFor(const std::string& purpose, const std::string& stored) {
    return Opened(Ask("unprotect-for " + purpose + " " + stored));
  }
  std::string Renew(const std::string& purpose) { return Ask("renew " + purpose); }

 private:
  std::string Ask(const std::string& line) { return child_.Ask(line); }
  static std::optional<std::string> Opened(const std::string& answer) {
    if (!answer.starts_with("OK ")) return std::nullopt;
    return answer.substr(3);
  }
  zl::test::PipedProcess child_;
};

bool NameHasOwner(const std::string& address, const char* name) {
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!connection) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return owned;
}

// The labels of the keyring's items that carry the user attribute of the
// protection key.
std::vector<std::string> KeyringItemLabels(const std::string& address) {
  std::vector<std::string> labels;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!connection) return labels;
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&attributes, "{ss}", "user", g_get_user_name());
  GVariant* found = g_dbus_connection_call_sync(
      connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
      "org.freedesktop.Secret.Service", "SearchItems", g_variant_new("(a{ss})", &attributes),
      G_VARIANT_TYPE("(aoao)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (found) {
    GVariantIter* unlocked = nullptr;
    GVariantIter* locked = nullptr;
    g_variant_get(found, "(aoao)", &unlocked, &locked);
    for (GVariantIter* items : {unlocked, locked}) {
      const gchar* path = nullptr;
      while (g_variant_iter_next(items, "&o", &path)) {
        GVariant* label = g_dbus_connection_call_sync(
            connection, "org.freedesktop.secrets", path, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Label"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!label) continue;
        GVariant* value = nullptr;
        g_variant_get(label, "(v)", &value);
        labels.emplace_back(g_variant_get_string(value, nullptr));
        g_variant_unref(value);
        g_variant_unref(label);
      }
      g_variant_iter_free(items);
    }
    g_variant_unref(found);
  }
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return labels;
}

class KeyringProtectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(environment_.runtime_dir());
    fs::permissions(environment_.runtime_dir(), fs::perms::owner_all);
    ASSERT_TRUE(bus_.Start());
    bus_address_.emplace("DBUS_SESSION_BUS_ADDRESS", bus_.address());
  }

  // Starts the keyring daemon on the private bus, its login keyring unlocked
  // with the password on its standard input.
  // Without `unlock` the login keyring stays locked, and nothing on the bus
  // can ask the user to unlock it.
  void StartKeyring(bool unlock = true) {
    if (!fs::exists(kKeyringDaemon))
      GTEST_SKIP() << kKeyringDaemon << " is not installed (scripts/install-deps installs it)";
    std::vector<std::string> argv = {kKeyringDaemon, "--foreground", "--components=secrets"};
    if (unlock) argv.push_back("--unlock");
    keyring_ = std::make_unique<zl::test::PipedProcess>(argv);
    ASSERT_TRUE(keyring_->started());
    if (unlock) keyring_->Write("test password");
    keyring_->CloseInput();
    ASSERT_TRUE(zl::test::WaitUntil(
        [&] { return NameHasOwner(bus_.address(), "org.freedesktop.secrets"); }, 30s))
        << "the keyring daemon did not come on the bus";
  }
  void StopKeyring() { keyring_.reset(); }

  fs::path KeyFile() const { return environment_.config_home() / "IKAVO Video" / "protect.key"; }
  fs::path Log() const { return environment_.home() / "probe.log"; }
  int FallbackLines() const {
    const std::string log = fs::exists(Log()) ? zl::test::ReadTextFile(Log()) : "";
    int count = 0;
    for (auto at = log.find(kFallbackLine); at != std::string::npos;
         at = log.find(kFallbackLine, at + 1))
      ++count;
    return count;
  }

  zl::test::ScopedUserEnvironment environment_;
  zl::test::PrivateBus bus_;
  std::optional<zl::test::ScopedEnvVar> bus_address_;
  std::unique_ptr<zl::test::PipedProcess> keyring_;
};

TEST_F(KeyringProtectTest, AFreshProfileKeepsItsKeyInTheKeyringOnly) {
  StartKeyring();
  if (IsSkipped()) return;
  std::string stored;
  {
    Probe probe(Log());
    EXPECT_FALSE(probe.Mapped("libsecret")) << "libsecret loads with the first use, not before";
    stored = probe.Protect("the cookie");
    EXPECT_TRUE(probe.Mapped("libsecret"));
    ASSERT_TRUE(stored.starts_with("enc1:")) << stored;
    EXPECT_EQ(probe.Unprotect(stored), "the cookie");
  }
  EXPECT_FALSE(fs::exists(KeyFile()));
  EXPECT_EQ(FallbackLines(), 0);
  EXPECT_EQ(KeyringItemLabels(bus_.address()), std::vector<std::string>{"Zelvio"});
  // A later run finds the key there.
  Probe later(Log());
  EXPECT_EQ(later.Unprotect(stored), "the cookie");
  EXPECT_FALSE(fs::exists(KeyFile()));
}

TEST_F(KeyringProtectTest, AKeyFileMovesIntoTheKeyringAndOldValuesStillRead) {
  std::string old_value;
  {
    // Before the keyring: the key goes to the file.
    Probe probe(Log());
    old_value = probe.Protect("old token");
    ASSERT_TRUE(old_value.starts_with("enc1:")) << old_value;
  }
  ASSERT_TRUE(fs::exists(KeyFile()));
  EXPECT_EQ(FallbackLines(), 1);
  StartKeyring();
  if (IsSkipped()) return;
  {
    Probe probe(Log());
    EXPECT_EQ(probe.Unprotect(old_value), "old token");
    EXPECT_FALSE(fs::exists(KeyFile())) << "the key file was not deleted after the move";
    const std::string fresh = probe.Protect("new token");
    EXPECT_EQ(probe.Unprotect(fresh), "new token");
  }
  EXPECT_EQ(FallbackLines(), 1);
  EXPECT_EQ(KeyringItemLabels(bus_.address()), std::vector<std::string>{"Zelvio"});
  Probe later(Log());
  EXPECT_EQ(later.Unprotect(old_value), "old token");
  EXPECT_FALSE(fs::exists(KeyFile()));
}

TEST_F(KeyringProtectTest, WithoutASecretServiceTheKeyFileServesAndNothingIsClear) {
  Probe probe(Log());
  const std::string stored = probe.Protect("secret");
  ASSERT_TRUE(stored.starts_with("enc1:")) << stored;
  EXPECT_EQ(stored.find("secret"), std::string::npos);
  EXPECT_EQ(probe.Unprotect(stored), "secret");
  EXPECT_TRUE(fs::exists(KeyFile()));
  EXPECT_EQ(FallbackLines(), 1);
  probe.Protect("another");
  EXPECT_EQ(FallbackLines(), 1) << "the fallback is logged once";
}

// The daemon dies while the client runs: values go on being protected; the
// next run without a keyring makes a key file; once the keyring is back every
// value reads, whichever key sealed it.
TEST_F(KeyringProtectTest, AKeyringThatDiesMidRunFallsBackToTheFile) {
  StartKeyring();
  if (IsSkipped()) return;
  Probe probe(Log());
  const std::string first = probe.Protect("first");
  ASSERT_TRUE(first.starts_with("enc1:")) << first;
  StopKeyring();
  ASSERT_TRUE(zl::test::WaitUntil(
      [&] { return !NameHasOwner(bus_.address(), "org.freedesktop.secrets"); }, 30s));
  const std::string second = probe.Protect("second");
  ASSERT_TRUE(second.starts_with("enc1:")) << second;
  EXPECT_EQ(probe.Unprotect(second), "second");

  std::string third;
  {
    Probe next_run(Log());
    third = next_run.Protect("third");
    ASSERT_TRUE(third.starts_with("enc1:")) << third;
    EXPECT_EQ(third.find("third"), std::string::npos);
    EXPECT_EQ(next_run.Unprotect(third), "third");
  }
  EXPECT_TRUE(fs::exists(KeyFile()));
  EXPECT_GE(FallbackLines(), 1);

  StartKeyring();
  Probe back(Log());
  EXPECT_EQ(back.Unprotect(first), "first");
  EXPECT_EQ(back.Unprotect(second), "second");
  EXPECT_EQ(back.Unprotect(third), "third");
}

// A locked keyring that is not unlocked on request: the key file serves
// meanwhile, and once the keyring is open again what either key sealed opens.
TEST_F(KeyringProtectTest, ALockedKeyringFallsBackToTheFileUntilItIsOpen) {
  StartKeyring();
  if (IsSkipped()) return;
  std::string before;
  {
    Probe probe(Log());
    before = probe.Protect("before");
    ASSERT_TRUE(before.starts_with("enc1:")) << before;
  }
  StopKeyring();
  ASSERT_TRUE(zl::test::WaitUntil(
      [&] { return !NameHasOwner(bus_.address(), "org.freedesktop.secrets"); }, 30s));
  StartKeyring(/*unlock=*/false);
  std::string locked;
  {
    Probe probe(Log());
    locked = probe.Protect("while locked");
    ASSERT_TRUE(locked.starts_with("enc1:")) << locked;
    EXPECT_EQ(locked.find("while locked"), std::string::npos);
    EXPECT_EQ(probe.Unprotect(locked), "while locked");
  }
  EXPECT_TRUE(fs::exists(KeyFile()));
  EXPECT_EQ(FallbackLines(), 1);

  StopKeyring();
  ASSERT_TRUE(zl::test::WaitUntil(
      [&] { return !NameHasOwner(bus_.address(), "org.freedesktop.secrets"); }, 30s));
  StartKeyring();
  Probe open(Log());
  EXPECT_EQ(open.Unprotect(before), "before");
  EXPECT_EQ(open.Unprotect(locked), "while locked");
}

// A purpose's key made before the keyring stays in its file; renewing it puts
// the new key into a keyring item of its own and deletes the file, so what
// either sealed no longer opens in a later run, while the user's key and its
// values stay.
TEST_F(KeyringProtectTest, RenewingAPurposeKeyRevokesOnlyItsValues) {
  std::string from_file;
  {
    Probe probe(Log());
    from_file = probe.ProtectFor("signin", "cookie before the keyring");
    ASSERT_TRUE(from_file.starts_with("enc1:")) << from_file;
  }
  const fs::path purpose_file = KeyFile().parent_path() / "protect-signin.key";
  ASSERT_TRUE(fs::exists(purpose_file));
  StartKeyring();
  if (IsSkipped()) return;
  std::string cookie;
  std::string token;
  {
    Probe probe(Log());
    EXPECT_EQ(probe.UnprotectFor("signin", from_file), "cookie before the keyring");
    cookie = probe.ProtectFor("signin", "cookie");
    token = probe.Protect("token");
    EXPECT_EQ(probe.UnprotectFor("signin", cookie), "cookie");
  }
  // The purpose's key stays in its file until it is renewed.
  EXPECT_EQ(KeyringItemLabels(bus_.address()), std::vector<std::string>{"Zelvio"});
  {
    Probe probe(Log());
    EXPECT_EQ(probe.Renew("signin"), "0");
  }
  EXPECT_FALSE(fs::exists(purpose_file));
  EXPECT_EQ(KeyringItemLabels(bus_.address()), (std::vector<std::string>{"Zelvio", "Zelvio"}));
  Probe later(Log());
  EXPECT_EQ(later.UnprotectFor("signin", cookie), std::nullopt);
  EXPECT_EQ(later.UnprotectFor("signin", from_file), std::nullopt);
  EXPECT_EQ(later.Unprotect(token), "token");
  const std::string next = later.ProtectFor("signin", "next");
  EXPECT_EQ(later.UnprotectFor("signin", next), "next");
}

}  // namespace
