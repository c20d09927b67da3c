#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

#include "ZLUtils/ComDef.h"
#include "platform/fundo/strings.h"
#include "tests/support/test_environment.h"

namespace fs = std::filesystem;

// Up to 1024 bytes a size is shown in bytes, while a speed is "0KB/s". Above that the count is
// divided by 1024 per unit: 1536 gives 1.5KB, and 1048575 gives 1023.999, which rounds to
// "1024.0KB". Gigabytes take three decimals as a size but one as a speed: 5905580032 / 2^30 = 5.5,
// giving "5.500GB" and "5.5GB/s".
TEST(FormattingTest, FileSizeAndSpeed) {
  const struct {
    uint64_t bytes;
    const wchar_t* size;
    const wchar_t* speed;
  } cases[] = {
      {0, L"0B", L"0KB/s"},
      {1000, L"1000B", L"0KB/s"},
      {1024, L"1024B", L"0KB/s"},
      {1025, L"1.0KB", L"1.0KB/s"},
      {1536, L"1.5KB", L"1.5KB/s"},
      {1048575, L"1024.0KB", L"1024.0KB/s"},
      {1048576, L"1.0MB", L"1.0MB/s"},
      {1073741823, L"1024.0MB", L"1024.0MB/s"},
      {1073741824, L"1.000GB", L"1.0GB/s"},
      {5905580032, L"5.500GB", L"5.5GB/s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get_file_size_str(c.bytes), c.size) << c.bytes;
    EXPECT_EQ(get_speed_str(c.bytes), c.speed) << c.bytes;
  }
}

// A German numeric locale would write a decimal comma. The test is skipped when that locale is
// absent, and "C" is restored at the end, which also happens after a failed EXPECT.
TEST(FormattingTest, DecimalPointIgnoresLocale) {
  const char* chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  if (!chosen) GTEST_SKIP() << "no German locale installed";
  EXPECT_EQ(get_file_size_str(1536), L"1.5KB");
  std::setlocale(LC_NUMERIC, "C");
}

// Milliseconds are cut to whole seconds, and hours have no 24-hour cap. For example, 3723000 ms is
// 3723 s, which is 1 h 2 min 3 s, and 360000000 ms is 100 hours.
TEST(FormattingTest, Durations) {
  const struct {
    uint64_t ms;
    const wchar_t* text;
  } cases[] = {
      {0, L"00:00:00"},        {999, L"00:00:00"},        {3723000, L"01:02:03"},
      {86399999, L"23:59:59"}, {360000000, L"100:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(get_duration_str(c.ms), c.text) << c.ms;
  // Elapsed and total durations are joined by " / "; 61000 ms gives 00:01:01.
  EXPECT_EQ(get_total_duration_str(61000, 3723000), L"00:01:01 / 01:02:03");
}

// With max 12, a 20-unit name keeps its first 8 units, then "...", then its last unit, for 12 in
// all. A name of exactly max units is unchanged. With max 9, a 10-unit name keeps 6 units and
// "..." with no last unit, and max 0 leaves only "...".
TEST(FormattingTest, EllipseName) {
  const struct {
    const wchar_t* name;
    unsigned max;
    const wchar_t* result;
  } cases[] = {
      {L"abcdefghijklmnopqrst", 12, L"abcdefgh...t"},
      {L"一二三四五六七八九十一二三四五六七八九十", 12, L"一二三四五六七八...十"},
      {L"abcdefghijkl", 12, L"abcdefghijkl"},
      {L"short", 12, L"short"},
      {L"abcdefghij", 9, L"abcdef..."},
      // Never cut a character outside the basic plane in half.
      {L"abcdefg\U0001F600ijklmnopqrstu", 12, L"abcdefg...u"},
      {L"abcdefghijklmnopqr\U0001F600", 12, L"abcdefgh..."},
      {L"abcdef", 0, L"..."},
  };
  // In the first emoji row the eighth leading unit would be the emoji's first half, so only 7
  // units are kept. In the second row the two-unit emoji as the last piece is dropped.
  for (const auto& c : cases) EXPECT_EQ(get_ellipse_name(c.name, c.max), c.result) << c.name;
  // Counted in UTF-16 units: the emoji takes two.
  EXPECT_EQ(get_ellipse_name(L"abcdefghij\U0001F600", 12), L"abcdefghij\U0001F600");
  // Eleven letters plus the two-unit emoji make 13, which is over 12, so the name is cut and the
  // emoji is not kept.
  EXPECT_EQ(get_ellipse_name(L"abcdefghijk\U0001F600", 12), L"abcdefgh...");
}

// The size is scaled by one factor to fit the box and is never enlarged, so 100x50 stays as it is.
// For 320x360 the factor is 90/360 = 0.25, giving 80x90. For 3000x90 the height becomes
// 90*160/3000 = 4.8, reported as 4. A 0x0 box gives 0x0.
TEST(FormattingTest, ScaleIntoRect) {
  const struct {
    int width, height, boxWidth, boxHeight, outWidth, outHeight;
  } cases[] =
      {
          {100, 50, 160, 90, 100, 50},    {160, 90, 160, 90, 160, 90},
          {1920, 1080, 160, 90, 160, 90}, {320, 360, 160, 90, 80, 90},
          {1921, 1080, 160, 90, 160, 90},  // 159.99 and 89.95 snap to the box
          {3000, 90, 160, 90, 160, 4},    {10, 20, 0, 0, 0, 0},
      };
  for (const auto& c : cases) {
    // Starting the outputs at -1 shows that both are written in every case.
    int w = -1, h = -1;
    scale_into_rect(c.width, c.height, c.boxWidth, c.boxHeight, w, h);
    EXPECT_EQ(w, c.outWidth) << c.width << "x" << c.height;
    EXPECT_EQ(h, c.outHeight) << c.width << "x" << c.height;
  }
}

// The name is what follows the last slash or backslash, and either kind counts. The title drops
// only the last extension. A dot in a folder name is ignored, a trailing separator gives empty
// results, and ".bashrc" has an empty title because its dot starts the name.
TEST(FormattingTest, FileNames) {
  const struct {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* title;
  } cases[] = {
      {L"C:/a.b/c", L"c", L"c"},
      {L"C:\\x\\archive.tar.gz", L"archive.tar.gz", L"archive.tar"},
      {L"/home/u/clip.mp4", L"clip.mp4", L"clip"},
      {L"/home/u\\mixed/name", L"name", L"name"},
      {L"plain", L"plain", L"plain"},
      {L"/dir/", L"", L""},
      {L"/home/.bashrc", L".bashrc", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get_filename_by_path(c.path), c.name) << c.path;
    EXPECT_EQ(get_filename_noext_by_path(c.path), c.title) << c.path;
  }
  EXPECT_EQ(get_filename_by_path(nullptr), L"");
}

// The file holds 1536 bytes, so its size text is "1.5KB". A missing file, a directory and a null
// path all give 0, and the size text for a missing file is "0B".
TEST(FormattingTest, FileSizeOfPath) {
  zl::test::TempDir temp;
  zl::test::WriteTextFile(temp.path() / "f.bin", std::string(1536, 'x'));
  const std::wstring file = base::UTF8ToWide((temp.path() / "f.bin").string());
  EXPECT_EQ(get_file_size(file.c_str()), 1536u);
  EXPECT_EQ(get_file_size_str_by_path(file.c_str()), L"1.5KB");
  const std::wstring missing = base::UTF8ToWide((temp.path() / "none").string());
  EXPECT_EQ(get_file_size(missing.c_str()), 0u);
  EXPECT_EQ(get_file_size(base::UTF8ToWide(temp.path().string()).c_str()), 0u);
  EXPECT_EQ(get_file_size(nullptr), 0u);
  EXPECT_EQ(get_file_size_str_by_path(missing.c_str()), L"0B");
}

TEST(EscapeTest, UnicodeEscapeToString) {
  const struct {
    std::string text;
    std::wstring result;
  } cases[] = {
      {"plain text", L"plain text"},
      {"\\u4e2d\\u6587", L"中文"},
      {"\\u4E2D!", L"中!"},
      {"msg: \\u9519\\u8bef.", L"msg: 错误."},
      {"\\ud83d\\ude00", L"\U0001F600"},
      {"x\\u4e2", L"x"},  // cut short: the result ends there
      {"a\\u12", L"a"},
      {"\\u00zz1", std::wstring(L"\0"
                                L"1",
                                2)},
      {"\\uZZZZ", std::wstring(1, L'\0')},
      {"\\u4ez1x", L"Nx"},  // hex stops at "z" (0x4e); the escape still takes six
      {"a\\nb\\", L"a\\nb\\"},
      {"\xe4\xb8\xad", L"中"},  // bytes above 0x7F are read as UTF-8
      {"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_escape_to_string(c.text), c.result) << c.text;
}

// Only ASCII letters, digits and characters from U+4E00 to U+9FA5 are allowed; U+4DFF and U+9FA6
// just outside that range fail. Each other character, including space, underscore, an accented
// letter, a full-width comma or an emoji, is replaced by one fill character. An empty tag is
// valid.
TEST(UploadTagTest, InvalidCharacters) {
  const struct {
    const wchar_t* tag;
    bool invalid;
    const wchar_t* replaced;
  } cases[] = {
      {L"中文abc123", false, L"中文abc123"},
      {L"", false, L""},
      {L"a b", true, L"a-b"},
      {L"a_b", true, L"a-b"},
      {L"\u4E00\u9FA5", false, L"\u4E00\u9FA5"},
      {L"\u4DFF\u9FA6", true, L"--"},
      {L"café", true, L"caf-"},
      {L"中，文", true, L"中-文"},
      {L"x\U0001F600", true, L"x-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has_invalid_char_in_upload_tag(c.tag), c.invalid) << c.tag;
    std::wstring tag = c.tag;
    replace_invalid_char_in_upload_tag(tag, L'-');
    EXPECT_EQ(tag, c.replaced);
  }
}
