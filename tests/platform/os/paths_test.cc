/*
 * Checks where the OS layer places the user's folders and how it creates them: XDG variables and
 * their home-relative defaults, the product's config folder, private folder creation, the runtime
 * folder fallback, the videos folder read through GLib, and the program and module paths. Most
 * tests run inside a ScopedUserEnvironment and set variables through ScopedEnvVar, whose values
 * last only for the enclosing scope, so cases do not leak into each other. The fallback tests
 * redirect the runtime parent in SetUp and clear it in TearDown.
 */
#include "platform/os/paths.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/os/dll_module.h"
#include "tests/platform/os/os_test_util.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using os_test::FileMode;
using os_test::PathOf;
using os_test::ScopedEnvVar;
using os_test::Wide;

// One row: the variable to set (nullopt unsets it), the folder function to call, and the path that
// call must return.
struct XdgCase {
  const char* variable;
  std::optional<std::string> value;
  std::wstring (*folder)();
  const char* expected;  // absolute, or relative to $HOME
};

TEST(PathsTest, XdgFoldersFollowTheEnvironment) {
  // Trailing slashes are dropped ("/srv/data//" gives "/srv/data"); a relative, empty or unset
  // value is ignored and the home-relative default wins.
  const XdgCase cases[] = {
      {"XDG_DATA_HOME", "/srv/data", os::UserDataDir, "/srv/data"},
      {"XDG_DATA_HOME", "/srv/data//", os::UserDataDir, "/srv/data"},
      {"XDG_DATA_HOME", "relative/data", os::UserDataDir, ".local/share"},
      {"XDG_DATA_HOME", "", os::UserDataDir, ".local/share"},
      {"XDG_DATA_HOME", std::nullopt, os::UserDataDir, ".local/share"},
      {"XDG_CONFIG_HOME", "/srv/config/", os::UserConfigDir, "/srv/config"},
      {"XDG_CONFIG_HOME", "relative/config", os::UserConfigDir, ".config"},
      {"XDG_CONFIG_HOME", std::nullopt, os::UserConfigDir, ".config"},
      {"XDG_RUNTIME_DIR", "/run/user/4242", os::UserRuntimeDir, "/run/user/4242"},
  };
  const zl::test::ScopedUserEnvironment environment;
  for (const XdgCase& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value.value_or("(unset)"));
    // Set only for this iteration, so each row starts from the environment the fixture made.
    const ScopedEnvVar variable(c.variable, c.value);
    // A leading slash marks an absolute expectation; anything else, e.g. ".config", is joined to
    // the test home.
    const fs::path expected =
        c.expected[0] == '/' ? fs::path(c.expected) : environment.home() / c.expected;
    EXPECT_EQ(c.folder(), Wide(expected));
  }
}

TEST(PathsTest, ProductConfigDirIsCreatedPrivate) {
  const zl::test::ScopedUserEnvironment environment;
  const fs::path expected = environment.config_home() / "IKAVO Video";
  ASSERT_FALSE(fs::exists(expected));
  EXPECT_EQ(os::ProductConfigDir(), Wide(expected));
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_EQ(FileMode(expected), 0700);
}

TEST(PathsTest, ProductConfigDirIsEmptyWhenItCannotBeMade) {
  const zl::test::ScopedUserEnvironment environment;
  // A plain file where the config home should be makes creation fail, and the function then
  // answers an empty path.
  zl::test::WriteTextFile(environment.home() / "not-a-folder", "x");
  const ScopedEnvVar config("XDG_CONFIG_HOME", (environment.home() / "not-a-folder").string());
  EXPECT_EQ(os::ProductConfigDir(), L"");
}

// Missing parents are made too and all get 0700; an existing folder succeeds and is tightened; a
// file, a path through a file, or an empty path fails.
TEST(PathsTest, CreatePrivateDirectory) {
  const zl::test::TempDir temp;
  const fs::path nested = temp.path() / "a" / "b" / "c";
  EXPECT_TRUE(os::CreatePrivateDirectory(Wide(nested)));
  EXPECT_EQ(FileMode(nested), 0700);
  EXPECT_EQ(FileMode(temp.path() / "a"), 0700) << "missing levels above are private too";
  EXPECT_EQ(FileMode(temp.path() / "a" / "b"), 0700);
  EXPECT_TRUE(os::CreatePrivateDirectory(Wide(nested))) << "an existing folder is fine";

  const fs::path open_folder = temp.path() / "open";
  fs::create_directory(open_folder);
  fs::permissions(open_folder, fs::perms(0755));
  EXPECT_TRUE(os::CreatePrivateDirectory(Wide(open_folder)));
  EXPECT_EQ(FileMode(open_folder), 0700) << "an existing folder of the user is tightened";

  zl::test::WriteTextFile(temp.path() / "file", "x");
  EXPECT_FALSE(os::CreatePrivateDirectory(Wide(temp.path() / "file")));
  EXPECT_FALSE(os::CreatePrivateDirectory(Wide(temp.path() / "file" / "below")));
  EXPECT_FALSE(os::CreatePrivateDirectory(L""));
}

// The fallback runtime folder lives in a shared, world-writable place, so
// anything there that is not plainly ours must be refused.
class RuntimeDirFallbackTest : public ::testing::Test {
 protected:
  // Points the fallback at a temporary parent; clearing it afterwards restores the default for
  // later tests.
  void SetUp() override { os::SetRuntimeDirParentForTesting(Wide(parent_.path())); }
  void TearDown() override { os::SetRuntimeDirParentForTesting(L""); }

  // The fallback folder is named by the real user id, e.g. "ikavo-1000" for uid 1000.
  fs::path Expected() const { return parent_.path() / ("ikavo-" + std::to_string(getuid())); }

  zl::test::TempDir parent_;
  // With XDG_RUNTIME_DIR unset, UserRuntimeDir has to take the fallback.
  ScopedEnvVar no_runtime_dir_{"XDG_RUNTIME_DIR", std::nullopt};
};

TEST_F(RuntimeDirFallbackTest, CreatesAPrivateFolder) {
  EXPECT_EQ(os::UserRuntimeDir(), Wide(Expected()));
  EXPECT_TRUE(fs::is_directory(Expected()));
  EXPECT_EQ(FileMode(Expected()), 0700);
  EXPECT_EQ(os::UserRuntimeDir(), Wide(Expected())) << "reused the second time";
}

TEST_F(RuntimeDirFallbackTest, TightensAnOpenFolderOfTheUser) {
  fs::create_directory(Expected());
  fs::permissions(Expected(), fs::perms(0777));
  EXPECT_EQ(os::UserRuntimeDir(), Wide(Expected()));
  EXPECT_EQ(FileMode(Expected()), 0700);
}

TEST_F(RuntimeDirFallbackTest, RefusesWhatIsNotTheUsersOwnFolder) {
  const fs::path elsewhere = parent_.path() / "elsewhere";
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms(0700));
  // Each setup plants something at the expected path; the folder owned by someone else needs
  // chown, so that case runs only as root.
  struct Setup {
    const char* name;
    void (*make)(const fs::path& at, const fs::path& elsewhere);
    bool needs_root;
  };
  const Setup setups[] = {
      {"symlink to a private folder",
       [](const fs::path& at, const fs::path& target) { fs::create_directory_symlink(target, at); },
       false},
      {"regular file", [](const fs::path& at, const fs::path&) { zl::test::WriteTextFile(at, ""); },
       false},
      {"folder of another user",
       [](const fs::path& at, const fs::path&) {
         fs::create_directory(at);
         ASSERT_EQ(chown(at.c_str(), 4242, 4242), 0);
       },
       true},
  };
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.name);
    if (setup.needs_root && geteuid() != 0) continue;
    setup.make(Expected(), elsewhere);
    EXPECT_EQ(os::UserRuntimeDir(), L"");
    // Removes what was planted (a symlink, not its target) so the next setup finds the path free.
    fs::remove(Expected());
  }
}

TEST(PathsTest, UserVideosDirUsesTheUserDirsFile) {
  // GLib reads HOME and the config folder once: use the process-wide test environment.
  const fs::path home = getenv("HOME");
  // With no user-dirs.dirs file the default is Videos under home; writing one and reloading GLib's
  // cache makes the named folder win.
  EXPECT_EQ(os::UserVideosDir(), Wide(home / "Videos"));

  zl::test::WriteTextFile(fs::path(getenv("XDG_CONFIG_HOME")) / "user-dirs.dirs",
                          "XDG_VIDEOS_DIR=\"$HOME/Clips\"\n");
  g_reload_user_special_dirs_cache();
  EXPECT_EQ(os::UserVideosDir(), Wide(home / "Clips"));

  // Removed and reloaded again so later tests in this process see the default.
  fs::remove(fs::path(getenv("XDG_CONFIG_HOME")) / "user-dirs.dirs");
  g_reload_user_special_dirs_cache();
}

TEST(PathsTest, ProgramPathAndDir) {
  const fs::path program = PathOf(os::ProgramPath());
  EXPECT_TRUE(program.is_absolute());
  EXPECT_TRUE(fs::equivalent(program, "/proc/self/exe"));
  EXPECT_EQ(PathOf(os::ProgramDir()), program.parent_path());

  os::SetProgramDirForTesting(L"/opt/elsewhere");
  EXPECT_EQ(os::ProgramDir(), L"/opt/elsewhere");
  EXPECT_EQ(PathOf(os::ProgramPath()), program) << "only the folder is overridden";
  // An empty override restores the folder derived from the program path.
  os::SetProgramDirForTesting(L"");
  EXPECT_EQ(PathOf(os::ProgramDir()), program.parent_path());
}

// A function whose address lies inside the main program's own code.
int LocalFunction() { return 1; }

TEST(PathsTest, ModulePathNamesTheFileHoldingTheAddress) {
  // The staged library is loaded, and the address of a function it exports must map to the
  // library's canonical file.
  const fs::path library = zl::test::StageDir() / "bin" / "libTagora.so";
  os::DllModule module;
  ASSERT_TRUE(module.Load(Wide(library))) << module.last_error();
  EXPECT_EQ(PathOf(os::ModulePath(module.GetFunction("GetClientID"))), fs::canonical(library));

  const std::wstring program = os::ProgramPath();
  EXPECT_EQ(os::ModulePath(reinterpret_cast<const void*>(&LocalFunction)), program)
      << "the main program is named by its full path, not argv[0]";
  // A null address also maps to the program, while a stack address lies in no file and gives an
  // empty path.
  EXPECT_EQ(os::ModulePath(nullptr), program);
  const int on_stack = 0;
  EXPECT_EQ(os::ModulePath(&on_stack), L"");
}

}  // namespace
