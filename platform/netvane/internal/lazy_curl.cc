#include "platform/netvane/internal/lazy_curl.h"

#include <curl/curl.h>

#include <cstddef>
#include <mutex>

#include "platform/fundo/lazy_library.h"

#if defined(NETVANE_LAZY_CURL)

#include "curl_stubs.h"  // written by cmake/LazyStubs.cmake

void* netvane_curl_bind(std::size_t index) {
  static std::once_flag once;
  return base::BindLazyEntryPoint(once, {"libcurl.so.4"}, netvane_curl_entry_points(), index);
}

#endif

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
