// The host program on a real X display: its main window shows and paints, its
// tray icon docks in a system tray, and "退出" from the tray menu ends the
// program cleanly with its settings saved. Under a window manager (openbox on
// a display of its own) the caption moves the window, and the manager's
// minimise, restore and close work; the close hides the window only while a
// tray shows its icon (an XEmbed tray, or a StatusNotifierWatcher on the
// session bus, tests/host/sni_watcher.cc), and minimises it otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/KVUploader/single_instance.h"
#include "platform/netvane/netvane.h"
#include "tests/host/signed_in_client.h"
#include "tests/host/stalled_peer.h"
#include "tests/support/display_lock.h"
#include "tests/support/private_bus.h"
#include "tests/support/run_program.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait.h"

// Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Generous: CI runs the display tests in parallel on a small machine.
constexpr seconds kWindowTimeout{30};
constexpr seconds kTrayTimeout{30};
constexpr seconds kMenuTimeout{30};
// A sanitized client's exit (its leak check included) takes many seconds on a
// loaded core.
constexpr seconds kExitTimeout{60};

using zl::test::WaitUntil;

// Runs a program to its end; its standard output goes to `out` when given.
// Answers the exit status, or -1 when it could not run or was killed.
int RunProgram(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int pipe_fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) {
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  }
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (out) {
    close(pipe_fds[1]);
    char buffer[256];
    ssize_t n = 0;
    while (spawned == 0 && (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
      out->append(buffer, n);
    close(pipe_fds[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The staged host program; killed if the test leaves before it ended.
class Client : public zl::test::ChildProcess {
 public:
  Client() : ChildProcess({std::string(ZL_STAGE_DIR) + "/bin/KVUploader"}) {}
};

// A minimal system tray: owns the screen's tray selection and docks icons
// (XEMBED) in its own small window in the screen's bottom-right corner.
class SystemTray {
 public:
  static constexpr int kIconSize = 24;

  SystemTray() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    // Windows of the client may go away while they are examined.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const int screen = DefaultScreen(display_);
    const std::string selection_name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    selection_ = Intern(selection_name.c_str());
    opcode_ = Intern("_NET_SYSTEM_TRAY_OPCODE");
    xembed_ = Intern("_XEMBED");

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x3c6e9f;
    constexpr int kSize = 2 * kIconSize;
    window_ = XCreateWindow(
        display_, RootWindow(display_, screen), DisplayWidth(display_, screen) - kSize - 8,
        DisplayHeight(display_, screen) - kSize - 8, kSize, kSize, 0, CopyFromParent, InputOutput,
        CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    long horizontal = 0;
    XChangeProperty(display_, window_, Intern("_NET_SYSTEM_TRAY_ORIENTATION"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&horizontal), 1);
    XMapRaised(display_, window_);
    XSetSelectionOwner(display_, selection_, window_, CurrentTime);
    if (XGetSelectionOwner(display_, selection_) != window_) return;

    // Clients waiting for a tray learn of it from this announcement.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = RootWindow(display_, screen);
    event.xclient.message_type = Intern("MANAGER");
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = static_cast<long>(selection_);
    event.xclient.data.l[2] = static_cast<long>(window_);
    XSendEvent(display_, RootWindow(display_, screen), False, StructureNotifyMask, &event);
    XFlush(display_);
    owned_ = true;
  }
  ~SystemTray() {
    if (display_) XCloseDisplay(display_);
  }
  SystemTray(const SystemTray&) = delete;
  SystemTray& operator=(const SystemTray&) = delete;

  bool ready() const { return owned_; }
  Display* display() const { return display_; }
  ::Atom Intern(const char* name) const { return XInternAtom(display_, name, False); }

  // Serves dock requests that have arrived.
  void Pump() {
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == ClientMessage && event.xclient.message_type == opcode_ &&
          event.xclient.data.l[1] == 0 /* request dock */)
        Dock(static_cast<Window>(event.xclient.data.l[2]));
      else if (event.type == DestroyNotify && event.xdestroywindow.window == icon_)
        icon_ = 0;
    }
  }

  // The docked icon once it is shown, or 0.
  Window VisibleIcon() const {
    XWindowAttributes attributes;
    if (!icon_ || !XGetWindowAttributes(display_, icon_, &attributes)) return 0;
    return attributes.map_state == IsViewable ? icon_ : 0;
  }

  void Raise() {
    XRaiseWindow(display_, window_);
    XFlush(display_);
  }

 private:
  void Dock(Window icon) {
    icon_ = icon;
    XSelectInput(display_, icon, StructureNotifyMask);
    // The icon goes back to the root window, not away, if the tray ends first.
    XAddToSaveSet(display_, icon);
    XReparentWindow(display_, icon, window_, kIconSize / 2, kIconSize / 2);
    XResizeWindow(display_, icon, kIconSize, kIconSize);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = icon;
    event.xclient.message_type = xembed_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 0;  // embedded notify
    event.xclient.data.l[3] = static_cast<long>(window_);
    XSendEvent(display_, icon, False, NoEventMask, &event);
    XMapWindow(display_, icon);
    XFlush(display_);
  }

  Display* display_;
  ::Atom selection_ = 0;
  ::Atom opcode_ = 0;
  ::Atom xembed_ = 0;
  Window window_ = 0;
  Window icon_ = 0;
  bool owned_ = false;
};

// The viewable top-level windows of a process (by _NET_WM_PID), largest
// first: only its pop-up menus when `popup_menus` is set, otherwise all but
// those.
std::vector<Window> WindowsOf(Display* display, pid_t pid, bool popup_menus) {
  const auto intern = [&](const char* name) { return XInternAtom(display, name, False); };
  const ::Atom pid_atom = intern("_NET_WM_PID");
  const ::Atom type_atom = intern("_NET_WM_WINDOW_TYPE");
  const ::Atom menu_atom = intern("_NET_WM_WINDOW_TYPE_POPUP_MENU");
  const auto cardinal = [&](Window window, ::Atom property, ::Atom type) -> std::optional<long> {
    ::Atom actual = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::optional<long> value;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &count,
                           &remaining, &data) == Success &&
        data && count == 1 && format == 32)
      value = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return value;
  };

  std::vector<std::pair<long, Window>> found;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return {};
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable)
      continue;
    if (cardinal(children[i], pid_atom, XA_CARDINAL) != pid) continue;
    const bool menu = cardinal(children[i], type_atom, XA_ATOM) == static_cast<long>(menu_atom);
    if (menu != popup_menus) continue;
    found.emplace_back(static_cast<long>(attributes.width) * attributes.height, children[i]);
  }
  if (children) XFree(children);
  std::sort(found.begin(), found.end(), std::greater<>());
  std::vector<Window> windows;
  for (const auto& [area, window] : found) windows.push_back(window);
  return windows;
}

// The number of colours in a picture file, or 0 when it cannot be read.
long ColoursIn(const fs::path& picture) {
  std::string out;
  if (RunProgram({"convert", picture.string(), "-format", "%k", "info:"}, &out) != 0) return 0;
  return std::strtol(out.c_str(), nullptr, 10);
}

bool SaveScreenshot(Window window, const fs::path& picture) {
  return RunProgram({"sh", "-c", "xwd -silent -id \"$1\" | convert xwd:- \"$2\"", "screenshot",
                     std::to_string(window), picture.string()}) == 0;
}

// Does `act`, then waits for `done`; does it again while `done` does not come
// within a few seconds (a click can come before the window takes input), up
// to the window ceiling.
bool ActUntil(const std::function<void()>& act, const std::function<bool()>& done) {
  constexpr seconds kActAgainAfter{3};
  const auto deadline = Clock::now() + kWindowTimeout;
  do {
    act();
    if (WaitUntil(done, kActAgainAfter)) return true;
  } while (Clock::now() < deadline);
  return false;
}

bool ClickAt(Window window, int x, int y) {
  return RunProgram({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x),
                     std::to_string(y), "click", "1"}) == 0;
}

// Clicks `x`,`y` of `window` until `shown` names a window; that window, or 0
// when none came.
Window ClickUntilShown(Window window, int x, int y, const std::function<Window()>& shown) {
  Window found = 0;
  ActUntil([&] { ClickAt(window, x, y); }, [&] { return (found = shown()) != 0; });
  return found;
}

// The first window the client `pid` shows, once it shows one; 0 when none came.
Window MainWindowOf(Display* display, pid_t pid) {
  Window main_window = 0;
  WaitUntil(
      [&] {
        const std::vector<Window> windows = WindowsOf(display, pid, false);
        main_window = windows.empty() ? 0 : windows.front();
        return main_window != 0;
      },
      kWindowTimeout);
  return main_window;
}

// Whether a log file below `root` holds `text`.
bool LogHas(const fs::path& root, const std::string& text) {
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(root, error))
    if (entry.path().extension() == ".log" &&
        zl::test::ReadTextFile(entry.path()).find(text) != std::string::npos)
      return true;
  return false;
}

// Waits for the client's icon in the tray and opens its menu with a right
// click.
::testing::AssertionResult OpenTrayMenu(SystemTray& tray, pid_t pid) {
  const auto pump = [&] { tray.Pump(); };
  Window icon = 0;
  if (!WaitUntil([&] { return (icon = tray.VisibleIcon()) != 0; }, kTrayTimeout, pump))
    return ::testing::AssertionFailure() << "no tray icon docked";
  tray.Raise();
  // The menu opens on the button's release and stays open after it.
  if (RunProgram({"xdotool", "mousemove", "--window", std::to_string(icon),
                  std::to_string(SystemTray::kIconSize / 2),
                  std::to_string(SystemTray::kIconSize / 2), "click", "3"}) != 0)
    return ::testing::AssertionFailure() << "xdotool failed";
  if (!WaitUntil([&] { return !WindowsOf(tray.display(), pid, true).empty(); }, kMenuTimeout, pump))
    return ::testing::AssertionFailure() << "the tray menu is not open after the right click";
  return ::testing::AssertionSuccess();
}

// The client on the shared test display, in a fresh profile, one test at a time.
class KVUploaderDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display (run under xvfb-run)";
    ASSERT_TRUE(lock_.held());
    fs::create_directories(environment_.runtime_dir());
    fs::permissions(environment_.runtime_dir(), fs::perms::owner_all);
    setenv("ZL_UI_BACKEND", "gtk", 1);
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus on the test display
  }

  zl::test::DisplayLock lock_;
  zl::test::ScopedUserEnvironment environment_;
  // No session bus: no StatusNotifierWatcher, whatever the machine runs.
  zl::test::ScopedEnvVar no_bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"};
};

TEST_F(KVUploaderDisplayTest, MainWindowShowsAndTheTrayMenuExitQuitsCleanly) {
  // The tray is there first, as on a desktop.
  SystemTray tray;
  ASSERT_TRUE(tray.ready()) << "the system tray selection is taken";
  Client client;
  ASSERT_GT(client.pid(), 0);
  const auto pump = [&] { tray.Pump(); };

  Window main_window = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::vector<Window> windows = WindowsOf(tray.display(), client.pid(), false);
        main_window = windows.empty() ? 0 : windows.front();
        return main_window != 0 || client.ExitCode();
      },
      kWindowTimeout, pump))
      << "the main window did not show";
  ASSERT_FALSE(client.ExitCode()) << "the client ended with " << *client.ExitCode();

  // Painting follows the mapping: a picture of one colour is not painted yet.
  const fs::path shot = ZL_MAIN_WINDOW_SHOT;
  fs::remove(shot);
  long colours = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        colours = SaveScreenshot(main_window, shot) ? ColoursIn(shot) : 0;
        return colours > 1;
      },
      kWindowTimeout, pump))
      << "colours in the screenshot: " << colours;
  std::cout << "main window screenshot: " << shot.string() << " (" << colours << " colours)"
            << std::endl;

  ASSERT_TRUE(OpenTrayMenu(tray, client.pid()));
  // The last item is "退出"; End selects it wherever the pointer rests.
  ASSERT_EQ(RunProgram({"xdotool", "key", "End"}), 0);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);

  ASSERT_TRUE(WaitUntil([&] { return client.ExitCode().has_value(); }, kExitTimeout, pump))
      << "the client did not end after the tray menu's exit";
  EXPECT_EQ(*client.ExitCode(), 0);
  EXPECT_TRUE(fs::exists(environment_.data_home() / "IKAVO Video/Zelvio/varConfig.json"));
}

// SIGTERM while the tray menu is open (GTK's menu, holding the pointer and
// keyboard): the quit closes the menu and the client ends with status 0.
TEST_F(KVUploaderDisplayTest, SigtermWithTheTrayMenuOpenEndsTheClient) {
  SystemTray tray;
  ASSERT_TRUE(tray.ready()) << "the system tray selection is taken";
  Client client;
  ASSERT_GT(client.pid(), 0);
  ASSERT_TRUE(OpenTrayMenu(tray, client.pid()));
  const auto signalled = Clock::now();
  ASSERT_EQ(kill(client.pid(), SIGTERM), 0);
  ASSERT_TRUE(
      WaitUntil([&] { return client.ExitCode().has_value(); }, kExitTimeout, [&] { tray.Pump(); }))
      << "the client still runs with its tray menu open after SIGTERM";
  std::cout << "the client ended "
            << std::chrono::duration<double>(Clock::now() - signalled).count()
            << " s after SIGTERM, with the tray menu open" << std::endl;
  EXPECT_EQ(client.ExitCode(), 0);
}

// The entries of `folder` whose names begin with "zl-tray-".
std::set<std::string> TrayFolders(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().filename().string().rfind("zl-tray-", 0) == 0)
      names.insert(entry.path().filename().string());
  return names;
}

// The tray's picture folder goes with a clean exit. At the start, a picture
// folder that no running tray holds (left by a run that did not end cleanly)
// is removed; the one of a tray that runs stays, as do links, other users'
// folders and other names.
TEST_F(KVUploaderDisplayTest, TheTrayPictureFolderGoesAtExitAndOneLeftBehindAtTheNextStart) {
  const fs::path runtime = environment_.runtime_dir();
  fs::create_directories(runtime / "zl-tray-Crash1");
  zl::test::WriteTextFile(runtime / "zl-tray-Crash1/icon-1-1.png", "picture");
  // Held as a running tray holds its folder: locked with flock.
  fs::create_directories(runtime / "zl-tray-Live01");
  const int live = open((runtime / "zl-tray-Live01").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX | LOCK_NB), 0);
  const fs::path elsewhere = environment_.data_home() / "elsewhere";
  fs::create_directories(elsewhere);
  zl::test::WriteTextFile(elsewhere / "kept.txt", "kept");
  fs::create_directory_symlink(elsewhere, runtime / "zl-tray-Link01");
  fs::create_directories(runtime / "zl-tray-Short");
  fs::create_directories(runtime / "zl-tray-Longer1");
  if (geteuid() == 0) {
    fs::create_directories(runtime / "zl-tray-Other1");
    ASSERT_EQ(chown((runtime / "zl-tray-Other1").c_str(), 65534, 65534), 0);
  }
  std::set<std::string> kept = TrayFolders(runtime);
  kept.erase("zl-tray-Crash1");

  Client client;
  ASSERT_GT(client.pid(), 0);
  std::set<std::string> now;
  std::vector<std::string> own;
  ASSERT_TRUE(WaitUntil(
      [&] {
        now = TrayFolders(runtime);
        own.clear();
        std::set_difference(now.begin(), now.end(), kept.begin(), kept.end(),
                            std::back_inserter(own));
        return own.size() == 1 && own[0] != "zl-tray-Crash1";
      },
      kTrayTimeout))
      << "the client made no picture folder, or the one left behind is still there (" << now.size()
      << " folders)";
  EXPECT_TRUE(fs::is_directory(runtime / own[0]));
  EXPECT_TRUE(std::includes(now.begin(), now.end(), kept.begin(), kept.end()));
  EXPECT_TRUE(fs::exists(elsewhere / "kept.txt"));

  ASSERT_EQ(kill(client.pid(), SIGTERM), 0);
  ASSERT_TRUE(WaitUntil([&] { return client.ExitCode().has_value(); }, kExitTimeout));
  EXPECT_EQ(client.ExitCode(), 0);
  EXPECT_FALSE(fs::exists(runtime / own[0])) << "the picture folder outlived a clean exit";
  EXPECT_EQ(TrayFolders(runtime), kept);
  EXPECT_TRUE(fs::exists(elsewhere / "kept.txt"));
  close(live);
}

// The window's pixels as the X server holds them; empty when it cannot read them.
std::string PixelsOf(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return {};
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return {};
  std::string pixels(image->data, static_cast<size_t>(image->bytes_per_line) * image->height);
  XDestroyImage(image);
  return pixels;
}

// The picture of `window` once it has stayed the same for a second of
// captures: the page has settled (sign-in check, first layout).
std::string SteadyPicture(Display* display, Window window) {
  std::string last = PixelsOf(display, window);
  int unchanged = 0;
  WaitUntil(
      [&] {
        std::this_thread::sleep_for(milliseconds(100));  // spaces the captures
        std::string now = PixelsOf(display, window);
        unchanged = now == last ? unchanged + 1 : 0;
        last = std::move(now);
        return unchanged >= 10;
      },
      kWindowTimeout);
  return last;
}

// Peers that connect to the instance socket and stall do not stop the window:
// a click is painted while stalled peers keep coming. Each peer may hold its
// connection until the instance deadline; new ones arrive before the newest
// is half that old, so a window that waited for them could never paint the
// click, however long painting takes on a slow machine.
TEST_F(KVUploaderDisplayTest, TheWindowPaintsAClickWhilePeersStall) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Client client;
  ASSERT_GT(client.pid(), 0);

  Window main_window = 0;
  const auto painted = [&] {
    const std::vector<Window> windows = WindowsOf(display, client.pid(), false);
    main_window = windows.empty() ? 0 : windows.front();
    const std::string pixels = main_window ? PixelsOf(display, main_window) : std::string();
    return pixels.size() > 4 && pixels.find_first_not_of(pixels.substr(0, 4)) != std::string::npos;
  };
  ASSERT_TRUE(WaitUntil(painted, kWindowTimeout)) << "the main window did not paint";
  const std::string before = SteadyPicture(display, main_window);

  const fs::path socket = environment_.runtime_dir() / "KVUploader.sock";
  ASSERT_TRUE(fs::exists(socket));
  const uint32_t length = 100;
  const std::string partial = std::string(reinterpret_cast<const char*>(&length), 4) + "cmd";
  std::vector<int> stalled;
  Clock::time_point newest;
  const auto more_peers = [&] {
    if (!stalled.empty() && Clock::now() - newest < kvuploader::kInstanceDeadline / 4) return;
    for (int i = 0; i < 3; ++i) {
      stalled.push_back(zl::test::ConnectAndStall(socket, stalled.size() % 2 ? partial : ""));
      ASSERT_GE(stalled.back(), 0);
    }
    newest = Clock::now();
  };
  more_peers();

  // The "创作" tab's button in the caption bar.
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--window", std::to_string(main_window), "214",
                        "36", "click", "1"}),
            0);
  EXPECT_TRUE(WaitUntil([&] { return PixelsOf(display, main_window) != before; }, kWindowTimeout,
                        more_peers))
      << "the click was not painted while peers stalled";
  for (int fd : stalled) close(fd);
  XCloseDisplay(display);
  kill(client.pid(), SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return client.ExitCode().has_value(); }, kExitTimeout));
  EXPECT_EQ(client.ExitCode(), 0);
}

// The client signed in to a simulator account, on the shared display.
class KVUploaderSignedInDisplayTest : public KVUploaderDisplayTest {
 protected:
  void SetUp() override {
    KVUploaderDisplayTest::SetUp();
    ASSERT_TRUE(sim_.ok());
    sim_.InstallClientCopy(program_dir_);
    ASSERT_NO_FATAL_FAILURE(
        zl::test::RememberNewSession(sim_, "30300002", environment_.data_home()));
  }
  std::string program() const { return (program_dir_ / "bin/KVUploader").string(); }

  zl::test::SimulatorProcess sim_;
  zl::test::ScopedEnvVar ca_{"ZL_CA_FILE", sim_.ca_file()};
  zl::test::TempDir scratch_;
  const fs::path program_dir_ = scratch_.path() / "program";
};

// A point inside the upload tab's "添加视频" (180 pixels wide, in the primary
// buttons' colour) in a window's picture, if it shows.
std::optional<std::pair<int, int>> AddVideoButton(Display* display, Window window) {
  constexpr unsigned long kPrimary = 0x00A0E9;
  constexpr int kWidth = 180;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  std::optional<std::pair<int, int>> found;
  for (int y = 0; y < attributes.height && !found; ++y) {
    int run = 0;
    for (int x = 0; x <= attributes.width && !found; ++x) {
      if (x < attributes.width && (XGetPixel(image, x, y) & 0xFFFFFF) == kPrimary) {
        ++run;
      } else {
        // The top rows are shorter (round corners); a row of the full width
        // lies a few pixels below the top.
        if (run == kWidth) found = std::make_pair(x - kWidth / 2, y + 8);
        run = 0;
      }
    }
  }
  XDestroyImage(image);
  return found;
}

// SIGTERM while the add-video file chooser (GTK's own dialog) is open: the
// quit closes the chooser as cancelled and the client ends with status 0, as
// it does without the chooser, its settings saved on the way out.
TEST_F(KVUploaderSignedInDisplayTest, SigtermWithTheFileChooserOpenEndsTheClient) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  zl::test::ChildProcess client({program()});
  ASSERT_GT(client.pid(), 0);
  const Window main_window = MainWindowOf(display, client.pid());
  ASSERT_NE(main_window, 0u) << "the main window did not show";
  // Once the client says its upload list is ready it is signed in; until it
  // has the categories as well, the button shows a tip instead of the
  // chooser, so it is clicked until the chooser opens.
  ASSERT_TRUE(WaitUntil([&] { return LogHas(environment_.home(), "upload list ready"); }));
  std::optional<std::pair<int, int>> button;
  ASSERT_TRUE(WaitUntil([&] { return (button = AddVideoButton(display, main_window)).has_value(); },
                        kWindowTimeout))
      << "the upload page shows no \"添加视频\"";
  ASSERT_NE(ClickUntilShown(main_window, button->first, button->second,
                            [&] {
                              const std::vector<Window> windows =
                                  WindowsOf(display, client.pid(), false);
                              return windows.size() > 1 ? windows.back() : Window{0};
                            }),
            0u)
      << "the file chooser did not open";
  XCloseDisplay(display);

  const auto signalled = Clock::now();
  ASSERT_EQ(kill(client.pid(), SIGTERM), 0);
  ASSERT_TRUE(WaitUntil([&] { return client.ExitCode().has_value(); }, kExitTimeout))
      << "the client still runs with the chooser open after SIGTERM";
  std::cout << "the client ended "
            << std::chrono::duration<double>(Clock::now() - signalled).count()
            << " s after SIGTERM, with the file chooser open" << std::endl;
  EXPECT_EQ(client.ExitCode(), 0);
  EXPECT_TRUE(fs::exists(environment_.data_home() / "IKAVO Video/Zelvio/varConfig.json"));
  EXPECT_TRUE(LogHas(environment_.home(), "file dialog closed by the quit: cancelled"))
      << "no chooser was open at the quit";
}

// A private X display that openbox manages: what only a window manager does
// (moves begun from the caption, minimise and restore, close) is tested on
// it, away from the shared display of the other display tests.
// WM_STATE values.
constexpr long kNormalState = 1;
constexpr long kIconicState = 3;

class ManagedDisplay {
 public:
  ManagedDisplay() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    char* xvfb_argv[] = {const_cast<char*>("Xvfb"),
                         const_cast<char*>("-displayfd"),
                         const_cast<char*>("3"),
                         const_cast<char*>("-screen"),
                         const_cast<char*>("0"),
                         const_cast<char*>("1280x900x24"),
                         const_cast<char*>("-nolisten"),
                         const_cast<char*>("tcp"),
                         nullptr};
    const int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, xvfb_argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (spawned == 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (spawned != 0 || number.empty()) return;
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) return;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    char* wm_argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
    if (posix_spawnp(&manager_, "openbox", nullptr, nullptr, wm_argv, environ) != 0) return;
    ready_ = WaitUntil([&] { return RootWindowProperty("_NET_SUPPORTING_WM_CHECK") != 0; },
                       kWindowTimeout);
  }
  ~ManagedDisplay() {
    if (display_) XCloseDisplay(display_);
    for (pid_t pid : {manager_, server_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  ManagedDisplay(const ManagedDisplay&) = delete;
  ManagedDisplay& operator=(const ManagedDisplay&) = delete;

  bool ready() const { return ready_; }
  Display* display() const { return display_; }
  ::Atom Intern(const char* name) const { return XInternAtom(display_, name, False); }

  // The client windows the manager lists for the process, largest first.
  std::vector<Window> ClientWindowsOf(pid_t pid) const {
    std::vector<std::pair<long, Window>> found;
    for (Window window :
         Longs<Window>(DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW)) {
      const std::vector<long> owner = Longs<long>(window, "_NET_WM_PID", XA_CARDINAL);
      XWindowAttributes attributes;
      if (owner.size() != 1 || owner[0] != pid ||
          !XGetWindowAttributes(display_, window, &attributes))
        continue;
      found.emplace_back(static_cast<long>(attributes.width) * attributes.height, window);
    }
    std::sort(found.begin(), found.end(), std::greater<>());
    std::vector<Window> windows;
    for (const auto& [area, window] : found) windows.push_back(window);
    return windows;
  }

  // WM_STATE as the manager sets it: 1 normal, 3 minimised; 0 without one.
  long WmState(Window window) const {
    const std::vector<long> state = Longs<long>(window, "WM_STATE", Intern("WM_STATE"));
    return state.empty() ? 0 : state[0];
  }

  bool Viewable(Window window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) &&
           attributes.map_state == IsViewable;
  }

  // The window's top-left corner on the screen.
  std::pair<int, int> Position(Window window) const {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y};
  }

  std::string Title(Window window) const {
    ::Atom actual = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display_, window, Intern("_NET_WM_NAME"), 0, 1024, False,
                           Intern("UTF8_STRING"), &actual, &format, &count, &remaining,
                           &data) == Success &&
        data && format == 8)
      title.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return title;
  }

  Window ActiveWindow() const { return RootWindowProperty("_NET_ACTIVE_WINDOW"); }

  // Whether the manager lists the window among its clients (a hidden window
  // is withdrawn; a minimised one stays).
  bool Listed(Window window) const {
    const std::vector<Window> clients =
        Longs<Window>(DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW);
    return std::find(clients.begin(), clients.end(), window) != clients.end();
  }

  bool HasNetWmState(Window window, const char* state) const {
    const std::vector<::Atom> states = Longs<::Atom>(window, "_NET_WM_STATE", XA_ATOM);
    return std::find(states.begin(), states.end(), Intern(state)) != states.end();
  }

  // The class part of WM_CLASS.
  std::string WindowClass(Window window) const {
    XClassHint hint{};
    if (!XGetClassHint(display_, window, &hint)) return {};
    std::string name = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return name;
  }

  // From now on, queues for WaitForEvent the crossings of `window` (a pointer
  // grab that another client takes sends it a leave of mode NotifyGrab) and
  // the requests that clients send the manager (ClientMessage on the root).
  void Watch(Window window) const {
    XSelectInput(display_, window, EnterWindowMask | LeaveWindowMask);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }

  // Waits for a queued event that `match` takes; each event is looked at once.
  bool WaitForEvent(const std::function<bool(const XEvent&)>& match) const {
    bool seen = false;
    return WaitUntil(
        [&] {
          while (!seen && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            seen = match(event);
          }
          return seen;
        },
        kWindowTimeout);
  }

  // Where the pointer is on the screen.
  std::pair<int, int> Pointer() const {
    Window root = 0, child = 0;
    int x = 0, y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &window_x,
                  &window_y, &mask);
    return {x, y};
  }

  // What a task bar's close does: asks the manager to close the window.
  void RequestClose(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern("_NET_CLOSE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // from a pager or task bar
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  }

 private:
  template <typename T>
  std::vector<T> Longs(Window window, const char* property, ::Atom type) const {
    ::Atom actual = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<T> values;
    if (XGetWindowProperty(display_, window, Intern(property), 0, 1024, False, type, &actual,
                           &format, &count, &remaining, &data) == Success &&
        data && format == 32) {
      const long* longs = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i < count; ++i) values.push_back(static_cast<T>(longs[i]));
    }
    if (data) XFree(data);
    return values;
  }
  Window RootWindowProperty(const char* property) const {
    const std::vector<Window> values =
        Longs<Window>(DefaultRootWindow(display_), property, XA_WINDOW);
    return values.empty() ? 0 : values[0];
  }

  pid_t server_ = -1;
  pid_t manager_ = -1;
  std::string name_;
  Display* display_ = nullptr;
  bool ready_ = false;
};

class KVUploaderManagedDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wm_.ready()) << "no X display with openbox (scripts/install-deps installs it)";
    fs::create_directories(environment_.runtime_dir());
    fs::permissions(environment_.runtime_dir(), fs::perms::owner_all);
    setenv("ZL_UI_BACKEND", "gtk", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
  }

  fs::path SettingsFile() const {
    return environment_.data_home() / "IKAVO Video/Zelvio/varConfig.json";
  }

  // The client's main window once the manager shows it normally.
  Window WaitForMainWindow(Client& client) {
    Window main_window = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
          const std::vector<Window> windows = wm_.ClientWindowsOf(client.pid());
          main_window = windows.empty() ? 0 : windows.front();
          return (main_window && wm_.WmState(main_window) == kNormalState &&
                  wm_.Viewable(main_window)) ||
                 client.ExitCode();
        },
        kWindowTimeout))
        << "the main window did not show";
    return client.ExitCode() ? 0 : main_window;
  }

  bool WaitForState(Window window, long state) {
    return WaitUntil([&] { return wm_.WmState(window) == state; }, kWindowTimeout);
  }

  // The window has the focus the client asked for at its start (until then a
  // minimised window would be shown again by that request).
  bool WaitActive(Window window) {
    return WaitUntil([&] { return wm_.ActiveWindow() == window; }, kWindowTimeout);
  }

  // The window shows normally again (as a task bar's click makes it).
  bool Activate(Window window) {
    return RunProgram({"xdotool", "windowactivate", std::to_string(window)}) == 0 &&
           WaitUntil([&] { return wm_.WmState(window) == kNormalState && wm_.Viewable(window); },
                     kWindowTimeout);
  }

  // Hidden: withdrawn from the manager, not minimised.
  bool WaitHidden(Window window) {
    return WaitUntil([&] { return !wm_.Listed(window) && !wm_.Viewable(window); }, kWindowTimeout);
  }

  // Minimised where the task bar shows it: iconic, _NET_WM_STATE_HIDDEN, and
  // still one of the manager's clients.
  bool WaitMinimised(Window window) {
    return WaitUntil(
        [&] {
          return wm_.WmState(window) == kIconicState &&
                 wm_.HasNetWmState(window, "_NET_WM_STATE_HIDDEN") && wm_.Listed(window);
        },
        kWindowTimeout);
  }

  // Closes the window until it hides: the client learns of a tray that has
  // just come a moment later, and meanwhile the close minimises.
  bool CloseUntilHidden(Window window, const std::function<void()>& between = {}) {
    return WaitUntil(
        [&] {
          wm_.RequestClose(window);
          if (WaitUntil([&] { return !wm_.Listed(window) && !wm_.Viewable(window); }, seconds(2),
                        between))
            return true;
          if (wm_.WmState(window) == kIconicState) Activate(window);
          return false;
        },
        kWindowTimeout, between);
  }

  void Quit(Client& client) {
    ASSERT_EQ(kill(client.pid(), SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return client.ExitCode().has_value(); }, kExitTimeout));
    EXPECT_EQ(*client.ExitCode(), 0);
  }

  zl::test::ScopedUserEnvironment environment_;
  zl::test::ScopedEnvVar no_bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"};
  ManagedDisplay wm_;
};

TEST_F(KVUploaderManagedDisplayTest, CaptionMovesTheWindowAndTheManagersButtonsWork) {
  // Closing quits with this setting.
  fs::create_directories(SettingsFile().parent_path());
  zl::test::WriteTextFile(SettingsFile(), "{\"sys\": {\"minOnClose\": false}}\n");
  Client client;
  ASSERT_GT(client.pid(), 0);
  const Window main_window = WaitForMainWindow(client);
  ASSERT_NE(main_window, 0u);
  EXPECT_EQ(wm_.Title(main_window), "Zelvio");
  // The class the application-menu entry names (StartupWMClass).
  EXPECT_EQ(wm_.WindowClass(main_window), ZL_MAIN_WINDOW_CLASS);

  // A drag from the caption's bare part (left of the toolbar) moves the window.
  // Each step waits for the state the next needs: on a loaded machine the
  // client takes the press late, and the manager takes the pointer later
  // still; motion before that is lost to the manager, and a release that
  // reaches the client first cancels the move.
  const auto [x, y] = wm_.Position(main_window);
  wm_.Watch(main_window);
  ASSERT_EQ(
      RunProgram({"xdotool", "mousemove", "--window", std::to_string(main_window), "60", "35"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return wm_.Pointer() == std::pair(x + 60, y + 35); }))
      << "the pointer is not on the caption";
  ASSERT_EQ(RunProgram({"xdotool", "mousedown", "1"}), 0);
  const ::Atom moveResize = wm_.Intern("_NET_WM_MOVERESIZE");
  ASSERT_TRUE(wm_.WaitForEvent([&](const XEvent& event) {
    return event.type == ClientMessage && event.xclient.window == main_window &&
           event.xclient.message_type == moveResize;
  })) << "the client did not hand the press on the caption to the manager";
  ASSERT_TRUE(wm_.WaitForEvent([&](const XEvent& event) {
    return event.type == LeaveNotify && event.xcrossing.window == main_window &&
           event.xcrossing.mode == NotifyGrab;
  })) << "the manager did not take the pointer for the move";
  std::pair<int, int> moved;
  for (int step = 1; step <= 10; ++step) {
    ASSERT_EQ(RunProgram({"xdotool", "mousemove_relative", "--", "10", "8"}), 0);
    EXPECT_TRUE(WaitUntil(
        [&] {
          moved = wm_.Position(main_window);
          return moved == std::pair(x + 10 * step, y + 8 * step);
        },
        kWindowTimeout))
        << "step " << step << ": from " << x << "," << y << " to " << moved.first << ","
        << moved.second;
  }
  ASSERT_EQ(RunProgram({"xdotool", "mouseup", "1"}), 0);
  EXPECT_TRUE(wm_.WaitForEvent([&](const XEvent& event) {
    return event.type == EnterNotify && event.xcrossing.window == main_window &&
           event.xcrossing.mode == NotifyUngrab;
  })) << "the manager kept the pointer after the release";
  EXPECT_EQ(wm_.Position(main_window), std::pair(x + 100, y + 80));

  // The manager minimises and restores; the window's own "minbtn" minimises too.
  ASSERT_EQ(RunProgram({"xdotool", "windowminimize", std::to_string(main_window)}), 0);
  EXPECT_TRUE(WaitForState(main_window, kIconicState));
  ASSERT_EQ(RunProgram({"xdotool", "windowactivate", std::to_string(main_window)}), 0);
  EXPECT_TRUE(WaitForState(main_window, kNormalState));
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(wm_.display(), main_window, &attributes));
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--window", std::to_string(main_window),
                        std::to_string(attributes.width - 54), "35", "click", "1"}),
            0);
  EXPECT_TRUE(WaitForState(main_window, kIconicState)) << "\"minbtn\" did not minimise";
  ASSERT_EQ(RunProgram({"xdotool", "windowactivate", std::to_string(main_window)}), 0);
  EXPECT_TRUE(WaitForState(main_window, kNormalState));

  // The manager's close follows the close rule: here the client ends.
  wm_.RequestClose(main_window);
  ASSERT_TRUE(WaitUntil([&] { return client.ExitCode().has_value(); }, kExitTimeout))
      << "the client did not end after the manager's close";
  EXPECT_EQ(*client.ExitCode(), 0);
}

// No tray: the close minimises, so the window stays in the task bar.
TEST_F(KVUploaderManagedDisplayTest, ManagersCloseMinimisesTheWindowWhenNoTrayShowsIt) {
  Client client;  // "sys"/"minOnClose" is on by default
  ASSERT_GT(client.pid(), 0);
  const Window main_window = WaitForMainWindow(client);
  ASSERT_NE(main_window, 0u);
  ASSERT_TRUE(WaitActive(main_window));
  wm_.RequestClose(main_window);
  EXPECT_TRUE(WaitMinimised(main_window))
      << "the window is not minimised: WM_STATE " << wm_.WmState(main_window) << ", hidden "
      << wm_.HasNetWmState(main_window, "_NET_WM_STATE_HIDDEN") << ", listed "
      << wm_.Listed(main_window) << ", viewable " << wm_.Viewable(main_window);
  EXPECT_FALSE(client.ExitCode()) << "the client ended instead of minimising its window";
  Quit(client);
  EXPECT_TRUE(fs::exists(SettingsFile()));
}

// An XEmbed tray that comes after the start takes the window from then on; when
// it goes, the hidden window comes back minimised.
TEST_F(KVUploaderManagedDisplayTest, AnXEmbedTrayThatComesLaterTakesTheClosedWindow) {
  Client client;
  ASSERT_GT(client.pid(), 0);
  const Window main_window = WaitForMainWindow(client);
  ASSERT_NE(main_window, 0u);
  ASSERT_TRUE(WaitActive(main_window));
  wm_.RequestClose(main_window);
  ASSERT_TRUE(WaitMinimised(main_window));
  ASSERT_TRUE(Activate(main_window));

  auto tray = std::make_unique<SystemTray>();
  ASSERT_TRUE(tray->ready());
  const auto pump = [&] { tray->Pump(); };
  Window icon = 0;
  ASSERT_TRUE(WaitUntil([&] { return (icon = tray->VisibleIcon()) != 0; }, kTrayTimeout, pump))
      << "no tray icon docked";
  EXPECT_TRUE(CloseUntilHidden(main_window, pump)) << "the window was minimised, not hidden";
  EXPECT_FALSE(client.ExitCode());

  // The icon's left click brings it back.
  tray->Raise();
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--window", std::to_string(icon),
                        std::to_string(SystemTray::kIconSize / 2),
                        std::to_string(SystemTray::kIconSize / 2), "click", "1"}),
            0);
  EXPECT_TRUE(WaitUntil([&] { return wm_.Viewable(main_window); }, kWindowTimeout, pump));
  EXPECT_TRUE(WaitForState(main_window, kNormalState));

  // Hidden again, then the tray goes.
  wm_.RequestClose(main_window);
  ASSERT_TRUE(WaitHidden(main_window));
  tray.reset();
  EXPECT_TRUE(WaitMinimised(main_window)) << "the hidden window did not come back";
  EXPECT_FALSE(client.ExitCode());
  Quit(client);
}

// The desktop's StatusNotifierWatcher and host (tests/host/sni_watcher.cc).
class Watcher {
 public:
  Watcher() : process_({ZL_SNI_WATCHER}) { ready_ = process_.ReadLine() == "ready"; }
  bool ready() const { return ready_; }
  std::string Ask(const std::string& command) { return process_.Ask(command); }

 private:
  zl::test::PipedProcess process_;
  bool ready_ = false;
};

// The part of a "show" answer after `key` ("title=", "icon=", "menu=").
std::string Field(const std::string& shown, const std::string& key) {
  const auto at = shown.find(key);
  if (at == std::string::npos) return {};
  const auto start = at + key.size();
  return shown.substr(start, shown.find('|', start) - start);
}

// A watcher that comes after the start: the client's icon becomes a
// StatusNotifierItem with the window icon, the window name and the tray menu,
// whose "打开" and "退出" act as the tray menu's; the host's secondary
// activation restores. The watcher going gives the hidden window back
// minimised; a new one gets the item again.
TEST_F(KVUploaderManagedDisplayTest, AStatusNotifierWatcherThatComesLaterGetsTheTrayItem) {
  zl::test::PrivateBus bus;
  ASSERT_TRUE(bus.Start());
  const zl::test::ScopedEnvVar session_bus("DBUS_SESSION_BUS_ADDRESS", bus.address());
  Client client;
  ASSERT_GT(client.pid(), 0);
  const Window main_window = WaitForMainWindow(client);
  ASSERT_NE(main_window, 0u);
  ASSERT_TRUE(WaitActive(main_window));
  wm_.RequestClose(main_window);
  ASSERT_TRUE(WaitMinimised(main_window)) << "no tray yet: the close minimises";
  ASSERT_TRUE(Activate(main_window));

  auto watcher = std::make_unique<Watcher>();
  ASSERT_TRUE(watcher->ready());
  std::string shown;
  const auto item_complete = [&] {
    shown = watcher->Ask("show");
    return !Field(shown, "icon=").empty() && Field(shown, "menu=") == "打开,退出";
  };
  ASSERT_TRUE(WaitUntil(item_complete, kTrayTimeout)) << "the item: " << shown;
  EXPECT_EQ(Field(shown, "title="), "Zelvio");
  // The item's picture is the window icon, pixel for pixel (within rounding).
  const std::string picture = Field(shown, "icon=");
  EXPECT_EQ(RunProgram({"compare", "-metric", "AE", "-fuzz", "2%", picture, ZL_APP_ICON, "null:"}),
            0)
      << picture;

  // Registered: the close hides now.
  ASSERT_TRUE(CloseUntilHidden(main_window)) << "the window was minimised, not hidden";
  EXPECT_EQ(watcher->Ask("click 打开"), "ok");
  EXPECT_TRUE(WaitForState(main_window, kNormalState));
  EXPECT_TRUE(WaitUntil([&] { return wm_.Viewable(main_window); }, kWindowTimeout));

  wm_.RequestClose(main_window);
  ASSERT_TRUE(WaitHidden(main_window));
  EXPECT_EQ(watcher->Ask("secondary"), "ok");
  EXPECT_TRUE(WaitUntil([&] { return wm_.Viewable(main_window); }, kWindowTimeout))
      << "the secondary activation did not restore the window";

  // The watcher goes while the window is hidden.
  wm_.RequestClose(main_window);
  ASSERT_TRUE(WaitHidden(main_window));
  watcher.reset();
  EXPECT_TRUE(WaitMinimised(main_window)) << "the hidden window did not come back";

  // A new watcher gets the item; its "退出" ends the client.
  watcher = std::make_unique<Watcher>();
  ASSERT_TRUE(watcher->ready());
  ASSERT_TRUE(WaitUntil(item_complete, kTrayTimeout)) << "the item: " << shown;
  EXPECT_EQ(watcher->Ask("click 退出"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return client.ExitCode().has_value(); }, kExitTimeout))
      << "the client did not end after the item's exit";
  EXPECT_EQ(*client.ExitCode(), 0);
  EXPECT_TRUE(fs::exists(SettingsFile()));
}

// The processes below `parent` (their ids) whose program file name begins
// with `prefix`.
std::vector<pid_t> DescendantsRunning(pid_t parent, const std::string& prefix) {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (state != 'Z') parents[std::stoi(name)] = ppid;
  }
  std::vector<pid_t> found;
  for (const auto& [pid, ppid] : parents) {
    bool below = false;
    for (pid_t up = ppid; up > 1 && !below; up = parents.count(up) ? parents[up] : 0)
      below = up == parent;
    std::error_code error;
    const fs::path program =
        fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", error);
    if (below && !error && program.filename().string().rfind(prefix, 0) == 0) found.push_back(pid);
  }
  return found;
}

// SIGTERM with a web view open: the web engine's processes end with the client.
TEST_F(KVUploaderDisplayTest, SigtermWithAWebViewOpenLeavesNoWebProcessBehind) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // The web engine's own allocations are not the client's leaks (as in the
  // other web view tests).
  const zl::test::ScopedEnvVar asan("ASAN_OPTIONS",
                                    "detect_leaks=0:abort_on_error=0:strict_string_checks=1");
  Client client;
  ASSERT_GT(client.pid(), 0);
  const Window main_window = MainWindowOf(display, client.pid());
  ASSERT_NE(main_window, 0u) << "the main window did not show";
  // "登录" in the caption bar (main.xml: 60 pixels wide, left of 40 + 44 +
  // 44 + 36 + 36 at the right of the 960-pixel window), then "QQ" in the
  // login dialog (wnd_login.xml: the first other-account button).
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::vector<Window> windows = WindowsOf(display, client.pid(), false);
        if (windows.size() == 1) ClickAt(main_window, 730, 35);
        if (windows.size() == 2) ClickAt(windows.back(), 64, 320);
        return !DescendantsRunning(client.pid(), "WebKitWebProcess").empty();
      },
      kWindowTimeout))
      << "no web view opened";
  XCloseDisplay(display);
  const std::vector<pid_t> web = DescendantsRunning(client.pid(), "WebKit");
  ASSERT_FALSE(web.empty());
  ASSERT_EQ(kill(client.pid(), SIGTERM), 0);
  ASSERT_TRUE(WaitUntil([&] { return client.ExitCode().has_value(); }, kExitTimeout));
  EXPECT_EQ(client.ExitCode(), 0);
  // The measure asked for: 200 ms after the exit none of them is left, not
  // even ended and handed to the system unreaped.
  std::this_thread::sleep_for(milliseconds(200));
  for (const pid_t pid : web) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) state parent ..."
    EXPECT_EQ(line.find("(WebKit"), std::string::npos)
        << line.substr(0, line.find(')') + 5) << " outlived the client";
  }
}

// The colour (0xRRGGBB) of one pixel of a window; 0xFFFFFFFF when unreadable.
uint32_t PixelAt(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFF;
  const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

// The centre of the pixels of `colour` in a window below row `top`; nothing
// when there are none.
std::optional<std::pair<int, int>> CentreOf(Display* display, Window window, uint32_t colour,
                                            int top) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.height <= top)
    return std::nullopt;
  XImage* image = XGetImage(display, window, 0, top, attributes.width, attributes.height - top,
                            AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  int left = attributes.width, right = -1, upper = attributes.height, lower = -1;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      if ((static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF) != colour) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      upper = std::min(upper, y);
      lower = std::max(lower, y);
    }
  }
  XDestroyImage(image);
  if (right < 0) return std::nullopt;
  return std::make_pair((left + right) / 2, top + (upper + lower) / 2);
}

// Whether a window shows a dark pixel (text) within the rectangle.
bool ShowsText(Display* display, Window window, int left, int top, int width, int height) {
  XImage* image = XGetImage(display, window, left, top, width, height, AllPlanes, ZPixmap);
  if (!image) return false;
  bool dark = false;
  for (int y = 0; y < image->height && !dark; ++y)
    for (int x = 0; x < image->width && !dark; ++x)
      dark = (static_cast<uint32_t>(XGetPixel(image, x, y)) & 0x808080) == 0;
  XDestroyImage(image);
  return dark;
}

// The client's window of the given width, or 0.
Window WindowOfWidth(Display* display, pid_t pid, int width) {
  for (const Window window : WindowsOf(display, pid, false)) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.width == width)
      return window;
  }
  return 0;
}

// The answer of the simulator's control route `path` (GET, or POST of `body`).
Json::Value SimulatorCall(zl::test::SimulatorProcess& sim, const std::string& path,
                          const std::string& body = {}) {
  nvane::Client* client = nvane::GetNetvaneFactory()->GetSyncClient();
  std::unique_ptr<nvane::Task> task(client->CreateTask(sim.Url(path), {}));
  if (!body.empty()) {
    task->SetBody(body);
    task->SetHeaders({{"Content-Type", "application/json"}});
  }
  Json::Value answer;
  auto* reader = client->Send(task.get())
                     ? dynamic_cast<nvane::ResponseAsString*>(task->GetReader())
                     : nullptr;
  if (reader) Json::Reader().parse(reader->GetString(), answer);
  return answer;
}

// A whole session of the Debug client on a session bus without an
// accessibility service: sign-in through the slider page, the file chooser
// (cancelled), the settings dialog's licence section, and the main window's
// close. The client ends with status 0 and the sanitizers (with the options
// scripts/test gives them) report nothing: the blocks the system libraries
// leave behind at such an exit are suppressed (tests/support/lsan.supp), and
// the client leaves none of its own.
TEST_F(KVUploaderDisplayTest, ASessionWithWebViewsAndTheFileChooserEndsWithoutAReport) {
  // Plug-ins, skins and settings pointing at the simulator.
  zl::test::SimulatorProcess sim;
  ASSERT_TRUE(sim.ok());
  nvane::GetNetvaneFactory()->SetCaFile(sim.ca_file());
  const zl::test::ScopedEnvVar ca("ZL_CA_FILE", sim.ca_file());
  const zl::test::TempDir scratch;
  const fs::path program_dir = scratch.path() / "program";
  sim.InstallClientCopy(program_dir);
  Json::Value account(Json::objectValue);
  account["name"] = "leaker";
  account["password"] = "leak-pass";
  account["nickname"] = "Leaker";
  account["sliderRequired"] = true;
  ASSERT_EQ(SimulatorCall(sim, "/sim/accounts/30300002", Json::FastWriter().write(account))["code"],
            "A00000");
  // The close button quits.
  const fs::path settings = environment_.data_home() / "IKAVO Video/Zelvio/varConfig.json";
  fs::create_directories(settings.parent_path());
  zl::test::WriteTextFile(settings, "{\"sys\": {\"minOnClose\": false}}\n");
  // A session bus that offers no accessibility bus, and the bridge asked for.
  zl::test::PrivateBus bus;
  ASSERT_TRUE(bus.Start());
  const zl::test::ScopedEnvVar session_bus("DBUS_SESSION_BUS_ADDRESS", bus.address());
  const zl::test::ScopedEnvVar bridge("NO_AT_BRIDGE", std::nullopt);

  const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr),
                                                               &XCloseDisplay);
  Display* const display = connection.get();
  ASSERT_TRUE(display);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const fs::path errors = scratch.path() / "stderr.txt";
  zl::test::ChildProcess client({(program_dir / "bin/KVUploader").string()}, {}, errors);
  ASSERT_GT(client.pid(), 0);
  Window main_window = 0;
  ASSERT_TRUE(
      WaitUntil([&] { return (main_window = WindowOfWidth(display, client.pid(), 960)) != 0; },
                kWindowTimeout))
      << "the main window did not show";

  // Sign-in: "登录" in the caption bar (main.xml), then the login dialog's
  // boxes and button (wnd_login.xml).
  const Window dialog = ClickUntilShown(main_window, 730, 35,
                                        [&] { return WindowOfWidth(display, client.pid(), 360); });
  ASSERT_NE(dialog, 0u) << "the login dialog did not show";
  SteadyPicture(display, dialog);
  ASSERT_TRUE(ClickAt(dialog, 160, 88));
  ASSERT_EQ(RunProgram({"xdotool", "type", "leaker"}), 0);
  ASSERT_TRUE(ClickAt(dialog, 180, 144));
  ASSERT_EQ(RunProgram({"xdotool", "type", "leak-pass"}), 0);
  ASSERT_TRUE(ClickAt(dialog, 180, 228));
  // The slider page covers the form (the browser at 1,40; its handle at
  // 9..49, 60..100 of the page): its piece goes into the gap.
  const Json::Value slides =
      sim.WaitForRequests("/static/verifycenter/page/native-slide.html", 1, seconds(30));
  ASSERT_EQ(slides.size(), 1u) << "the slider page was not asked for";
  const std::string token = slides[0]["query"]["token"].asString();
  const int target =
      SimulatorCall(sim, "/sim/verifycenter/tokens/" + token)["data"]["target"].asInt();
  ASSERT_GT(target, 0);
  ASSERT_TRUE(
      WaitUntil([&] { return PixelAt(display, dialog, 30, 120) == 0x1E64C8; }, kWindowTimeout))
      << "the slider is not on the screen";
  std::vector<std::string> slide = {"xdotool", "mousemove", "--window",  std::to_string(dialog),
                                    "30",      "120",       "mousedown", "1"};
  for (int step = 1; step <= 12; ++step) {
    for (const std::string& arg :
         {std::string("sleep"), std::string("0.03"), std::string("mousemove"),
          std::string("--window"), std::to_string(dialog), std::to_string(30 + target * step / 12),
          std::string("120")})
      slide.push_back(arg);
  }
  slide.push_back("mouseup");
  slide.push_back("1");
  ASSERT_EQ(RunProgram(slide), 0);
  ASSERT_TRUE(
      WaitUntil([&] { return WindowOfWidth(display, client.pid(), 360) == 0; }, kWindowTimeout))
      << "the login dialog stayed after the slide";
  ASSERT_EQ(sim.WaitForRequests("/apis/reglogin/pc_login.action", 2).size(), 2u);

  // The file chooser from the upload page's "添加视频" (its only primary
  // button, #00A0E9), cancelled with Escape.
  std::optional<std::pair<int, int>> add_file;
  ASSERT_TRUE(WaitUntil(
      [&] { return (add_file = CentreOf(display, main_window, 0x00A0E9, 100)).has_value(); },
      kWindowTimeout))
      << "the upload page shows no \"添加视频\"";
  const auto other_window = [&] {
    for (const Window window : WindowsOf(display, client.pid(), false))
      if (window != main_window) return window;
    return Window{0};
  };
  const Window chooser =
      ClickUntilShown(main_window, add_file->first, add_file->second, other_window);
  ASSERT_NE(chooser, 0u) << "the file chooser did not open";
  ASSERT_TRUE(ActUntil(
      [&] {
        RunProgram({"xdotool", "windowfocus", "--sync", std::to_string(chooser), "key", "Escape"});
      },
      [&] { return !other_window(); }))
      << "the file chooser did not close";

  // The settings dialog ("设置", wnd_main_setting.xml) with its licence
  // section, whose page (a web view over the section's tab) shows the
  // licence text right of where the general section's controls end.
  const Window settings_dialog = ClickUntilShown(
      main_window, 866, 35, [&] { return WindowOfWidth(display, client.pid(), 640); });
  ASSERT_NE(settings_dialog, 0u) << "the settings dialog did not show";
  SteadyPicture(display, settings_dialog);
  ASSERT_FALSE(ShowsText(display, settings_dialog, 450, 60, 170, 170));
  ASSERT_TRUE(ClickAt(settings_dialog, 65, 150));
  ASSERT_TRUE(WaitUntil([&] { return ShowsText(display, settings_dialog, 450, 60, 170, 170); },
                        kWindowTimeout))
      << "the licence page did not show";
  ASSERT_TRUE(ClickAt(settings_dialog, 620, 20));
  ASSERT_TRUE(
      WaitUntil([&] { return WindowOfWidth(display, client.pid(), 640) == 0; }, kWindowTimeout));

  // The close button ("closebtn", right in the caption bar) quits.
  ASSERT_TRUE(ClickAt(main_window, 942, 35));
  ASSERT_TRUE(WaitUntil([&] { return client.ExitCode().has_value(); }, kExitTimeout))
      << "the client did not end after its close button";
  const std::string report = zl::test::ReadTextFile(errors);
  EXPECT_EQ(*client.ExitCode(), 0) << report;
  EXPECT_EQ(report.find("Sanitizer"), std::string::npos) << report;
  EXPECT_EQ(report.find("runtime error"), std::string::npos) << report;
}

}  // namespace
