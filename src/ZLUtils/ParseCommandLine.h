// The host's launch command: what to do (transcode, upload, make a music
// video, show my videos) with which files, and whether to check for updates.
//
// A command switch ("--upload=<value>") carries JSON text, or Base64 of JSON
// text: an array (or object) whose object elements name a file in "path".
// When several command switches are given, the one whose name sorts first
// wins. "--runupdate=false" turns the update check off.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace base {
class CommandLine;
}  // namespace base

enum LaunchCommand {
  kLaunchNone = -1,
  kLaunchTranscode = 0,
  kLaunchUpload = 1,
  kLaunchMv = 2,
  kLaunchMyVideo = 3,
};

class IParseCommandLine {
 public:
  virtual ~IParseCommandLine() = default;
  // Forgets the command and paths and reads a later command line (arguments
  // only, without the program). The update flag stays as it was.
  virtual void Reparse(const wchar_t* args) = 0;
  // A LaunchCommand value; -1 when no command was given.
  virtual int GetCommand() = 0;
  // Every path read, readable or not.
  virtual int GetPathCount() = 0;
  // Calls `fn` with every non-empty path that exists and may be read, in
  // order. The answer is always false.
  virtual bool ForEachExistingPath(const std::function<void(const wchar_t*)>& fn) = 0;
  // The first such path, or empty text.
  virtual std::wstring GetFirstExistingPath() = 0;
  virtual bool IsRunUpdate() = 0;
  // Every path read, in order, without looking at the files: a look may
  // hang (a dead mount), so the UI thread hands them to IsReadablePath on
  // another thread.
  virtual std::vector<std::wstring> GetPaths() = 0;
};

class ParseCommandLine : public IParseCommandLine {
 public:
  // Reads the command and the update switch of `commandLine`.
  explicit ParseCommandLine(const base::CommandLine& commandLine);

  void Reparse(const wchar_t* args) override;
  int GetCommand() override { return command_; }
  int GetPathCount() override { return static_cast<int>(paths_.size()); }
  bool ForEachExistingPath(const std::function<void(const wchar_t*)>& fn) override;
  std::wstring GetFirstExistingPath() override;
  bool IsRunUpdate() override { return runUpdate_; }
  std::vector<std::wstring> GetPaths() override { return paths_; }

 private:
  void ReadCommand(const base::CommandLine& commandLine);
  void ReadPaths(const std::wstring& value);

  std::vector<std::wstring> paths_;
  int command_ = kLaunchNone;
  bool runUpdate_ = true;
};

// A launch path that is not empty and may be read; it looks at the file.
bool IsReadablePath(const std::wstring& path);

// The process-wide parser of the process command line, made on first use and
// kept until the library unloads. Never delete it.
IParseCommandLine* createParseCommandLine();
// IsRunUpdate() of that parser.
bool is_need_runupdate();
