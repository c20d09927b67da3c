// The signed-in state: the remembered sign-in in "lastSession.json", its
// confirmation by the account service, sign-out, and the "Login" event.
#pragma once

#include <memory>
#include <string>

#include "ZLMain/IMainLogin.h"
#include "ZLMain/JsonFileStore.h"
#include "ZLUtils/SaveFailure.h"
#include "platform/fundo/weak_ptr.h"

namespace nvane {
class Client;
class Task;
}  // namespace nvane

class MainLogin : public IMainLogin {
 public:
  // Made and initialised: the remembered sign-in is read (signed out until
  // confirmed) and the HTTP client is created.
  static std::unique_ptr<MainLogin> Create();
  // Pending replies and retries are dropped.
  ~MainLogin() override;
  MainLogin(const MainLogin&) = delete;
  MainLogin& operator=(const MainLogin&) = delete;

  void LoginOrLogout() override;
  bool ShowLoginDialog(void* unused) override;
  void CheckIsLogin() override;
  void Logout() override;
  PassportRecord* GetPassport() override { return &passport_; }

  // Saves (or, without `remember`, empties) the sign-in file and fires "Login".
  // Answers 0, or why the file could not be written (an errno value).
  int OnStateChanged(bool remember);

 private:
  MainLogin();
  void Init();
  // `cookie` is the one the request asked about.
  void OnIsLoginReply(std::string cookie, nvane::Task* task);
  std::string AccountServiceUrl(const char* path) const;
  // Tells that the sign-in file kept the signed-out sign-in, and whether it
  // can still sign in.
  void TellSignOutNotRemoved(int error, bool revoked);

  PassportRecord passport_;
  JsonFileStore store_;
  std::wstring sessionPath_;
  std::unique_ptr<nvane::Client> client_;
  int isLoginRetries_ = 10;
  SaveFailureNotice signOutNotice_;
  base::WeakPtrFactory<MainLogin> weakFactory_{this};
};
