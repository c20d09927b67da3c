// Stream-style logging and assertions.
//
//   LOG(INFO) << "uploaded " << count << " files";
//   VLOG(2) << "detail";          // written when 2 <= GetVlogLevel()
//   LOG_IF(WARNING, slow) << "slow";
//   CHECK(ptr) << "must not be null";   // aborts when false, in every build
//   DCHECK(ok);                          // debug builds only
//
// Each line reads "[pid:tid:MMDD/HHMMSS.mmm:SEVERITY:file(line)] message" in
// local time. Until BaseInitLoggingImpl() is called, lines go to stderr.
// Lines are written whole (never interleaved) with one write() each, so they
// reach the file even if the process crashes right after.
//
// Note: <syslog.h> defines LOG_INFO and friends as macros; do not include it
// together with this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace logging {

using LogSeverity = int;
inline constexpr LogSeverity LOG_VERBOSE = -1;  // VLOG(n) logs at severity -n
inline constexpr LogSeverity LOG_INFO = 0;
inline constexpr LogSeverity LOG_WARNING = 1;
inline constexpr LogSeverity LOG_ERROR = 2;
inline constexpr LogSeverity LOG_FATAL = 3;
inline constexpr LogSeverity LOG_NUM_SEVERITIES = 4;

#if defined(NDEBUG)
inline constexpr bool kDCheckIsOn = false;
inline constexpr LogSeverity LOG_DFATAL = LOG_ERROR;
#else
inline constexpr bool kDCheckIsOn = true;
inline constexpr LogSeverity LOG_DFATAL = LOG_FATAL;
#endif

enum LoggingDestination : uint32_t {
  LOG_NONE = 0,
  LOG_TO_FILE = 1 << 0,
  LOG_TO_SYSTEM_DEBUG_LOG = 1 << 1,  // stderr here
  LOG_TO_ALL = LOG_TO_FILE | LOG_TO_SYSTEM_DEBUG_LOG,
};

// LOCK_LOG_FILE also takes an flock() on the file around each line, for
// several processes sharing one log; lines of one process never interleave
// either way.
enum LogLockingState { LOCK_LOG_FILE = 0, DONT_LOCK_LOG_FILE = 1 };

// DELETE_OLD_LOG_FILE starts a new file in place of one of the same name.
enum OldFileDeletionState { DELETE_OLD_LOG_FILE = 0, APPEND_TO_OLD_LOG_FILE = 1 };

struct LoggingSettings {
  uint32_t logging_dest = LOG_TO_SYSTEM_DEBUG_LOG;  // a LoggingDestination mask
  // Wide like the rest of the client's paths; written to disk as UTF-8.
  // A relative path is taken from the current directory at init time.
  std::wstring log_file;
  LogLockingState lock_log = LOCK_LOG_FILE;
  OldFileDeletionState delete_old = APPEND_TO_OLD_LOG_FILE;
};

// Applies `settings`; may be called again to redirect (the last call wins).
// The log file is opened for appending and kept at mode 0600. False when a
// file was asked for but cannot be opened (or none was named); lines then go
// only to the other destinations.
bool BaseInitLoggingImpl(const LoggingSettings& settings);
inline bool InitLogging(const LoggingSettings& settings) { return BaseInitLoggingImpl(settings); }
// Closes the log file; later lines go to stderr if that was asked for.
void CloseLogFile();
// The absolute path of the file being written; empty when there is none.
std::string GetLogFileFullPath();

// Lines below this severity are dropped; FATAL is always written.
void SetMinLogLevel(int level);
int GetMinLogLevel();
// VLOG(n) is written when n <= the vlog level (0 by default).
void SetVlogLevel(int level);
int GetVlogLevel();

// Sees every line first (`str` is the whole line, the message starting at
// `message_start`); returning true stops it from being written anywhere.
using LogMessageHandlerFunction = bool (*)(int severity, const char* file, int line,
                                           std::size_t message_start, const std::string& str);
void SetLogMessageHandler(LogMessageHandlerFunction handler);
LogMessageHandlerFunction GetLogMessageHandler();

inline bool ShouldCreateLogMessage(LogSeverity severity) {
  return severity >= LOG_FATAL || severity >= GetMinLogLevel();
}
inline bool VlogIsOn(int level) { return level <= GetVlogLevel(); }

// One line in the making; written when destroyed. FATAL lines abort after
// being written.
class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  // A failed CHECK: FATAL, the message starting with "Check failed: <condition>. ".
  LogMessage(const char* file, int line, const char* condition);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

 protected:
  void Flush();

 private:
  const char* const file_;
  const int line_;
  const LogSeverity severity_;
  std::ostringstream stream_;
  std::size_t message_start_ = 0;
  bool flushed_ = false;
};

// LOG(FATAL): the compiler knows the statement does not return.
class LogMessageFatal : public LogMessage {
 public:
  LogMessageFatal(const char* file, int line) : LogMessage(file, line, LOG_FATAL) {}
  [[noreturn]] ~LogMessageFatal();
};

// PLOG: appends the text of errno as it was when the line began.
class ErrnoLogMessage : public LogMessage {
 public:
  ErrnoLogMessage(const char* file, int line, LogSeverity severity);
  ~ErrnoLogMessage();

 private:
  const int error_;
};

// Lets the stream expression become a void branch of the ?: in the macros.
struct LogMessageVoidify {
  void operator&(std::ostream&) {}
};

// Turns a severity into its name: "INFO", ..., "VERBOSE2".
std::string SeverityName(LogSeverity severity);

}  // namespace logging

// Wide text streams as UTF-8. Declared in std so that argument-dependent lookup
// finds them from any namespace (the standard's deleted overloads for wide
// characters would be picked otherwise).
namespace std {
ostream& operator<<(ostream& out, const wchar_t* text);
ostream& operator<<(ostream& out, const wstring& text);
ostream& operator<<(ostream& out, wstring_view text);
}  // namespace std

#define FUNDO_LAZY_STREAM(stream, condition) \
  !(condition) ? (void)0 : ::logging::LogMessageVoidify() & (stream)

#define FUNDO_LOG_STREAM(severity) \
  ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream()

#define LOG_IS_ON(severity) (::logging::ShouldCreateLogMessage(::logging::LOG_##severity))
#define VLOG_IS_ON(verbose_level) (::logging::VlogIsOn(verbose_level))
#define DCHECK_IS_ON() (::logging::kDCheckIsOn)

#define FUNDO_LOG_INFO FUNDO_LAZY_STREAM(FUNDO_LOG_STREAM(INFO), LOG_IS_ON(INFO))
#define FUNDO_LOG_WARNING FUNDO_LAZY_STREAM(FUNDO_LOG_STREAM(WARNING), LOG_IS_ON(WARNING))
#define FUNDO_LOG_ERROR FUNDO_LAZY_STREAM(FUNDO_LOG_STREAM(ERROR), LOG_IS_ON(ERROR))
#define FUNDO_LOG_DFATAL FUNDO_LAZY_STREAM(FUNDO_LOG_STREAM(DFATAL), LOG_IS_ON(DFATAL))
#define FUNDO_LOG_FATAL ::logging::LogMessageFatal(__FILE__, __LINE__).stream()

#define LOG(severity) FUNDO_LOG_##severity
#define LOG_IF(severity, condition) \
  FUNDO_LAZY_STREAM(FUNDO_LOG_STREAM(severity), LOG_IS_ON(severity) && (condition))

#define VLOG(verbose_level)                                                               \
  FUNDO_LAZY_STREAM(::logging::LogMessage(__FILE__, __LINE__, -(verbose_level)).stream(), \
                    VLOG_IS_ON(verbose_level))
#define VLOG_IF(verbose_level, condition)                                                 \
  FUNDO_LAZY_STREAM(::logging::LogMessage(__FILE__, __LINE__, -(verbose_level)).stream(), \
                    VLOG_IS_ON(verbose_level) && (condition))

#define PLOG(severity)                                                                    \
  FUNDO_LAZY_STREAM(                                                                      \
      ::logging::ErrnoLogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream(), \
      LOG_IS_ON(severity))

#define DLOG(severity) \
  FUNDO_LAZY_STREAM(FUNDO_LOG_STREAM(severity), DCHECK_IS_ON() && LOG_IS_ON(severity))
#define DLOG_IF(severity, condition)            \
  FUNDO_LAZY_STREAM(FUNDO_LOG_STREAM(severity), \
                    DCHECK_IS_ON() && LOG_IS_ON(severity) && (condition))
#define DVLOG(verbose_level)                                                              \
  FUNDO_LAZY_STREAM(::logging::LogMessage(__FILE__, __LINE__, -(verbose_level)).stream(), \
                    DCHECK_IS_ON() && VLOG_IS_ON(verbose_level))

#define CHECK(condition) \
  FUNDO_LAZY_STREAM(::logging::LogMessage(__FILE__, __LINE__, #condition).stream(), !(condition))
#define CHECK_EQ(a, b) CHECK((a) == (b))
#define CHECK_NE(a, b) CHECK((a) != (b))
#define CHECK_LE(a, b) CHECK((a) <= (b))
#define CHECK_LT(a, b) CHECK((a) < (b))
#define CHECK_GE(a, b) CHECK((a) >= (b))
#define CHECK_GT(a, b) CHECK((a) > (b))

// The condition is compiled in every build but only evaluated in debug builds.
#define DCHECK(condition)                                                           \
  FUNDO_LAZY_STREAM(::logging::LogMessage(__FILE__, __LINE__, #condition).stream(), \
                    DCHECK_IS_ON() && !(condition))
#define DCHECK_EQ(a, b) DCHECK((a) == (b))
#define DCHECK_NE(a, b) DCHECK((a) != (b))
#define DCHECK_LE(a, b) DCHECK((a) <= (b))
#define DCHECK_LT(a, b) DCHECK((a) < (b))
#define DCHECK_GE(a, b) DCHECK((a) >= (b))
#define DCHECK_GT(a, b) DCHECK((a) > (b))

// Aborts in debug builds; logs an error in release builds.
#define NOTREACHED() LOG(DFATAL) << "NOTREACHED() hit. "
#define NOTIMPLEMENTED() LOG(ERROR) << "Not implemented reached in " << __func__ << ". "
