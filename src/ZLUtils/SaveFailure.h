// What a user is told when a file of theirs could not be kept.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

// Words for why a write failed, from its errno value: "磁盘空间不足" for a
// full disk or quota, "磁盘为只读" for a read-only file system, "没有写入权限"
// for a refused permission, else "无法写入文件".
std::wstring DescribeWriteError(int error);

// What the user is told: `what` (the thing not kept, as "设置") followed by
// "未能保存：" and the cause in words.
std::wstring SaveFailureMessage(const std::wstring& what, int error);

// Tells each cause of a failing save once per episode: from a save's first
// failure until it succeeds again, each cause is told the first time only,
// also when another cause came between. Saves are named by the caller
// ("settings", "template", ...). Thread-safe.
class SaveFailureNotice {
 public:
  // True when the failure of `save` with `error` is to be told now.
  bool ShouldTell(const std::string& save, int error);
  // `save` succeeded: its next failure is told again.
  void Succeeded(const std::string& save);

 private:
  std::mutex mutex_;
  std::map<std::string, std::set<int>> told_;  // save -> the causes told in this episode
};
