/*
 * Tests for atomic file writing. Each test writes into a fresh temporary folder, then checks the
 * file's bytes, its permission bits, the folder listing and the error code from
 * os::LastWriteError. Together they check three things. The target is replaced by a new file
 * rather than rewritten in place. The requested mode is applied whatever the process umask. A
 * failed write leaves the earlier content and no stray temporary file.
 */
#include "platform/os/atomic_file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/os/os_test_util.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using os_test::FileMode;
using os_test::Wide;

// Returns bare file names in directory_iterator's unspecified order; the callers compare against
// one-entry vectors, where order cannot matter.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  fs::path Target() const { return temp_.path() / "state.json"; }

  zl::test::TempDir temp_;
};

TEST_F(AtomicFileTest, WritesContentWithTheRequestedModeWhateverTheUmask) {
  // A umask of 077 would strip group and other bits from a plain create, so getting exactly 0640
  // and 0644 shows the requested mode is enforced despite it.
  const mode_t old_umask = umask(077);
  for (const unsigned mode : {0600u, 0640u, 0644u}) {
    SCOPED_TRACE(mode);
    // The length 8 is given explicitly because a literal cut at its NUL would drop the rest; a NUL
    // and a newline in the content show the write is byte-exact.
    const std::string content = "mode " + std::to_string(mode) + std::string("\0binary\n", 8);
    ASSERT_TRUE(os::WriteFileAtomically(Wide(Target()), content, mode));
    EXPECT_EQ(os::LastWriteError(), 0);
    EXPECT_EQ(zl::test::ReadTextFile(Target()), content);
    EXPECT_EQ(FileMode(Target()), static_cast<int>(mode));
  }
  umask(old_umask);
  // An empty string must still leave an existing, empty file.
  ASSERT_TRUE(os::WriteFileAtomically(Wide(Target()), ""));
  EXPECT_EQ(zl::test::ReadTextFile(Target()), "");
  EXPECT_EQ(FileMode(Target()), 0644) << "the default mode";
  EXPECT_EQ(FolderEntries(temp_.path()), std::vector<std::string>{"state.json"})
      << "no temporary file is left behind";
}

TEST_F(AtomicFileTest, ReplacesTheFileRatherThanWritingThroughIt) {
  zl::test::WriteTextFile(Target(), "old");
  const fs::path other_name = temp_.path() / "hard-link";
  // The hard link shares the inode: writing through the file would change both names, while
  // replacing the name leaves the link on the old inode.
  fs::create_hard_link(Target(), other_name);
  ASSERT_TRUE(os::WriteFileAtomically(Wide(Target()), "new"));
  EXPECT_EQ(zl::test::ReadTextFile(Target()), "new");
  EXPECT_EQ(zl::test::ReadTextFile(other_name), "old") << "a reader of the old file sees it whole";
}

TEST_F(AtomicFileTest, FailuresLeaveWhatWasThere) {
  const fs::path missing_folder = temp_.path() / "missing" / "state.json";
  EXPECT_FALSE(os::WriteFileAtomically(Wide(missing_folder), "data"));
  EXPECT_EQ(os::LastWriteError(), ENOENT);
  EXPECT_FALSE(fs::exists(missing_folder.parent_path()));

  const fs::path folder = temp_.path() / "folder";
  zl::test::WriteTextFile(folder / "inside", "kept");
  EXPECT_FALSE(os::WriteFileAtomically(Wide(folder), "data"));
  EXPECT_EQ(os::LastWriteError(), EISDIR);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(zl::test::ReadTextFile(folder / "inside"), "kept");

  EXPECT_FALSE(os::WriteFileAtomically(L"", "data"));
  EXPECT_EQ(FolderEntries(temp_.path()), std::vector<std::string>{"folder"});
}

// A write that fails half-way (the file size limit stands in for a full disk).
TEST_F(AtomicFileTest, AFailedWriteKeepsTheOldContent) {
  zl::test::WriteTextFile(Target(), "old content");
  // Growing a file past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignoring
  // it makes the write fail with EFBIG instead.
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  // 64 KiB against a 1024-byte limit, so the write fails part way through.
  const bool written = os::WriteFileAtomically(Wide(Target()), std::string(64 * 1024, 'x'));

  // Limit and handler are put back right after the one call under test, so no other code runs
  // under the 1024-byte limit.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(os::LastWriteError(), EFBIG);
  EXPECT_EQ(zl::test::ReadTextFile(Target()), "old content");
  EXPECT_EQ(FolderEntries(temp_.path()), std::vector<std::string>{"state.json"});
}

}  // namespace
