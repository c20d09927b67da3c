/*
 * Checks ParseCommandLine. A switch name chooses the launch command, and the switch value, given
 * as JSON or as its base64, lists objects whose "path" members give the paths. GetPathCount counts
 * every listed entry, while GetFirstExistingPath and ForEachExistingPath hand out only files
 * readable at the time of the call. Reparse replaces the command and paths from a new argument
 * string, and the process-wide parser reads the command line set through base::CommandLine::Init.
 */
#include "ZLUtils/ParseCommandLine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fundo/base64.h"
#include "platform/fundo/command_line.h"
#include "platform/fundo/strings.h"
#include "tests/support/test_environment.h"

namespace fs = std::filesystem;

namespace {

// Standard base64 of the text, used to test the encoded form of switch values.
std::string Base64(const std::string& text) {
  std::string encoded;
  base::Base64Encode(text, &encoded);
  return encoded;
}

class ParseCommandLineTest : public ::testing::Test {
 protected:
  // One existing video, one existing picture, and a path that is never created; the file names
  // with spaces check that paths pass through intact.
  ParseCommandLineTest() {
    zl::test::WriteTextFile(temp_.path() / "a b.mp4", "a");
    zl::test::WriteTextFile(temp_.path() / "pic.jpg", "p");
    existing_ = (temp_.path() / "a b.mp4").string();
    picture_ = (temp_.path() / "pic.jpg").string();
    missing_ = (temp_.path() / "missing.mp4").string();
  }

  // A command line of the program and the given arguments.
  static base::CommandLine Command(const std::vector<std::string>& arguments) {
    // The first element stands for the program, so the parser sees each given argument as an
    // argument.
    base::CommandLine::StringVector argv{L"/opt/app/KVUploader"};
    for (const std::string& argument : arguments) argv.push_back(base::UTF8ToWide(argument));
    return base::CommandLine(argv);
  }

  // Builds a JSON array of {"path":...} objects with paths inserted as they are. A comma goes
  // before every element but the first, because only "[" is in the text at that point; for example
  // {"a","b"} gives [{"path":"a"},{"path":"b"}].
  std::string PathList(const std::vector<std::string>& paths) const {
    std::string json = "[";
    for (const std::string& path : paths)
      json += (json.size() > 1 ? "," : "") + ("{\"path\":\"" + path + "\"}");
    return json + "]";
  }

  static std::vector<std::wstring> Existing(ParseCommandLine& parser) {
    std::vector<std::wstring> paths;
    // Collects each path handed to the callback, and the test expects false back from a full walk.
    EXPECT_FALSE(parser.ForEachExistingPath([&](const wchar_t* path) { paths.push_back(path); }));
    return paths;
  }

  zl::test::TempDir temp_;
  std::string existing_, picture_, missing_;
};

}  // namespace

// A known switch sets the command even when its value cannot be decoded or parsed; the paths are
// then empty, including for a scalar root or deep nesting. Non-object elements are not counted,
// while objects with no "path", or with a non-text "path", still count.
TEST_F(ParseCommandLineTest, SwitchValues) {
  const std::string list = PathList({missing_, existing_, picture_});
  const struct {
    std::string argument;
    int command;
    int count;
  } cases[] = {
      {"--upload=" + list, kLaunchUpload, 3},
      {"--upload=" + Base64(list), kLaunchUpload, 3},
      {"--transcode=" + list, kLaunchTranscode, 3},
      {"--mv=" + Base64(list), kLaunchMv, 3},
      {"-myvideo", kLaunchMyVideo, 0},
      // An object root: its member values are the elements.
      {"--upload={\"x\":{\"path\":\"" + existing_ + "\"},\"y\":{\"path\":\"" + picture_ + "\"}}",
       kLaunchUpload, 2},
      // Elements that are no objects are skipped; a missing "path" counts as empty.
      {"--upload=[1,\"s\",{\"name\":\"x\"},{\"path\":\"" + existing_ + "\"}]", kLaunchUpload, 2},
      {"--upload=[{\"path\":[1]},{\"path\":\"" + existing_ + "\"}]", kLaunchUpload, 2},
      // Undecodable or unparsable values keep the command and give no paths.
      {"--upload=[{\"path\":", kLaunchUpload, 0},
      {"--upload=not base64!", kLaunchUpload, 0},
      {"--upload=" + Base64("{broken"), kLaunchUpload, 0},
      {"--upload=", kLaunchUpload, 0},
      {"--upload=" + Base64("5"), kLaunchUpload, 0},
      {"--upload=" + std::string(5000, '['), kLaunchUpload, 0},
      {"--upload=" + std::string(1000, '[') + std::string(1000, ']'), kLaunchUpload, 0},
      // Numbers past 64 bits are texts like any other scalar.
      {"--upload=[{\"path\":18446744073709551616},{\"path\":1e19},{\"path\":\"" + existing_ +
           "\"}]",
       kLaunchUpload, 3},
      // Names are case-sensitive; unknown switches and plain arguments are ignored.
      {"--Upload=" + list, kLaunchNone, 0},
      {"--other=" + list, kLaunchNone, 0},
      {"autostart", kLaunchNone, 0},
  };
  for (const auto& c : cases) {
    ParseCommandLine parser(Command({c.argument}));
    EXPECT_EQ(parser.GetCommand(), c.command) << c.argument;
    EXPECT_EQ(parser.GetPathCount(), c.count) << c.argument;
  }
}

// The count includes the missing and empty entries, but only the two existing files are handed
// out, in list order.
TEST_F(ParseCommandLineTest, OnlyReadablePathsAreHandedOut) {
  ParseCommandLine parser(Command({"--mv=" + PathList({missing_, existing_, "", picture_})}));
  EXPECT_EQ(parser.GetPathCount(), 4);
  EXPECT_EQ(parser.GetFirstExistingPath(), base::UTF8ToWide(existing_));
  EXPECT_EQ(Existing(parser),
            (std::vector<std::wstring>{base::UTF8ToWide(existing_), base::UTF8ToWide(picture_)}));

  // With no readable entry the first existing path is empty and the walk visits nothing.
  ParseCommandLine none(Command({"--upload=" + PathList({missing_})}));
  EXPECT_EQ(none.GetPathCount(), 1);
  EXPECT_EQ(none.GetFirstExistingPath(), L"");
  EXPECT_TRUE(Existing(none).empty());

  // An unreadable file is not handed out either (root reads every file).
  if (::geteuid() != 0) {
    ::chmod(existing_.c_str(), 0);
    // The parser was built before the permission change, so readability is checked again on each
    // call.
    EXPECT_EQ(parser.GetFirstExistingPath(), base::UTF8ToWide(picture_));
  }
}

// In every case the switch whose name sorts first, in the order mv, myvideo, transcode, upload,
// wins whatever its position. With a broken value the winner has no path.
TEST_F(ParseCommandLineTest, FirstSwitchByNameWins) {
  const struct {
    std::vector<std::string> arguments;
    int command;
    std::string path;
  } cases[] = {
      {{"--upload=" + PathList({existing_}), "--mv=" + PathList({picture_})}, kLaunchMv, picture_},
      {{"--transcode=" + PathList({existing_}), "--myvideo"}, kLaunchMyVideo, ""},
      {{"--upload=" + PathList({existing_}), "--transcode=" + PathList({picture_})},
       kLaunchTranscode,
       picture_},
      // A known switch with a broken value still wins over a later name.
      {{"--upload=" + PathList({existing_}), "--mv=[broken"}, kLaunchMv, ""},
  };
  for (const auto& c : cases) {
    ParseCommandLine parser(Command(c.arguments));
    EXPECT_EQ(parser.GetCommand(), c.command);
    EXPECT_EQ(parser.GetFirstExistingPath(), base::UTF8ToWide(c.path));
  }
}

// The update flag is on unless runupdate has exactly the value "false"; "False", "true" or no
// value keep it on.
TEST_F(ParseCommandLineTest, RunUpdateSwitch) {
  const struct {
    std::vector<std::string> arguments;
    bool runUpdate;
  } cases[] = {
      {{}, true},
      {{"--runupdate=false"}, false},
      {{"--runupdate=False"}, true},
      {{"--runupdate=true"}, true},
      {{"--runupdate"}, true},
      {{"--upload=" + PathList({existing_}), "--runupdate=false"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseCommandLine(Command(c.arguments)).IsRunUpdate(), c.runUpdate);
}

TEST_F(ParseCommandLineTest, ReparseReplacesCommandButKeepsUpdateFlag) {
  // Installs a process command line whose program path holds a space and which turns the update
  // flag off.
  base::CommandLine::Reset();
  const char* const argv[] = {"/opt/IKAVO Video/KVUploader", "--runupdate=false"};
  base::CommandLine::Init(2, argv);

  ParseCommandLine parser(Command({"--upload=" + PathList({existing_}), "--runupdate=false"}));
  ASSERT_EQ(parser.GetCommand(), kLaunchUpload);

  // A forwarded command line, quoted as the host writes it.
  base::CommandLine forwarded(base::CommandLine::NO_PROGRAM);
  forwarded.AppendSwitchASCII("mv", PathList({missing_, picture_}));
  forwarded.AppendSwitchASCII("runupdate", "true");
  // The forwarded text holds only the switches, quoted as GetArgumentsString writes them.
  parser.Reparse(forwarded.GetArgumentsString().c_str());
  EXPECT_EQ(parser.GetCommand(), kLaunchMv);
  EXPECT_EQ(parser.GetPathCount(), 2);
  EXPECT_EQ(parser.GetFirstExistingPath(), base::UTF8ToWide(picture_));
  // The flag stays off although the forwarded line says runupdate=true; Reparse leaves it
  // unchanged.
  EXPECT_FALSE(parser.IsRunUpdate());

  // The base64 form is accepted by Reparse as well.
  parser.Reparse((L"--upload=" + base::UTF8ToWide(Base64(PathList({existing_})))).c_str());
  EXPECT_EQ(parser.GetCommand(), kLaunchUpload);
  EXPECT_EQ(parser.GetFirstExistingPath(), base::UTF8ToWide(existing_));

  // Neither a plain argument nor an unknown switch gives a command, and the update flag is still
  // off.
  parser.Reparse(L"autostart --other=1");
  EXPECT_EQ(parser.GetCommand(), kLaunchNone);
  EXPECT_EQ(parser.GetPathCount(), 0);
  EXPECT_FALSE(parser.IsRunUpdate());

  // A null string clears the command as well.
  parser.Reparse(nullptr);
  EXPECT_EQ(parser.GetCommand(), kLaunchNone);
}

TEST_F(ParseCommandLineTest, ProcessWideParserReadsTheProcessCommandLine) {
  base::CommandLine::Reset();
  const std::string upload = "--upload=" + Base64(PathList({existing_}));
  const char* const argv[] = {"/opt/app/KVUploader", upload.c_str(), "--runupdate=false"};
  base::CommandLine::Init(3, argv);

  // The shared parser comes from the command line installed just above, and every later call
  // returns the same pointer.
  IParseCommandLine* parser = createParseCommandLine();
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(createParseCommandLine(), parser);
  EXPECT_EQ(parser->GetCommand(), kLaunchUpload);
  EXPECT_EQ(parser->GetFirstExistingPath(), base::UTF8ToWide(existing_));
  // The process-wide update check follows the runupdate=false given at Init.
  EXPECT_FALSE(is_need_runupdate());
}
