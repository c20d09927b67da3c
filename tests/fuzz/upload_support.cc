#include "tests/fuzz/upload_support.h"

#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/trimora/edit_engine.h"

// The edit engine is not built for the fuzz targets (its services need
// FFmpeg): there is none, as when it failed to load, so covers go without
// their size. Its few symbols the upload data names are defined here.
trimora::EditEngineFactory* GetEditEngineFactory() { return nullptr; }
trimora::Service::~Service() = default;
trimora::Service* trimora::EditEngineFactory::GetService(std::string_view) const { return nullptr; }

namespace zl::fuzz {

void RegisterSharedRecords(const char* userId) {
  static const bool registered = [] {
    getShareDataManager()->Register("ZLFixedInfo", &fixed_info_record());
    getShareDataManager()->Register("ZLPassportInfo", &passport_info_record());
    return true;
  }();
  (void)registered;
  ZLPassportInfo& passport = passport_info_record();
  passport.Reset();
  passport.userId = userId;
  passport.authCookie = "cookie";
  passport.accessToken = "token";
  passport.allowUpload = true;
}

}  // namespace zl::fuzz
