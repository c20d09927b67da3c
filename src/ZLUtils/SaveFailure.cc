/*
 * Turns the errno of a failed write into words for the user and records, per named save, which
 * causes were already told. Recording lasts until Succeeded.
 */
#include "SaveFailure.h"

#include <errno.h>

std::wstring DescribeWriteError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return L"磁盘空间不足";
    case EROFS:
      return L"磁盘为只读";
    case EACCES:
    case EPERM:
      return L"没有写入权限";
    default:
      return L"无法写入文件";
  }
}

std::wstring SaveFailureMessage(const std::wstring& what, int error) {
  return what + L"未能保存：" + DescribeWriteError(error);
}

bool SaveFailureNotice::ShouldTell(const std::string& save, int error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // operator[] creates the save's set on its first failure. insert reports true only for a cause
  // not yet in the set. Example: ENOSPC, EROFS, ENOSPC give true, true, false.
  return told_[save].insert(error).second;
}

void SaveFailureNotice::Succeeded(const std::string& save) {
  const std::lock_guard<std::mutex> lock(mutex_);
  told_.erase(save);
}
