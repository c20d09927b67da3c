/*
 * Formats log lines and routes them. A LogMessage writes its prefix in the constructor and
 * collects the message through stream(). On Flush it offers the line to the installed handler,
 * then WriteLine sends it to the file, stderr or both. Destination, file and locking choice live
 * in the one LogTarget. BaseInitLoggingImpl and CloseLogFile change it and WriteLine reads it, all
 * under its mutex. The levels and handler are atomics read without locking. Wide strings are
 * streamed as UTF-8 through WideToUTF8.
 */
#include "platform/fundo/logging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include "platform/fundo/strings.h"

namespace logging {
namespace {

// Where lines go. Never destroyed, so logging from static destructors works.
struct LogTarget {
  std::mutex mutex;
  uint32_t destination = LOG_TO_SYSTEM_DEBUG_LOG;
  int fd = -1;
  std::string path;
  bool lock_file = false;
};

LogTarget& Target() {
  // Built on first use from a function-local static, so the target exists even when logging starts
  // inside another file's static initialiser.
  alignas(LogTarget) static unsigned char storage[sizeof(LogTarget)];
  static LogTarget* const target = ::new (storage) LogTarget();
  return *target;
}

std::atomic<int> g_min_log_level{LOG_INFO};
std::atomic<int> g_vlog_level{0};
std::atomic<LogMessageHandlerFunction> g_log_message_handler{nullptr};

// Retries after EINTR and continues after short writes; any other error drops the rest of the
// line.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Caller holds target.mutex.
void CloseFileLocked(LogTarget& target) {
  if (target.fd >= 0) close(target.fd);
  target.fd = -1;
  target.path.clear();
}

void WriteLine(LogSeverity severity, const std::string& line) {
  LogTarget& target = Target();
  std::lock_guard lock(target.mutex);
  if ((target.destination & LOG_TO_FILE) && target.fd >= 0) {
    if (target.lock_file) flock(target.fd, LOCK_EX);
    WriteAll(target.fd, line);
    if (target.lock_file) flock(target.fd, LOCK_UN);
  }
  // A fatal line always reaches stderr too, so a crash is never silent.
  if ((target.destination & LOG_TO_SYSTEM_DEBUG_LOG) || severity >= LOG_FATAL) {
    WriteAll(STDERR_FILENO, line);
  }
}

std::string_view BaseName(const char* file) {
  std::string_view path(file ? file : "");
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string CurrentDirectory() {
  std::string buffer(256, '\0');
  // getcwd fails with ERANGE while the buffer is too small, so the buffer grows 256, 512, 1024 and
  // so on. Any other error yields an empty string, and a relative "app.log" then becomes
  // "/app.log".
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  // Cuts the buffer back to the text before getcwd's terminator.
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

}  // namespace

bool BaseInitLoggingImpl(const LoggingSettings& settings) {
  LogTarget& target = Target();
  std::lock_guard lock(target.mutex);
  // The old file is closed before anything is checked, so a failed call leaves no file open while
  // the new destination mask is already in place.
  CloseFileLocked(target);
  target.destination = settings.logging_dest;
  target.lock_file = settings.lock_log == LOCK_LOG_FILE;
  if (!(settings.logging_dest & LOG_TO_FILE)) return true;
  if (settings.log_file.empty()) return false;

  std::string path = base::WideToUTF8(settings.log_file);
  if (path.front() != '/') path = CurrentDirectory() + '/' + path;
  // Removing the old file first means open creates a new one rather than appending.
  if (settings.delete_old == DELETE_OLD_LOG_FILE) unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return false;
  // An older file may have been made with looser rights; logs can carry user ids.
  fchmod(fd, 0600);
  target.fd = fd;
  target.path = std::move(path);
  return true;
}

void CloseLogFile() {
  LogTarget& target = Target();
  std::lock_guard lock(target.mutex);
  CloseFileLocked(target);
  target.destination &= ~static_cast<uint32_t>(LOG_TO_FILE);
}

std::string GetLogFileFullPath() {
  LogTarget& target = Target();
  std::lock_guard lock(target.mutex);
  return target.path;
}

// Clamped so FATAL lines can never be filtered: SetMinLogLevel(5) stores 3.
void SetMinLogLevel(int level) { g_min_log_level.store(level < LOG_FATAL ? level : LOG_FATAL); }

int GetMinLogLevel() { return g_min_log_level.load(); }

void SetVlogLevel(int level) { g_vlog_level.store(level); }

int GetVlogLevel() { return g_vlog_level.load(); }

void SetLogMessageHandler(LogMessageHandlerFunction handler) {
  g_log_message_handler.store(handler);
}

LogMessageHandlerFunction GetLogMessageHandler() { return g_log_message_handler.load(); }

std::string SeverityName(LogSeverity severity) {
  static constexpr const char* kNames[LOG_NUM_SEVERITIES] = {"INFO", "WARNING", "ERROR", "FATAL"};
  if (severity < 0) return "VERBOSE" + std::to_string(-severity);
  if (severity < LOG_NUM_SEVERITIES) return kNames[severity];
  return "UNKNOWN";
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  char time_text[64];
  // E.g. 7 March at 14:05:09 plus 42 ms gives "0307/140509.042".
  std::snprintf(time_text, sizeof(time_text), "%02d%02d/%02d%02d%02d.%03d", local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(now.tv_nsec / 1000000));
  stream_ << '[' << getpid() << ':' << gettid() << ':' << time_text << ':' << SeverityName(severity)
          << ':' << BaseName(file) << '(' << line << ")] ";
  // Length of the prefix, passed to the handler as message_start so it can find the message within
  // the line.
  message_start_ = static_cast<std::size_t>(stream_.tellp());
}

LogMessage::LogMessage(const char* file, int line, const char* condition)
    : LogMessage(file, line, LOG_FATAL) {
  // Appended after the prefix, so message_start_ points at "Check failed".
  stream_ << "Check failed: " << condition << ". ";
}

LogMessage::~LogMessage() { Flush(); }

void LogMessage::Flush() {
  // Derived destructors call Flush before ~LogMessage runs it again; the flag makes the second
  // call do nothing.
  if (flushed_) return;
  flushed_ = true;
  std::string text = stream_.str();
  if (text.empty() || text.back() != '\n') text += '\n';
  const LogMessageHandlerFunction handler = g_log_message_handler.load();
  if (!handler || !handler(severity_, file_, line_, message_start_, text)) {
    WriteLine(severity_, text);
  }
  // Even a line the handler took: code after a failed CHECK must not run.
  if (severity_ >= LOG_FATAL) std::abort();
}

LogMessageFatal::~LogMessageFatal() {
  Flush();
  // Flush has already aborted for FATAL; this call makes the [[noreturn]] promise hold for the
  // compiler.
  std::abort();
}

ErrnoLogMessage::ErrnoLogMessage(const char* file, int line, LogSeverity severity)
    : LogMessage(file, line, severity), error_(errno) {}

ErrnoLogMessage::~ErrnoLogMessage() {
  char buffer[256];
  stream() << ": " << strerror_r(error_, buffer, sizeof(buffer)) << " (" << error_ << ")";
  Flush();
}

}  // namespace logging

namespace std {

ostream& operator<<(ostream& out, const wchar_t* text) {
  // A null pointer streams as nothing.
  return out << (text ? base::WideToUTF8(text) : string());
}

ostream& operator<<(ostream& out, const wstring& text) { return out << base::WideToUTF8(text); }

ostream& operator<<(ostream& out, wstring_view text) { return out << base::WideToUTF8(text); }

}  // namespace std
