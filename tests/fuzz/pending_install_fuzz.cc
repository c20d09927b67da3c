// The pending-install list "kavo_update.dat": any file bytes read as either
// form; what was read is written and must read back the same.
#include <string>
#include <vector>

#include "KavoUpdate2/PendingInstallList.h"
#include "platform/fundo/strings.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kavo::PendingInstallList list(base::UTF8ToWide(
      zl::fuzz::WriteScratchFile("kavo_update.dat", zl::fuzz::AsText(data, size))));
  list.ready();
  bool ready = false;
  std::vector<std::wstring> paths;
  if (!list.read(&ready, &paths)) return 0;
  zl::fuzz::Check(!list.Exists(), "the list stays after it was read");
  if (!list.write(paths)) return 0;
  bool ready_again = false;
  std::vector<std::wstring> again;
  zl::fuzz::Check(list.read(&ready_again, &again), "a written list does not read");
  zl::fuzz::Check(ready_again && again == paths, "a written list reads back otherwise");
  return 0;
}
