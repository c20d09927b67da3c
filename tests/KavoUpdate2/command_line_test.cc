/*
 * Tests the updater's command-line handling. ParseUpdaterCommandLine splits a text into first
 * field, product and pass-through. IsValidProductName limits product names, JoinArguments rebuilds
 * the text from argv, and TakeDataDirArgument removes a trailing data-folder option. Each
 * parameterized case pairs one input with its expected split, or with failure.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "KavoUpdate2/UpdaterCommandLine.h"
#include "platform/fundo/string_util.h"

namespace kavo {
namespace {

// One input text and the split it must give; pass_through and first_field are only read when
// product is not null.
struct CommandLineCase {
  const wchar_t* text;
  const wchar_t* product;  // null: the run ends
  const wchar_t* pass_through;
  const wchar_t* first_field;
};

// Lets gtest show the input text in test names and failure messages instead of the struct's raw
// bytes.
void PrintTo(const CommandLineCase& c, std::ostream* out) {
  *out << '"' << base::WideToASCII(c.text) << '"';
}

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, SplitsIntoProductAndPassThrough) {
  const CommandLineCase& c = GetParam();
  const std::optional<UpdaterCommandLine> parsed = ParseUpdaterCommandLine(c.text);
  if (!c.product) {
    // On an unexpected success the message shows the length of the product that was found.
    EXPECT_FALSE(parsed) << "product " << (parsed ? parsed->product.size() : 0);
    return;
  }
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->product, c.product);
  EXPECT_EQ(parsed->pass_through, c.pass_through);
  EXPECT_EQ(parsed->first_field, c.first_field);
}

// Example: "vo,,KVUploader,,a b,,,,c" splits on ",," into vo, KVUploader, "a b", an empty piece
// and c. The empty piece is dropped and each kept pass-through piece is followed by one blank,
// giving "a b c ". A piece's own trailing blank is kept, so "x " becomes "x  ".
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(CommandLineCase{L"vo,,KVUploader", L"KVUploader", L"", L"vo"},
                      CommandLineCase{L"vo,,KVUploader,,a,,b", L"KVUploader", L"a b ", L"vo"},
                      CommandLineCase{L"vo,,KVUploader,,a b,,,,c", L"KVUploader", L"a b c ", L"vo"},
                      CommandLineCase{L"KVUploader", L"KVUploader", L"", L""},
                      CommandLineCase{L",,,,KVUploader", L"KVUploader", L"", L""},
                      CommandLineCase{L"RUNAS_SILENT,,KVUploader,,x ", L"KVUploader", L"x  ",
                                      L"RUNAS_SILENT"},
                      // What the main window passes on a forced update.
                      CommandLineCase{L"FORCEUPDATE KVUploader", L"KVUploader", L"", L""},
                      CommandLineCase{L"", nullptr, nullptr, nullptr},
                      CommandLineCase{L",,,,", nullptr, nullptr, nullptr},
                      // ",,," leaves the piece ",", which is no product name.
                      CommandLineCase{L",,,", nullptr, nullptr, nullptr},
                      // Names that would leave the program folder or name odd files.
                      CommandLineCase{L"vo,,../../bin/sh", nullptr, nullptr, nullptr},
                      CommandLineCase{L"vo,,..", nullptr, nullptr, nullptr},
                      CommandLineCase{L"vo,,KV Uploader", nullptr, nullptr, nullptr},
                      CommandLineCase{L"FORCEUPDATE ../KVUploader", nullptr, nullptr, nullptr},
                      CommandLineCase{L"FORCEUPDATE", L"FORCEUPDATE", L"", L""},
                      CommandLineCase{L"vo,,产品", nullptr, nullptr, nullptr}));

// 64 characters is the largest accepted length and 65 is refused; underscore, hyphen and dot count
// as allowed characters.
TEST(ProductNameTest, LengthLimit) {
  EXPECT_TRUE(IsValidProductName(std::wstring(64, L'a')));
  EXPECT_FALSE(IsValidProductName(std::wstring(65, L'a')));
  EXPECT_FALSE(IsValidProductName(L""));
  EXPECT_TRUE(IsValidProductName(L"KV_Uploader-2.0"));
}

// argv[0], the program, is always skipped. The rest join with one blank and no quoting, so a
// piece's own blanks and commas pass through unchanged.
TEST(JoinArgumentsTest, JoinsEverythingAfterTheProgramWithOneBlank) {
  const char* const argv[] = {"/opt/KavoUpdate", "FORCEUPDATE", "KVUploader", "x,,y "};
  EXPECT_EQ(JoinArguments(4, argv), L"FORCEUPDATE KVUploader x,,y ");
  EXPECT_EQ(JoinArguments(1, argv), L"");
}

// The option is taken only as the last argument: its value is returned and argc shrinks by one, so
// a second call finds nothing. In first place it stays in argv and argc stays 3.
TEST(DataDirArgumentTest, OnlyALastArgumentIsTakenAndDropped) {
  const char* const argv[] = {"/opt/KavoUpdate", "RUNAS_SILENT,,KVUploader",
                              "--data-dir=/home/u/.local/share/IKAVO Video/Zelvio"};
  int argc = 3;
  EXPECT_EQ(TakeDataDirArgument(&argc, argv), L"/home/u/.local/share/IKAVO Video/Zelvio");
  EXPECT_EQ(argc, 2);
  EXPECT_EQ(JoinArguments(argc, argv), L"RUNAS_SILENT,,KVUploader");
  EXPECT_EQ(TakeDataDirArgument(&argc, argv), L"");
  EXPECT_EQ(argc, 2);
  const char* const first[] = {"/opt/KavoUpdate", "--data-dir=/x", "vo,,KVUploader"};
  argc = 3;
  EXPECT_EQ(TakeDataDirArgument(&argc, first), L"");
  EXPECT_EQ(argc, 3);
}

}  // namespace
}  // namespace kavo
