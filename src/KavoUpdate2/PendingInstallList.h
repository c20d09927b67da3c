// "kavo_update.dat": the setup programs an earlier run downloaded and verified,
// waiting to be installed by the next run.
//
// Layout (little-endian, texts UTF-16LE):
//   0   4        total size of the file: 21 + 520 * n
//   4   16       "KAVO2.0" and a NUL, as 8 UTF-16 units
//   20  1        ready flag (1 = ready to install)
//   21  520 * n  setup paths, each NUL-ended and zero-padded to 260 units
// The older form has neither magic nor flag: the size (4 + 520 * n), then the records.
#pragma once

#include <string>
#include <vector>

namespace kavo {

inline constexpr wchar_t kPendingInstallFileName[] = L"kavo_update.dat";

class PendingInstallList {
 public:
  static constexpr std::size_t kRecordUnits = 260;
  static constexpr std::size_t kRecordBytes = kRecordUnits * 2;
  static constexpr std::size_t kMaxPathUnits = kRecordUnits - 1;
  static constexpr std::size_t kHeaderBytes = 21;
  static constexpr std::size_t kOldHeaderBytes = 4;

  explicit PendingInstallList(std::wstring path);

  const std::wstring& path() const { return path_; }
  bool Exists() const;

  // Replaces the file with `paths` and the ready flag 1. A path longer than
  // 259 UTF-16 units is not stored. False when the file cannot be written.
  bool write(const std::vector<std::wstring>& paths) const;

  // Appends the stored paths to `paths` and deletes the file, whatever it
  // holds. False when the file is missing or damaged (then nothing is
  // appended); `ready` is true only for the current form with flag 1.
  bool read(bool* ready, std::vector<std::wstring>* paths) const;

  // The ready flag alone; the file stays.
  bool ready() const;

 private:
  std::wstring path_;
};

}  // namespace kavo
