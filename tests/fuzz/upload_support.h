// What the upload data needs around it in a fuzz target: the shared records
// registered as the common environment registers them, and a sink for job events.
#pragma once

#include "ZLUpload/Model/IUploadTask.h"

namespace zl::fuzz {

// Registers "ZLFixedInfo" and "ZLPassportInfo" (once) and resets the passport
// to a signed-in user with the id `userId`.
void RegisterSharedRecords(const char* userId);

class IgnoredEvents : public IUploadEventListener {
 public:
  void onEvent(uint64_t, uint64_t, UploadEventSource, int, IUploadTask*, int) override {}
};

}  // namespace zl::fuzz
