// Fake programs that record how they were started, and a program folder for
// the updater to work in.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "KavoUpdate2/Update.h"
#include "tests/support/wait.h"

namespace kavo::test {

// Writes an executable shell script.
void WriteScript(const std::filesystem::path& path, const std::string& body);

// A script that writes its argv (NUL-separated, $0 first) to `record`, then
// exits with `exit_code`.
std::string RecorderScript(const std::filesystem::path& record, int exit_code = 0);

// The argv a recorder wrote, once the file is there; nothing after `timeout`.
std::optional<std::vector<std::string>> WaitForRecord(
    const std::filesystem::path& record,
    std::chrono::milliseconds timeout = zl::test::kWaitCeiling);

// A copy of /bin/sleep at `path`, started for a long sleep; its pid.
pid_t StartSleeper(const std::filesystem::path& path);
// True when the child `pid` has ended within `timeout` (and reaps it).
bool ChildEnded(pid_t pid, std::chrono::milliseconds timeout = zl::test::kWaitCeiling);
void EndChild(pid_t pid);

// A context for `program_dir` in the test's user folders: the real clock and
// system facts are replaced by fixed ones (hour 12, draw 0, "Win7", not
// elevated, prompts off, no location answer).
UpdaterContext TestContext(const std::filesystem::path& program_dir);

// The user's application-data root of the test environment.
std::filesystem::path AppDataRoot();

}  // namespace kavo::test
