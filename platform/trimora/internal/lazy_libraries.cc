#include "platform/trimora/internal/lazy_libraries.h"

#include <dlfcn.h>

#include <atomic>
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

#include "platform/fundo/logging.h"
#include "platform/trimora/internal/media_input.h"

#if defined(TRIMORA_LAZY_LIBRARIES)

// Written by lazy_stubs.cmake, one set per group.
extern "C" {
[[gnu::visibility("hidden")]] extern void* trimora_ffmpeg_slots[];
[[gnu::visibility("hidden")]] extern const char* const trimora_ffmpeg_names[];
[[gnu::visibility("hidden")]] extern const std::size_t trimora_ffmpeg_count;
[[gnu::visibility("hidden")]] void* trimora_ffmpeg_bind(std::size_t index);

[[gnu::visibility("hidden")]] extern void* trimora_pulse_slots[];
[[gnu::visibility("hidden")]] extern const char* const trimora_pulse_names[];
[[gnu::visibility("hidden")]] extern const std::size_t trimora_pulse_count;
[[gnu::visibility("hidden")]] void* trimora_pulse_bind(std::size_t index);
}

namespace trimora::internal {

namespace {

std::string SharedName(const char* library, int major) {
  return std::string("lib") + library + ".so." + std::to_string(major);
}

// Loads the libraries (kept for the life of the process) and fills every
// slot with the address of its name, looked up in the libraries in turn.
void BindSlots(const std::vector<std::string>& libraries, void** slots, const char* const* names,
               std::size_t count) {
  std::vector<void*> handles;
  for (const std::string& name : libraries) {
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) LOG(FATAL) << "Load " << name << " fail, error: " << dlerror();
    handles.push_back(handle);
  }
  for (std::size_t i = 0; i < count; ++i) {
    void* address = nullptr;
    for (void* handle : handles) {
      if ((address = dlsym(handle, names[i]))) break;
    }
    if (!address) LOG(FATAL) << "No entry point " << names[i] << " in " << libraries.back();
    std::atomic_ref<void*>(slots[i]).store(address, std::memory_order_release);
  }
}

void* BoundSlot(void** slots, std::size_t index) {
  return std::atomic_ref<void*>(slots[index]).load(std::memory_order_acquire);
}

}  // namespace

bool FFmpegLoadsLazily() { return true; }

}  // namespace trimora::internal

void* trimora_ffmpeg_bind(std::size_t index) {
  using trimora::internal::SharedName;
  static std::once_flag once;
  std::call_once(once, [] {
    trimora::internal::BindSlots({SharedName("avutil", LIBAVUTIL_VERSION_MAJOR),
                                  SharedName("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
                                  SharedName("swscale", LIBSWSCALE_VERSION_MAJOR),
                                  SharedName("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                  SharedName("avformat", LIBAVFORMAT_VERSION_MAJOR)},
                                 trimora_ffmpeg_slots, trimora_ffmpeg_names, trimora_ffmpeg_count);
    // Before the first caller's call goes on.
    trimora::internal::RouteFFmpegLogging();
  });
  return trimora::internal::BoundSlot(trimora_ffmpeg_slots, index);
}

void* trimora_pulse_bind(std::size_t index) {
  static std::once_flag once;
  std::call_once(once, [] {
    trimora::internal::BindSlots({"libpulse-simple.so.0"}, trimora_pulse_slots, trimora_pulse_names,
                                 trimora_pulse_count);
  });
  return trimora::internal::BoundSlot(trimora_pulse_slots, index);
}

#else

namespace trimora::internal {

bool FFmpegLoadsLazily() { return false; }

}  // namespace trimora::internal

#endif
