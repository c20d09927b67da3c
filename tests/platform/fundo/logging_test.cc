/*
 * Tests the logging macros and file setup. Capture is installed as the message handler: it stores
 * each formatted line in captured_ and, while g_consume is true, keeps the line from reaching the
 * other destinations. The fixture restores the handler, levels and default settings after every
 * test, so no state leaks between them. The tests cover the line prefix, level and verbosity
 * filtering, wide text, errno text, creating, replacing and switching log files, whole lines under
 * thread contention, and fatal checks.
 */
#include "platform/fundo/logging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fundo/string_util.h"
#include "tests/support/test_environment.h"

namespace logging {
namespace {

// One handled line: its severity, the full text with its prefix, and the offset where the message
// after the prefix begins.
struct CapturedLine {
  int severity;
  std::string text;
  std::size_t message_start;
};

// Global because the handler is a plain function with no context argument. It points at the
// current test's captured_ only between SetUp and TearDown.
std::vector<CapturedLine>* g_captured = nullptr;
bool g_consume = true;

// Records the line and returns g_consume. A true return keeps the line out of the log file, as
// ConsumedLinesAreNotWritten shows, so tests that read the file set g_consume to false.
bool Capture(int severity, const char*, int, std::size_t message_start, const std::string& str) {
  g_captured->push_back({severity, str, message_start});
  return g_consume;
}

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_captured = &captured_;
    g_consume = true;
    SetLogMessageHandler(&Capture);
  }
  void TearDown() override {
    SetLogMessageHandler(nullptr);
    SetMinLogLevel(LOG_INFO);
    SetVlogLevel(0);
    // Default settings close any file a test opened, which is why GetLogFileFullPath is empty
    // again after them.
    BaseInitLoggingImpl(LoggingSettings());
    g_captured = nullptr;
  }

  // Drops each line's prefix using message_start, leaving the message and its newline.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const CapturedLine& line : captured_)
      messages.push_back(line.text.substr(line.message_start));
    return messages;
  }

  // Settings that log only to path, appending to an existing file unless told otherwise.
  static LoggingSettings FileSettings(const std::filesystem::path& path,
                                      OldFileDeletionState delete_old = APPEND_TO_OLD_LOG_FILE) {
    LoggingSettings settings;
    settings.logging_dest = LOG_TO_FILE;
    settings.log_file = path.wstring();
    settings.delete_old = delete_old;
    return settings;
  }

  std::vector<CapturedLine> captured_;
  zl::test::TempDir dir_;
};

TEST_F(LoggingTest, LineFormat) {
  // Computed on the line before LOG, so it names the LOG line.
  const int line = __LINE__ + 1;
  LOG(WARNING) << "hello " << 42;
  ASSERT_EQ(captured_.size(), 1u);
  const CapturedLine& captured = captured_[0];
  EXPECT_EQ(captured.severity, LOG_WARNING);
  std::smatch match;
  // The prefix is [pid:tid:MMDD/HHMMSS.mmm:SEVERITY:file(line)]. Groups 3 to 8 are month, day,
  // hour, minute, second and millisecond, and only the base name of the source file appears.
  const std::regex format(
      R"(\[(\d+):(\d+):(\d{2})(\d{2})/(\d{2})(\d{2})(\d{2})\.(\d{3}):WARNING:logging_test\.cc\((\d+)\)\] hello 42\n)");
  ASSERT_TRUE(std::regex_match(captured.text, match, format)) << captured.text;
  EXPECT_EQ(std::stoi(match[1]), getpid());
  EXPECT_EQ(std::stoi(match[2]), gettid());
  EXPECT_GE(std::stoi(match[3]), 1);
  EXPECT_LE(std::stoi(match[3]), 12);
  EXPECT_LE(std::stoi(match[5]), 23);
  EXPECT_EQ(std::stoi(match[9]), line);
  EXPECT_EQ(captured.text.substr(captured.message_start), "hello 42\n");

  // A message that ends its own line gets no second newline.
  LOG(ERROR) << "done\n";
  EXPECT_EQ(Messages().back(), "done\n");
  EXPECT_NE(captured_.back().text.find(":ERROR:"), std::string::npos);
}

TEST_F(LoggingTest, MinLevelDropsLinesWithoutEvaluatingThem) {
  int evaluated = 0;
  const auto count = [&] { return ++evaluated; };
  SetMinLogLevel(LOG_ERROR);
  EXPECT_EQ(GetMinLogLevel(), LOG_ERROR);
  // Lines below the minimum level do not evaluate their operands, so count runs once, for the
  // ERROR line, giving "error 1".
  LOG(INFO) << "info " << count();
  LOG(WARNING) << "warning " << count();
  LOG(ERROR) << "error " << count();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"error 1\n"}));
  EXPECT_EQ(evaluated, 1);
}

TEST_F(LoggingTest, VlogIsGatedByTheVlogLevel) {
  EXPECT_EQ(GetVlogLevel(), 0);
  // VLOG(n) is shown only when n is at most the vlog level, and level 0 passes by default. A
  // verbose line's severity is minus its level, so VERBOSE2 is -2.
  VLOG(1) << "hidden";
  VLOG(0) << "level zero";
  SetVlogLevel(2);
  VLOG(2) << "two";
  VLOG(3) << "three";
  VLOG_IF(1, false) << "not this";
  EXPECT_EQ(Messages(), (std::vector<std::string>{"level zero\n", "two\n"}));
  EXPECT_NE(captured_.back().text.find(":VERBOSE2:"), std::string::npos);
  EXPECT_EQ(captured_.back().severity, -2);
}

TEST_F(LoggingTest, ConditionalAndDebugForms) {
  LOG_IF(INFO, 1 + 1 == 3) << "false";
  LOG_IF(INFO, 1 + 1 == 2) << "true";
  DLOG(INFO) << "debug";
  DCHECK(true) << "fine";
  std::vector<std::string> expected{"true\n"};
  // DLOG output appears only when DCHECK_IS_ON(); a passing DCHECK writes nothing in either build.
  if (DCHECK_IS_ON()) expected.push_back("debug\n");
  EXPECT_EQ(Messages(), expected);
}

TEST_F(LoggingTest, WideTextIsWrittenAsUTF8) {
  const wchar_t* raw = L"caf\u00e9";
  // Wide C strings, wide strings and wide string views are all written as UTF-8.
  LOG(INFO) << raw << ' ' << std::wstring(L"\U0001F600") << ' ' << std::wstring_view(L"x");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"caf\xC3\xA9 \xF0\x9F\x98\x80 x\n"}));
}

TEST_F(LoggingTest, PlogAppendsTheErrorText) {
  errno = ENOENT;
  // PLOG adds ": ", the system's text for errno and the number in parentheses.
  PLOG(ERROR) << "open";
  EXPECT_EQ(Messages(), (std::vector<std::string>{"open: No such file or directory (2)\n"}));
}

TEST_F(LoggingTest, FileLoggingWritesPrivateFileAndReportsItsPath) {
  g_consume = false;
  const std::filesystem::path path = dir_.path() / "client.log";
  EXPECT_TRUE(GetLogFileFullPath().empty());
  ASSERT_TRUE(BaseInitLoggingImpl(FileSettings(path)));
  EXPECT_EQ(GetLogFileFullPath(), path.string());
  LOG(INFO) << "to the file";

  const std::string content = zl::test::ReadTextFile(path);
  EXPECT_TRUE(base::EndsWith(content, "] to the file\n")) << content;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Only the owner may read and write the new log file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  BaseInitLoggingImpl(LoggingSettings());
  EXPECT_TRUE(GetLogFileFullPath().empty());
}

TEST_F(LoggingTest, RelativePathIsResolvedAgainstTheCurrentDirectory) {
  const std::filesystem::path old_directory = std::filesystem::current_path();
  // The directory is restored before any assertion, so a failure does not leave later tests in the
  // temporary directory. The reported path is absolute; canonical resolves links in the temporary
  // directory's path.
  std::filesystem::current_path(dir_.path());
  LoggingSettings settings = FileSettings("relative.log");
  const bool opened = BaseInitLoggingImpl(settings);
  std::filesystem::current_path(old_directory);
  ASSERT_TRUE(opened);
  EXPECT_EQ(GetLogFileFullPath(),
            (std::filesystem::canonical(dir_.path()) / "relative.log").string());
}

TEST_F(LoggingTest, DeleteOldReplacesTheFileAndAppendKeepsIt) {
  g_consume = false;
  const std::filesystem::path path = dir_.path() / "replace.log";
  zl::test::WriteTextFile(path, "old content\n");
  ASSERT_TRUE(BaseInitLoggingImpl(FileSettings(path, APPEND_TO_OLD_LOG_FILE)));
  LOG(INFO) << "appended";
  std::string content = zl::test::ReadTextFile(path);
  EXPECT_TRUE(base::StartsWith(content, "old content\n"));
  EXPECT_NE(content.find("appended"), std::string::npos);

  // DELETE_OLD_LOG_FILE starts the file afresh, dropping both the old text and the appended line.
  ASSERT_TRUE(BaseInitLoggingImpl(FileSettings(path, DELETE_OLD_LOG_FILE)));
  LOG(INFO) << "fresh";
  content = zl::test::ReadTextFile(path);
  EXPECT_EQ(content.find("old content"), std::string::npos);
  EXPECT_EQ(content.find("appended"), std::string::npos);
  EXPECT_TRUE(base::EndsWith(content, "] fresh\n"));
}

TEST_F(LoggingTest, ReinitialisingRedirectsToTheNewFile) {
  g_consume = false;
  const std::filesystem::path first = dir_.path() / "first.log";
  const std::filesystem::path second = dir_.path() / "second.log";
  ASSERT_TRUE(BaseInitLoggingImpl(FileSettings(first)));
  LOG(INFO) << "one";
  ASSERT_TRUE(BaseInitLoggingImpl(FileSettings(second)));
  LOG(INFO) << "two";
  EXPECT_EQ(GetLogFileFullPath(), second.string());
  const std::string first_content = zl::test::ReadTextFile(first);
  const std::string second_content = zl::test::ReadTextFile(second);
  EXPECT_NE(first_content.find("one"), std::string::npos);
  EXPECT_EQ(first_content.find("two"), std::string::npos);
  EXPECT_EQ(second_content.find("one"), std::string::npos);
  EXPECT_NE(second_content.find("two"), std::string::npos);

  // A file that cannot be opened fails the call and leaves no file in use.
  EXPECT_FALSE(BaseInitLoggingImpl(FileSettings(dir_.path() / "missing" / "x.log")));
  EXPECT_TRUE(GetLogFileFullPath().empty());
  LoggingSettings unnamed;
  unnamed.logging_dest = LOG_TO_ALL;
  // Asking for every destination without naming a file also fails.
  EXPECT_FALSE(BaseInitLoggingImpl(unnamed));
}

TEST_F(LoggingTest, ConsumedLinesAreNotWritten) {
  const std::filesystem::path path = dir_.path() / "consumed.log";
  ASSERT_TRUE(BaseInitLoggingImpl(FileSettings(path)));
  LOG(INFO) << "kept by the handler";
  EXPECT_EQ(zl::test::ReadTextFile(path), "");
  EXPECT_EQ(captured_.size(), 1u);
}

TEST_F(LoggingTest, LinesFromManyThreadsNeverInterleave) {
  // With no handler, lines go straight to the file. Each line carries 100 extra characters so that
  // writes from different threads have more chance to overlap.
  SetLogMessageHandler(nullptr);
  const std::filesystem::path path = dir_.path() / "threads.log";
  LoggingSettings settings = FileSettings(path);
  settings.lock_log = LOCK_LOG_FILE;
  ASSERT_TRUE(BaseInitLoggingImpl(settings));
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        LOG(INFO) << "thread " << t << " line " << i << std::string(100, 'x');
    });
  }
  for (std::thread& thread : threads) thread.join();

  const std::vector<std::string> lines = base::SplitString(
      zl::test::ReadTextFile(path), "\n", base::KEEP_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
  // Exactly kThreads times kLines non-empty lines, each matching the full format, shows that no
  // line was split or merged with another.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  const std::regex format(
      R"(\[\d+:\d+:\d{4}/\d{6}\.\d{3}:INFO:logging_test\.cc\(\d+\)\] thread \d line \d+x{100})");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, format)) << line;
}

TEST_F(LoggingTest, FatalLinesAbort) {
  // The threadsafe style runs each death test in a fresh process, so the threads started by
  // earlier tests do not matter.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SetLogMessageHandler(nullptr);
  // With no handler, the fatal line reaches standard error, where EXPECT_DEATH matches it.
  EXPECT_DEATH(LOG(FATAL) << "fatal " << 1, "FATAL:logging_test.cc\\([0-9]+\\)\\] fatal 1");
  EXPECT_DEATH(CHECK(1 + 1 == 3) << "math", "Check failed: 1 \\+ 1 == 3\\. math");
  EXPECT_DEATH(CHECK_EQ(2, 3), "Check failed");
  if (DCHECK_IS_ON()) {
    EXPECT_DEATH(NOTREACHED() << "here", "NOTREACHED\\(\\) hit\\. here");
    EXPECT_DEATH(DCHECK(false), "Check failed: false");
  }
  // Even when a handler takes the line, a failed CHECK does not return.
  SetLogMessageHandler(&Capture);
  EXPECT_DEATH(CHECK(false), "");
  // A passing CHECK logs nothing. The death tests ran in child processes, so nothing they captured
  // reaches this process's captured_.
  CHECK(true) << "not written";
  EXPECT_TRUE(captured_.empty());
}

}  // namespace
}  // namespace logging
