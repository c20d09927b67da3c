/*
 * Reads and writes a per-user desktop autostart entry for a program. EntryPath names the file
 * "<config dir>/autostart/<program file name>.desktop", and ExecLine quotes the program path and
 * adds the "autostart" argument. Exists loads the entry with GLib's key-file parser. Set either
 * deletes the entry or writes it anew, returning 0 on success and an errno value otherwise.
 */
#include "ZLMain/Autostart.h"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/atomic_file.h"
#include "platform/os/paths.h"

namespace autostart {
namespace {

constexpr char kGroup[] = "Desktop Entry";

struct KeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

std::wstring FileNameOf(const std::wstring& path) {
  // Both '/' and '\' end a folder, so "a/b\c" gives "c"; a path with neither is returned whole.
  const std::size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// One argument inside double quotes: '"', '`', '$' and '\' are escaped with a
// backslash, and '%' is doubled (a field code otherwise).
std::string QuotedArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    // Example: a$b% becomes "a\$b%%", quotes included.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  return quoted + "\"";
}

// The escapes of a string value: backslash, line breaks, tabs and a leading
// space.
std::string StringValue(const std::string& text) {
  std::string value;
  for (const char c : text) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\r':
        value += "\\r";
        break;
      case '\t':
        value += "\\t";
        break;
      default:
        value += c;
    }
  }
  // Only a leading space is escaped, so " a b" becomes "\sa b".
  if (!value.empty() && value.front() == ' ') value.replace(0, 1, "\\s");
  return value;
}

}  // namespace

std::wstring EntryPath(const std::wstring& program) {
  return os::UserConfigDir() + L"/autostart/" + FileNameOf(program) + L".desktop";
}

std::string ExecLine(const std::wstring& program) {
  return QuotedArgument(base::WideToUTF8(program)) + " autostart";
}

bool Exists(const std::wstring& program) {
  // The deleter frees the key file on every return.
  const std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
  const std::string path = base::WideToUTF8(EntryPath(program));
  // A missing or unparsable file counts as no entry.
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  gchar* exec = g_key_file_get_string(file.get(), kGroup, "Exec", nullptr);
  // An absent or empty Exec key counts as no entry; a missing Hidden key reads as false.
  const bool hasExec = exec && exec[0] != '\0';
  g_free(exec);
  const bool hidden = g_key_file_get_boolean(file.get(), kGroup, "Hidden", nullptr);
  return hasExec && !hidden;
}

int Set(const std::wstring& program, bool on) {
  const std::wstring path = EntryPath(program);
  if (!on) {
    // Deleting an entry that is already gone counts as success.
    if (::unlink(base::WideToUTF8(path).c_str()) == 0 || errno == ENOENT) return 0;
    // errno is copied before logging, which may change it.
    const int error = errno;
    LOG(ERROR) << "the autostart entry could not be deleted, errno " << error;
    return error;
  }
  // EntryPath always contains '/', so rfind never yields npos here.
  const std::wstring folder = path.substr(0, path.rfind(L'/'));
  // A folder that cannot be made says why better than the write into it would.
  if (g_mkdir_with_parents(base::WideToUTF8(folder).c_str(), 0700) != 0) {
    const int error = errno;
    LOG(ERROR) << "the autostart entry could not be written, errno " << error;
    // A zero errno becomes EIO, so a failure never reads as success.
    return error != 0 ? error : EIO;
  }
  // The quoted Exec line also passes through the string escapes, so each backslash from
  // QuotedArgument is doubled in the file.
  const std::string entry = std::string("[Desktop Entry]\nType=Application\nName=") +
                            StringValue(base::WideToUTF8(FileNameOf(program))) +
                            "\nExec=" + StringValue(ExecLine(program)) +
                            "\nX-GNOME-Autostart-enabled=true\n";
  if (os::WriteFileAtomically(path, entry)) return 0;
  // On failure, the write's own error code is returned instead of errno.
  const int error = os::LastWriteError();
  LOG(ERROR) << "the autostart entry could not be written, errno " << error;
  return error;
}

}  // namespace autostart
