/*
 * Checks md5_from_file against the system md5sum and against MD5 of slices held in memory. Ranges
 * cover empty files, ranges past the end and offsets that straddle 64 KiB boundaries. A
 * one-gibibyte sparse file checks that hashing keeps peak memory growth under 16 MiB. Each test
 * gets its own temporary folder from the fixture.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "ZLUtils/ComDef.h"
#include "platform/fundo/md5.h"
#include "platform/fundo/strings.h"
#include "tests/support/test_environment.h"
#include "tests/support/wide_path.h"

namespace fs = std::filesystem;

namespace {

// The digest of zero bytes, which is what reading from past the end produces.
constexpr char kEmptyMd5[] = "d41d8cd98f00b204e9800998ecf8427e";

// What the system's md5sum says of the whole file (test paths hold no quotes).
std::string Md5sum(const fs::path& path) {
  // md5sum prints the 32 hex digits first; exactly those are read back, and anything shorter or a
  // failed pipe gives an empty string.
  const std::string command = "md5sum '" + path.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  std::array<char, 33> digest{};
  const std::size_t read = std::fread(digest.data(), 1, 32, pipe);
  ::pclose(pipe);
  return read == 32 ? std::string(digest.data(), 32) : std::string();
}

// On Linux ru_maxrss is the peak resident size so far in KiB, so only growth beyond the earlier
// peak shows up.
long PeakResidentKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string RandomBytes(std::size_t size) {
  // The fixed seed makes the content, and so the digests, the same on every run.
  std::mt19937 generator(42);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

class Md5FromFileTest : public ::testing::Test {
 protected:
  zl::test::TempDir temp_;
};

}  // namespace

TEST_F(Md5FromFileTest, EmptyFileAndEmptyRanges) {
  const fs::path empty = temp_.path() / "empty";
  zl::test::WriteTextFile(empty, "");
  EXPECT_EQ(md5_from_file(Wide(empty), 0, 100), Md5sum(empty));
  EXPECT_EQ(md5_from_file(Wide(empty), 0, 100), kEmptyMd5);
  // A length of 0 asks for nothing: no digest at all.
  EXPECT_EQ(md5_from_file(Wide(empty), 0, 0), "");
  // Missing files and folders cannot be read.
  EXPECT_EQ(md5_from_file(Wide(temp_.path() / "missing"), 0, 10), "");
  EXPECT_EQ(md5_from_file(Wide(temp_.path()), 0, 10), "");
}

TEST_F(Md5FromFileTest, PiecesAcrossTheReadBoundary) {
  // Two 64 KiB blocks plus 17 bytes, so the ranges below can start, end or cross at offsets 65536
  // and 131072.
  const std::string content = RandomBytes(2 * 65536 + 17);
  const fs::path file = temp_.path() / "data.bin";
  zl::test::WriteTextFile(file, content);
  EXPECT_EQ(md5_from_file(Wide(file), 0, content.size()), Md5sum(file));
  // A length past the end hashes what is there.
  EXPECT_EQ(md5_from_file(Wide(file), 0, ~0ull >> 1), Md5sum(file));

  const struct {
    uint64_t offset;
    uint64_t length;
  } ranges[] = {
      {0, 1}, {0, 65536}, {1, 65536}, {65535, 2}, {65536, 65537}, {100, 131072}, {131000, 1000},
  };
  for (const auto& r : ranges) {
    EXPECT_EQ(md5_from_file(Wide(file), r.offset, r.length),
              base::MD5String(std::string_view(content).substr(r.offset, r.length)))
        << r.offset << "+" << r.length;
  }
  // From beyond the end nothing is read: the digest of no bytes.
  EXPECT_EQ(md5_from_file(Wide(file), content.size() + 1, 10), kEmptyMd5);
  // An offset of ~0ull is treated like any other offset past the end, giving the empty digest.
  EXPECT_EQ(md5_from_file(Wide(file), ~0ull, 10), kEmptyMd5);
}

TEST_F(Md5FromFileTest, OneGibibyteSparseFileInBoundedMemory) {
  const fs::path file = temp_.path() / "sparse.bin";
  zl::test::WriteTextFile(file, "head");
  // Growing the file leaves everything after "head" as a hole of zero bytes, so 1 GiB of content
  // costs little disk space.
  fs::resize_file(file, 1ull << 30);
  const std::string expected = Md5sum(file);
  ASSERT_EQ(expected.size(), 32u);

  const long before = PeakResidentKiB();
  EXPECT_EQ(md5_from_file(Wide(file), 0, 1ull << 30), expected);
  const long growth = PeakResidentKiB() - before;
  RecordProperty("peak_rss_growth_kib", static_cast<int>(growth));
  // Staying under 16 MiB shows the file is hashed piece by piece rather than loaded whole.
  EXPECT_LT(growth, 16 * 1024) << "peak memory grew by " << growth << " KiB";
}
