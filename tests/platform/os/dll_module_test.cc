/*
 * Tests a wrapper that owns at most one loaded shared library. Each test loads a library staged in
 * the test bin folder, then checks symbol look-up by name and the error text left after a failure.
 * It also checks that a moved-from wrapper reports nothing loaded while the new owner still
 * resolves symbols.
 */
#include "platform/os/dll_module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <utility>

#include "tests/platform/os/os_test_util.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using os_test::Wide;
using GetClientIdFunction = int (*)(wchar_t*, uint8_t*);

std::wstring StagedLibrary(const char* name) { return Wide(zl::test::StageDir() / "bin" / name); }

TEST(DllModuleTest, LoadsALibraryAndFindsItsSymbols) {
  os::DllModule module;
  EXPECT_FALSE(module.IsLoaded());
  // Looking up a symbol with nothing loaded must give null rather than fail.
  EXPECT_EQ(module.GetFunction("GetClientID"), nullptr);

  ASSERT_TRUE(module.Load(StagedLibrary("libTagora.so"))) << module.last_error();
  EXPECT_TRUE(module.IsLoaded());
  EXPECT_NE(module.GetFunctionAs<GetClientIdFunction>("GetClientID"), nullptr);

  EXPECT_EQ(module.GetFunction("NoSuchSymbol"), nullptr);
  EXPECT_NE(module.last_error().find("NoSuchSymbol"), std::string::npos) << module.last_error();

  module.Free();
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_EQ(module.GetFunction("GetClientID"), nullptr);
}

TEST(DllModuleTest, AFailedLoadLeavesNothingLoaded) {
  os::DllModule module;
  ASSERT_TRUE(module.Load(StagedLibrary("libTagora.so")));
  const std::wstring missing = StagedLibrary("libNoSuchLibrary.so");
  // Load on a module that already holds a library first frees it, so a failed second load ends
  // with nothing loaded, not the old library.
  EXPECT_FALSE(module.Load(missing));
  EXPECT_FALSE(module.IsLoaded()) << "Load frees the library it held first";
  EXPECT_NE(module.last_error().find("libNoSuchLibrary.so"), std::string::npos);

  const zl::test::TempDir temp;
  zl::test::WriteTextFile(temp.path() / "libFake.so", "not an ELF file");
  // A file that exists but is not a loadable library must also fail and leave a message.
  EXPECT_FALSE(module.Load(Wide(temp.path() / "libFake.so")));
  EXPECT_FALSE(module.last_error().empty());
  // An empty path must fail too.
  EXPECT_FALSE(module.Load(L""));
}

TEST(DllModuleTest, MovesOwnership) {
  os::DllModule first;
  ASSERT_TRUE(first.Load(StagedLibrary("libTagora.so")));
  os::DllModule second(std::move(first));
  EXPECT_FALSE(first.IsLoaded());  // NOLINT(bugprone-use-after-move): moved-from state is defined
  EXPECT_NE(second.GetFunction("GetClientID"), nullptr);

  os::DllModule third;
  third = std::move(second);
  EXPECT_FALSE(second.IsLoaded());  // NOLINT(bugprone-use-after-move)
  EXPECT_NE(third.GetFunction("GetClientID"), nullptr);
}

}  // namespace
