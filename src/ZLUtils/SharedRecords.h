// Process-wide records published in the shared-object registry as
// "ZLFixedInfo" and "ZLPassportInfo".
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Fixed facts about the installation and the device, filled at start-up.
struct ZLFixedInfo {
  // The fingerprint arrives later on a thread of the fingerprint library, so
  // it is stored and read under a lock: a reader sees empty text or all of it.
  std::string GetDfp() const;
  void SetDfp(const std::string& value);

  std::string clientId;
  std::string version;
  std::string ptid;
  std::string openPlatformId;
  std::string channelId;
  std::string macAddr;
  std::string flashMacAddr;
  std::string computerName;  // UTF-8
  std::wstring versionW;
  std::wstring clientIdW;
  std::wstring windowName;
  uint32_t startTick = 0;
  int32_t agentType = 0;

 private:
  mutable std::mutex dfpLock_;
  std::string dfp_;
};

// The signed-in user as the plug-ins need it. Flags and counters are written
// on worker threads while the UI thread reads them, so each is atomic.
struct ZLPassportInfo {
  // Back to the values before anybody wrote the record.
  void Reset();

  std::string userName;
  std::string nickName;
  std::string userId;
  std::string authCookie;
  std::string accessToken;
  std::string partnerName;  // UTF-8
  std::atomic<bool> allowUpload{false};
  std::atomic<bool> partnerAutoLogin{false};
  std::atomic<bool> isVerified{false};
  std::atomic<int64_t> tokenExpire{0};
  std::atomic<int32_t> dailyUploadLimit{1};
  std::atomic<int32_t> uploadDay{0};
  std::atomic<int32_t> copyright{0};
  std::atomic<int32_t> totalUpload{0};
};

// The records themselves, owned by this library.
ZLFixedInfo& fixed_info_record();
ZLPassportInfo& passport_info_record();
