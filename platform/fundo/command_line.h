// The program's command line: program, switches and plain arguments.
//
// A switch is an argument starting with "--" or "-" followed by more text:
// "--name" or "--name=value" (the same with "-"). A lone "--" ends switch
// parsing; everything after it is a plain argument. Names are case-sensitive
// and kept as given; a repeated switch keeps its last value. argv() lists the
// program, then the switches in the order given, then the plain arguments.
// Text is wide (UTF-32); switch names are UTF-8.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace base {

class CommandLine {
 public:
  using StringType = std::wstring;
  using StringVector = std::vector<std::wstring>;
  using SwitchMap = std::map<std::string, std::wstring>;

  enum NoProgram { NO_PROGRAM };

  explicit CommandLine(NoProgram);
  explicit CommandLine(const std::wstring& program);
  // UTF-8 arguments as main() receives them.
  CommandLine(int argc, const char* const* argv);
  explicit CommandLine(const StringVector& argv);

  // Sets up ForCurrentProcess(). With argc 0 and argv null the arguments come
  // from /proc/self/cmdline. False (changing nothing) when already set up.
  static bool Init(int argc, const char* const* argv);
  // Forgets the current process's command line (tests).
  static void Reset();
  // Null before Init().
  static CommandLine* ForCurrentProcess();
  static bool InitializedForCurrentProcess();

  // Splits command-line text the way Windows' CommandLineToArgvW does: blanks
  // (space, tab) separate arguments outside double quotes; a quote starts or
  // ends a quoted part; 2n backslashes before a quote give n backslashes and
  // the quote acts as above, 2n+1 give n backslashes and a literal quote;
  // other backslashes are literal; inside quotes, "" gives a literal quote and
  // ends the quoted part. The first argument (the program) is special: when it
  // starts with a quote it runs to the next quote, otherwise to the first blank,
  // backslashes and quotes being plain characters in it. Leading blanks are
  // skipped. Empty text gives a command line without program.
  static CommandLine FromString(const std::wstring& command_line);

  // The arguments quoted so that FromString() gives them back.
  std::wstring GetCommandLineString() const;
  // The same without the program.
  std::wstring GetArgumentsString() const;

  const StringVector& argv() const { return argv_; }
  std::wstring GetProgram() const { return argv_.front(); }
  void SetProgram(const std::wstring& program) { argv_.front() = program; }

  bool HasSwitch(const std::string& switch_name) const;
  // The value when it is ASCII; empty when missing or not ASCII.
  std::string GetSwitchValueASCII(const std::string& switch_name) const;
  std::wstring GetSwitchValueNative(const std::string& switch_name) const;
  // By name, sorted.
  const SwitchMap& GetSwitches() const { return switches_; }

  void AppendSwitch(const std::string& switch_name);
  void AppendSwitchASCII(const std::string& switch_name, const std::string& value);
  void AppendSwitchNative(const std::string& switch_name, const std::wstring& value);
  void AppendArg(const std::string& value);
  // An argument that would read as a switch is put after a "--".
  void AppendArgNative(const std::wstring& value);

  // The plain arguments, in order.
  StringVector GetArgs() const;

 private:
  void InitFromArgv(const StringVector& argv);
  void AppendArgument(const std::wstring& argument, bool* parse_switches);

  StringVector argv_;
  SwitchMap switches_;
  // Where the next switch goes in argv_: after the switches, before "--" and the arguments.
  std::size_t begin_args_ = 1;
  bool has_terminator_ = false;
};

}  // namespace base
