/*
 * Fills the shared "ZLPassportInfo" record from the "MainLogin" passport and answers the
 * passport's login flag.
 */
#include "ZLUpload/Page/PassportCopy.h"

#include "ZLMain/IMainLogin.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"

bool CopySignedInUser() {
  auto* login = GetSharedObject<IMainLogin>("MainLogin");
  if (!login) return false;
  const PassportRecord* record = login->GetPassport();
  if (!record) return false;
  // Without a "ZLPassportInfo" record nothing is copied, yet the answer still follows the
  // passport.
  if (auto* passport = GetSharedObject<ZLPassportInfo>("ZLPassportInfo")) {
    passport->userId = record->userId;
    passport->authCookie = record->authCookie;
    passport->userName = record->userName.empty() ? record->bindAccount : record->userName;
    passport->nickName = record->nickName;
  }
  return record->isLogin;
}
