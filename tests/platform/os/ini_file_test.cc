/*
 * Tests the profile functions that read and edit INI text by section and key. The reading tests
 * write one sample in several encodings and line ends. They then check that look-ups ignore case,
 * trim blanks, strip one pair of matching quotes and let the first match shadow later ones. The
 * writing tests compare the exact bytes after each edit: untouched lines, line ends, encoding and
 * mode must survive, and unstorable names or values must be refused. Further tests feed hostile,
 * damaged or very large files and check that a parsed file is reused until it changes.
 */
#include "platform/os/ini_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/fundo/strings.h"
#include "tests/platform/os/os_test_util.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using os_test::FileMode;
using os_test::Wide;

// ---- Reading ----

constexpr char kSample[] =
    "; leading comment\n"
    "top=outside any section\n"
    "[General]\n"
    "Name = Alice  \n"
    "Quoted=\"  padded  \"\n"
    "Single='single'\n"
    "Mismatched=\"half'\n"
    "Unterminated=\"open\n"
    "Empty=\n"
    "Spaces =   a b   \n"
    "NAME=second\n"
    "\tTabbed\t=\ttab value\t\n"
    "Equals=a=b\n"
    ";Commented=1\n"
    "no equals sign here\n"
    "\n"
    "  [ Spaced Section ]  trailing\n"
    "key=v\n"
    "[general]\n"
    "Hidden=in the second copy\n"
    "[Numbers]\n"
    "plain=42\n"
    "neg=  -17\n"
    "plus=+5\n"
    "junk=12abc\n"
    "none=abc\n"
    "empty=\n"
    "big=99999999999\n"
    "small=-99999999999\n"
    "quoted=\"7\"\n"
    "[\xC3\x9Cn\xC3\xAF"
    "code]\n"
    "\xE5\x90\x8D\xE5\x89\x8D=\xE5\x80\xA4\n";

// The four byte forms of the same sample; Encoded turns the UTF-8 text into each.
enum class Encoding { kUtf8, kUtf8Bom, kUtf16Le, kUtf16Be };

// Starts with the byte-order mark for the chosen order, then emits each UTF-16 code unit as two
// bytes. For example, the unit 0x540D becomes 0D 54 when little-endian and 54 0D when big-endian.
std::string Utf16Bytes(const std::string& utf8, bool little_endian) {
  std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t unit : base::UTF8ToUTF16(utf8)) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += little_endian ? low : high;
    bytes += little_endian ? high : low;
  }
  return bytes;
}

std::string Encoded(const std::string& utf8, Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8:
      return utf8;
    case Encoding::kUtf8Bom:
      return "\xEF\xBB\xBF" + utf8;
    case Encoding::kUtf16Le:
      return Utf16Bytes(utf8, true);
    case Encoding::kUtf16Be:
      return Utf16Bytes(utf8, false);
  }
  return {};
}

// Inserts a carriage return before each line feed, so "a\nb\n" becomes "a\r\nb\r\n".
std::string WithCrLf(const std::string& text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

struct ReadFormat {
  Encoding encoding;
  bool crlf;
};

class IniReadTest : public ::testing::TestWithParam<ReadFormat> {
 protected:
  // The same sample is rewritten before each test in the parameter's format, so every format must
  // give identical answers.
  void SetUp() override {
    const std::string text = GetParam().crlf ? WithCrLf(kSample) : std::string(kSample);
    zl::test::WriteTextFile(file_, Encoded(text, GetParam().encoding));
  }

  std::wstring Path() const { return Wide(file_); }

  zl::test::TempDir temp_;
  // Declared after temp_ because members are built in declaration order; file_ reads temp_'s path
  // while being initialized.
  fs::path file_ = temp_.path() / "sample.ini";
};

TEST_P(IniReadTest, Strings) {
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* expected;
  };
  // A sentinel default tells an absent key apart from a key stored with an empty value.
  const wchar_t* const kDefault = L"(default)";
  // Blanks around values are trimmed unless quoted. One pair of matching quotes is removed, while
  // a mismatched or unclosed quote stays as text. Lines that are comments or lack an equals sign
  // define no key.
  const Case cases[] = {
      {L"General", L"Name", L"Alice"},
      {L"GENERAL", L"name", L"Alice"},  // names ignore case; the first "Name" wins
      {L"General", L"Quoted", L"  padded  "},
      {L"General", L"Single", L"single"},
      {L"General", L"Mismatched", L"\"half'"},
      {L"General", L"Unterminated", L"\"open"},
      {L"General", L"Empty", L""},  // present but empty is not the default
      {L"General", L"Spaces", L"a b"},
      {L"General", L"Tabbed", L"tab value"},
      {L"General", L"Equals", L"a=b"},
      {L"General", L"Commented", kDefault},
      {L";Commented", L"", kDefault},
      {L"General", L"no equals sign here", kDefault},
      {L"General", L"Hidden", kDefault},  // the second [general] is shadowed
      {L"General", L"Missing", kDefault},
      {L"Spaced Section", L"key", L"v"},
      {L" spaced section ", L" KEY ", L"v"},
      {L"", L"top", kDefault},  // lines before the first section belong to none
      {L"Missing", L"Name", kDefault},
      {L"\u00DCn\u00EFcode", L"\u540D\u524D", L"\u5024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::WideToUTF8(std::wstring(c.section) + L"/" + c.key));
    EXPECT_EQ(os::GetPrivateProfileString(c.section, c.key, kDefault, Path()), c.expected);
  }
}

TEST_P(IniReadTest, Integers) {
  struct Case {
    const wchar_t* key;
    int expected;
  };
  // An optional sign and the leading digits are read, stopping at the first non-digit: 12abc gives
  // 12 and abc gives 0. Values out of range clamp to INT_MAX or INT_MIN, and quotes are seen
  // through. Only an absent key gives the default.
  const Case cases[] = {
      {L"plain", 42}, {L"neg", -17},     {L"plus", 5},        {L"junk", 12},  {L"none", 0},
      {L"empty", 0},  {L"big", INT_MAX}, {L"small", INT_MIN}, {L"quoted", 7}, {L"missing", -1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::WideToUTF8(c.key));
    // The section is spelled in lower case while the file says [Numbers], so section matching must
    // ignore case here too.
    EXPECT_EQ(os::GetPrivateProfileInt(L"numbers", c.key, -1234, Path()), c.expected);
  }
}

TEST_P(IniReadTest, SectionsAndTheirEntries) {
  // Each section is listed once in file order with its first spelling: the later [general] adds
  // nothing, and the spaced header comes back trimmed.
  EXPECT_EQ(
      os::GetPrivateProfileSectionNames(Path()),
      (std::vector<std::wstring>{L"General", L"Spaced Section", L"Numbers", L"\u00DCn\u00EFcode"}));
  using Entries = std::vector<std::pair<std::wstring, std::wstring>>;
  EXPECT_EQ(os::GetPrivateProfileSection(L"spaced SECTION", Path()), (Entries{{L"key", L"v"}}));
  const Entries general = os::GetPrivateProfileSection(L"General", Path());
  // Nine entries from ten keyed lines, because the duplicate NAME=second is dropped and the key
  // keeps its first value. Comments and the line without an equals sign are skipped, which puts
  // Equals at index 8.
  ASSERT_EQ(general.size(), 9u);
  EXPECT_EQ(general[0], (Entries::value_type{L"Name", L"Alice"}));
  EXPECT_EQ(general[1], (Entries::value_type{L"Quoted", L"  padded  "}));
  EXPECT_EQ(general[8], (Entries::value_type{L"Equals", L"a=b"}));
  EXPECT_TRUE(os::GetPrivateProfileSection(L"Missing", Path()).empty());
}

// Builds each instantiation's name from its parameter, e.g. {kUtf16Le, true} gives Utf16LeCrLf;
// the names array must follow the Encoding enumerator order.
std::string FormatName(const ::testing::TestParamInfo<ReadFormat>& info) {
  const char* const names[] = {"Utf8", "Utf8Bom", "Utf16Le", "Utf16Be"};
  return std::string(names[static_cast<int>(info.param.encoding)]) +
         (info.param.crlf ? "CrLf" : "Lf");
}

// Five of the eight encoding and line-end pairings; each test body above runs once per pairing.
INSTANTIATE_TEST_SUITE_P(Formats, IniReadTest,
                         ::testing::Values(ReadFormat{Encoding::kUtf8, false},
                                           ReadFormat{Encoding::kUtf8, true},
                                           ReadFormat{Encoding::kUtf8Bom, false},
                                           ReadFormat{Encoding::kUtf16Le, true},
                                           ReadFormat{Encoding::kUtf16Be, false}),
                         FormatName);

TEST(IniFileTest, MissingOrUnreadableFilesGiveTheDefaults) {
  const zl::test::TempDir temp;
  // A missing file and a folder at the file's path must both read as empty.
  for (const fs::path& path : {temp.path() / "missing.ini", temp.path()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(os::GetPrivateProfileString(L"a", L"b", L"fallback", Wide(path)), L"fallback");
    EXPECT_EQ(os::GetPrivateProfileInt(L"a", L"b", 7, Wide(path)), 7);
    EXPECT_TRUE(os::GetPrivateProfileSectionNames(Wide(path)).empty());
    EXPECT_TRUE(os::GetPrivateProfileSection(L"a", Wide(path)).empty());
  }
}

TEST(IniFileTest, DamagedInputIsReadWithoutHarm) {
  // A fixed seed gives the same 8192 noise bytes on each run, so a failure can be repeated.
  std::mt19937 generator(1234);
  std::string noise(8192, '\0');
  for (char& c : noise) c = static_cast<char>(generator());
  // The s suffix builds the std::string from the whole literal, so bytes after an embedded NUL are
  // kept.
  const std::string inputs[] = {
      noise,
      "[\n[\n[]\n]\n=\n==\n\"\n'",
      "[S]\nk=\"unterminated\n[S2\nk2=v",
      "[S]\nk=v\0w\nnext=1\n"s,
      "\xFF\xFE[\0S\0]\0\n\0k\0=\0\x00\xD8\n"s,  // UTF-16: a lone surrogate, an odd tail
      "\xEF\xBB\xBF",
      "\xFF\xFE",
  };
  const zl::test::TempDir temp;
  const fs::path file = temp.path() / "damaged.ini";
  for (const std::string& input : inputs) {
    zl::test::WriteTextFile(file, input);
    // Results are not checked: these reads only have to finish on damaged input.
    os::GetPrivateProfileString(L"S", L"k", L"", Wide(file));
    os::GetPrivateProfileInt(L"S", L"k", 0, Wide(file));
    for (const std::wstring& section : os::GetPrivateProfileSectionNames(Wide(file))) {
      os::GetPrivateProfileSection(section, Wide(file));
    }
    // Whatever the damage, a write must still succeed and its value must read back.
    ASSERT_TRUE(os::WritePrivateProfileString(L"Fresh", L"key", L"value", Wide(file)));
    EXPECT_EQ(os::GetPrivateProfileString(L"Fresh", L"key", L"", Wide(file)), L"value");
  }
  // One input is checked in detail: the unclosed quote stays part of k's value, and k2 lands in
  // section S.
  zl::test::WriteTextFile(file, "[S]\nk=\"unterminated\n[S2\nk2=v");
  EXPECT_EQ(os::GetPrivateProfileString(L"S", L"k", L"", Wide(file)), L"\"unterminated");
  EXPECT_EQ(os::GetPrivateProfileString(L"S", L"k2", L"", Wide(file)), L"v")
      << "a line without its closing bracket starts no section";
}

// ---- Writing ----

struct WriteCase {
  const char* name;
  const char* before;  // nullptr: no file
  const wchar_t* section;
  // std::nullopt as the key deletes the whole section; as the value, it deletes the key.
  std::optional<std::wstring> key;
  std::optional<std::wstring> value;
  const char* after;
};

TEST(IniWriteTest, EditsKeepEveryOtherLine) {
  constexpr char kBefore[] =
      "; settings\n"
      "[First]\n"
      "a=1\n"
      "; about b\n"
      "B = 2 \n"
      "\n"
      "[Second]\n"
      "c=3\n";
  // A replaced line becomes key=value in the file's own key spelling. A new key goes right after
  // the section's last entry, before any blank line. A new section is appended after one blank
  // line. Deleting a section removes every line from its header up to the next header. A missing
  // final line end is added, and line ends follow the file's own style.
  const WriteCase cases[] = {
      {"new file", nullptr, L"S", L"k", L"v", "[S]\nk=v\n"},
      {"replace a value, keeping the key's spelling", kBefore, L"first", L"b", L"20",
       "; settings\n[First]\na=1\n; about b\nB=20\n\n[Second]\nc=3\n"},
      {"add a key after the section's last entry", kBefore, L"First", L"new", L"n",
       "; settings\n[First]\na=1\n; about b\nB = 2 \nnew=n\n\n[Second]\nc=3\n"},
      {"add a section at the end", kBefore, L"Third", L"d", L"4",
       "; settings\n[First]\na=1\n; about b\nB = 2 \n\n[Second]\nc=3\n\n[Third]\nd=4\n"},
      {"delete a key", kBefore, L"FIRST", L"a", std::nullopt,
       "; settings\n[First]\n; about b\nB = 2 \n\n[Second]\nc=3\n"},
      {"delete a section", kBefore, L"first", std::nullopt, std::nullopt,
       "; settings\n[Second]\nc=3\n"},
      {"delete a missing key", kBefore, L"First", L"zzz", std::nullopt, kBefore},
      {"a last line without line end", "[S]\nk=v", L"S", L"k2", L"w", "[S]\nk=v\nk2=w\n"},
      {"CRLF lines stay CRLF", "[S]\r\nk=v\r\n", L"T", L"x", L"y",
       "[S]\r\nk=v\r\n\r\n[T]\r\nx=y\r\n"},
      {"the first of two equal sections", "[S]\nk=1\n[s]\nk=2\n", L"S", L"k", L"3",
       "[S]\nk=3\n[s]\nk=2\n"},
      {"deleting a section removes every copy", "[S]\nk=1\n[T]\n[s]\nk=2\n", L"S", std::nullopt,
       std::nullopt, "[T]\n"},
  };
  const zl::test::TempDir temp;
  const fs::path file = temp.path() / "edit.ini";
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed first so no case starts from the previous case's file.
    fs::remove(file);
    if (c.before) zl::test::WriteTextFile(file, c.before);
    EXPECT_TRUE(os::WritePrivateProfileString(c.section, c.key, c.value, Wide(file)));
    EXPECT_EQ(zl::test::ReadTextFile(file), c.after);
  }
}

TEST(IniWriteTest, ValuesReadBackAsWritten) {
  const zl::test::TempDir temp;
  const std::wstring file = Wide(temp.path() / "values.ini");
  // Blanks at the ends, quotes and a semicolon must round-trip exactly, so the stored form has to
  // survive the reader's trimming, quote stripping and comment handling.
  for (const wchar_t* value : {L"plain", L"", L"  padded  ", L"\"quoted\"", L"'single'", L"\"half",
                               L"a=b;c", L"\u5024 \u00E9"}) {
    SCOPED_TRACE(base::WideToUTF8(value));
    ASSERT_TRUE(os::WritePrivateProfileString(L"S", L"k", value, file));
    EXPECT_EQ(os::GetPrivateProfileString(L"S", L"k", L"(default)", file), value);
  }
}

TEST(IniWriteTest, KeepsEncodingAndMode) {
  const zl::test::TempDir temp;
  const fs::path file = temp.path() / "utf16.ini";
  // A little-endian UTF-16 file with CRLF and mode 0600: after a key is added, the bytes must keep
  // that encoding and line end, and the mode must not change.
  zl::test::WriteTextFile(file, Utf16Bytes("[S]\r\nk=v\r\n", true));
  fs::permissions(file, fs::perms(0600));
  ASSERT_TRUE(os::WritePrivateProfileString(L"S", L"\u540D", L"\u5024", Wide(file)));
  EXPECT_EQ(zl::test::ReadTextFile(file), Utf16Bytes("[S]\r\nk=v\r\n\u540D=\u5024\r\n", true));
  EXPECT_EQ(FileMode(file), 0600);

  const fs::path bom = temp.path() / "bom.ini";
  // The UTF-8 byte-order mark must stay in front and must not spoil the first header.
  zl::test::WriteTextFile(bom, "\xEF\xBB\xBF[S]\n");
  ASSERT_TRUE(os::WritePrivateProfileString(L"S", L"k", L"v", Wide(bom)));
  EXPECT_EQ(zl::test::ReadTextFile(bom), "\xEF\xBB\xBF[S]\nk=v\n");
}

TEST(IniWriteTest, RefusesWhatCannotBeStored) {
  const zl::test::TempDir temp;
  const fs::path file = temp.path() / "refuse.ini";
  zl::test::WriteTextFile(file, "[S]\nk=v\n");
  struct Case {
    const wchar_t* section;
    std::optional<std::wstring> key;
    std::optional<std::wstring> value;
  };
  // Each would not read back as written: an equals sign in a key, a line break in a value, a
  // bracket or line break in a section name, an empty name, or a key starting with the comment
  // mark.
  const Case cases[] = {
      {L"S", L"a=b", L"v"},  {L"S", L"k", L"two\nlines"},
      {L"S", L"k", L"cr\r"}, {L"S]", L"k", L"v"},
      {L"", L"k", L"v"},     {L"S", L"", L"v"},
      {L"S", L";k", L"v"},   {L"S\n", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(os::WritePrivateProfileString(c.section, c.key, c.value, Wide(file)));
  }
  // None of the refused calls may have changed the file.
  EXPECT_EQ(zl::test::ReadTextFile(file), "[S]\nk=v\n");
  // A write into a folder that does not exist must fail.
  EXPECT_FALSE(os::WritePrivateProfileString(L"S", L"k", L"v", Wide(temp.path() / "no" / "x.ini")));
}

TEST(IniWriteTest, DeletingFromAMissingFileCreatesNothing) {
  const zl::test::TempDir temp;
  const fs::path file = temp.path() / "missing.ini";
  // Deleting a section or a key from a file that does not exist counts as success but must create
  // no file.
  EXPECT_TRUE(os::WritePrivateProfileString(L"S", std::nullopt, std::nullopt, Wide(file)));
  EXPECT_TRUE(os::WritePrivateProfileString(L"S", L"k", std::nullopt, Wide(file)));
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace

TEST(IniWriteTest, ANewFileIsPrivateAndAnythingButASmallFileIsKeptAside) {
  const zl::test::TempDir temp;
  const fs::path file = temp.path() / "state.ini";
  ASSERT_TRUE(os::WritePrivateProfileString(L"S", L"k", L"v", Wide(file)));
  // A file created by a write gets mode 0600 without a mode being passed.
  EXPECT_EQ(FileMode(file), 0600);
  for (const zl::test::Hostile kind :
       {zl::test::Hostile::kFifo, zl::test::Hostile::kFolder, zl::test::Hostile::kDevZero}) {
    // Replaces the file with each hostile kind in turn; reading must still end and give the
    // default.
    zl::test::PlantHostile(file, kind, {});
    std::error_code ignored;
    // Clears any earlier round's .bad entry so each round starts with nothing kept aside.
    fs::remove_all(file.string() + ".bad", ignored);
    EXPECT_EQ(os::GetPrivateProfileString(L"S", L"k", L"default", Wide(file)), L"default");
    // The write must succeed over the hostile entry and leave a 0600 file that reads back.
    ASSERT_TRUE(os::WritePrivateProfileString(L"S", L"k", L"new", Wide(file)));
    EXPECT_TRUE(zl::test::SetAside(file));
    EXPECT_EQ(os::GetPrivateProfileString(L"S", L"k", L"default", Wide(file)), L"new");
    EXPECT_EQ(FileMode(file), 0600);
  }
  // A sparse 1 GB file is not read, and a write replaces it.
  fs::remove_all(file.string() + ".bad");
  // resize_file extends the file with a hole, so 1 GiB (1 << 30 bytes) appears without using disk
  // space; reading must still give the default.
  fs::resize_file(file, 1ull << 30);
  EXPECT_EQ(os::GetPrivateProfileString(L"S", L"k", L"default", Wide(file)), L"default");
  ASSERT_TRUE(os::WritePrivateProfileString(L"S", L"k", L"small", Wide(file)));
  EXPECT_EQ(os::GetPrivateProfileString(L"S", L"k", L"default", Wide(file)), L"small");
  EXPECT_TRUE(zl::test::SetAside(file));
}

// Bytes this process has read so far, from the kernel's count.
uint64_t BytesReadSoFar() {
  // rchar counts bytes passed through read calls, cached or not, so it shows reads even when the
  // disk is never touched. The offset 7 skips the "rchar: " label, and a missing line gives 0.
  const std::string io = zl::test::ReadTextFile("/proc/self/io");
  const size_t at = io.find("rchar: ");
  return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

// A large file is read and decoded once; later look-ups cost little, and a
// change is seen at once.
TEST(IniFileTest, AFileIsReadOncePerChange) {
  const zl::test::TempDir temp;
  const fs::path file = temp.path() / "server.ini";
  // Filler keys grow the text past 2 MiB (2u << 20 bytes), so one full read far exceeds what
  // cached look-ups cost.
  std::string content = "[KVUploader]\nVERSION=1.2.3.4\n[Filler]\n";
  while (content.size() < (2u << 20))
    content += "key" + std::to_string(content.size()) + "=value\n";
  zl::test::WriteTextFile(file, content);
  // A file written this very moment is not kept (its times may yet repeat):
  // this one is made an hour old.
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));

  const uint64_t start = BytesReadSoFar();
  EXPECT_EQ(os::GetPrivateProfileString(L"KVUploader", L"VERSION", L"", Wide(file)), L"1.2.3.4");
  // The first look-up must read at least the whole file.
  EXPECT_GE(BytesReadSoFar() - start, content.size());
  const uint64_t again = BytesReadSoFar();
  // Twenty further look-ups together must read less than one file's worth.
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(os::GetPrivateProfileInt(L"KVUploader", L"VERSION", 0, Wide(file)), 1);
  EXPECT_LT(BytesReadSoFar() - again, content.size()) << "a look-up read the file again";

  // A rewrite in place of the same size, and a replacement, are both seen.
  content.replace(content.find("1.2.3.4"), 7, "5.6.7.8");
  // The replacement has the same length, so the size stays the same; the new value must still be
  // seen, so size alone cannot mark the cached copy as current.
  zl::test::WriteTextFile(file, content);
  EXPECT_EQ(os::GetPrivateProfileString(L"KVUploader", L"VERSION", L"", Wide(file)), L"5.6.7.8");
  // A write through the profile functions themselves must also make the next read see the new
  // value.
  ASSERT_TRUE(os::WritePrivateProfileString(L"KVUploader", L"VERSION", L"9", Wide(file)));
  EXPECT_EQ(os::GetPrivateProfileInt(L"KVUploader", L"VERSION", 0, Wide(file)), 9);
}
