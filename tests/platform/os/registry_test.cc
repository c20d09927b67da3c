/*
 * Exercises the os registry functions, which keep typed values (strings and 32-bit numbers) under
 * key paths in a JSON store file that, for the current-user root, sits under the scoped
 * environment's config home. The fixture reads through two helpers that turn the out-parameter API
 * into optionals, and TearDown puts both roots back after tests that redirect them with
 * SetRegistryStoreForTesting. The tests cover round trips and file modes, separation of value
 * types, case- and separator-insensitive lookup, deletion, recovery from damaged or planted store
 * files, concurrent writers, and a LocalMachine root that can be read but never written.
 */
#include "platform/os/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/paths.h"
#include "tests/platform/os/os_test_util.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using os::RegistryRoot;
using os_test::FileMode;
using os_test::Wide;

// Shorthand for the writable root most tests use.
constexpr RegistryRoot kUser = RegistryRoot::CurrentUser;
// Written with backslashes; the lookup test shows that lower-case and forward-slash spellings
// reach the same key.
constexpr wchar_t kKey[] = L"Software\\IKAVO\\Video";

class RegistryTest : public ::testing::Test {
 protected:
  // Undoes any redirection a test made with SetRegistryStoreForTesting, so a root pointed at a
  // temporary file does not carry into the next test.
  void TearDown() override {
    os::SetRegistryStoreForTesting(RegistryRoot::CurrentUser, L"");
    os::SetRegistryStoreForTesting(RegistryRoot::LocalMachine, L"");
  }

  // Where the user store is expected to appear; tests check its modes here and overwrite it with
  // damaged content.
  fs::path StoreFile() const {
    return environment_.config_home() / "IKAVO Video" / "registry.json";
  }

  // nullopt means the read failed, which the tests below show happens for a missing key or name, a
  // value stored with the other type, or an unreadable store.
  std::optional<std::wstring> ReadString(const std::wstring& key, const std::wstring& name,
                                         RegistryRoot root = kUser) const {
    std::wstring data;
    if (!os::RegistryReadString(root, key, name, &data)) return std::nullopt;
    return data;
  }

  std::optional<uint32_t> ReadDword(const std::wstring& key, const std::wstring& name,
                                    RegistryRoot root = kUser) const {
    uint32_t data = 0;
    if (!os::RegistryReadDword(root, key, name, &data)) return std::nullopt;
    return data;
  }

  // Supplies the config home that StoreFile is built from.
  zl::test::ScopedUserEnvironment environment_;
};

TEST_F(RegistryTest, ValuesRoundTripThroughAPrivateStoreFile) {
  // Nothing has been written yet, so the read fails instead of returning an empty string.
  EXPECT_EQ(ReadString(kKey, L"Name"), std::nullopt);
  // The empty string, non-ASCII text with quotes and a backslash, and an embedded newline must all
  // survive the store's JSON encoding unchanged.
  for (const wchar_t* value : {L"plain", L"", L"\u540D\u524D \"quoted\" \\ back", L"two\nlines"}) {
    ASSERT_TRUE(os::RegistryWriteString(kUser, kKey, L"Name", value));
    EXPECT_EQ(ReadString(kKey, L"Name"), value);
  }
  // Both ends of the uint32_t range, 0 and 0xFFFFFFFF, must round-trip.
  for (const uint32_t value : {0u, 1u, 0xFFFFFFFFu}) {
    ASSERT_TRUE(os::RegistryWriteDword(kUser, kKey, L"Count", value));
    EXPECT_EQ(ReadDword(kKey, L"Count"), value);
  }
  // Writing Count left Name alone; its last written value was the two-line string.
  EXPECT_EQ(ReadString(kKey, L"Name"), L"two\nlines") << "other values stay";
  EXPECT_TRUE(fs::exists(StoreFile()));
  // The store file is readable only by its owner, and its directory is owner-only too.
  EXPECT_EQ(FileMode(StoreFile()), 0600);
  EXPECT_EQ(FileMode(StoreFile().parent_path()), 0700);

  // Another reader of the same file (the updater) sees the values.
  os::SetRegistryStoreForTesting(RegistryRoot::LocalMachine, Wide(StoreFile()));
  // Pointing the read-only root at the user's file shows that both roots read the same file
  // format.
  EXPECT_EQ(ReadDword(kKey, L"Count", RegistryRoot::LocalMachine), 0xFFFFFFFFu);
}

// A string holding digits is not readable as a number, and a number is not readable as a string.
TEST_F(RegistryTest, ReadsOnlyTheTypeThatWasWritten) {
  ASSERT_TRUE(os::RegistryWriteString(kUser, kKey, L"Text", L"12"));
  ASSERT_TRUE(os::RegistryWriteDword(kUser, kKey, L"Number", 12));
  EXPECT_EQ(ReadDword(kKey, L"Text"), std::nullopt);
  EXPECT_EQ(ReadString(kKey, L"Number"), std::nullopt);

  // Rewriting a name with the other type replaces the entry, so the string read now fails.
  ASSERT_TRUE(os::RegistryWriteDword(kUser, kKey, L"Text", 5));
  EXPECT_EQ(ReadDword(kKey, L"Text"), 5u) << "a write replaces the value and its type";
  EXPECT_EQ(ReadString(kKey, L"Text"), std::nullopt);
}

TEST_F(RegistryTest, KeyPathsAndNamesIgnoreCaseAndSeparatorStyle) {
  ASSERT_TRUE(os::RegistryWriteString(kUser, L"Software\\IKAVO\\Video", L"LastUser", L"alice"));
  struct Case {
    const wchar_t* key;
    const wchar_t* name;
    bool found;
  };
  // The first three spellings match because case is ignored and leading, trailing or doubled
  // separators are dropped; the rest fail because keys match by whole segments (no parent, child
  // or joined segment) and names match exactly apart from case.
  const Case cases[] = {
      {L"software\\ikavo\\video", L"lastuser", true},
      {L"SOFTWARE/IKAVO/VIDEO", L"LASTUSER", true},
      {L"\\Software//IKAVO\\\\Video\\", L"LastUser", true},
      {L"Software\\IKAVO", L"LastUser", false},
      {L"Software\\IKAVO\\Video\\Sub", L"LastUser", false},
      {L"Software\\IKAVOVideo", L"LastUser", false},
      {L"Software\\IKAVO\\Video", L"Last User", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::WideToUTF8(std::wstring(c.key) + L" : " + c.name));
    EXPECT_EQ(ReadString(c.key, c.name).has_value(), c.found);
  }
  // Writing through another spelling updates the existing entry instead of adding a second one.
  ASSERT_TRUE(os::RegistryWriteString(kUser, L"software/ikavo/video", L"LASTUSER", L"bob"));
  EXPECT_EQ(ReadString(kKey, L"LastUser"), L"bob") << "the same value, not a second one";
}

// Deletion finds keys and names the same way reads do, and returns false when the name or the
// whole key is absent.
TEST_F(RegistryTest, DeleteValue) {
  ASSERT_TRUE(os::RegistryWriteString(kUser, kKey, L"Keep", L"k"));
  ASSERT_TRUE(os::RegistryWriteDword(kUser, kKey, L"Gone", 1));
  EXPECT_TRUE(os::RegistryDeleteValue(kUser, L"software/ikavo/video", L"GONE"));
  EXPECT_EQ(ReadDword(kKey, L"Gone"), std::nullopt);
  EXPECT_EQ(ReadString(kKey, L"Keep"), L"k");
  EXPECT_FALSE(os::RegistryDeleteValue(kUser, kKey, L"Gone")) << "already gone";
  EXPECT_FALSE(os::RegistryDeleteValue(kUser, L"No\\Such\\Key", L"Keep"));
}

TEST_F(RegistryTest, ADamagedStoreReadsAsEmptyAndIsReplaced) {
  // Each entry is either not JSON, not an object at the top, a key that is not an object, a value
  // missing its type, string data that is a number, or dword data outside 0..0xFFFFFFFF (-1 and
  // 4294967296, one past the maximum).
  const std::string damaged[] = {
      "not json at all {",
      "[1, 2, 3]",
      R"({"software\\ikavo\\video": 5})",
      R"({"software\\ikavo\\video": {"name": "no type"}})",
      R"({"software\\ikavo\\video": {"name": {"type": "sz", "data": 5}}})",
      R"({"software\\ikavo\\video": {"name": {"type": "dword", "data": -1}}})",
      R"({"software\\ikavo\\video": {"name": {"type": "dword", "data": 4294967296}}})",
      std::string("\0\xFF\xFE garbage", 12),
  };
  // Each case must read as empty for both types, and the next write must still succeed and leave a
  // readable store.
  for (const std::string& content : damaged) {
    SCOPED_TRACE(content);
    zl::test::WriteTextFile(StoreFile(), content);
    EXPECT_EQ(ReadString(kKey, L"Name"), std::nullopt);
    EXPECT_EQ(ReadDword(kKey, L"Name"), std::nullopt);
    ASSERT_TRUE(os::RegistryWriteString(kUser, kKey, L"Other", L"fresh"));
    EXPECT_EQ(ReadString(kKey, L"Other"), L"fresh");
  }
}

TEST_F(RegistryTest, HostileStoresReadAsEmptyAndAreKeptAsideWhenReplaced) {
  const zl::test::HostileShape shape{
      R"({"software\\ikavo\\video": {"name": {"type": "dword", "data": @N}}})",
      R"({"software\\ikavo\\video": {"name": {"type": 5, "data": "x"}}, "k": []})"};
  for (const zl::test::HostileCase& hostile : zl::test::HostileCases()) {
    SCOPED_TRACE(hostile.name);
    zl::test::PlantHostile(StoreFile(), hostile.kind, shape);
    std::error_code ignored;
    // A set-aside copy from the previous case is removed so SetAside reflects only this case.
    fs::remove_all(StoreFile().string() + ".bad", ignored);
    EXPECT_EQ(ReadDword(kKey, L"Name"), std::nullopt);
    ASSERT_TRUE(os::RegistryWriteString(kUser, kKey, L"Other", L"fresh"));
    EXPECT_EQ(ReadString(kKey, L"Other"), L"fresh");
    // Only these three kinds count as parsing; for them no set-aside copy is expected, while every
    // other kind must leave one.
    const bool parses = hostile.kind == zl::test::Hostile::kInteger2p64 ||
                        hostile.kind == zl::test::Hostile::kFloat1e19 ||
                        hostile.kind == zl::test::Hostile::kWrongTypes;
    EXPECT_EQ(zl::test::SetAside(StoreFile()), !parses);
    // symlink_status does not follow links, so this checks the store path itself is now a plain
    // file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(StoreFile())));
  }
}

// Four threads each add 20 distinct names to the same key in one store file; all 80 values must be
// present afterwards, so no writer may drop another's additions.
TEST_F(RegistryTest, ConcurrentWritersLoseNoUpdate) {
  constexpr int kWriters = 4;
  constexpr int kValuesEach = 20;
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([writer] {
      for (int i = 0; i < kValuesEach; ++i) {
        // Names are unique per thread and index, e.g. writer 2, i 7 gives w2_7 holding 207.
        const std::wstring name = L"w" + std::to_wstring(writer) + L"_" + std::to_wstring(i);
        EXPECT_TRUE(
            os::RegistryWriteDword(RegistryRoot::CurrentUser, kKey, name, writer * 100 + i));
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kValuesEach; ++i) {
      const std::wstring name = L"w" + std::to_wstring(writer) + L"_" + std::to_wstring(i);
      EXPECT_EQ(ReadDword(kKey, name), static_cast<uint32_t>(writer * 100 + i))
          << base::WideToUTF8(name);
    }
  }
}

TEST_F(RegistryTest, LocalMachineIsReadOnly) {
  // LocalMachine refuses writes and deletes even before any store file is set for it.
  EXPECT_FALSE(os::RegistryWriteString(RegistryRoot::LocalMachine, kKey, L"Name", L"x"));
  EXPECT_FALSE(os::RegistryWriteDword(RegistryRoot::LocalMachine, kKey, L"Name", 1));
  EXPECT_FALSE(os::RegistryDeleteValue(RegistryRoot::LocalMachine, kKey, L"Name"));

  // Build a machine store with the user store's writer, then mount it read-only.
  const zl::test::TempDir temp;
  const fs::path machine_store = temp.path() / "machine.json";
  // The machine store is built by briefly redirecting the user root to a temporary file, since
  // only that root can write.
  os::SetRegistryStoreForTesting(kUser, Wide(machine_store));
  ASSERT_TRUE(os::RegistryWriteString(kUser, L"Software\\IKAVO", L"InstallDir", L"/opt/ikavo"));
  os::SetRegistryStoreForTesting(kUser, L"");
  os::SetRegistryStoreForTesting(RegistryRoot::LocalMachine, Wide(machine_store));
  // Snapshot of the bytes, so the failed writes below can be shown to leave the file untouched.
  const std::string before = zl::test::ReadTextFile(machine_store);

  EXPECT_EQ(ReadString(L"software/ikavo", L"installdir", RegistryRoot::LocalMachine),
            L"/opt/ikavo");
  // With the user root back on its own store, the machine file's value is not visible through it.
  EXPECT_EQ(ReadString(L"Software\\IKAVO", L"InstallDir"), std::nullopt) << "roots are separate";
  EXPECT_FALSE(
      os::RegistryWriteString(RegistryRoot::LocalMachine, L"Software\\IKAVO", L"InstallDir", L"x"));
  EXPECT_FALSE(
      os::RegistryDeleteValue(RegistryRoot::LocalMachine, L"Software\\IKAVO", L"InstallDir"));
  EXPECT_EQ(zl::test::ReadTextFile(machine_store), before);
}

}  // namespace
