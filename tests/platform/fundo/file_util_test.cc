/*
 * Tests ReadRegularFile and IsUnusableFile against real files in a temporary directory. A missing
 * path, or one whose parent is missing, reports kMissing. Content up to the byte cap is returned
 * exactly, embedded NUL included, and anything larger is kTooLarge. Directories, FIFOs and the
 * zero device are kNotRegular, and every failed read leaves the output string as it was.
 */
#include "platform/fundo/file_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/hostile_files.h"
#include "tests/support/test_environment.h"

namespace base {
namespace {

namespace fs = std::filesystem;

TEST(FileUtilTest, ReadRegularFileReadsOnlyRegularFilesWithinTheCap) {
  const zl::test::TempDir temp;
  const fs::path file = temp.path() / "f";
  std::string out = "untouched";
  EXPECT_EQ(ReadRegularFile(file.string(), 100, &out), FileReadResult::kMissing);
  // The parent "f" does not exist yet either, so a path below it also counts as missing.
  EXPECT_EQ(ReadRegularFile((file / "below").string(), 100, &out), FileReadResult::kMissing);

  zl::test::WriteTextFile(file, std::string("a\0b", 3));
  EXPECT_EQ(ReadRegularFile(file.string(), 3, &out), FileReadResult::kOk);
  EXPECT_EQ(out, std::string("a\0b", 3));
  out = "untouched";
  // A cap one byte below the three-byte file is refused. out is reset first, so the check at the
  // end shows that no refused read wrote to it.
  EXPECT_EQ(ReadRegularFile(file.string(), 2, &out), FileReadResult::kTooLarge);

  // A sparse 1 GB file is refused by its size, before anything is read.
  const fs::path sparse = temp.path() / "sparse";
  zl::test::WriteTextFile(sparse, "");
  fs::resize_file(sparse, 1ull << 30);
  // The path is passed in its wide form here.
  EXPECT_EQ(ReadRegularFile(sparse.wstring(), 1 << 20, &out), FileReadResult::kTooLarge);

  for (const zl::test::Hostile kind :
       {zl::test::Hostile::kFolder, zl::test::Hostile::kFifo, zl::test::Hostile::kDevZero}) {
    zl::test::PlantHostile(file, kind, {});
    EXPECT_EQ(ReadRegularFile(file.string(), 1 << 20, &out), FileReadResult::kNotRegular);
    // Of the three results checked in this test, kNotRegular is the only one IsUnusableFile
    // reports as true.
    EXPECT_TRUE(IsUnusableFile(FileReadResult::kNotRegular));
  }
  EXPECT_EQ(out, "untouched");
  EXPECT_FALSE(IsUnusableFile(FileReadResult::kMissing));
  EXPECT_FALSE(IsUnusableFile(FileReadResult::kUnreadable));
}

TEST(FileUtilTest, ReadRegularFileDoesNotWaitForAFifoWriter) {
  const zl::test::TempDir temp;
  const fs::path fifo = temp.path() / "fifo";
  zl::test::PlantHostile(fifo, zl::test::Hostile::kFifo, {});
  // Even with a writer holding the FIFO open, nothing is read from it.
  const int writer_reader = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer_reader, 0);
  ASSERT_EQ(::write(writer_reader, "{}", 2), 2);
  std::string out;
  // Data is waiting, yet the result is kNotRegular, so the file type decides, not whether a read
  // would block.
  EXPECT_EQ(ReadRegularFile(fifo.string(), 100, &out), FileReadResult::kNotRegular);
  ::close(writer_reader);
}

}  // namespace
}  // namespace base
