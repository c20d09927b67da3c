// The autostart entry of the host program: an XDG autostart file,
// $XDG_CONFIG_HOME/autostart/<program's file name>.desktop, whose Exec runs
// the program by its quoted absolute path with the argument "autostart".
#pragma once

#include <string>

namespace autostart {

// The entry's file for `program` (an absolute path).
std::wstring EntryPath(const std::wstring& program);
// The Exec command for `program`: the path quoted by the Desktop Entry rules
// (backslash before '"', '`', '$' and '\', '%' doubled), then " autostart".
// The file holds it with the string escapes on top.
std::string ExecLine(const std::wstring& program);
// True when the file parses as a desktop entry with a non-empty Exec and is
// not Hidden.
bool Exists(const std::wstring& program);
// Writes the entry (atomically) or deletes it: 0 when done, else the errno
// value of the failure (logged), and the entry stays as it was.
int Set(const std::wstring& program, bool on);

}  // namespace autostart
