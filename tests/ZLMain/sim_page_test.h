// A fixture for dialog pages against the simulator, on the shipped "ZLMain"
// skins in the headless window backend: the fixed settings point at the
// simulator, "MainOperation" is registered, the log goes to a file of the
// temporary folder and the desktop's opener is a stand-in that notes the
// address it was given.
#pragma once

#include <json/json.h>

#include <filesystem>
#include <string>

#include "tests/ZLMain/page_test_support.h"
#include "tests/support/sim_fixture.h"

namespace zl::test {

class SimulatorPageTest : public PageFrameworkTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Where the stand-in opener writes the address it was given.
  std::filesystem::path opened() const { return temp_.path() / "opened.txt"; }
  std::filesystem::path log_file() const { return temp_.path() / "client.log"; }
  // A control or service request to the simulator; the answer's body.
  std::string Call(const char* method, const std::string& path, const std::string& body = "");
  Json::Value CallJson(const char* method, const std::string& path, const std::string& body = "");
  // Makes `program` (a ".../bin" folder) the program folder, with the shipped
  // licence page beside it and the browser library in it; undone at the end.
  void InstallProgramAt(const std::filesystem::path& program);

  SimulatorProcess sim_;
  TempDir temp_;
  std::string path_;
};

}  // namespace zl::test
