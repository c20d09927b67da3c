/*
 * Checks the helpers that start or end processes: opening URLs and media files through a recording
 * opener, and ending programs by name within the program folder. It also covers the process-wide
 * quit request, a shutdown with no system bus, and the clipboard. The fixture puts a recording
 * script named xdg-open first on PATH and points FAKE_OPENER_LOG at a log folder. Each run of the
 * script leaves one file of NUL-terminated arguments there, and WaitForRuns polls until enough
 * files appear.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ZLUtils/ComDef.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/skindo/window/window_api.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait.h"
#include "tests/support/wide_path.h"

// The current environment, handed to spawned children.
extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A program that writes its name and arguments (each NUL-terminated) to one
// file per run in $FAKE_OPENER_LOG.
constexpr char kRecorder[] =
    "#!/bin/sh\n"
    "out=\"$FAKE_OPENER_LOG/$$\"\n"
    "printf '%s\\0' \"${0##*/}\" \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out.args\"\n";

class ProcessShellTest : public ::testing::Test {
 protected:
  // PATH is saved so the destructor can restore it after InstallFakeOpener changes it. The log
  // folder is made and exported first so every recorder run can write into it.
  ProcessShellTest() {
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    fs::create_directories(log_);
    ::setenv("FAKE_OPENER_LOG", log_.c_str(), 1);
  }
  ~ProcessShellTest() override { ::setenv("PATH", savedPath_.c_str(), 1); }

  void WriteProgram(const fs::path& path) {
    zl::test::WriteTextFile(path, kRecorder);
    // owner_all makes the script executable by its owner.
    fs::permissions(path, fs::perms::owner_all);
  }

  // Puts a recording xdg-open first on PATH.
  void InstallFakeOpener() {
    // The temporary bin folder goes before the saved PATH, so this xdg-open is found first.
    WriteProgram(temp_.path() / "bin/xdg-open");
    ::setenv("PATH", ((temp_.path() / "bin").string() + ":" + savedPath_).c_str(), 1);
  }

  // The argument lists of every recorded run, once `count` runs are recorded.
  std::vector<std::vector<std::string>> WaitForRuns(std::size_t count) {
    // The list is rebuilt from scratch on each poll. Only finished ".args" files are read, because
    // the script renames its ".tmp" file into place only after writing it. Directory order is not
    // fixed, so callers sort or expect a single run.
    std::vector<std::vector<std::string>> runs;
    zl::test::WaitUntil([&] {
      runs.clear();
      for (const auto& entry : fs::directory_iterator(log_)) {
        if (entry.path().extension() != ".args") continue;
        std::vector<std::string> arguments;
        const std::string text = zl::test::ReadTextFile(entry.path());
        // printf ends every argument with a NUL, so each NUL closes one argument and nothing is
        // left after the last.
        for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos;
             start = end + 1)
          arguments.push_back(text.substr(start, end - start));
        runs.push_back(arguments);
      }
      return runs.size() >= count;
    });
    return runs;
  }

  zl::test::TempDir temp_;
  fs::path log_ = temp_.path() / "log";
  std::string savedPath_;
};

// Runs the program with the single argument "30", which makes the copies of sleep below wait 30
// seconds. The result is the child's pid, or -1 when posix_spawn fails.
pid_t Start(const fs::path& program) {
  const std::string path = program.string();
  char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
  pid_t pid = -1;
  return ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// The signal that ended the child, 0 when it is still running after `wait`.
int EndSignal(pid_t pid, std::chrono::milliseconds wait) {
  // Polls every 10 ms without blocking. The result is the ending signal when the child died of
  // one, -1 when it exited normally, and 0 if the deadline passes first; a child that has ended is
  // reaped here.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  int status = 0;
  do {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return 0;
}

}  // namespace

TEST_F(ProcessShellTest, OpenUrlRefusesOtherSchemes) {
  InstallFakeOpener();
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://host/x",
                          " http://host/", "-http://x", "httpx://host", "mailto:a@b", ""}) {
    EXPECT_FALSE(open_url(url)) << url;
  }
  const std::string url = "https://host.example/a b?q=\"x\";rm -rf ~&'y' $(id) `id`";
  EXPECT_TRUE(open_url(url));
  EXPECT_TRUE(open_url("HTTP://host/upper"));
  const auto runs = WaitForRuns(2);
  ASSERT_EQ(runs.size(), 2u);  // none of the refused ones ran
  std::vector<std::vector<std::string>> seen = runs;
  // Sorting removes the dependence on directory order.
  std::sort(seen.begin(), seen.end());
  // Exactly one argument each, byte for byte.
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"xdg-open", "HTTP://host/upper"},
                                                         {"xdg-open", url}}));
}

TEST_F(ProcessShellTest, OpenUrlWithoutOpenerFails) {
  ::setenv("PATH", (temp_.path() / "empty").c_str(), 1);
  EXPECT_FALSE(open_url("https://host/"));
}

TEST_F(ProcessShellTest, PlayMediaFileUsesDefaultHandler) {
  InstallFakeOpener();
  // The machine store is pointed at a file that does not exist, so no player is registered and the
  // default opener is used.
  os::SetRegistryStoreForTesting(os::RegistryRoot::LocalMachine,
                                 Wide(temp_.path() / "machine.json"));
  const fs::path media = temp_.path() / "my clip;1.mp4";
  zl::test::WriteTextFile(media, "v");
  EXPECT_FALSE(play_media_file(Wide(temp_.path() / "missing.mp4")));
  // A missing file and an empty path are refused before anything is started.
  EXPECT_FALSE(play_media_file(L""));
  EXPECT_TRUE(play_media_file(Wide(media)));
  const auto runs = WaitForRuns(1);
  ASSERT_EQ(runs.size(), 1u);
  // The file name holding a space and a semicolon arrives as one argument.
  EXPECT_EQ(runs[0], (std::vector<std::string>{"xdg-open", media.string()}));
  os::SetRegistryStoreForTesting(os::RegistryRoot::LocalMachine, L"");
}

// A player path is stored as DisplayIcon under the uninstall key in a store file, which is then
// read as the machine store. The media file is then handed directly to that player.
TEST_F(ProcessShellTest, PlayMediaFileUsesRegisteredPlayer) {
  InstallFakeOpener();
  const fs::path player = temp_.path() / "player dir/player";
  WriteProgram(player);
  // The machine store is read-only: fill a file through the user store first.
  const std::wstring store = Wide(temp_.path() / "machine.json");
  os::SetRegistryStoreForTesting(os::RegistryRoot::CurrentUser, store);
  ASSERT_TRUE(
      os::RegistryWriteString(os::RegistryRoot::CurrentUser,
                              L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Plovix",
                              L"DisplayIcon", Wide(player)));
  // The user-store override is cleared before the same file becomes the machine store.
  os::SetRegistryStoreForTesting(os::RegistryRoot::CurrentUser, L"");
  os::SetRegistryStoreForTesting(os::RegistryRoot::LocalMachine, store);
  const fs::path media = temp_.path() / "clip \"2\".mp4";
  zl::test::WriteTextFile(media, "v");
  EXPECT_TRUE(play_media_file(Wide(media)));
  const auto runs = WaitForRuns(1);
  ASSERT_EQ(runs.size(), 1u);
  // The first argument is the player's own name, so the registered player ran instead of xdg-open.
  EXPECT_EQ(runs[0], (std::vector<std::string>{"player", media.string()}));
  os::SetRegistryStoreForTesting(os::RegistryRoot::LocalMachine, L"");
}

// Three copies of sleep run: the target inside the program folder, a differently named copy beside
// it, and a copy with the target's name in another folder. Matching ignores case and a trailing
// ".exe", so only the target is ended, with SIGKILL.
TEST(KillExeTest, EndsOnlyMatchingProgramsOfTheProgramFolder) {
  zl::test::TempDir temp;
  const fs::path programDir = temp.path() / "bin";
  const fs::path elsewhere = temp.path() / "other";
  fs::create_directories(programDir);
  fs::create_directories(elsewhere);
  fs::copy_file("/bin/sleep", programDir / "KavoUpdate");
  fs::copy_file("/bin/sleep", programDir / "Neighbour");
  fs::copy_file("/bin/sleep", elsewhere / "KavoUpdate");
  os::SetProgramDirForTesting(Wide(programDir));

  const pid_t target = Start(programDir / "KavoUpdate");
  const pid_t neighbour = Start(programDir / "Neighbour");
  const pid_t stranger = Start(elsewhere / "KavoUpdate");
  ASSERT_GT(target, 0);
  ASSERT_GT(neighbour, 0);
  ASSERT_GT(stranger, 0);
  // Each runs its program (the kill matches by the program file).
  for (const auto& [pid, program] : {std::pair{target, programDir / "KavoUpdate"},
                                     std::pair{neighbour, programDir / "Neighbour"},
                                     std::pair{stranger, elsewhere / "KavoUpdate"}}) {
    // The link must name the copied program before the kill is tried, so each child is seen as the
    // program it runs.
    const fs::path exe = "/proc/" + std::to_string(pid) + "/exe";
    ASSERT_TRUE(zl::test::WaitUntil([&] {
      std::error_code error;
      return fs::read_symlink(exe, error) == program;
    }));
  }

  EXPECT_FALSE(kill_exe(L"Nothing.exe"));
  EXPECT_FALSE(kill_exe(L""));
  EXPECT_FALSE(kill_exe(nullptr));
  EXPECT_TRUE(kill_exe(L"kavoupdate.EXE"));
  EXPECT_EQ(EndSignal(target, zl::test::kWaitCeiling), SIGKILL);
  // 200 ms without a signal counts as still running.
  EXPECT_EQ(EndSignal(neighbour, 200ms), 0);
  EXPECT_EQ(EndSignal(stranger, 200ms), 0);
  // Once the target has ended, no match remains and the call reports failure.
  EXPECT_FALSE(kill_exe(L"KavoUpdate"));  // nothing left to end there

  ::kill(neighbour, SIGKILL);
  ::kill(stranger, SIGKILL);
  // The leftover children are killed and reaped, and the program-folder override is cleared.
  EndSignal(neighbour, 5s);
  EndSignal(stranger, 5s);
  os::SetProgramDirForTesting(L"");
}

// The quitting flag lives for the whole process; ctest runs each case alone.
TEST(ApplicationQuitTest, PostsOneQuitAndKeepsTheFirstExitCode) {
  // application_quit needs a message loop on the calling thread. The first call is accepted and
  // records exit code 3, and a second call is refused and does not change it. The 10-second task
  // is a guard: it stops the loop and sets timedOut only if the posted quit never runs.
  base::MessageLoop loop;
  EXPECT_FALSE(is_application_quiting());
  EXPECT_TRUE(application_quit(3));
  EXPECT_TRUE(is_application_quiting());
  EXPECT_FALSE(application_quit(7));
  bool timedOut = false;
  loop.PostDelayedTask(FROM_HERE, base::Closure([&] {
                         timedOut = true;
                         base::MessageLoop::current()->QuitNow();
                       }),
                       base::TimeDelta::FromSeconds(10));
  // Run returns once the posted quit is handled, normally long before the guard fires.
  loop.Run();
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(get_application_exit_code(), 3);
  EXPECT_TRUE(is_application_quiting());
}

// A thread with no message loop is refused, and neither the quitting flag nor the exit code
// changes.
TEST(ApplicationQuitTest, RefusedWithoutMessageLoop) {
  bool accepted = true;
  std::thread([&] { accepted = application_quit(1); }).join();
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(is_application_quiting());
  EXPECT_EQ(get_application_exit_code(), 0);
}

TEST(SystemActionsTest, ShutdownWithoutSystemBusIsReportedAsFailure) {
  zl::test::TempDir temp;
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (temp.path() / "no-bus").string()).c_str(),
           1);
  EXPECT_FALSE(try_shutdown_system());
}

TEST(SystemActionsTest, ClipboardHoldsWhatWasCopied) {
  ::setenv("ZL_UI_BACKEND", "headless", 1);
  EXPECT_TRUE(copy_to_clipboard("上传 text"));
  EXPECT_EQ(DuiLib::GetClipboardText(), L"上传 text");
  // A null text is refused and leaves the earlier contents in place.
  EXPECT_FALSE(copy_to_clipboard(nullptr));
  EXPECT_EQ(DuiLib::GetClipboardText(), L"上传 text");
}
