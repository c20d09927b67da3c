/*
 * Tests JSON helpers: a depth-limited parser that reports failure instead of throwing, and typed
 * number and member accessors that give nothing when a value does not fit. It also tests file
 * reading that classifies the path as ok, missing, damaged or unreadable. The file tests plant
 * hostile entries at the path with a shared helper. Damaged entries can then be moved to a .bad
 * name, replacing any older copy there.
 */
#include "platform/os/json_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/os/atomic_file.h"
#include "tests/platform/os/os_test_util.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using os_test::Wide;

// A parse failure is recorded as a failed expectation naming the text, not an abort, so the caller
// goes on with the returned value.
Json::Value Parsed(const std::string& text) {
  Json::Value root;
  EXPECT_TRUE(os::ParseJson(text, &root)) << text;
  return root;
}

TEST(JsonUtilTest, ParseRefusesDeepNestingAndBadTextWithoutThrowing) {
  // Exactly kJsonMaxDepth nested arrays are accepted; one level more must fail below.
  const std::string deep =
      std::string(os::kJsonMaxDepth, '[') + std::string(os::kJsonMaxDepth, ']');
  EXPECT_TRUE(Parsed(deep).isArray());
  // Unclosed brackets, deep nesting, one level past the limit, a truncated object, empty text and
  // raw bytes must all be refused.
  for (const std::string& text :
       {std::string(1000, '['), std::string(100000, '[') + std::string(100000, ']'),
        std::string(os::kJsonMaxDepth + 1, '[') + std::string(os::kJsonMaxDepth + 1, ']'),
        std::string("{\"a\":"), std::string(), std::string("\xff\xfe")}) {
    SCOPED_TRACE(text.substr(0, 20));
    // root starts as an object, so the null check shows that a failed parse resets it rather than
    // leaving it untouched.
    Json::Value root = Json::objectValue;
    EXPECT_FALSE(os::ParseJson(text, &root));
    EXPECT_TRUE(root.isNull());
  }
  EXPECT_EQ(Parsed(R"({"a": [1, "x", {"b": null}]})")["a"][1].asString(), "x");
}

TEST(JsonUtilTest, NumbersAreTakenOnlyWhenTheTypeHoldsThem) {
  struct Row {
    const char* json;
    std::optional<std::int64_t> int64;
    std::optional<int> int32;
    std::optional<std::uint32_t> uint32;
    std::optional<double> real;
  };
  // A number counts for an integer type only if it is whole and in range, so 3.0 gives 3 while 1.5
  // gives nothing. 2147483648 fits int64 and uint32 but not int, and -1 does not fit uint32.
  // 9223372036854775808 and above fit no integer type. Strings, booleans, null and arrays give
  // nothing even as doubles.
  const Row rows[] = {
      {"0", 0, 0, 0u, 0.0},
      {"-1", -1, -1, std::nullopt, -1.0},
      {"3.0", 3, 3, 3u, 3.0},
      {"1.5", std::nullopt, std::nullopt, std::nullopt, 1.5},
      {"2147483648", 2147483648LL, std::nullopt, 2147483648u, 2147483648.0},
      {"4294967296", 4294967296LL, std::nullopt, std::nullopt, 4294967296.0},
      {"9223372036854775807", INT64_MAX, std::nullopt, std::nullopt, 9223372036854775807.0},
      {"-9223372036854775808", INT64_MIN, std::nullopt, std::nullopt, -9223372036854775808.0},
      {"9223372036854775808", std::nullopt, std::nullopt, std::nullopt, 9223372036854775808.0},
      {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt, 18446744073709551616.0},
      {"1e19", std::nullopt, std::nullopt, std::nullopt, 1e19},
      {"-1e300", std::nullopt, std::nullopt, std::nullopt, -1e300},
      {"\"12\"", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"true", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"null", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"[1]", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    // Wrapping in brackets makes every row, scalars included, one array document; element 0 is the
    // value under test.
    const Json::Value value = Parsed(std::string("[") + row.json + "]")[0];
    EXPECT_EQ(os::JsonInt64(value), row.int64);
    EXPECT_EQ(os::JsonInt(value), row.int32);
    EXPECT_EQ(os::JsonUInt32(value), row.uint32);
    EXPECT_EQ(os::JsonDouble(value), row.real);
  }
}

TEST(JsonUtilTest, MemberAndStringNeverIndexANonObject) {
  const Json::Value root = Parsed(R"({"s": "text", "n": 5})");
  EXPECT_EQ(os::JsonString(root, "s"), "text");
  // A member of the wrong type gives the fallback, just like a missing member.
  EXPECT_EQ(os::JsonString(root, "n", "fallback"), "fallback");
  EXPECT_EQ(os::JsonString(root, "missing", "fallback"), "fallback");
  // Arrays, strings, numbers and null have no members; a look-up on them must yield null.
  for (const char* text : {"[1, 2]", "\"s\"", "7", "null"})
    EXPECT_TRUE(os::JsonMember(Parsed(text), "s").isNull()) << text;
}

class JsonFileTest : public ::testing::Test {
 protected:
  fs::path File() const { return temp_.path() / "state.json"; }
  // The cap limits how large a file ReadJsonFile accepts; it defaults to 1 MiB (1 << 20 bytes).
  os::JsonFileResult Read(Json::Value* root, std::size_t cap = 1 << 20) const {
    return os::ReadJsonFile(Wide(File()), cap, root);
  }
  zl::test::TempDir temp_;
};

TEST_F(JsonFileTest, ReadsARegularFileAndSaysWhatElseItFound) {
  Json::Value root;
  EXPECT_EQ(Read(&root), os::JsonFileResult::kMissing);
  zl::test::WriteTextFile(File(), R"({"k": 1})");
  ASSERT_EQ(Read(&root), os::JsonFileResult::kOk);
  EXPECT_EQ(os::JsonInt(root["k"]), 1);
  // The 8-byte file is over a 7-byte cap, so it counts as damaged and root is cleared.
  EXPECT_EQ(Read(&root, 7), os::JsonFileResult::kDamaged);
  EXPECT_TRUE(root.isNull());

  const zl::test::HostileShape shape{R"({"k": @N})", R"({"k": "1"})"};
  for (const zl::test::HostileCase& hostile : zl::test::HostileCases()) {
    SCOPED_TRACE(hostile.name);
    zl::test::PlantHostile(File(), hostile.kind, shape);
    const os::JsonFileResult result = Read(&root);
    // Only these three hostile kinds are expected to parse; for them and for the rest, k must
    // still give no int.
    const bool parses = hostile.kind == zl::test::Hostile::kInteger2p64 ||
                        hostile.kind == zl::test::Hostile::kFloat1e19 ||
                        hostile.kind == zl::test::Hostile::kWrongTypes;
    EXPECT_EQ(result, parses ? os::JsonFileResult::kOk : os::JsonFileResult::kDamaged);
    EXPECT_EQ(os::JsonInt(os::JsonMember(root, "k")), std::nullopt);
  }
}

TEST_F(JsonFileTest, AnUnreadableFileIsNotDamaged) {
  // Root bypasses permission bits, so the file would be readable and the check would prove
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  zl::test::WriteTextFile(File(), "{}");
  fs::permissions(File(), fs::perms::none);
  Json::Value root;
  EXPECT_EQ(Read(&root), os::JsonFileResult::kUnreadable);
}

// Setting aside always succeeds: whatever an older ".bad" is gives way.
TEST_F(JsonFileTest, SetAsideMovesWhateverIsThereAndReplacesAnOlderCopy) {
  enum class Older { kNone, kFile, kEmptyFolder, kFolder };
  // The aside name is the file's full name with .bad appended.
  const fs::path aside = File().string() + ".bad";
  const struct {
    const char* name;
    zl::test::Hostile kind;
  } damages[] = {{"folder", zl::test::Hostile::kFolder},
                 {"FIFO", zl::test::Hostile::kFifo},
                 {"garbage", zl::test::Hostile::kDeepNesting}};
  const char* const olderNames[] = {"none", "file", "empty folder", "folder"};
  // Twelve rounds: each damaged kind is moved over no older copy, an older file, an empty folder
  // and a folder with contents.
  for (const auto& [name, kind] : damages) {
    for (const Older older : {Older::kNone, Older::kFile, Older::kEmptyFolder, Older::kFolder}) {
      SCOPED_TRACE(testing::Message()
                   << name << " over an older .bad: " << olderNames[static_cast<int>(older)]);
      std::error_code ignored;
      // The error_code overload keeps a failed removal from throwing.
      fs::remove_all(aside, ignored);
      if (older == Older::kFile) zl::test::WriteTextFile(aside, "old");
      if (older == Older::kEmptyFolder) fs::create_directories(aside);
      if (older == Older::kFolder) zl::test::WriteTextFile(aside / "inner" / "old", "old");
      zl::test::PlantHostile(File(), kind, {});
      EXPECT_TRUE(os::SetAsideDamagedFile(Wide(File())));
      // symlink_status looks at the entry itself, so a special or dangling entry still counts;
      // nothing may remain at the original name.
      EXPECT_FALSE(fs::exists(fs::symlink_status(File())));
      const fs::file_status moved = fs::symlink_status(aside);
      EXPECT_EQ(fs::is_directory(moved), kind == zl::test::Hostile::kFolder);
      EXPECT_EQ(fs::is_fifo(moved), kind == zl::test::Hostile::kFifo);
      if (kind == zl::test::Hostile::kDeepNesting) {
        EXPECT_EQ(zl::test::ReadTextFile(aside), std::string(1000, '['));
      }
      // The older folder's contents must be gone, replaced by the entry just moved.
      EXPECT_FALSE(fs::exists(aside / "inner" / "old"));
    }
  }
  // Nothing there: nothing to move.
  EXPECT_FALSE(os::SetAsideDamagedFile(Wide(File())));
  EXPECT_TRUE(fs::exists(aside));
}

}  // namespace
