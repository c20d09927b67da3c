/*
 * Guards the device fingerprint with its lock, resets the passport record, and returns each
 * process-wide record, which is built on first use.
 */
#include "ZLUtils/SharedRecords.h"

std::string ZLFixedInfo::GetDfp() const {
  std::lock_guard<std::mutex> hold(dfpLock_);
  return dfp_;
}

void ZLFixedInfo::SetDfp(const std::string& value) {
  std::lock_guard<std::mutex> hold(dfpLock_);
  dfp_ = value;
}

void ZLPassportInfo::Reset() {
  userName.clear();
  nickName.clear();
  userId.clear();
  authCookie.clear();
  accessToken.clear();
  partnerName.clear();
  allowUpload = false;
  partnerAutoLogin = false;
  isVerified = false;
  tokenExpire = 0;
  // The daily limit goes back to 1, its initial value, not to 0.
  dailyUploadLimit = 1;
  uploadDay = 0;
  copyright = 0;
  totalUpload = 0;
}

ZLFixedInfo& fixed_info_record() {
  static ZLFixedInfo record;
  return record;
}

ZLPassportInfo& passport_info_record() {
  static ZLPassportInfo record;
  return record;
}
