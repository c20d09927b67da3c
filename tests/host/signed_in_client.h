// The host program run as a signed-in user of a simulator, for tests of it as
// a process: a program folder of its own whose shipped settings point at the
// simulator, and a remembered session of a new simulator account.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/sim_fixture.h"

namespace zl::test {

// Makes `program_dir`: bin/ holds a copy of the program (so its folder is the
// program folder) and links to the rest of the staged one; data/ holds the
// shipped settings pointed at `sim`. The program is `program_dir`/bin/KVUploader.
void InstallClientFor(const SimulatorProcess& sim, const std::filesystem::path& program_dir);

// Makes the account `uid` on the simulator and remembers its session in the
// user's data under `data_home`: the client starts signed in. Fails the test
// (fatally for the caller's ASSERT_NO_FATAL_FAILURE) when the simulator refuses.
void RememberNewSession(SimulatorProcess& sim, const std::string& uid,
                        const std::filesystem::path& data_home);

}  // namespace zl::test
