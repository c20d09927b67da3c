/*
 * The path is appended as is; no separator is added between the configured base and the path.
 */
#include "ZLUpload/Page/MainSite.h"

#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"

std::string MainSitePage(const char* path) {
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  return (config ? config->GetFixedString("service", "MainSite") : std::string()) + path;
}
