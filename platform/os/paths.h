// Per-user and program folders. Every path is a wide string; none ends in "/".
#pragma once

#include <string>

namespace os {

// $XDG_DATA_HOME when it is absolute, else $HOME/.local/share.
std::wstring UserDataDir();
// $XDG_CONFIG_HOME when it is absolute, else $HOME/.config.
std::wstring UserConfigDir();
// $XDG_RUNTIME_DIR; without it a private "/tmp/ikavo-<uid>" (created 0700, and
// only used when it is a real folder owned by this user). Empty on failure.
std::wstring UserRuntimeDir();
// The user's videos folder, else $HOME/Videos.
std::wstring UserVideosDir();
// UserConfigDir() + "/IKAVO Video", created 0700 on demand. Empty on failure.
std::wstring ProductConfigDir();

// The running program's file and its folder.
std::wstring ProgramPath();
std::wstring ProgramDir();
// A non-empty `dir` replaces ProgramDir() for the whole process; empty restores.
void SetProgramDirForTesting(const std::wstring& dir);
// A non-empty `dir` replaces "/tmp" as the parent of the fallback runtime
// folder; empty restores.
void SetRuntimeDirParentForTesting(const std::wstring& dir);

// The file of the program or shared library that holds `address_in_module`;
// null gives ProgramPath(). Empty when no loaded module holds the address.
std::wstring ModulePath(const void* address_in_module);

// Creates `path` and its missing parents (made 0700); the last level ends up
// mode 0700.
// True when `path` is a folder afterwards.
bool CreatePrivateDirectory(const std::wstring& path);

}  // namespace os
