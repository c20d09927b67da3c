#include "tests/support/x_display.h"

#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/orvo/font_system.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"

namespace zl::test {

int RunPumping(const std::vector<std::string>& args, std::string* out) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  GPid pid = 0;
  gint out_fd = -1;
  if (!g_spawn_async_with_pipes(
          nullptr, argv.data(), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
          nullptr, &pid, nullptr, out ? &out_fd : nullptr, nullptr, nullptr))
    return -1;
  int status = -1;
  bool done = false;
  UiDriver::PumpUntil(
      [&] {
        if (waitpid(pid, &status, WNOHANG) == pid) done = true;
        return done;
      },
      base::TimeDelta::FromSeconds(20));
  if (out && out_fd >= 0) {
    char buffer[256];
    ssize_t n;
    while ((n = read(out_fd, buffer, sizeof buffer)) > 0) out->append(buffer, n);
    close(out_fd);
  }
  g_spawn_close_pid(pid);
  return done && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return RunPumping(args);
}

std::string Num(long value) { return std::to_string(value); }

DisplayLock::DisplayLock() {
  const char* display = std::getenv("DISPLAY");
  const std::string path =
      std::string(g_get_tmp_dir()) + "/zl-display" + (display ? display : "") + ".lock";
  fd_ = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  held_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
}

DisplayLock::~DisplayLock() {
  if (fd_ >= 0) close(fd_);
}

void UseGtkBackend() {
  setenv("ZL_UI_BACKEND", "gtk", 1);
  // No accessibility bus on the test display.
  setenv("NO_AT_BRIDGE", "1", 1);
  Orvo::FontSystem::LoadAliasFile((StageDir() / "data/zl-fonts.conf").string());
}

}  // namespace zl::test
