// The host program run as a signed-in user of a simulator, for tests of it as
// a process: a remembered session of a new simulator account (the program
// folder comes from SimulatorProcess::InstallClientCopy).
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/sim_fixture.h"

namespace zl::test {

// Makes the account `uid` on the simulator and remembers its session in the
// user's data under `data_home`: the client starts signed in. Fails the test
// (fatally for the caller's ASSERT_NO_FATAL_FAILURE) when the simulator refuses.
void RememberNewSession(SimulatorProcess& sim, const std::string& uid,
                        const std::filesystem::path& data_home);

}  // namespace zl::test
