// Start-up benchmark: the time from starting the host program KVUploader on
// a fresh profile to its first painted main window, against a minimal GTK 3
// program that opens one window of the same size with one label
// (bench_startup_reference). A window counts as painted when the X server
// reports damage on it and its picture holds more than one colour. Both
// programs get the same fresh folders, each run; the resident memory of each
// is read 2 s after its start. Prints each run, the medians, and last
// "ratio: X" = client median / reference median (lower is better).
//
//   bench_startup [runs]   (default 10; one uncounted warm-up run of each first)
//
// Needs an X display; without one it runs itself under xvfb-run.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPaintTimeout = std::chrono::seconds(60);
constexpr auto kMemoryAfter = std::chrono::seconds(2);
// Windows smaller than this are not the main window (tray icons and the like).
constexpr int kMinimumWidth = 400;
constexpr int kMinimumHeight = 300;

struct RunFigures {
  double first_paint_ms = 0;
  long resident_kib = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

long ResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// A fresh HOME with its XDG folders, removed afterwards.
class FreshProfile {
 public:
  FreshProfile() {
    char pattern[] = "/tmp/zl-startup-XXXXXX";
    if (!mkdtemp(pattern)) return;
    root_ = pattern;
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
  }
  ~FreshProfile() {
    std::error_code error;
    if (!root_.empty()) fs::remove_all(root_, error);
  }
  FreshProfile(const FreshProfile&) = delete;
  FreshProfile& operator=(const FreshProfile&) = delete;

  bool ok() const { return !root_.empty(); }
  // The environment of a program started in this profile.
  std::vector<std::string> Environment() const {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      for (const char* name : {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=",
                               "XDG_RUNTIME_DIR=", "ZL_UI_BACKEND=", "NO_AT_BRIDGE="})
        if (text.rfind(name, 0) == 0) goto skip;
      env.push_back(text);
    skip:;
    }
    env.push_back("HOME=" + root_.string());
    env.push_back("XDG_DATA_HOME=" + (root_ / ".local/share").string());
    env.push_back("XDG_CONFIG_HOME=" + (root_ / ".config").string());
    env.push_back("XDG_CACHE_HOME=" + (root_ / ".cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + (root_ / "run").string());
    env.push_back("ZL_UI_BACKEND=gtk");
    env.push_back("NO_AT_BRIDGE=1");
    return env;
  }

 private:
  fs::path root_;
};

class Watcher {
 public:
  Watcher() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int error_base = 0;
    if (!XDamageQueryExtension(display_, &damage_event_, &error_base)) return;
    pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
    ready_ = true;
  }
  ~Watcher() {
    if (display_) XCloseDisplay(display_);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  bool ready() const { return ready_; }

  // Starts `argv` in a fresh profile; its first painted large window and its
  // memory 2 s after the start. Nullopt when it did not paint in time.
  std::optional<RunFigures> Measure(const std::vector<std::string>& argv) {
    FreshProfile profile;
    if (!profile.ok()) return std::nullopt;
    std::vector<std::string> env_text = profile.Environment();
    std::vector<char*> env;
    for (std::string& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_text = argv;
    std::vector<char*> args;
    for (std::string& arg : argv_text) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;

    const std::optional<Clock::time_point> painted = WaitForPaint(pid, start);
    std::optional<RunFigures> figures;
    if (painted) {
      std::this_thread::sleep_until(start + kMemoryAfter);
      figures = RunFigures{std::chrono::duration<double, std::milli>(*painted - start).count(),
                           ResidentKib(pid)};
    }
    End(pid);
    ForgetWindows();
    return figures;
  }

 private:
  std::optional<Clock::time_point> WaitForPaint(pid_t pid, Clock::time_point start) {
    const int fd = ConnectionNumber(display_);
    while (Clock::now() - start < kPaintTimeout) {
      if (!XPending(display_)) {
        pollfd entry{fd, POLLIN, 0};
        poll(&entry, 1, 50);
        if (waitpid(pid, nullptr, WNOHANG) == pid) return std::nullopt;  // ended early
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == CreateNotify) {
        // Damage is followed from the window's creation, before it can paint.
        damages_[event.xcreatewindow.window] =
            XDamageCreate(display_, event.xcreatewindow.window, XDamageReportNonEmpty);
      } else if (event.type == damage_event_ + XDamageNotify) {
        const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
        const Clock::time_point when = Clock::now();
        XDamageSubtract(display_, damage->damage, None, None);
        if (IsPaintedWindowOf(damage->drawable, pid)) return when;
      }
    }
    return std::nullopt;
  }

  bool IsPaintedWindowOf(Window window, pid_t pid) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes) ||
        attributes.map_state != IsViewable || attributes.width < kMinimumWidth ||
        attributes.height < kMinimumHeight)
      return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool ours = false;
    if (XGetWindowProperty(display_, window, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data) == Success &&
        data && count == 1)
      ours = *reinterpret_cast<long*>(data) == pid;
    if (data) XFree(data);
    if (!ours) return false;
    XImage* image =
        XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool varied = false;
    for (int y = 0; y < attributes.height && !varied; y += 4)
      for (int x = 0; x < attributes.width && !varied; x += 4)
        varied = XGetPixel(image, x, y) != first;
    XDestroyImage(image);
    return varied;
  }

  void End(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  void ForgetWindows() {
    for (const auto& [window, damage] : damages_) XDamageDestroy(display_, damage);
    damages_.clear();
    XSync(display_, True);  // drops the events of the ended program
  }

  Display* display_;
  int damage_event_ = 0;
  Atom pid_atom_ = 0;
  bool ready_ = false;
  std::map<Window, Damage> damages_;
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::vector<char*> again = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                const_cast<char*>("-s"),
                                const_cast<char*>("-screen 0 1280x900x24")};
    for (int i = 0; i < argc; ++i) again.push_back(argv[i]);
    again.push_back(nullptr);
    execvp("xvfb-run", again.data());
    std::fprintf(stderr, "no X display, and xvfb-run does not run\n");
    return 1;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  Watcher watcher;
  if (!watcher.ready()) {
    std::fprintf(stderr, "no X display with the damage extension\n");
    return 1;
  }
  const std::vector<std::string> client = {std::string(ZL_STAGE_DIR) + "/bin/KVUploader"};
  const std::vector<std::string> reference = {ZL_STARTUP_REFERENCE};

  std::vector<double> client_ms, reference_ms, client_kib, reference_kib;
  std::printf("%-5s %14s %12s %14s %12s\n", "run", "client ms", "client MiB", "reference ms",
              "reference MiB");
  for (int run = 0; run <= runs; ++run) {  // run 0 warms the caches
    const std::optional<RunFigures> ours = watcher.Measure(client);
    const std::optional<RunFigures> theirs = watcher.Measure(reference);
    if (!ours || !theirs) {
      std::fprintf(stderr, "%s did not paint a window in time\n",
                   ours ? "the reference" : "the client");
      return 1;
    }
    std::printf("%-5s %14.1f %12.1f %14.1f %12.1f\n", run ? std::to_string(run).c_str() : "warm",
                ours->first_paint_ms, ours->resident_kib / 1024.0, theirs->first_paint_ms,
                theirs->resident_kib / 1024.0);
    if (run == 0) continue;
    client_ms.push_back(ours->first_paint_ms);
    reference_ms.push_back(theirs->first_paint_ms);
    client_kib.push_back(static_cast<double>(ours->resident_kib));
    reference_kib.push_back(static_cast<double>(theirs->resident_kib));
  }
  std::printf("median first paint: client %.1f ms, reference %.1f ms\n", Median(client_ms),
              Median(reference_ms));
  std::printf("median resident memory 2 s after start: client %.1f MiB, reference %.1f MiB\n",
              Median(client_kib) / 1024.0, Median(reference_kib) / 1024.0);
  std::printf("ratio: %.3f (client / reference median time to the first painted window)\n",
              Median(client_ms) / Median(reference_ms));
  return 0;
}
