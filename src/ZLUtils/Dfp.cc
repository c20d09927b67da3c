#include "ZLUtils/Dfp.h"

#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"

void CDfpCallback::OnDfp(const wchar_t* fingerprint) {
  const std::string dfp = base::SysWideToNativeMB(fingerprint ? fingerprint : L"");
  // This runs on the library's thread: the registry belongs to the UI thread,
  // so the record it publishes is written directly.
  fixed_info_record().SetDfp(dfp);
  LOG(INFO) << "Got dfp: " << dfp;
  delete this;
}
