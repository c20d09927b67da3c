// The signed-in account, fetched by other modules as "MainLogin".
#pragma once

#include <string>

struct PassportRecord {
  bool isLogin = false;
  int reserved = 0;
  std::string userId;
  std::string authCookie;
  // The bound phone number, else the account's e-mail address.
  std::string bindAccount;
  std::string nickName;
  // The account name typed at sign-in.
  std::string userName;
};

class IMainLogin {
 public:
  virtual ~IMainLogin() = default;
  // Signs out when signed in, else opens the login dialog.
  virtual void LoginOrLogout() = 0;
  // True at once when signed in; else whether the login dialog signed in.
  virtual bool ShowLoginDialog(void* unused) = 0;
  // Asks the account service whether the remembered cookie is still signed in.
  virtual void CheckIsLogin() = 0;
  virtual void Logout() = 0;
  // Valid as long as this object lives; the login dialogs fill it in place.
  virtual PassportRecord* GetPassport() = 0;
};
