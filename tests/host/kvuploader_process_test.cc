// The host program as a process: one instance per user, later starts hand
// over their command line, and a request to end closes it cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/KVUploader/single_instance.h"
#include "tests/support/test_environment.h"

namespace fs = std::filesystem;

namespace {

pid_t Start(const std::vector<std::string>& args) {
  const pid_t child = fork();
  if (child == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const std::string program = std::string(ZL_STAGE_DIR) + "/bin/KVUploader";
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return child;
}

// The exit status, or -1 when the process did not end in time.
int WaitExit(pid_t child, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

bool WaitForFile(const fs::path& path, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(path);
}

// Whether a log file below `root` holds `text` within the time.
bool WaitForLogLine(const fs::path& root, const std::string& text, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root, error))
      if (entry.path().extension() == ".log" &&
          zl::test::ReadTextFile(entry.path()).find(text) != std::string::npos)
        return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool FindFile(const fs::path& root, const std::string& name) {
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(root, error))
    if (entry.path().filename() == name) return true;
  return false;
}

TEST(KVUploaderProcessTest, SecondStartForwardsAndTheFirstEndsCleanly) {
  zl::test::ScopedUserEnvironment environment;
  fs::create_directories(environment.runtime_dir());
  fs::permissions(environment.runtime_dir(), fs::perms::owner_all);

  const pid_t first = Start({});
  ASSERT_TRUE(WaitForFile(environment.runtime_dir() / "KVUploader.sock", std::chrono::seconds(20)));

  const pid_t second = Start({"--myvideo=W10="});
  EXPECT_EQ(WaitExit(second, std::chrono::seconds(20)), 0);
  // The first one keeps running.
  EXPECT_EQ(WaitExit(first, std::chrono::seconds(1)), -1);

  // An update request other than the forced one reaches the main window and is only logged.
  const std::string socket = (environment.runtime_dir() / "KVUploader.sock").string();
  EXPECT_TRUE(kvuploader::SendToRunningInstance(socket, {"update", "1"}));
  EXPECT_TRUE(WaitForLogLine(environment.home(), "on message WM_COPYDATA, iFlag = 1",
                             std::chrono::seconds(20)));
  EXPECT_EQ(WaitExit(first, std::chrono::seconds(1)), -1);

  ASSERT_EQ(kill(first, SIGTERM), 0);
  EXPECT_EQ(WaitExit(first, std::chrono::seconds(20)), 0);
  EXPECT_TRUE(FindFile(environment.home(), "varConfig.json"));
  EXPECT_FALSE(fs::exists(environment.runtime_dir() / "KVUploader.sock"));
}

}  // namespace
