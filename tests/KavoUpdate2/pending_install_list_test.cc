/*
 * Checks PendingInstallList against byte layouts built by hand: a little-endian 32-bit size of the
 * whole file, "KAVO2.0" as eight UTF-16LE units, a ready flag byte, then one 260-unit UTF-16LE
 * record per path. write() must produce exactly that layout with owner-only permissions. ready()
 * only inspects the file and leaves it in place. read() returns the paths and the flag, then
 * deletes the file, damaged ones included. An older form with no marker and no flag is still read,
 * but it never counts as ready.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KavoUpdate2/PendingInstallList.h"
#include "platform/fundo/strings.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_environment.h"

namespace kavo {
namespace {

namespace fs = std::filesystem;
using zl::test::ReadTextFile;
using zl::test::TempDir;
using zl::test::WriteTextFile;

// Lowest byte first: 541 gives 0x1D, 0x02, 0x00, 0x00.
std::string Le32(uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// `text` (ASCII) as UTF-16LE, padded with zeros to `units`.
std::string Utf16Padded(const std::string& text, std::size_t units) {
  // Each ASCII character becomes its byte plus a zero high byte; text longer than `units` is cut
  // off.
  std::string out;
  for (std::size_t i = 0; i < units; ++i) {
    out.push_back(i < text.size() ? text[i] : '\0');
    out.push_back('\0');
  }
  return out;
}

// The header is 4 + 16 + 1 = 21 bytes and each record is 2 × 260 = 520, so one path gives 541, the
// size WritesTheGoldenLayout expects; the size field counts its own four bytes.
std::string CurrentForm(const std::vector<std::string>& paths, char flag = 1) {
  std::string data = Le32(static_cast<uint32_t>(21 + 520 * paths.size()));
  data += Utf16Padded("KAVO2.0", 8);
  data.push_back(flag);
  for (const std::string& path : paths) data += Utf16Padded(path, 260);
  return data;
}

class PendingInstallListTest : public ::testing::Test {
 protected:
  fs::path file() const { return dir_.path() / "kavo_update.dat"; }
  // A new list object is made on each call, so only the file carries state from one call to the
  // next.
  PendingInstallList list() const { return PendingInstallList(file().wstring()); }

  TempDir dir_;
};

TEST_F(PendingInstallListTest, WritesTheGoldenLayout) {
  const std::string path = "/home/u/.local/share/IKAVO Video/Zelvio/KAVOUploader_u_00.exe";
  ASSERT_TRUE(list().write({base::UTF8ToWide(path)}));
  const std::string written = ReadTextFile(file());
  ASSERT_EQ(written.size(), 541u);
  EXPECT_EQ(written, CurrentForm({path}));
  // Only owner read and write may be set; all group and other bits must be clear.
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PendingInstallListTest, ReadsAndDeletes) {
  WriteTextFile(file(), CurrentForm({"/a/setup", "/b/other"}));
  // ready() must leave the file in place; only read() consumes it, so the second read below finds
  // nothing.
  EXPECT_TRUE(list().ready());
  EXPECT_TRUE(fs::exists(file()));

  bool ready = false;
  std::vector<std::wstring> paths;
  ASSERT_TRUE(list().read(&ready, &paths));
  EXPECT_TRUE(ready);
  EXPECT_EQ(paths, (std::vector<std::wstring>{L"/a/setup", L"/b/other"}));
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(list().read(&ready, &paths));
}

TEST_F(PendingInstallListTest, AnythingButASmallRegularFileIsNeverWaitedOnAndGoes) {
  for (const zl::test::Hostile kind :
       {zl::test::Hostile::kFifo, zl::test::Hostile::kDevZero, zl::test::Hostile::kFolder}) {
    // Puts a fifo, an endless device or a folder where the list is expected; each must be refused
    // without blocking on it.
    zl::test::PlantHostile(file(), kind, {});
    EXPECT_FALSE(list().ready());
    bool ready = true;
    std::vector<std::wstring> paths;
    EXPECT_FALSE(list().read(&ready, &paths));
    EXPECT_FALSE(ready);
    EXPECT_TRUE(paths.empty());
    // Deleted like any damaged list (a folder cannot be: it is read as damaged each time).
    if (kind != zl::test::Hostile::kFolder) {
      // symlink_status looks at the entry itself, so a leftover link or fifo would still count as
      // present.
      EXPECT_FALSE(fs::exists(fs::symlink_status(file())));
    }
  }
  // Clears the planted folder so the next file can be written at that path.
  fs::remove_all(file());
  // A sparse 1 GB list is refused by its size, not read.
  zl::test::WriteTextFile(file(), "");
  // Grows the file to 1 GiB without writing data; read() must refuse it from its size alone and
  // still delete it.
  fs::resize_file(file(), 1ull << 30);
  bool ready = true;
  std::vector<std::wstring> paths;
  EXPECT_FALSE(list().read(&ready, &paths));
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(PendingInstallListTest, RoundTripKeepsWidePathsAndDropsLongOnes) {
  const std::wstring chinese = L"/home/用户/视频 1/setup";
  // This path fills all 260 units of a record and leaves no room for the NUL, so write() leaves it
  // out, while the 259-unit path fits; the file size shows that only two records were written.
  const std::wstring too_long = L"/" + std::wstring(259, L'x');  // 260 units
  ASSERT_TRUE(list().write({chinese, too_long, std::wstring(259, L'y')}));
  EXPECT_EQ(fs::file_size(file()), 21u + 2 * 520u);
  bool ready = false;
  std::vector<std::wstring> paths;
  ASSERT_TRUE(list().read(&ready, &paths));
  EXPECT_EQ(paths, (std::vector<std::wstring>{chinese, std::wstring(259, L'y')}));
}

TEST_F(PendingInstallListTest, OlderFormIsReadButNotReady) {
  // Size field 524 = 4 + 520: one record, with no marker and no flag.
  WriteTextFile(file(), Le32(524) + Utf16Padded("/a/setup", 260));
  EXPECT_FALSE(list().ready());
  bool ready = true;
  std::vector<std::wstring> paths;
  ASSERT_TRUE(list().read(&ready, &paths));
  EXPECT_FALSE(ready);
  EXPECT_EQ(paths, std::vector<std::wstring>{L"/a/setup"});
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(PendingInstallListTest, FlagZeroIsNotReady) {
  // Flag 0 still gives a successful read, but ready stays false.
  WriteTextFile(file(), CurrentForm({"/a/setup"}, 0));
  EXPECT_FALSE(list().ready());
  bool ready = true;
  std::vector<std::wstring> paths;
  EXPECT_TRUE(list().read(&ready, &paths));
  EXPECT_FALSE(ready);
}

struct DamagedCase {
  const char* name;
  std::string data;
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class DamagedListTest : public PendingInstallListTest,
                        public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedListTest, IsDeletedAndGivesNothing) {
  WriteTextFile(file(), GetParam().data);
  EXPECT_FALSE(list().ready());
  EXPECT_TRUE(fs::exists(file()));  // ready() leaves it
  bool ready = true;
  // A failed read must leave the caller's list untouched while still setting ready to false.
  std::vector<std::wstring> paths = {L"/kept"};
  EXPECT_FALSE(list().read(&ready, &paths));
  EXPECT_FALSE(ready);
  EXPECT_EQ(paths, std::vector<std::wstring>{L"/kept"});
  EXPECT_FALSE(fs::exists(file()));
}

// 540 bytes behind a field that says 541.
std::string Truncated() {
  std::string data = CurrentForm({"/a/setup"});
  data.pop_back();  // the size field still says 541
  return data;
}

std::string SizeFieldTooSmall() {
  std::string data = CurrentForm({"/a/setup"});
  // The field says 21 while the file holds 541 bytes.
  data.replace(0, 4, Le32(21));
  return data;
}

std::string RecordsDoNotFit() {
  std::string data = CurrentForm({"/a/setup"});
  data.resize(data.size() - 10);
  // Field and size agree at 531, but the 510 bytes after the header are not a whole number of
  // 520-byte records.
  data.replace(0, 4, Le32(static_cast<uint32_t>(data.size())));
  return data;
}

// 300 bytes with a matching field, but the 296 bytes after it are not a whole record of the older
// form.
std::string OldFormDoesNotFit() { return Le32(300) + std::string(296, 'x'); }

// A record of 260 units without its NUL: a path no writer stores.
std::string RecordWithoutItsNul() { return CurrentForm({"/a/setup", std::string(260, 'p')}); }

// ShorterThanSizeField and Empty lack even a complete size field; HugeSizeField claims far more
// than its 8 bytes. The names double as test names, so each must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedListTest,
    ::testing::Values(DamagedCase{"ShortByOneByte", Truncated()},
                      DamagedCase{"SizeFieldDiffers", SizeFieldTooSmall()},
                      DamagedCase{"RecordCountDoesNotFit", RecordsDoNotFit()},
                      DamagedCase{"OldFormDoesNotFit", OldFormDoesNotFit()},
                      DamagedCase{"RecordWithoutItsNul", RecordWithoutItsNul()},
                      DamagedCase{"ShorterThanSizeField", std::string("\x03\x00\x00", 3)},
                      DamagedCase{"Empty", std::string()},
                      DamagedCase{"HugeSizeField", Le32(0xFFFFFFFF) + "rest"}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kavo
