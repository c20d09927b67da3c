/*
 * Finds the launch command the client was started with and the file paths handed to it. The first
 * known switch sets the command. Its value, JSON or Base64-encoded JSON, yields paths from the
 * "path" members of its objects. One parser is made for the process on first use. Reparse replaces
 * the command and paths from a new argument text and keeps the runupdate flag.
 */
#include "ZLUtils/ParseCommandLine.h"

#include <json/value.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/fundo/base64.h"
#include "platform/fundo/command_line.h"
#include "platform/fundo/strings.h"
#include "platform/os/json_util.h"

namespace {

struct CommandEntry {
  int id;
  const char* name;
};

constexpr CommandEntry kCommands[] = {
    {kLaunchTranscode, "transcode"},
    {kLaunchUpload, "upload"},
    {kLaunchMv, "mv"},
    {kLaunchMyVideo, "myvideo"},
};

constexpr char kRunUpdateSwitch[] = "runupdate";

int CommandId(const std::string& switchName) {
  for (const CommandEntry& entry : kCommands) {
    if (switchName == entry.name) return entry.id;
  }
  return kLaunchNone;
}

// The text of a "path" member; empty when it is missing or not a scalar.
std::string PathText(const Json::Value& element) {
  const Json::Value& path = element["path"];
  if (path.isString()) return path.asString();
  // Numbers and booleans become their text, so {"path": 12} gives "12".
  if (path.isNumeric() || path.isBool()) return path.asString();
  return {};
}

}  // namespace

bool IsReadablePath(const std::wstring& path) {
  return !path.empty() && ::access(base::WideToUTF8(path).c_str(), R_OK) == 0;
}

ParseCommandLine::ParseCommandLine(const base::CommandLine& commandLine) {
  ReadCommand(commandLine);
  // A bare --runupdate, or any value other than "false", turns the flag on; without the switch the
  // flag is left unchanged.
  if (commandLine.HasSwitch(kRunUpdateSwitch))
    runUpdate_ = commandLine.GetSwitchValueNative(kRunUpdateSwitch) != L"false";
}

void ParseCommandLine::Reparse(const wchar_t* args) {
  paths_.clear();
  command_ = kLaunchNone;
  const base::CommandLine* process = base::CommandLine::ForCurrentProcess();
  // Parses a fresh command line holding only the program plus `args`, so the process's own
  // switches are not read again.
  base::CommandLine program(process ? process->GetProgram() : std::wstring());
  std::wstring text = program.GetCommandLineString();
  if (args) text += std::wstring(L" ") + args;
  ReadCommand(base::CommandLine::FromString(text));
}

void ParseCommandLine::ReadCommand(const base::CommandLine& commandLine) {
  // Switches come sorted by name, so the first known one wins.
  for (const auto& [name, value] : commandLine.GetSwitches()) {
    const int id = CommandId(name);
    if (id == kLaunchNone) continue;
    command_ = id;
    ReadPaths(value);
    return;
  }
}

void ParseCommandLine::ReadPaths(const std::wstring& value) {
  if (value.empty()) return;
  std::string json = base::SysWideToNativeMB(value);
  // A value that does not start with "{" or "[" is decoded as Base64; a failed decode or a failed
  // parse leaves no paths.
  if (value.front() != L'{' && value.front() != L'[') {
    std::string decoded;
    if (!base::Base64Decode(json, &decoded)) return;
    json = std::move(decoded);
  }
  Json::Value root;
  if (!os::ParseJson(json, &root)) return;
  if (!root.isArray() && !root.isObject()) return;
  // For an object root the loop visits its member values. Elements that are not objects are
  // skipped, and an object with no usable path adds an empty entry, which IsReadablePath later
  // rejects.
  for (const Json::Value& element : root) {
    if (element.isObject()) paths_.push_back(base::SysNativeMBToWide(PathText(element)));
  }
}

bool ParseCommandLine::ForEachExistingPath(const std::function<void(const wchar_t*)>& fn) {
  // A copy, so that `fn` may reparse.
  const std::vector<std::wstring> paths = paths_;
  for (const std::wstring& path : paths) {
    if (IsReadablePath(path)) fn(path.c_str());
  }
  return false;
}

std::wstring ParseCommandLine::GetFirstExistingPath() {
  for (const std::wstring& path : paths_) {
    if (IsReadablePath(path)) return path;
  }
  return {};
}

IParseCommandLine* createParseCommandLine() {
  // Made on the first call and shared for the rest of the process.
  static const std::unique_ptr<ParseCommandLine> parser = [] {
    base::CommandLine::Init(0, nullptr);  // no-op when the start-up did it
    return std::make_unique<ParseCommandLine>(*base::CommandLine::ForCurrentProcess());
  }();
  return parser.get();
}

bool is_need_runupdate() { return createParseCommandLine()->IsRunUpdate(); }
