// libcurl loads on the first call into it (cmake/LazyStubs.cmake), which the
// engine makes on its own thread: a program that links netvane maps none of
// libcurl's libraries at start-up.
#pragma once

namespace nvane::internal {

// True when libcurl loads on first use; false when netvane links it directly
// (targets without trampolines).
bool CurlLoadsLazily();

// libcurl's global set-up, once per process, before its first transfer.
void InitCurl();

}  // namespace nvane::internal
