// Test entry point, built into each test binary: no test ever sees the real
// user's folders, and a test without the "display" label never sees a
// display, even when run by hand on a desktop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "tests/support/test_environment.h"

namespace {

class UserEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { environment_ = std::make_unique<zl::test::ScopedUserEnvironment>(); }
  void TearDown() override { environment_.reset(); }

 private:
  std::unique_ptr<zl::test::ScopedUserEnvironment> environment_;
};

void HideTheDisplay() {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("ZL_UI_BACKEND", "headless", 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (!ZL_TEST_USES_DISPLAY) HideTheDisplay();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new UserEnvironment);  // gtest takes ownership
  return RUN_ALL_TESTS();
}
