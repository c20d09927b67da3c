// Runs another program from a test and waits for it.
#pragma once

#include <string>
#include <vector>

namespace zl::test {

// Runs `argv` (the program looked up on PATH) and waits; true when it exits 0.
bool RunProgram(const std::vector<std::string>& argv);

}  // namespace zl::test
