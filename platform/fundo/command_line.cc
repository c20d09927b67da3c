/*
 * Builds, queries and re-serializes a CommandLine whose argv_ holds the program, then the
 * switches, then an optional "--" and the plain arguments, with begin_args_ marking where the
 * switches end. Parsing an argv vector goes through InitFromArgv and AppendArgument, which send
 * switch-like text to AppendSwitchNative. Each switch therefore lands both in the name-sorted
 * switches_ map and at begin_args_ in argv_. FromString splits raw text with
 * CommandLineToArgvW-style rules, and GetCommandLineString quotes each entry so that splitting
 * gives it back. One process-wide instance lives in a function-local static, set by Init() and
 * cleared by Reset().
 */
#include "platform/fundo/command_line.h"

#include <memory>
#include <string_view>

#include "platform/fundo/file_util.h"
#include "platform/fundo/strings.h"

namespace base {
namespace {

constexpr std::wstring_view kSwitchTerminator = L"--";

// Init, Reset, ForCurrentProcess and InitializedForCurrentProcess all share this one unique_ptr,
// created on first use.
std::unique_ptr<CommandLine>& CurrentProcessCommandLine() {
  static std::unique_ptr<CommandLine> command_line;
  return command_line;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Splits "--name=value" / "-name" into name and value; false for plain arguments.
bool ParseSwitch(std::wstring_view argument, std::string* name, std::wstring* value) {
  std::wstring_view body;
  // "--" alone fails the size check here and is excluded again in the next branch, so it stays a
  // plain argument (the terminator); a lone "-" is plain too.
  if (argument.starts_with(L"--") && argument.size() > 2) {
    body = argument.substr(2);
  } else if (argument.starts_with(L"-") && argument.size() > 1 && argument != kSwitchTerminator) {
    body = argument.substr(1);
  } else {
    return false;
  }
  // With no '=', equals is npos, so the whole body is the name and the value is empty; "--=x"
  // gives an empty name and value "x", and "-a=b=c" gives name "a" and value "b=c".
  const std::size_t equals = body.find(L'=');
  *name = WideToUTF8(body.substr(0, equals));
  *value =
      equals == std::wstring_view::npos ? std::wstring() : std::wstring(body.substr(equals + 1));
  return true;
}

// Backslashes alone do not force quoting, because outside quotes a backslash not followed by a
// quote is read literally.
bool NeedsQuotes(std::wstring_view text) {
  return text.empty() || text.find_first_of(L" \t\"") != std::wstring_view::npos;
}

// Quotes one argument so that CommandLineToArgvW-style splitting restores it.
std::wstring QuoteArgument(std::wstring_view argument) {
  if (!NeedsQuotes(argument)) return std::wstring(argument);
  std::wstring quoted = L"\"";
  // Backslashes are counted rather than copied, because how many to write depends on whether a
  // quote follows them.
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // Before the closing quote they are doubled too.
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

// Only wrapped, never escaped, because SplitCommandLine reads a quoted program verbatim up to the
// next quote.
std::wstring QuoteProgram(std::wstring_view program) {
  if (!NeedsQuotes(program)) return std::wstring(program);
  return L"\"" + std::wstring(program) + L"\"";
}

// Only the value after the first '=' is quoted, so --name=a b is written as --name="a b" and
// splits back into one argument; a switch without '=' or with a name needing quotes is quoted
// whole.
std::wstring QuoteSwitch(std::wstring_view combined) {
  const std::size_t equals = combined.find(L'=');
  const std::wstring_view name_part = combined.substr(0, equals);
  if (equals == std::wstring_view::npos || NeedsQuotes(name_part)) return QuoteArgument(combined);
  return std::wstring(combined.substr(0, equals + 1)) + QuoteArgument(combined.substr(equals + 1));
}

// One argument after the program; `pos` is at its first character.
std::wstring SplitArgument(std::wstring_view text, std::size_t& pos) {
  std::wstring argument;
  bool in_quotes = false;
  while (pos < text.size()) {
    const wchar_t c = text[pos];
    if (!in_quotes && IsBlank(c)) break;
    // A run of backslashes is read as a whole: before a quote, 2n give n backslashes and leave the
    // quote to toggle quoting, while 2n+1 give n plus a literal quote consumed here. Three
    // backslashes and a quote thus yield one backslash and a quote.
    if (c == L'\\') {
      std::size_t count = 0;
      for (; pos < text.size() && text[pos] == L'\\'; ++pos) ++count;
      if (pos < text.size() && text[pos] == L'"') {
        argument.append(count / 2, L'\\');
        if (count % 2 == 1) {
          argument += L'"';
          ++pos;
        }
      } else {
        argument.append(count, L'\\');
      }
    } else if (c == L'"') {
      // The doubled quote also closes the quoted part, so "a""b c" yields a"b and then c as a
      // separate argument.
      if (in_quotes && pos + 1 < text.size() && text[pos + 1] == L'"') {
        argument += L'"';
        pos += 2;
        in_quotes = false;
      } else {
        in_quotes = !in_quotes;
        ++pos;
      }
    } else {
      argument += c;
      ++pos;
    }
  }
  return argument;
}

// Empty or all-blank text gives an empty vector, which FromString turns into a command line
// without program.
CommandLine::StringVector SplitCommandLine(std::wstring_view text) {
  CommandLine::StringVector argv;
  std::size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  if (pos == text.size()) return argv;

  // The program: no escapes, only an enclosing pair of quotes.
  std::size_t end = 0;
  // An unclosed quote runs the program to the end of the text. pos moves past the closing quote,
  // so text right after it, as in "a"b, starts the first argument without a blank.
  if (text[pos] == L'"') {
    end = text.find(L'"', pos + 1);
    if (end == std::wstring_view::npos) end = text.size();
    argv.emplace_back(text.substr(pos + 1, end - pos - 1));
    pos = end < text.size() ? end + 1 : end;
  } else {
    end = pos;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    argv.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }

  while (true) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos == text.size()) break;
    argv.push_back(SplitArgument(text, pos));
  }
  return argv;
}

// GetSwitchValueASCII uses this to return an empty string rather than convert a value with any
// code unit above 0x7F.
bool IsASCII(std::wstring_view text) {
  for (const wchar_t c : text) {
    if (static_cast<unsigned>(c) > 0x7F) return false;
  }
  return true;
}

}  // namespace

// The single empty string keeps argv_.front() and GetProgram() valid on every instance.
CommandLine::CommandLine(NoProgram) : argv_(1) {}

CommandLine::CommandLine(const std::wstring& program) : argv_{program} {}

CommandLine::CommandLine(int argc, const char* const* argv) : argv_(1) {
  StringVector wide;
  for (int i = 0; i < argc; ++i) wide.push_back(UTF8ToWide(argv[i] ? argv[i] : ""));
  InitFromArgv(wide);
}

CommandLine::CommandLine(const StringVector& argv) : argv_(1) { InitFromArgv(argv); }

// Resets all state, so the given vector fully replaces what was there; an empty vector leaves an
// empty program. Every AppendArgument call shares parse_switches, so once "--" is seen the rest
// stays plain.
void CommandLine::InitFromArgv(const StringVector& argv) {
  argv_.assign(1, argv.empty() ? std::wstring() : argv.front());
  switches_.clear();
  begin_args_ = 1;
  has_terminator_ = false;
  bool parse_switches = true;
  for (std::size_t i = 1; i < argv.size(); ++i) AppendArgument(argv[i], &parse_switches);
}

// Switches go in at begin_args_, so a switch given after plain arguments moves in front of them:
// prog a --x=1 b is stored as prog --x=1 a b. The "--" itself is kept in argv_ and flagged, so
// GetArgs and GetArgumentsString can recognize it as the terminator.
void CommandLine::AppendArgument(const std::wstring& argument, bool* parse_switches) {
  if (*parse_switches) {
    if (argument == kSwitchTerminator) {
      *parse_switches = false;
      has_terminator_ = true;
      argv_.push_back(argument);
      return;
    }
    std::string name;
    std::wstring value;
    if (ParseSwitch(argument, &name, &value)) {
      AppendSwitchNative(name, value);
      return;
    }
  }
  argv_.push_back(argument);
}

bool CommandLine::Init(int argc, const char* const* argv) {
  std::unique_ptr<CommandLine>& current = CurrentProcessCommandLine();
  if (current) return false;
  // With no arguments, /proc/self/cmdline supplies them; its read result is not checked, so a
  // failed read leaves raw empty and the command line gets an empty program.
  if (argc == 0 && !argv) {
    std::string raw;
    ReadFileToString("/proc/self/cmdline", &raw);
    StringVector arguments;
    std::size_t start = 0;
    // Each NUL byte ends one argument: two NULs in a row give an empty argument, and the final NUL
    // ends the last argument without adding an empty one.
    while (start < raw.size()) {
      std::size_t end = raw.find('\0', start);
      if (end == std::string::npos) end = raw.size();
      arguments.push_back(UTF8ToWide(std::string_view(raw).substr(start, end - start)));
      start = end + 1;
    }
    current = std::make_unique<CommandLine>(arguments);
  } else {
    current = std::make_unique<CommandLine>(argc, argv);
  }
  return true;
}

void CommandLine::Reset() { CurrentProcessCommandLine().reset(); }

CommandLine* CommandLine::ForCurrentProcess() { return CurrentProcessCommandLine().get(); }

bool CommandLine::InitializedForCurrentProcess() { return CurrentProcessCommandLine() != nullptr; }

CommandLine CommandLine::FromString(const std::wstring& command_line) {
  const StringVector argv = SplitCommandLine(command_line);
  return argv.empty() ? CommandLine(NO_PROGRAM) : CommandLine(argv);
}

std::wstring CommandLine::GetCommandLineString() const {
  std::wstring text = QuoteProgram(argv_.front());
  const std::wstring arguments = GetArgumentsString();
  if (!arguments.empty()) text += L' ' + arguments;
  return text;
}

// Entries below begin_args_ are switches and get QuoteSwitch; in the argument part, the first "--"
// is written bare when has_terminator_ is set so that it reads back as the terminator.
std::wstring CommandLine::GetArgumentsString() const {
  std::wstring text;
  bool terminator_seen = false;
  for (std::size_t i = 1; i < argv_.size(); ++i) {
    if (i > 1) text += L' ';
    if (i < begin_args_) {
      text += QuoteSwitch(argv_[i]);
    } else if (has_terminator_ && !terminator_seen && argv_[i] == kSwitchTerminator) {
      terminator_seen = true;
      text += argv_[i];
    } else {
      text += QuoteArgument(argv_[i]);
    }
  }
  return text;
}

bool CommandLine::HasSwitch(const std::string& switch_name) const {
  return switches_.contains(switch_name);
}

std::string CommandLine::GetSwitchValueASCII(const std::string& switch_name) const {
  const std::wstring value = GetSwitchValueNative(switch_name);
  return IsASCII(value) ? WideToUTF8(value) : std::string();
}

std::wstring CommandLine::GetSwitchValueNative(const std::string& switch_name) const {
  const auto found = switches_.find(switch_name);
  return found == switches_.end() ? std::wstring() : found->second;
}

void CommandLine::AppendSwitch(const std::string& switch_name) {
  AppendSwitchNative(switch_name, std::wstring());
}

void CommandLine::AppendSwitchASCII(const std::string& switch_name, const std::string& value) {
  AppendSwitchNative(switch_name, UTF8ToWide(value));
}

// A repeated name overwrites its value in switches_ but adds another entry to argv_, so argv()
// shows both while lookups see the last. Inserting at begin_args_ and then incrementing keeps
// every switch before the "--" and the plain arguments.
void CommandLine::AppendSwitchNative(const std::string& switch_name, const std::wstring& value) {
  switches_[switch_name] = value;
  std::wstring combined = L"--" + UTF8ToWide(switch_name);
  // "--" alone would read back as the terminator: an empty name keeps its "=".
  if (!value.empty() || switch_name.empty()) combined += L'=' + value;
  argv_.insert(argv_.begin() + static_cast<std::ptrdiff_t>(begin_args_), std::move(combined));
  ++begin_args_;
}

void CommandLine::AppendArg(const std::string& value) { AppendArgNative(UTF8ToWide(value)); }

// Only while no terminator exists does a switch-like value or "--" get a "--" placed before it;
// after that every value is appended as is. Appending "--" first stores "--" twice, and GetArgs
// then returns one "--".
void CommandLine::AppendArgNative(const std::wstring& value) {
  std::string name;
  std::wstring switch_value;
  if (!has_terminator_ &&
      (value == kSwitchTerminator || ParseSwitch(value, &name, &switch_value))) {
    has_terminator_ = true;
    argv_.emplace_back(kSwitchTerminator);
  }
  argv_.push_back(value);
}

// Starting at begin_args_ skips the program and the switches; only the first "--" is dropped,
// since a later one is a real argument.
CommandLine::StringVector CommandLine::GetArgs() const {
  StringVector args;
  bool terminator_seen = false;
  for (std::size_t i = begin_args_; i < argv_.size(); ++i) {
    if (has_terminator_ && !terminator_seen && argv_[i] == kSwitchTerminator) {
      terminator_seen = true;
      continue;
    }
    args.push_back(argv_[i]);
  }
  return args;
}

}  // namespace base
