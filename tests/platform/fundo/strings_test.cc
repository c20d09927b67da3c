/*
 * Table-driven gtest cases for the fundo string helpers: conversions among UTF-8, wide and UTF-16
 * text, printf-style formatting, trimming, ASCII case handling, prefix and suffix tests, substring
 * replacement, splitting and joining, number parsing and printing, and hex encoding. Each table
 * row feeds the same assertions, and the row's input is streamed into every failure message so a
 * failing case can be found. Several tests start output variables at a sentinel value to show what
 * a function writes, or leaves alone, when it fails. No test depends on another test's state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"

namespace base {
namespace {

// One piece of text in three encodings plus the number of UTF-16 code units it needs; each
// conversion pair is checked against these columns.
struct TextCase {
  const char* utf8;
  const wchar_t* wide;
  const char16_t* utf16;
  std::size_t utf16_length;
};

TEST(UTFConversionTest, RoundTripsIncludingCharactersBeyondTheBMP) {
  // Lengths count UTF-16 units, so a character beyond the BMP counts twice: U+1F600 plus '!' is 3,
  // and U+10FFFF alone, the highest code point and four bytes in UTF-8, is 2.
  const TextCase cases[] = {
      {"", L"", u"", 0},
      {"plain ASCII", L"plain ASCII", u"plain ASCII", 11},
      {"caf\xC3\xA9", L"caf\u00e9", u"caf\u00e9", 4},
      {"\xE2\x82\xAC 5", L"\u20ac 5", u"\u20ac 5", 3},
      {"\xF0\x9F\x98\x80!", L"\U0001F600!", u"\U0001F600!", 3},
      {"\xF4\x8F\xBF\xBF", L"\U0010FFFF", u"\U0010FFFF", 2},
  };
  for (const TextCase& test : cases) {
    EXPECT_EQ(UTF8ToWide(test.utf8), test.wide) << test.utf8;
    EXPECT_EQ(WideToUTF8(test.wide), test.utf8) << test.utf8;
    EXPECT_EQ(UTF8ToUTF16(test.utf8), test.utf16) << test.utf8;
    EXPECT_EQ(UTF16ToUTF8(test.utf16), test.utf8) << test.utf8;
    EXPECT_EQ(WideToUTF16(test.wide), test.utf16) << test.utf8;
    EXPECT_EQ(UTF16ToWide(test.utf16), test.wide) << test.utf8;
    EXPECT_EQ(UTF16Length(test.wide), test.utf16_length) << test.utf8;
    EXPECT_TRUE(IsStringUTF8(test.utf8)) << test.utf8;
  }
  // An embedded NUL is an ordinary character.
  EXPECT_EQ(UTF8ToWide(std::string_view("a\0b", 3)), std::wstring(L"a\0b", 3));
}

TEST(UTFConversionTest, InvalidInputBecomesReplacementCharacters) {
  const char* const bad_utf8[] = {
      "\x80",              // lone continuation byte
      "\xE2\x82",          // truncated sequence
      "\xC0\xAF",          // overlong '/'
      "\xED\xA0\x80",      // UTF-16 surrogate encoded in UTF-8
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xFF",
  };
  for (const char* bad : bad_utf8) {
    EXPECT_FALSE(IsStringUTF8(bad)) << bad;
    // Wrapping each bad sequence in 'a' and 'b' shows decoding resumes after the error; the number
    // of U+FFFD characters produced is not fixed, so only the ends and the characters between them
    // are checked.
    const std::wstring wide = UTF8ToWide(std::string("a") + bad + "b");
    ASSERT_GE(wide.size(), 3u);
    EXPECT_EQ(wide.front(), L'a');
    EXPECT_EQ(wide.back(), L'b');
    // Searching from index 1 for anything other than U+FFFD must stop at the final 'b', which
    // proves every character between the two letters is a replacement character.
    EXPECT_EQ(wide.find_first_not_of(L"\uFFFD", 1), wide.size() - 1) << bad;
    // The output with replacement characters must re-encode to valid UTF-8.
    EXPECT_TRUE(IsStringUTF8(WideToUTF8(wide)));
  }
  // Unpaired surrogates in UTF-16, invalid code points in wide text.
  EXPECT_EQ(UTF16ToWide(u"a\xD800"
                        "b"),
            L"a\uFFFDb");
  // A low surrogate followed by a high one is not a pair, so each becomes its own U+FFFD.
  EXPECT_EQ(UTF16ToWide(u"\xDC00\xD800"), L"\uFFFD\uFFFD");
  // The three trailing bytes are the UTF-8 form of U+FFFD.
  EXPECT_EQ(UTF16ToUTF8(u"x\xDFFF"), "x\xEF\xBF\xBD");
  // A lone surrogate value and 0x110000, one past the last code point, are each replaced
  // separately.
  EXPECT_EQ(
      WideToUTF8(std::wstring{L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)}),
      "a\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(WideToUTF16(std::wstring(1, static_cast<wchar_t>(0x110000))), u"\uFFFD");
}

TEST(StringPrintfTest, NarrowAndWideFormatting) {
  // Zero-padded to width 5 with one decimal, 2.25 prints as 002.2; the expected text relies on the
  // C library rounding this exactly representable halfway value to even.
  EXPECT_EQ(StringPrintf("%d-%s-%05.1f", 7, "x", 2.25), "7-x-002.2");
  // Inside the wide format %ls takes a wide string and %s a narrow one; the emoji checks that
  // characters beyond the BMP survive formatting.
  EXPECT_EQ(StringPrintf(L"%d %ls|%s", 42, L"caf\u00e9 \U0001F600", "ascii"),
            L"42 caf\u00e9 \U0001F600|ascii");

  // Longer than the first buffer on both paths.
  const std::string long_narrow(5000, 'n');
  EXPECT_EQ(StringPrintf("<%s>", long_narrow.c_str()), "<" + long_narrow + ">");
  const std::wstring long_wide(5000, L'w');
  EXPECT_EQ(StringPrintf(L"<%ls>", long_wide.c_str()), L"<" + long_wide + L">");

  std::string narrow = "a";
  // StringAppendF keeps the existing text and appends the formatted result after it.
  StringAppendF(&narrow, "%c%d", 'b', 1);
  EXPECT_EQ(narrow, "ab1");
  std::wstring wide = L"a";
  StringAppendF(&wide, L"%lc%d", L'\u00e9', 2);
  EXPECT_EQ(wide, L"a\u00e92");
}

TEST(StringUtilTest, Trimming) {
  std::string narrow;
  // The return value reports which ends were actually trimmed, TRIM_NONE when nothing was removed,
  // and the trimmed text goes to the out parameter.
  EXPECT_EQ(TrimWhitespaceASCII("  \t a b \r\n", TRIM_ALL, &narrow), TRIM_ALL);
  EXPECT_EQ(narrow, "a b");
  EXPECT_EQ(TrimWhitespace(std::string(" a "), TRIM_LEADING, &narrow), TRIM_LEADING);
  EXPECT_EQ(narrow, "a ");
  EXPECT_EQ(TrimWhitespaceASCII("none", TRIM_ALL, &narrow), TRIM_NONE);
  // Text made only of whitespace trims to empty; the view overloads return the result instead of
  // using an out parameter.
  EXPECT_EQ(TrimWhitespaceASCII(std::string_view("   "), TRIM_ALL), "");
  EXPECT_EQ(TrimWhitespaceASCII(std::string_view(" x "), TRIM_TRAILING), " x");

  std::wstring wide;
  // The wide version treats Unicode spaces such as U+3000, U+00A0 and U+2029 as whitespace, not
  // just ASCII ones.
  EXPECT_EQ(TrimWhitespace(std::wstring(L"\u3000\u00a0 text\u2029"), TRIM_ALL, &wide), TRIM_ALL);
  EXPECT_EQ(wide, L"text");
  EXPECT_EQ(TrimWhitespace(std::wstring_view(L"\t w "), TRIM_ALL), L"w");

  // TrimString strips characters from the given set at both ends and returns whether anything was
  // removed; on false the output still receives the unchanged input.
  EXPECT_TRUE(TrimString("--x--", "-", &narrow));
  EXPECT_EQ(narrow, "x");
  EXPECT_FALSE(TrimString(std::wstring(L"x"), L"-", &wide));
  EXPECT_EQ(wide, L"x");
}

TEST(StringUtilTest, ASCIICaseHelpersLeaveOtherCharactersAlone) {
  // Only A-Z and a-z change; the digits and the two-byte UTF-8 sequence pass through untouched.
  EXPECT_EQ(ToLowerASCII("MiXeD 123 \xC3\x89"), "mixed 123 \xC3\x89");
  EXPECT_EQ(ToUpperASCII("mixed"), "MIXED");
  EXPECT_EQ(ToLowerASCII(std::wstring_view(L"\u00c9A")), L"\u00c9a");
  EXPECT_EQ(StringToLowerASCII(std::wstring(L"ABC")), L"abc");
  EXPECT_TRUE(EqualsCaseInsensitiveASCII("Content-Type", "content-TYPE"));
  EXPECT_FALSE(EqualsCaseInsensitiveASCII("abc", "abd"));
  // Accented letters are not ASCII, so their upper and lower forms never compare equal here.
  EXPECT_FALSE(EqualsCaseInsensitiveASCII(L"\u00e9", L"\u00c9"));
  EXPECT_TRUE(LowerCaseEqualsASCII(L"HeLLo", "hello"));
}

// Expected results for one text and affix under the four combinations of prefix or suffix with
// case-sensitive or ASCII case-insensitive comparison.
struct AffixCase {
  const char* text;
  const char* affix;
  bool sensitive_prefix;
  bool insensitive_prefix;
  bool sensitive_suffix;
  bool insensitive_suffix;
};

TEST(StringUtilTest, StartsWithAndEndsWith) {
  // An empty affix matches at both ends in every mode, and an affix longer than the text never
  // matches.
  const AffixCase cases[] = {
      {"Hello.TXT", "Hello", true, true, false, false},
      {"Hello.TXT", "hello", false, true, false, false},
      {"Hello.TXT", ".txt", false, false, false, true},
      {"Hello.TXT", ".TXT", false, false, true, true},
      {"abc", "", true, true, true, true},
      {"ab", "abc", false, false, false, false},
  };
  for (const AffixCase& test : cases) {
    EXPECT_EQ(StartsWith(test.text, test.affix, CompareCase::SENSITIVE), test.sensitive_prefix)
        << test.text << " " << test.affix;
    EXPECT_EQ(StartsWith(test.text, test.affix, CompareCase::INSENSITIVE_ASCII),
              test.insensitive_prefix)
        << test.text << " " << test.affix;
    // In this overload a true flag means case-sensitive and false means ASCII case-insensitive, as
    // the table columns show.
    EXPECT_EQ(EndsWith(test.text, test.affix, true), test.sensitive_suffix)
        << test.text << " " << test.affix;
    EXPECT_EQ(EndsWith(test.text, test.affix, false), test.insensitive_suffix)
        << test.text << " " << test.affix;
    EXPECT_EQ(StartsWith(ASCIIToWide(test.text), ASCIIToWide(test.affix), false),
              test.insensitive_prefix);
  }
}

TEST(StringUtilTest, ReplaceSubstrings) {
  std::string text = "aaa-aaa";
  // Matching resumes after each inserted replacement, so the 'a' inside 'aa' is not matched again
  // and the loop ends: each 'a' doubles, giving six per side.
  ReplaceSubstringsAfterOffset(&text, 0, "a", "aa");  // replacement contains the pattern
  EXPECT_EQ(text, "aaaaaa-aaaaaa");
  text = "x.y.z";
  // The dot at index 1 lies before offset 2, so only the one at index 3 is replaced.
  ReplaceSubstringsAfterOffset(&text, 2, ".", "::");
  EXPECT_EQ(text, "x.y::z");
  ReplaceFirstSubstringAfterOffset(&text, 0, "::", "");
  EXPECT_EQ(text, "x.yz");
  // An empty pattern changes nothing rather than matching everywhere.
  ReplaceSubstringsAfterOffset(&text, 0, "", "never");
  EXPECT_EQ(text, "x.yz");
  std::wstring wide = L"\u00e9-\u00e9";
  ReplaceSubstringsAfterOffset(&wide, 0, L"\u00e9", L"e");
  EXPECT_EQ(wide, L"e-e");
}

struct StringSplitCase {
  const char* input;
  WhitespaceHandling whitespace;
  SplitResult result;
  std::vector<std::string> pieces;
};

TEST(StringUtilTest, SplitAndJoin) {
  // Both ',' and ';' act as separators. Leading, doubled and trailing separators yield empty
  // pieces under SPLIT_WANT_ALL, and an empty input yields no pieces at all rather than one empty
  // piece.
  const StringSplitCase cases[] = {
      {"a,b;c", KEEP_WHITESPACE, SPLIT_WANT_ALL, {"a", "b", "c"}},
      {",a,,b,", KEEP_WHITESPACE, SPLIT_WANT_ALL, {"", "a", "", "b", ""}},
      {",a,,b,", KEEP_WHITESPACE, SPLIT_WANT_NONEMPTY, {"a", "b"}},
      {" a , b ", KEEP_WHITESPACE, SPLIT_WANT_ALL, {" a ", " b "}},
      {" a , ,b ", TRIM_WHITESPACE, SPLIT_WANT_NONEMPTY, {"a", "b"}},
      {"", KEEP_WHITESPACE, SPLIT_WANT_ALL, {}},
  };
  for (const StringSplitCase& test : cases) {
    EXPECT_EQ(SplitString(test.input, ",;", test.whitespace, test.result), test.pieces)
        << test.input;
  }
  EXPECT_EQ(SplitString(L"x|\u00e9", L"|", KEEP_WHITESPACE, SPLIT_WANT_ALL),
            (std::vector<std::wstring>{L"x", L"\u00e9"}));

  std::vector<std::string> old_style;
  // The single-character overload trims each piece but keeps empty ones.
  SplitString(" a ,, b", ',', &old_style);
  EXPECT_EQ(old_style, (std::vector<std::string>{"a", "", "b"}));

  // Empty elements still get a separator on each side.
  EXPECT_EQ(JoinString({"a", "", "b"}, ", "), "a, , b");
  EXPECT_EQ(JoinString(std::vector<std::string>{"x", "y"}, ':'), "x:y");
  EXPECT_EQ(JoinString(std::vector<std::wstring>{L"x", L"y"}, L"--"), L"x--y");
  EXPECT_EQ(JoinString(std::vector<std::string>{}, ","), "");
}

struct IntCase {
  const char* text;
  bool ok;
  int64_t value;
};

TEST(StringUtilTest, StringToIntRequiresTheWholeText) {
  // Failures still write a value: overflow clamps to the nearest int limit, and trailing junk or
  // surrounding spaces leave the leading number parsed so far; each value starts at -99 so this
  // write is visible.
  const IntCase cases[] = {
      {"0", true, 0},
      {"-42", true, -42},
      {"+7", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483648LL},
      {"2147483648", false, 2147483647},
      {"-2147483649", false, -2147483648LL},
      {"12abc", false, 12},
      {" 5", false, 5},
      {"5 ", false, 5},
      {"", false, 0},
      {"-", false, 0},
      {"+-1", false, 0},
      {"0x10", false, 0},
  };
  for (const IntCase& test : cases) {
    int value = -99;
    EXPECT_EQ(StringToInt(test.text, &value), test.ok) << test.text;
    EXPECT_EQ(value, test.value) << test.text;
    int wide_value = -99;
    EXPECT_EQ(StringToInt(ASCIIToWide(test.text), &wide_value), test.ok) << test.text;
  }
  int64_t big = 0;
  // The minimum int64 has no positive counterpart, so this checks it parses without overflowing.
  EXPECT_TRUE(StringToInt64("-9223372036854775808", &big));
  EXPECT_EQ(big, std::numeric_limits<int64_t>::min());
  uint64_t unsigned_big = 0;
  EXPECT_TRUE(StringToUint64("18446744073709551615", &unsigned_big));
  EXPECT_EQ(unsigned_big, std::numeric_limits<uint64_t>::max());
  // Unsigned parsers reject a minus sign.
  EXPECT_FALSE(StringToUint64("-1", &unsigned_big));
  unsigned small = 0;
  // One past the unsigned maximum fails but still stores the clamped maximum.
  EXPECT_FALSE(StringToUint("4294967296", &small));
  EXPECT_EQ(small, std::numeric_limits<unsigned>::max());
  int non_ascii = 0;
  // Only ASCII digits count, so a full-width digit fails.
  EXPECT_FALSE(StringToInt(std::wstring_view(L"\uff11"), &non_ascii));  // full-width digit
}

TEST(StringUtilTest, StringToDoubleAcceptsDecimalNotationOnly) {
  double value = 0;
  EXPECT_TRUE(StringToDouble("1.5", &value));
  EXPECT_EQ(value, 1.5);
  EXPECT_TRUE(StringToDouble("-2e3", &value));
  EXPECT_EQ(value, -2000);
  EXPECT_TRUE(StringToDouble(".25", &value));
  EXPECT_EQ(value, 0.25);
  EXPECT_TRUE(StringToDouble(std::wstring_view(L"3"), &value));
  EXPECT_EQ(value, 3);
  // Whitespace, commas, infinities, NaN, hex floats, out-of-range exponents and malformed numbers
  // are all rejected.
  for (const char* bad : {"", " 1", "1 ", "1,5", "inf", "nan", "0x1p3", "1e999", "1.2.3", "e5"}) {
    EXPECT_FALSE(StringToDouble(bad, &value)) << bad;
  }
}

TEST(StringUtilTest, NumbersToText) {
  EXPECT_EQ(IntToString(std::numeric_limits<int>::min()), "-2147483648");
  EXPECT_EQ(IntToWString(-5), L"-5");
  EXPECT_EQ(UintToString(4294967295u), "4294967295");
  EXPECT_EQ(Int64ToString(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(Uint64ToWString(std::numeric_limits<uint64_t>::max()), L"18446744073709551615");
  EXPECT_EQ(SizeTToString(0), "0");
  EXPECT_EQ(DoubleToString(0.1), "0.1");
  double back = 0;
  // DoubleToString must emit enough digits for the text to parse back to the identical double.
  EXPECT_TRUE(StringToDouble(DoubleToString(1.0 / 3.0), &back));
  EXPECT_EQ(back, 1.0 / 3.0);
}

TEST(StringUtilTest, HexEncodingBothWays) {
  const std::string bytes("\x00\x01\xAB\xFF", 4);
  EXPECT_EQ(HexEncode(bytes), "0001ABFF");
  // A zero length gives empty output.
  EXPECT_EQ(HexEncode(bytes.data(), 0), "");
  std::vector<uint8_t> decoded;
  EXPECT_TRUE(HexStringToBytes("0001abFF", &decoded));
  EXPECT_EQ(decoded, (std::vector<uint8_t>{0x00, 0x01, 0xAB, 0xFF}));
  // Odd length, non-hex characters, spaces and signs fail, and on failure the output vector keeps
  // its previous contents.
  for (const char* bad : {"0", "0g", "xx", " 01", "-1"}) {
    decoded = {7};
    EXPECT_FALSE(HexStringToBytes(bad, &decoded)) << bad;
    EXPECT_EQ(decoded, std::vector<uint8_t>{7}) << bad;
  }
}

TEST(StringUtilTest, ASCIIConversions) {
  EXPECT_EQ(ASCIIToWide("abc"), L"abc");
  // Characters outside ASCII become '?'.
  EXPECT_EQ(WideToASCII(L"a\u00e9b"), "a?b");
  // 0x7F still counts as ASCII; only bytes with the high bit set do not.
  EXPECT_TRUE(IsStringASCII("plain\x7F"));
  EXPECT_FALSE(IsStringASCII("\xC3\xA9"));
  EXPECT_FALSE(IsStringASCII(std::wstring_view(L"\u00e9")));
}

}  // namespace
}  // namespace base
