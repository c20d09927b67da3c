// Showing a file in its folder: the file manager over the session bus, else
// xdg-open of the folder. The file manager is a fake on a private bus; the
// opener is a script first on PATH that records its arguments.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ZLUtils/ComDef.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "tests/support/private_bus.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"

namespace fs = std::filesystem;
using zl::test::PrivateBus;
using zl::test::UiDriver;

namespace {

// The bus name that the fake file manager owns on the private bus. The ShowItems call is expected
// to go to this name.
constexpr char kFileManager[] = "org.freedesktop.FileManager1";

// Each run writes its arguments, one per line, to $FAKE_OPENER_LOG.
constexpr char kOpener[] =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$@\" > \"$FAKE_OPENER_LOG.tmp\" && mv \"$FAKE_OPENER_LOG.tmp\" "
    "\"$FAKE_OPENER_LOG\"\n";

// Sets an environment variable for the object's lifetime. On destruction it restores the earlier
// value, or unsets the variable when there was none. Only the `name` pointer is kept, so the
// string must outlive the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ShowInFolderTest : public ::testing::Test {
 protected:
  // Puts the temporary bin folder first on PATH, so the recording script is found as xdg-open. It
  // also points FAKE_OPENER_LOG at the file the script writes. temp_ is declared before path_ and
  // log_, so it exists while they are built. Both variables are restored before the folder is
  // removed.
  ShowInFolderTest()
      : path_("PATH", (temp_.path() / "bin").string() + ":" + std::getenv("PATH")),
        log_("FAKE_OPENER_LOG", (temp_.path() / "opened").string()) {
    fs::create_directories(temp_.path() / "bin");
    zl::test::WriteTextFile(temp_.path() / "bin/xdg-open", kOpener);
    // Gives the script execute permission; without it the script could not be run from PATH.
    fs::permissions(temp_.path() / "bin/xdg-open", fs::perms::owner_all);
    file_ = temp_.path() / "成品 1.mp4";
    zl::test::WriteTextFile(file_, "video");
  }

  // The opener's arguments once it ran, else nullopt after a while.
  std::optional<std::string> Opened(int waitMs = 10000) {
    const fs::path log = temp_.path() / "opened";
    // Pumps the UI loop while waiting, so work posted to the loop can run. The script writes a
    // .tmp file and then renames it, so the log only ever appears complete.
    UiDriver::PumpUntil([&] { return fs::exists(log); }, base::TimeDelta::FromMilliseconds(waitMs));
    if (!fs::exists(log)) return std::nullopt;
    return zl::test::ReadTextFile(log);
  }
  std::wstring File() const { return base::UTF8ToWide(file_.string()); }
  // The script prints one argument per line. A single folder argument therefore reads back as the
  // folder path plus a newline.
  std::string Folder() const { return temp_.path().string() + "\n"; }

  base::MessageLoopForUI loop_;
  zl::test::TempDir temp_;
  ScopedEnv path_;
  ScopedEnv log_;
  fs::path file_;
};

// The fake answers ShowItems with an empty reply. The call must reach the FileManager1 object
// path, carrying an array with the file's URI and an empty second string. The space in the file
// name is escaped as %20 in that URI.
TEST_F(ShowInFolderTest, TheFileManagerSelectsTheFile) {
  PrivateBus bus;
  ASSERT_TRUE(bus.Start());
  const ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address());
  bus.SetReply(kFileManager, "ShowItems", [](GVariant*) { return PrivateBus::Reply::Empty(); });
  ASSERT_TRUE(bus.OwnName(kFileManager));

  EXPECT_TRUE(show_file_in_folder(File()));
  const auto call = bus.WaitForCall(kFileManager, "ShowItems");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->path, "/org/freedesktop/FileManager1");
  GFile* file = g_file_new_for_path(file_.c_str());
  gchar* uri = g_file_get_uri(file);
  EXPECT_EQ(call->arguments, "(['" + std::string(uri) + "'], '')");
  EXPECT_NE(std::string(uri).find("%20"), std::string::npos);
  g_free(uri);
  g_object_unref(file);
  EXPECT_FALSE(Opened(500));  // the folder is not opened as well
}

TEST_F(ShowInFolderTest, WithoutAnAnsweringFileManagerTheFolderOpens) {
  struct Case {
    const char* name;
    bool owned;
  };
  // Covers two ways the bus call can fail. Either the name is owned but ShowItems answers with an
  // error, or nobody owns the name. Both must fall back to opening the folder. The log is removed
  // first so the previous case's record does not count.
  for (const Case& c : {Case{"refused", true}, Case{"no file manager", false}}) {
    SCOPED_TRACE(c.name);
    fs::remove(temp_.path() / "opened");
    PrivateBus bus;
    ASSERT_TRUE(bus.Start());
    const ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address());
    bus.SetReply(kFileManager, "ShowItems", [](GVariant*) {
      return PrivateBus::Reply::Error("org.freedesktop.DBus.Error.Failed", "no window");
    });
    if (c.owned) {
      ASSERT_TRUE(bus.OwnName(kFileManager));
    }
    EXPECT_TRUE(show_file_in_folder(File()));
    EXPECT_EQ(Opened(), Folder());
  }
}

TEST_F(ShowInFolderTest, WithoutASessionBusTheFolderOpens) {
  // Connecting to a socket path that does not exist fails, which leaves only the xdg-open
  // fallback.
  const ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zl-session");
  EXPECT_TRUE(show_file_in_folder(File()));
  EXPECT_EQ(Opened(), Folder());
}

// A missing file and an empty path both return false. The short wait checks that the script was
// never started.
TEST_F(ShowInFolderTest, AMissingFileShowsNothing) {
  const ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zl-session");
  EXPECT_FALSE(show_file_in_folder(File() + L".gone"));
  EXPECT_FALSE(show_file_in_folder(L""));
  EXPECT_FALSE(Opened(300));
}

}  // namespace
