/*
 * Checks the fundo system-information and file helpers against what the running Linux machine
 * reports directly through uname, gethostname and /proc, and against files written into a
 * temporary directory. The file tests cover binary content, /proc files, missing paths and
 * directories.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/fundo/file_util.h"
#include "platform/fundo/sys_info.h"
#include "tests/support/test_environment.h"

namespace base {
namespace {

TEST(SysInfoTest, DescribesThisMachine) {
  struct utsname info {};
  ASSERT_EQ(uname(&info), 0);
  EXPECT_EQ(SysInfo::OperatingSystemName(), "Linux");
  EXPECT_EQ(SysInfo::OperatingSystemVersion(), info.release);
  EXPECT_FALSE(SysInfo::OperatingSystemArchitecture().empty());
  EXPECT_GE(SysInfo::NumberOfProcessors(), 1);
  EXPECT_GT(SysInfo::AmountOfPhysicalMemory(), 0);
  EXPECT_EQ(SysInfo::AmountOfPhysicalMemoryMB(), SysInfo::AmountOfPhysicalMemory() / (1024 * 1024));
  char host[256] = {};
  // Passing one less than the buffer size keeps a final zero byte, so host stays terminated even
  // if the name is truncated.
  ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
  EXPECT_EQ(SysInfo::HostName(), host);

  std::string cpuinfo;
  ASSERT_TRUE(ReadFileToString("/proc/cpuinfo", &cpuinfo));
  const std::string model = SysInfo::CPUModelName();
  // The check only runs when /proc/cpuinfo has a 'model name' field; the returned model must then
  // appear as a whole field value, between ': ' and a newline.
  if (cpuinfo.find("model name") != std::string::npos) {
    ASSERT_FALSE(model.empty());
    EXPECT_NE(cpuinfo.find(": " + model + "\n"), std::string::npos) << model;
  }
}

TEST(FileUtilTest, ReadFileToString) {
  const zl::test::TempDir dir;
  const std::filesystem::path path = dir.path() / "data.bin";
  // Thirteen bytes including an embedded NUL and a 0xFF byte, so reading must neither stop at the
  // NUL nor alter the bytes.
  const std::string content("line\n\0binary\xFF", 13);
  zl::test::WriteTextFile(path, content);
  std::string read;
  EXPECT_TRUE(ReadFileToString(path.string(), &read));
  EXPECT_EQ(read, content);
  // A null output pointer still reports whether the file could be read.
  EXPECT_TRUE(ReadFileToString(path.wstring(), nullptr));

  // /proc files report size 0 but have content.
  EXPECT_TRUE(ReadFileToString("/proc/self/cmdline", &read));
  EXPECT_FALSE(read.empty());

  read = "untouched";
  EXPECT_FALSE(ReadFileToString((dir.path() / "missing").string(), &read));
  // A directory cannot be read as a file; neither failure touches the output string.
  EXPECT_FALSE(ReadFileToString(dir.path().string(), &read));
  EXPECT_EQ(read, "untouched");
}

TEST(FileUtilTest, PathAndDirectoryExistence) {
  const zl::test::TempDir dir;
  const std::filesystem::path file = dir.path() / "f";
  zl::test::WriteTextFile(file, "x");
  EXPECT_TRUE(PathExists(file.string()));
  EXPECT_FALSE(DirectoryExists(file.string()));
  EXPECT_TRUE(PathExists(dir.path().string()));
  EXPECT_TRUE(DirectoryExists(dir.path().wstring()));
  EXPECT_FALSE(PathExists((dir.path() / "nope").wstring()));
  EXPECT_FALSE(DirectoryExists((dir.path() / "nope").string()));
}

}  // namespace
}  // namespace base
