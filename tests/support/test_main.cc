// Test entry point: no test ever sees the real user's folders.
#include <gtest/gtest.h>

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

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new UserEnvironment);  // gtest takes ownership
  return RUN_ALL_TESTS();
}
