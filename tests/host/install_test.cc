// `cmake --install` into a scratch prefix (with characters the menu entry must
// quote): the application-menu entry passes desktop-file-validate and names the
// installed program, its icon and its window class; the installed program,
// started headless from another working folder, loads its plug-ins from its
// own folder and builds their skins; no installed program or library searches
// any folder but its own for libraries.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/KVUploader/single_instance.h"
#include "tests/support/run_program.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zl::test::WaitUntil;

constexpr char kDesktopId[] = "com.ikavo.Zelvio";

// The keys of the entry's [Desktop Entry] group.
std::map<std::string, std::string> ReadEntry(const fs::path& file) {
  std::map<std::string, std::string> keys;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

// The single argument of an Exec value, its quoting and escapes undone.
std::string ExecArgument(const std::string& exec) {
  std::string value;  // the string value's escapes first: "\\" is one backslash
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\') ++i;
    value += exec[i];
  }
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return value;
  std::string argument;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    if (value[i] == '\\' && i + 2 < value.size()) ++i;
    argument += value[i];
  }
  return argument;
}

std::string CommandOutput(const std::vector<std::string>& argv) {
  std::string out;
  zl::test::PipedProcess process(argv);
  for (std::string line; !(line = process.ReadLine()).empty();) out += line;
  return out;
}

bool IsElf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  in.read(magic, sizeof magic);
  return in && std::string_view(magic, sizeof magic) == "\177ELF";
}

// The RPATH and RUNPATH entries of an ELF file, as `readelf -d` shows them.
std::vector<std::string> LibrarySearchPaths(const fs::path& file) {
  zl::test::PipedProcess readelf(
      {"sh", "-c", "readelf -dW \"$0\" | grep -E '\\((RPATH|RUNPATH)\\)'", file.string()});
  std::vector<std::string> paths;
  for (std::string line; !(line = readelf.ReadLine()).empty();) {
    const auto open = line.find('[');
    const auto close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) {
      paths.push_back(line);  // unparsed: shown in the failure
      continue;
    }
    std::string list = line.substr(open + 1, close - open - 1);
    for (std::size_t begin = 0;;) {
      const auto colon = list.find(':', begin);
      paths.push_back(list.substr(begin, colon - begin));
      if (colon == std::string::npos) break;
      begin = colon + 1;
    }
  }
  return paths;
}

// The installed program, started in `folder` with no display; killed if the
// test leaves before it ended.
class Installed : public zl::test::ChildProcess {
 public:
  Installed(const fs::path& program, const fs::path& folder)
      : ChildProcess({program.string()}, folder) {}
  std::string Maps() const {
    return zl::test::ReadTextFile(fs::path("/proc") / std::to_string(pid()) / "maps");
  }
};

TEST(DesktopInstallTest, InstallsAMenuEntryAndAProgramThatRunsFromItsOwnFolder) {
  const zl::test::TempDir scratch;
  const fs::path prefix = scratch.path() / "my apps $HOME";
  ASSERT_TRUE(
      zl::test::RunProgram({"sh", "-c", "\"$0\" --install \"$1\" --prefix \"$2\" >/dev/null",
                            ZL_CMAKE_COMMAND, ZL_BUILD_DIR, prefix.string()}));

  const fs::path entry = prefix / "share/applications" / (std::string(kDesktopId) + ".desktop");
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_TRUE(zl::test::RunProgram({"desktop-file-validate", entry.string()}))
      << zl::test::ReadTextFile(entry);
  std::map<std::string, std::string> keys = ReadEntry(entry);
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["Name"], "Zelvio");
  EXPECT_EQ(keys["StartupWMClass"], ZL_MAIN_WINDOW_CLASS);
  EXPECT_NE(keys["Categories"].find("AudioVideo;"), std::string::npos);
  const fs::path program = ExecArgument(keys["Exec"]);
  EXPECT_EQ(program, prefix / "lib/zelvio/bin/KVUploader") << keys["Exec"];
  const fs::path icon = prefix / "share/icons/hicolor/64x64/apps" / (keys["Icon"] + ".png");
  ASSERT_TRUE(fs::exists(icon)) << icon;
  EXPECT_EQ(CommandOutput({"identify", "-format", "%wx%h", icon.string()}), "64x64");
  for (const char* staged : {"bin/libZLMain.so", "bin/libZLUpload.so", "bin/libZLMV.so",
                             "bin/server.ini", "skin/ZLMain/main.xml", "data/fixedConfig.json"})
    EXPECT_TRUE(fs::exists(prefix / "lib/zelvio" / staged)) << staged;

  // A library search path outside the program folder (the build tree, say)
  // would let whoever can create it plant libraries into the installed
  // programs, the updater that runs as root among them.
  int elf_files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(prefix / "lib/zelvio")) {
    if (!entry.is_regular_file() || !IsElf(entry.path())) continue;
    ++elf_files;
    for (const std::string& path : LibrarySearchPaths(entry.path()))
      EXPECT_EQ(path, "$ORIGIN") << entry.path();
  }
  EXPECT_GT(elf_files, 10) << "the installed programs and libraries were not found";

  // Started headless from elsewhere, as a menu would start it.
  const zl::test::ScopedUserEnvironment user;
  fs::create_directories(user.runtime_dir());
  fs::permissions(user.runtime_dir(), fs::perms::owner_all);
  const zl::test::ScopedEnvVar no_display("DISPLAY", std::nullopt);
  const zl::test::ScopedEnvVar headless("ZL_UI_BACKEND", "headless");
  const zl::test::ScopedEnvVar no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  Installed client(program, scratch.path());
  ASSERT_GT(client.pid(), 0);
  const fs::path socket = user.runtime_dir() / "KVUploader.sock";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket) || client.ExitCode(); }, 60s));
  ASSERT_FALSE(client.ExitCode()) << "the installed program ended with " << *client.ExitCode();
  // Its main window answers once the plug-ins are loaded.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return kvuploader::SendToRunningInstance(socket.string(), {"update", "1"});
      },
      60s));
  const std::string maps = client.Maps();
  for (const char* plugin : {"libZLMain.so", "libZLUpload.so", "libZLMV.so"})
    EXPECT_NE(maps.find((prefix / "lib/zelvio/bin" / plugin).string()), std::string::npos)
        << plugin << " is not loaded from the installed folder";
  EXPECT_EQ(maps.find(ZL_STAGE_DIR), std::string::npos) << "something is loaded from the stage";

  ASSERT_EQ(kill(client.pid(), SIGTERM), 0);
  ASSERT_TRUE(WaitUntil([&] { return client.ExitCode().has_value(); }, 60s));
  EXPECT_EQ(*client.ExitCode(), 0);
  // The pages of the main window and of both plug-ins' tabs were built from
  // their skins (a page is closed only once it was made).
  std::string log;
  for (const auto& file :
       fs::directory_iterator(user.data_home() / "IKAVO Video/Zelvio/logs/framework"))
    log += zl::test::ReadTextFile(file.path());
  for (const char* page :
       {"close page: main.xml", "close page: main_upload.xml", "close page: main_maker.xml"})
    EXPECT_NE(log.find(page), std::string::npos) << page;
}

}  // namespace
