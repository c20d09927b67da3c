/*
 * Checks base::CommandLine parsing and rebuilding. FromString must split text by the rules of
 * quotes and backslashes, switches must be parsed up to a "--" terminator, and native and ASCII
 * switch values must agree. GetCommandLineString and GetArgumentsString must produce text that
 * FromString reads back to the same program, switches and arguments. The last test covers the
 * process-wide instance, which is made by Init and cleared by Reset.
 */
#include "platform/fundo/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"

namespace base {
namespace {

using Args = std::vector<std::wstring>;

struct SplitCase {
  const wchar_t* text;
  Args argv;
};

TEST(CommandLineTest, FromStringSplitsLikeCommandLineToArgvW) {
  // Backslashes are plain unless a quote follows. 2n backslashes and a quote give n backslashes
  // and toggle quoting; 2n+1 give n and a literal quote. So a\\\"b gives a\"b, and a\\\\"b c"
  // gives a\\b c.
  const SplitCase cases[] = {
      {LR"(prog a b)", {L"prog", L"a", L"b"}},
      {L"  prog\targ  ", {L"prog", L"arg"}},
      {LR"("C:\Program Files\app.exe" x)", {LR"(C:\Program Files\app.exe)", L"x"}},
      // The program runs to the next quote; backslashes are plain there.
      {LR"("C:\dir\" arg)", {LR"(C:\dir\)", L"arg"}},
      {LR"(C:\a"b c)", {LR"(C:\a"b)", L"c"}},
      {LR"(prog "hello there.txt")", {L"prog", L"hello there.txt"}},
      {LR"(prog "hello\"there")", {L"prog", LR"(hello"there)"}},
      {LR"(prog "hello\\")", {L"prog", LR"(hello\)"}},
      {LR"(prog a\\b d"e f"g h)", {L"prog", LR"(a\\b)", L"de fg", L"h"}},
      {LR"(prog a\\\"b c d)", {L"prog", LR"(a\"b)", L"c", L"d"}},
      {LR"(prog a\\\\"b c" d e)", {L"prog", LR"(a\\b c)", L"d", L"e"}},
      {LR"(prog \\server\share\)", {L"prog", LR"(\\server\share\)"}},
      {LR"(prog "" x)", {L"prog", L"", L"x"}},
      // Inside quotes "" gives a quote and ends the quoted part.
      {LR"(prog "a""b" c)", {L"prog", LR"(a"b c)"}},
      {LR"(prog """a""")", {L"prog", LR"("a")"}},
      {LR"(prog "unterminated arg)", {L"prog", L"unterminated arg"}},
  };
  for (const SplitCase& test : cases) {
    EXPECT_EQ(CommandLine::FromString(test.text).argv(), test.argv) << test.text;
  }
  // Empty or blank text still gives one empty program entry.
  EXPECT_EQ(CommandLine::FromString(L"").argv(), Args{L""});
  EXPECT_EQ(CommandLine::FromString(L"   ").argv(), Args{L""});
}

TEST(CommandLineTest, SwitchesAreParsedUntilTheTerminator) {
  // "-b" is a switch but a lone "-" is an argument. Everything after "--" is an argument, even
  // "--d".
  const CommandLine line(Args{L"prog", L"--a=1", L"-b", L"file1", L"--Mixed=x", L"-", L"--a=2",
                              L"--c=", L"--", L"--d", L"file2"});
  EXPECT_EQ(line.GetProgram(), L"prog");
  // Names are case-sensitive map keys. "--a=2" replaces "--a=1", and an empty value after "="
  // counts as no value.
  const CommandLine::SwitchMap expected_switches{
      {"Mixed", L"x"}, {"a", L"2"}, {"b", L""}, {"c", L""}};
  EXPECT_EQ(line.GetSwitches(), expected_switches);
  EXPECT_TRUE(line.HasSwitch("Mixed"));
  EXPECT_FALSE(line.HasSwitch("mixed"));
  EXPECT_FALSE(line.HasSwitch("d"));
  EXPECT_EQ(line.GetSwitchValueASCII("a"), "2");  // the last value wins
  EXPECT_EQ(line.GetArgs(), (Args{L"file1", L"-", L"--d", L"file2"}));
  // Switches first in the order given, then the arguments.
  EXPECT_EQ(line.argv(), (Args{L"prog", L"--a=1", L"--b", L"--Mixed=x", L"--a=2", L"--c", L"file1",
                               L"-", L"--", L"--d", L"file2"}));
}

TEST(CommandLineTest, SwitchValuesNativeAndASCII) {
  CommandLine line(L"prog");
  line.AppendSwitchNative("name", L"J\u00fcrgen");
  line.AppendSwitchASCII("mode", "fast");
  line.AppendSwitch("verbose");
  EXPECT_EQ(line.GetSwitchValueNative("name"), L"J\u00fcrgen");
  // The ASCII getter gives an empty string for a value that is not ASCII.
  EXPECT_EQ(line.GetSwitchValueASCII("name"), "");
  EXPECT_EQ(line.GetSwitchValueASCII("mode"), "fast");
  EXPECT_TRUE(line.HasSwitch("verbose"));
  EXPECT_EQ(line.GetSwitchValueNative("missing"), L"");
}

TEST(CommandLineTest, CommandLineStringSurvivesFromString) {
  // The values cover spaces, quotes, trailing and doubled backslashes, an empty argument and an
  // argument that looks like a switch. A switch appended after the arguments must still come back
  // as a switch.
  CommandLine line(LR"(C:\Program Files\app.exe)");
  line.AppendSwitchNative("path", LR"(C:\with space\)");
  line.AppendSwitchNative("quote", LR"(say "hi")");
  line.AppendSwitch("flag");
  line.AppendArgNative(L"plain");
  line.AppendArgNative(L"two words");
  line.AppendArgNative(LR"(trailing\)");
  line.AppendArgNative(LR"(back\\"slash)");
  line.AppendArgNative(L"");
  line.AppendArgNative(L"--looks-like-a-switch");
  line.AppendSwitch("late");

  const std::wstring text = line.GetCommandLineString();
  const CommandLine parsed = CommandLine::FromString(text);
  EXPECT_EQ(parsed.GetProgram(), line.GetProgram()) << text;
  EXPECT_EQ(parsed.GetSwitches(), line.GetSwitches()) << text;
  EXPECT_EQ(parsed.GetArgs(), line.GetArgs()) << text;
  EXPECT_EQ(parsed.GetArgs(), (Args{L"plain", L"two words", LR"(trailing\)", LR"(back\\"slash)",
                                    L"", L"--looks-like-a-switch"}));
  EXPECT_TRUE(parsed.HasSwitch("late"));
  EXPECT_EQ(parsed.GetCommandLineString(), text);

  const CommandLine no_program(CommandLine::NO_PROGRAM);
  // With no program, the string parses back to a single empty entry.
  EXPECT_EQ(CommandLine::FromString(no_program.GetCommandLineString()).argv(), Args{L""});
}

// What a later start forwards (its arguments as text, read back after a
// program) parses to the same switches and arguments as its own argv did.
TEST(CommandLineTest, ForwardedArgumentsParseBackExactly) {
  // Each case mixes edge forms: switches with empty names, values holding "=", extra dashes,
  // spaces, quotes, a trailing backslash, non-ASCII text and an empty argument.
  const std::vector<Args> cases = {
      {L"-=", L"--after=1", L"plain"},
      {L"--=", L"--after"},
      {L"--=x", L"-=y", L"--after=2"},
      {L"--a=", L"-b", L"--c=d=e", L"---dash", L"-"},
      {L"--name with space=v w", L"--q=say \"hi\"", L"tail\\"},
      {L"x", L"--", L"--not-a-switch", L"-="},
      {L"--upload=W3sicGF0aCI6Ii92L2EubXA0In1d", L"--中文=值", L""},
  };
  for (const Args& arguments : cases) {
    Args argv{L"/opt/app/KVUploader"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const CommandLine original(argv);
    const std::wstring forwarded = original.GetArgumentsString();
    SCOPED_TRACE(base::WideToUTF8(forwarded));
    // Putting a program and a space in front reproduces how the forwarded text is read after a
    // program.
    const CommandLine parsed = CommandLine::FromString(L"/opt/app/KVUploader " + forwarded);
    EXPECT_EQ(parsed.GetSwitches(), original.GetSwitches());
    EXPECT_EQ(parsed.GetArgs(), original.GetArgs());
    EXPECT_EQ(parsed.GetArgumentsString(), forwarded);
  }
}

TEST(CommandLineTest, ConstructsFromUTF8Argv) {
  const char* const argv[] = {"/usr/bin/app", "--user=J\xC3\xBCrgen", "file \xE2\x82\xAC"};
  // The UTF-8 argv is converted to wide strings.
  const CommandLine line(3, argv);
  EXPECT_EQ(line.GetProgram(), L"/usr/bin/app");
  EXPECT_EQ(line.GetSwitchValueNative("user"), L"J\u00fcrgen");
  EXPECT_EQ(line.GetArgs(), Args{L"file \u20ac"});
}

TEST(CommandLineTest, ForCurrentProcessReadsProcSelfCmdline) {
  // Reset clears the instance. Init with no argv reads the running process's own command line, so
  // the program is the test binary.
  CommandLine::Reset();
  EXPECT_EQ(CommandLine::ForCurrentProcess(), nullptr);
  ASSERT_TRUE(CommandLine::Init(0, nullptr));
  const CommandLine* current = CommandLine::ForCurrentProcess();
  ASSERT_NE(current, nullptr);
  EXPECT_TRUE(EndsWith(current->GetProgram(), std::wstring_view(L"fundo_test")))
      << current->GetCommandLineString();
  const char* const other[] = {"other"};
  // A second Init fails and keeps the first instance; the Reset at the end leaves the state clean
  // for later tests.
  EXPECT_FALSE(CommandLine::Init(1, other));
  EXPECT_EQ(CommandLine::ForCurrentProcess(), current);

  CommandLine::Reset();
  ASSERT_TRUE(CommandLine::Init(1, other));
  EXPECT_EQ(CommandLine::ForCurrentProcess()->GetProgram(), L"other");
  CommandLine::Reset();
}

}  // namespace
}  // namespace base
