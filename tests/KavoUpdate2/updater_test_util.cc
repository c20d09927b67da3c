/*
 * Helpers for the updater tests. Fake programs are shell scripts that write their argv to a record
 * file, which tests poll for and split back into arguments. Sleepers stand in for processes the
 * updater may end. The context points the updater at a test program folder and fixes the hour,
 * random and location rules.
 */
#include "tests/KavoUpdate2/updater_test_util.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "KavoUpdate2/Process.h"
#include "platform/os/paths.h"
#include "tests/support/test_environment.h"

namespace kavo::test {

namespace fs = std::filesystem;

void WriteScript(const fs::path& path, const std::string& body) {
  zl::test::WriteTextFile(path, body);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

// printf ends each argument with a NUL, starting with $0, so arguments holding spaces or commas
// survive. Writing to .part and then mv makes the record appear whole or not at all.
std::string RecorderScript(const fs::path& record, int exit_code) {
  const std::string file = record.string();
  return "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" + file + ".part' && mv '" + file +
         ".part' '" + file + "'\nexit " + std::to_string(exit_code) + "\n";
}

// Returns nullopt if the record does not appear within timeout. A trailing piece with no NUL is
// dropped, so "a\0b\0" gives {"a", "b"}.
std::optional<std::vector<std::string>> WaitForRecord(const fs::path& record,
                                                      std::chrono::milliseconds timeout) {
  if (!zl::test::WaitUntil([&] { return fs::exists(record); }, timeout)) return std::nullopt;
  const std::string text = zl::test::ReadTextFile(record);
  std::vector<std::string> argv;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    argv.push_back(text.substr(start, end - start));
  return argv;
}

pid_t StartSleeper(const fs::path& path) {
  fs::create_directories(path.parent_path());
  // A copy of /bin/sleep makes the process's path lie in the chosen folder. The argument 600 keeps
  // it alive for ten minutes.
  fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing);
  fs::permissions(path, fs::perms::owner_all);
  StartOptions options;
  options.new_session = false;
  return StartProgram(path.string(), {"600"}, options);
}

bool ChildEnded(pid_t pid, std::chrono::milliseconds timeout) {
  return zl::test::WaitForExit(pid, timeout) != -1;
}

void EndChild(pid_t pid) {
  // A pid of zero or below would make kill signal a whole process group.
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ChildEnded(pid);
}

fs::path AppDataRoot() { return fs::path(os::UserDataDir()) / "IKAVO Video" / "Zelvio"; }

UpdaterContext TestContext(const fs::path& program_dir) {
  UpdaterContext context;
  context.program_dir = program_dir.wstring();
  context.own_path = (program_dir / "KavoUpdate").wstring();
  context.app_data_root = AppDataRoot().wstring();
  context.lock_dir = os::UserRuntimeDir();
  // A fixed noon hour and a random value of 0 make the release rules give the same result on every
  // run.
  context.rules.local_hour = [] { return 12; };
  context.rules.random15 = [] { return 0; };
  context.rules.system_name = L"Win7";
  context.rules.ip_location = [] { return std::string(); };
  context.elevation = {L"Win7", false, false};
  context.hand_over = {(program_dir / "KavoService").string(), (program_dir / "pkexec").string()};
  context.process_users = {::getuid()};
  fs::create_directories(program_dir);
  os::CreatePrivateDirectory(context.app_data_root);
  return context;
}

}  // namespace kavo::test
