// Quitting, shutting down, ending processes and opening files and addresses
// with other programs. Programs are started with an argument vector and an
// absolute path, never through a shell.
#include <gio/gio.h>
#include <signal.h>
// This C library's header lacks C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/PathUtils.h"
#include "platform/fundo/file_util.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/system.h"
#include "platform/skindo/window/window_api.h"

namespace {

// Set only through the compare-exchange in application_quit, so exactly one caller wins the quit.
// It goes back to false only when posting the quit task fails.
std::atomic<bool> g_quitting{false};
// Written only by the call that won the flag. Example: application_quit(3) and then
// application_quit(5) leave 3, because the second call returns false before storing.
std::atomic<int> g_exitCode{0};

// Where the maker's desktop player records its program, if it is installed.
constexpr wchar_t kPlayerUninstallKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Plovix";
// Used only when PATH is unset. A PATH that is set but empty splits into no folders, so then no
// program is found.
constexpr char kDefaultSearchPath[] = "/usr/local/bin:/usr/bin:/bin";
// PowerOff is called synchronously, so the calling thread may wait up to this long.
constexpr int kLogindTimeoutMs = 10000;
// A file manager started by the bus for the call may take a while.
constexpr int kFileManagerTimeoutMs = 15000;

// Deleters that let unique_ptr release GLib objects on every return path. GFreeDeleter is for
// strings that GLib allocates.
struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GVariantDeleter {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// Owns one descriptor and closes it when it leaves scope. A negative value from a failed open is
// kept as is and never closed. Copying is deleted so the descriptor is closed once.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// stat follows symbolic links, so a link to an executable regular file counts. S_ISREG rules out
// directories, which also carry the x bit.
bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The first executable `name` in an absolute folder of PATH; empty when none.
std::string FindProgramInPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  for (const std::string& folder :
       base::SplitString(path ? path : kDefaultSearchPath, ":", base::KEEP_WHITESPACE,
                         base::SPLIT_WANT_NONEMPTY)) {
    // Relative folders such as "." are skipped so the result never depends on the current
    // directory. SPLIT_WANT_NONEMPTY guarantees front() has a character.
    if (folder.front() != '/') continue;
    std::string candidate = folder + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

// A relative path that begins with "-" would read as an option.
std::string AsArgument(const std::string& path) {
  // Example: "-x.mp4" becomes "./-x.mp4". Absolute paths begin with '/' and pass unchanged.
  return path.starts_with('-') ? "./" + path : path;
}

// Hands a URL or a path to the desktop's default handler.
bool OpenWithDesktop(const std::string& target) {
  const std::string opener = FindProgramInPath("xdg-open");
  if (opener.empty()) {
    LOG(ERROR) << "xdg-open was not found; cannot open a file or address";
    return false;
  }
  // The result says whether xdg-open was started, not whether the handler managed to open the
  // target.
  return os::StartDetachedProcess({opener, target});
}

bool IsWebAddress(std::string_view url) {
  return base::StartsWith(url, "http://", base::CompareCase::INSENSITIVE_ASCII) ||
         base::StartsWith(url, "https://", base::CompareCase::INSENSITIVE_ASCII);
}

// The scheme of a refused address, safe to log (never the rest of it).
std::string SchemeForLog(std::string_view url) {
  const std::size_t colon = url.find(':');
  // No colon, a leading colon or a scheme longer than 32 characters all give "(none)". Example:
  // "mailto:x@y" logs "mailto", while "a b:c" logs "(none)" because of the space.
  if (colon == std::string_view::npos || colon == 0 || colon > 32) return "(none)";
  for (const char c : url.substr(0, colon)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '+' || c == '-' || c == '.';
    if (!plain) return "(none)";
  }
  return std::string(url.substr(0, colon));
}

std::string CanonicalFolder(const std::wstring& folder) {
  char resolved[PATH_MAX];
  // An empty result means the folder could not be resolved, and kill_exe then returns false. The
  // resolved form is compared as text with each program's folder.
  return ::realpath(base::WideToUTF8(folder).c_str(), resolved) ? resolved : std::string();
}

// Does the program file match one of the names, in the expected folder?
bool IsWantedProgram(const std::string& program, const std::string& folder,
                     const std::vector<std::wstring>& names) {
  // Example: "/opt/app/tool" splits into folder "/opt/app" and name "tool". The folder must match
  // exactly, so programs in subfolders never match. Only the name is compared ignoring ASCII case.
  const std::size_t slash = program.rfind('/');
  if (slash == std::string::npos || program.substr(0, slash) != folder) return false;
  const std::wstring fileName = base::UTF8ToWide(program.substr(slash + 1));
  for (const std::wstring& name : names) {
    if (base::EqualsCaseInsensitiveASCII(fileName, name)) return true;
  }
  return false;
}

bool IsWanted(const os::RunningProcess& process, const std::string& folder,
              const std::vector<std::wstring>& names) {
  // The own process is excluded. Both the real and the effective uid must equal the caller's real
  // uid.
  const uid_t self = ::getuid();
  return process.pid != ::getpid() && process.real_uid == self && process.effective_uid == self &&
         IsWantedProgram(process.program, folder, names);
}

// Ends the process with SIGKILL when its program is one of the wanted ones.
// The pid file descriptor pins the process, so a reused pid is never hit.
bool KillIfWanted(pid_t pid, const std::string& folder, const std::vector<std::wstring>& names) {
  // The descriptor is opened before the process is checked. A signal sent through it reaches only
  // the process opened here. ENOSYS means the kernel lacks pidfd_open, and plain kill is used
  // instead. Any other failure, such as a process that has already gone, returns false.
  const FileDescriptor pidfd(::pidfd_open(pid, 0));
  const bool pinned = pidfd.get() >= 0;
  if (!pinned && errno != ENOSYS) return false;
  // The listing may be stale, so the process is read and checked again here before any signal is
  // sent.
  const std::optional<os::RunningProcess> process = os::ReadProcess(pid);
  if (!process || !IsWanted(*process, folder, names)) return false;
  const int result =
      pinned ? ::pidfd_send_signal(pidfd.get(), SIGKILL, nullptr, 0) : ::kill(pid, SIGKILL);
  // A failed signal, for example to a process that exited meanwhile, returns false without a log
  // line.
  if (result != 0) return false;
  LOG(INFO) << "ended process " << pid;
  return true;
}

// A private connection to the session bus; null, logged, without one.
GDBusConnection* ConnectSessionBus() {
  // This connection is made by this function, not shared. The flags authenticate it and register
  // it with the bus.
  GError* rawError = nullptr;
  const std::unique_ptr<gchar, GFreeDeleter> address(
      g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
  GDBusConnection* bus =
      address
          ? g_dbus_connection_new_for_address_sync(
                address.get(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &rawError)
          : nullptr;
  if (!bus) {
    const ErrorPtr error(rawError);
    LOG(INFO) << "no session bus: " << (error ? error->message : "unknown");
    return nullptr;
  }
  // Closing this connection must not end the process.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

bool OpenFolderOf(const std::string& file) {
  // g_path_get_dirname gives "." for a bare file name. AsArgument guards a folder that begins with
  // "-".
  const std::unique_ptr<gchar, GFreeDeleter> folder(g_path_get_dirname(file.c_str()));
  return OpenWithDesktop(AsArgument(folder.get()));
}

// The file manager's answer: a refusal (or none there) opens the folder instead.
void OnItemsShown(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the string and the bus reference that show_file_in_folder handed over, so both are
  // freed on every return.
  const std::unique_ptr<std::string> file(static_cast<std::string*>(data));
  const std::unique_ptr<GDBusConnection, GObjectDeleter> bus(G_DBUS_CONNECTION(source));
  GError* rawError = nullptr;
  const std::unique_ptr<GVariant, GVariantDeleter> reply(
      g_dbus_connection_call_finish(bus.get(), result, &rawError));
  // The close is requested without waiting; the reference is dropped when `bus` leaves scope.
  g_dbus_connection_close(bus.get(), nullptr, nullptr, nullptr);
  // Any reply means the file manager accepted. An error, a timeout, or no FileManager1 service on
  // the bus falls through to opening the folder.
  if (reply) return;
  const ErrorPtr error(rawError);
  LOG(INFO) << "the file manager did not show the file (" << (error ? error->message : "")
            << "); opening its folder";
  OpenFolderOf(*file);
}

}  // namespace

bool show_file_in_folder(const std::wstring& path) {
  // False only for an empty or missing path. Otherwise the result is true once the call is sent,
  // or the result of opening the folder.
  if (path.empty() || !base::PathExists(path)) return false;
  std::string file = base::WideToUTF8(path);
  GDBusConnection* bus = ConnectSessionBus();
  if (!bus) return OpenFolderOf(file);
  const std::unique_ptr<GFile, GObjectDeleter> item(g_file_new_for_path(file.c_str()));
  const std::unique_ptr<gchar, GFreeDeleter> uri(g_file_get_uri(item.get()));
  // A null-terminated array, as "^as" expects.
  const gchar* uris[] = {uri.get(), nullptr};
  // Asynchronous: the function returns true before the file manager answers. The bus and the new
  // string pass to OnItemsShown, which frees both. The empty string is the startup id argument.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), G_VARIANT_TYPE("()"),
                         G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, &OnItemsShown,
                         new std::string(std::move(file)));
  return true;
}

bool application_quit(int exitCode) {
  // Only a thread that runs a message loop can quit, and it is that loop which is quit.
  base::MessageLoop* loop = base::MessageLoop::current();
  if (!loop) {
    LOG(ERROR) << "application_quit called on a thread without a message loop";
    return false;
  }
  bool expected = false;
  if (!g_quitting.compare_exchange_strong(expected, true)) return false;
  g_exitCode.store(exitCode);
  const bool posted =
      loop->PostTask(FROM_HERE, base::Closure([] {
                       // Modal pages run nested loops: all of them end.
                       if (base::MessageLoop* current = base::MessageLoop::current())
                         current->QuitAllWhenIdle();
                     }));
  if (!posted) {
    LOG(ERROR) << "application_quit could not post to the message loop";
    // The flag and the code are rolled back so that a later call can try again.
    g_exitCode.store(0);
    g_quitting.store(false);
  }
  return posted;
}

bool is_application_quiting() { return g_quitting.load(); }

int get_application_exit_code() { return g_exitCode.load(); }

// Blocks the calling thread for up to kLogindTimeoutMs.
bool try_shutdown_system() {
  GError* rawError = nullptr;
  const std::unique_ptr<gchar, GFreeDeleter> address(
      g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &rawError));
  // A private connection: the shared one would end the process if the bus went away.
  const std::unique_ptr<GDBusConnection, GObjectDeleter> bus(
      address
          ? g_dbus_connection_new_for_address_sync(
                address.get(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &rawError)
          : nullptr);
  if (!bus) {
    const ErrorPtr error(rawError);
    LOG(ERROR) << "shutdown failed, no system bus: " << (error ? error->message : "unknown");
    return false;
  }
  const std::unique_ptr<GVariant, GVariantDeleter> reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
      "org.freedesktop.login1.Manager", "PowerOff", g_variant_new("(b)", FALSE), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kLogindTimeoutMs, nullptr, &rawError));
  // Closed before the reply is checked, so every path closes it.
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  if (!reply) {
    const ErrorPtr error(rawError);
    LOG(ERROR) << "shutdown refused: " << (error ? error->message : "unknown");
    return false;
  }
  LOG(INFO) << "shutdown requested";
  return true;
}

bool kill_exe(const wchar_t* exeName) {
  // Null or empty names return false.
  if (!exeName || !*exeName) return false;
  std::vector<std::wstring> names{exeName};
  // Programs carry no ".exe" here.
  if (base::EndsWith(names.front(), L".exe", base::CompareCase::INSENSITIVE_ASCII) &&
      names.front().size() > 4) {
    names.push_back(names.front().substr(0, names.front().size() - 4));
  }
  // Only processes whose program lies directly in this program's own folder can be ended.
  const std::string folder = CanonicalFolder(os::ProgramDir());
  if (folder.empty()) return false;

  bool ended = false;
  for (const os::RunningProcess& process : os::ListProcesses())
    if (IsWanted(process, folder, names)) ended |= KillIfWanted(process.pid, folder, names);
  return ended;
}

// Does nothing here.
void enable_drop_files_under_win7() {}

bool copy_to_clipboard(const char* text) {
  if (!text) return false;
  const std::wstring wide = base::UTF8ToWide(text);
  // The clipboard is read back after setting, and that read decides the result.
  DuiLib::SetClipboardText(wide);
  // True only when the clipboard now holds the text.
  if (DuiLib::GetClipboardText() == wide) return true;
  LOG(WARNING) << "the clipboard did not take the text";
  return false;
}

bool open_url(const std::string& url) {
  // Only the scheme is logged, never the rest of the address.
  if (!IsWebAddress(url)) {
    LOG(WARNING) << "open_url refused an address with the scheme " << SchemeForLog(url);
    return false;
  }
  return OpenWithDesktop(url);
}

bool play_media_file(const std::wstring& path) {
  if (path.empty() || !base::PathExists(path)) return false;
  const std::string target = AsArgument(base::WideToUTF8(path));
  // The player path is the DisplayIcon value under the uninstall key. It is used only if it is
  // absolute and executable; otherwise the desktop's default handler opens the file.
  const std::string player = base::WideToUTF8(
      RegistryValue(os::RegistryRoot::LocalMachine, kPlayerUninstallKey, L"DisplayIcon").Read());
  if (player.starts_with('/') && IsExecutableFile(player))
    return os::StartDetachedProcess({player, target});
  return OpenWithDesktop(target);
}
