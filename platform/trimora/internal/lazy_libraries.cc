/*
 * When TRIMORA_LAZY_LIBRARIES is defined, provides the binder that the generated FFmpeg
 * trampolines call. On the first call it loads the five FFmpeg libraries by their versioned shared
 * names, resolves entry point `index`, and routes FFmpeg's logging. Without the macro,
 * FFmpegLoadsLazily only reports false.
 */
#include "platform/trimora/internal/lazy_libraries.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#include "platform/fundo/lazy_library.h"
#include "platform/trimora/internal/media_input.h"

#if defined(TRIMORA_LAZY_LIBRARIES)

// Written by cmake/LazyStubs.cmake (the PulseAudio group binds itself).
#include "trimora_ffmpeg_stubs.h"

namespace trimora::internal {

namespace {

// For example, ("avcodec", 61) gives "libavcodec.so.61"; the major versions come from the headers
// the engine was built against.
std::string SharedName(const char* library, int major) {
  return std::string("lib") + library + ".so." + std::to_string(major);
}

}  // namespace

bool FFmpegLoadsLazily() { return true; }

}  // namespace trimora::internal

void* trimora_ffmpeg_bind(std::size_t index) {
  using trimora::internal::SharedName;
  static std::once_flag once;
  // The names are built once, at the first call, as function-local statics, which C++ initialises
  // safely even when several threads call at once.
  static const std::vector<std::string> libraries = {
      SharedName("avutil", LIBAVUTIL_VERSION_MAJOR),
      SharedName("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
      SharedName("swscale", LIBSWSCALE_VERSION_MAJOR),
      SharedName("avcodec", LIBAVCODEC_VERSION_MAJOR),
      SharedName("avformat", LIBAVFORMAT_VERSION_MAJOR)};
  // Logging is routed before the first caller's call goes on.
  return base::BindLazyEntryPoint(once, libraries, trimora_ffmpeg_entry_points(), index,
                                  &trimora::internal::RouteFFmpegLogging);
}

#else

namespace trimora::internal {

bool FFmpegLoadsLazily() { return false; }

}  // namespace trimora::internal

#endif
