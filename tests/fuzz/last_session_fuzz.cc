// The remembered sign-in "lastSession.json": read as the sign-in state reads
// it at start-up (the account fields, the protected account cookie), then
// changed, saved and read again; also the account service's answers, which
// go through the same store as text.
#include <string>

#include "ZLMain/JsonFileStore.h"
#include "platform/fundo/strings.h"
#include "platform/os/protect.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr const char* kSessionKeys[] = {"userId", "authCookie", "bindAccount", "nickName",
                                        "userName"};

void ReadSession(const JsonFileStore& store) {
  for (const char* key : kSessionKeys) store.getString("", key);
  std::string cookie;
  os::UnprotectData(store.getString("", "authCookie"), &cookie);
  store.getString("data", "uid");
  store.getValue("a.b", "c.d");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = zl::fuzz::AsText(data, size);
  const std::wstring path = base::UTF8ToWide(zl::fuzz::WriteScratchFile("lastSession.json", text));
  JsonFileStore store;
  if (store.load(path)) {
    ReadSession(store);
    store.setString("", "userId", "u1");
    store.setString("data", "uid", "u2");
    if (store.save(path)) {
      JsonFileStore again;
      zl::fuzz::Check(again.load(path), "a saved session does not load");
      ReadSession(again);
    }
  }
  JsonFileStore answer;
  if (answer.parse(std::string(text))) ReadSession(answer);
  return 0;
}
