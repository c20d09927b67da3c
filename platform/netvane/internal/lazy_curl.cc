/*
 * Reports whether NETVANE_LAZY_CURL was set at build time, and runs curl_global_init once per
 * process, whichever thread calls first.
 */
#include "platform/netvane/internal/lazy_curl.h"

#include <curl/curl.h>

#include <mutex>

namespace nvane::internal {

bool CurlLoadsLazily() {
#if defined(NETVANE_LAZY_CURL)
  return true;
#else
  return false;
#endif
}

void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace nvane::internal
