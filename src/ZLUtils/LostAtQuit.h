// What the client could not keep when it last ended, when no window was left
// to say so: noted at the end, told once at the next start.
//
// The note goes where it can still be written when the profile's disk cannot:
// first a file of a fixed size in the application-data root, made at start
// and rewritten in place, so a full disk still takes it; else the runtime
// folder (a read-only profile), where it lasts until the session ends.
#pragma once

#include <string>
#include <vector>

namespace lost_at_quit {

// Makes the note's file in `root` when it is missing; a note in it stays.
void Reserve(const std::wstring& root);

// Notes that `what` (each in words, as "上次登录的账号") could not be kept,
// with the errno value of the failed write.
void Note(const std::wstring& root, const std::vector<std::wstring>& what, int error);

// What to tell, one line per cause: "上次退出时，" + the things joined with
// "、" + "未能保存：" + the cause in words; empty when nothing was noted. The
// note is forgotten, so it is told once.
std::wstring Take(const std::wstring& root);

}  // namespace lost_at_quit
