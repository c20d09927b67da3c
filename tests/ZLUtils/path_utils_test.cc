/*
 * Exercises the path helpers in two groups. The first checks PathString's parent, append, title
 * and trailing-separator trimming through tables of cases. The second checks directory-tree
 * creation, wildcard file search, FileHandle seeking and reading, registry value round trips and
 * the module-folder lookup. The filesystem tests work inside a TempDir and turn std::filesystem
 * paths into wide strings with Wide before passing them in.
 */
#include "ZLUtils/PathUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "tests/support/test_environment.h"
#include "tests/support/wide_path.h"

namespace fs = std::filesystem;

TEST(PathStringTest, ParentDirectory) {
  const struct {
    const wchar_t* path;
    const wchar_t* parent;
  } cases[] = {
      {L"/a/b", L"/a"}, {L"/a//b", L"/a"},       {L"/file", L"/"},     {L"file.txt", L""},
      {L"", L""},       {L"C:\\a\\b", L"C:\\a"}, {L"C:\\file", L"C:"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PathString(c.path).ParentDirectory().value(), c.parent) << c.path;
}

// Only ./ and ../ at the start of the relative part are consumed, and each ../ drops one component
// of the base. So "/x/z" plus "../../y" loses z and then x to give "/y", while "./a/../b" keeps
// its inner "..". Names that merely begin with dots, such as ".cfg" or "..x", are appended
// unchanged. A leading separator on the relative part does not make it absolute.
TEST(PathStringTest, AppendResolvesOnlyLeadingDotSegments) {
  const struct {
    const wchar_t* base;
    const wchar_t* relative;
    const wchar_t* result;
  } cases[] = {
      {L"/x", L"./a/../b", L"/x/a/../b"},
      {L"/x/z", L"../../y", L"/y"},
      {L"/opt/app/bin", L"../skin", L"/opt/app/skin"},
      {L"/opt/app/bin", L"../data/fixedConfig.json", L"/opt/app/data/fixedConfig.json"},
      {L"/opt/app/bin", L"..\\skin", L"/opt/app/skin"},
      {L"/x/y", L"..", L"/x"},
      {L"/x", L".", L"/x"},
      {L"/x", L".cfg", L"/x/.cfg"},
      {L"/x", L"..x", L"/x/..x"},
      {L"/x/", L"/y", L"/x/y"},
      {L"/bin", L"../data/f", L"/data/f"},
      {L"", L"a/b", L"a/b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PathString(c.base).Append(c.relative).value(), c.result)
        << c.base << " + " << c.relative;
}

// FileTitle drops the folder and only the last extension, so "b.tar.gz" gives "b.tar" and a dot in
// a folder name such as "dir.d" is ignored. WithoutTrailingSeparators removes a whole run of mixed
// / and \.
TEST(PathStringTest, FileTitleAndTrailingSeparators) {
  EXPECT_EQ(PathString(L"/dir.d/name").FileTitle(), L"name");
  EXPECT_EQ(PathString(L"/a/b.tar.gz").FileTitle(), L"b.tar");
  EXPECT_EQ(PathString(L"C:\\logs\\2020.log").FileTitle(), L"2020");
  EXPECT_EQ(PathString(L"").FileTitle(), L"");
  EXPECT_EQ(PathString::WithoutTrailingSeparators(L"/a/b//\\").value(), L"/a/b");
}

// Only a exists beforehand. With true, the last component is treated as a leaf and is not created,
// so only a/b appears. With false, c is created too, with permissions for the owner alone.
TEST(PathUtilsTest, CreateDirectoryTree) {
  zl::test::TempDir temp;
  fs::create_directories(temp.path() / "a");
  const std::wstring leaf = Wide(temp.path() / "a/b/c");

  EXPECT_TRUE(create_directory_tree(leaf.c_str(), true));
  EXPECT_TRUE(fs::is_directory(temp.path() / "a/b"));
  EXPECT_FALSE(fs::exists(temp.path() / "a/b/c"));

  EXPECT_TRUE(create_directory_tree(leaf.c_str(), false));
  EXPECT_TRUE(fs::is_directory(temp.path() / "a/b/c"));
  EXPECT_EQ(fs::status(temp.path() / "a/b/c").permissions() & fs::perms::all, fs::perms::owner_all);

  // A relative path, a null pointer and a path running through a regular file all fail rather than
  // creating anything.
  EXPECT_FALSE(create_directory_tree(L"relative/dir", false));
  EXPECT_FALSE(create_directory_tree(nullptr, false));
  zl::test::WriteTextFile(temp.path() / "file", "x");
  EXPECT_FALSE(create_directory_tree(Wide(temp.path() / "file/sub").c_str(), false));
}

TEST(PathUtilsTest, FindFiles) {
  zl::test::TempDir temp;
  for (const char* name : {"a.log", "B.LOG", "c.txt", "sub.log/d.log", "other/e.log"})
    zl::test::WriteTextFile(temp.path() / name, "x");
  const std::wstring root = Wide(temp.path());
  const auto at = [&](const char* name) { return root + L"/" + base::UTF8ToWide(name); };

  // Matching ignores case, yet results are sorted bytewise, so "B.LOG" comes before "a.log". A
  // trailing separator on the root is not doubled in the results. With the fourth argument true,
  // matching folders such as sub.log are listed as entries too.
  EXPECT_EQ(find_files(root + L"/", L"*.log", false, false),
            (std::vector<std::wstring>{at("B.LOG"), at("a.log")}));
  EXPECT_EQ(find_files(root, L"*.log", false, true),
            (std::vector<std::wstring>{at("B.LOG"), at("a.log"), at("sub.log")}));
  // Only subfolders whose names match are searched.
  EXPECT_EQ(find_files(root, L"*.log", true, false),
            (std::vector<std::wstring>{at("B.LOG"), at("a.log"), at("sub.log/d.log")}));
  // An empty root or a missing folder gives an empty list, not an error.
  EXPECT_TRUE(find_files(L"", L"*", true, true).empty());
  EXPECT_TRUE(find_files(root + L"/missing", L"*", true, true).empty());
}

// Opening a missing file or an empty path fails. Seek returns the new offset: seeking to the end
// gives the size 10. A read of 8 bytes from offset 4 gets only the 6 that remain, and a
// zero-length read returns 0.
TEST(PathUtilsTest, FileHandleReadsWritesAndSeeks) {
  zl::test::TempDir temp;
  const std::wstring path = Wide(temp.path() / "data.bin");
  FileHandle file;
  EXPECT_FALSE(file.Open(path, FileHandle::kRead));
  EXPECT_FALSE(file.Open(L"", FileHandle::kRead));
  zl::test::WriteTextFile(temp.path() / "data.bin", "0123456789");
  ASSERT_TRUE(file.Open(path, FileHandle::kRead));
  EXPECT_EQ(file.Seek(0, FileHandle::kEnd), 10);
  EXPECT_EQ(file.Seek(4, FileHandle::kBegin), 4);
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, 8), 6u);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(file.Read(buffer, 0), 0u);
}

// A value that was never written reads as "", and non-ASCII text survives the round trip. The last
// check expects the same value through forward slashes in the key path and a differently cased
// value name.
TEST(PathUtilsTest, RegistryValueRoundTripAndMissingValue) {
  const RegistryKey key(os::RegistryRoot::CurrentUser, L"Software\\Test\\Key");
  EXPECT_EQ(key[L"Name"].Read(), L"");
  key[L"Name"].Write(L"值 value");
  EXPECT_EQ(key[L"Name"].Read(), L"值 value");
  EXPECT_EQ(RegistryValue(os::RegistryRoot::CurrentUser, L"Software/Test/Key", L"name").Read(),
            L"值 value");
}

// nullptr selects the running program, whose folder must equal the parent of ProgramPath. An
// address inside the library, here find_files, still yields a non-empty folder.
TEST(PathUtilsTest, ModuleDirOfProgramIsItsFolder) {
  EXPECT_EQ(get_module_dir(nullptr), PathString(os::ProgramPath()).ParentDirectory().value());
  EXPECT_FALSE(get_module_dir(reinterpret_cast<const void*>(&find_files)).empty());
}
