// FFmpeg's and PulseAudio's libraries load on the first call into them, not
// with the engine: the client's start-up maps none of them. The entry points
// the engine calls are trampolines (lazy_stubs.cmake) bound here on first use;
// a library or entry point missing then ends the process with its name.
#pragma once

namespace trimora::internal {

// True when FFmpeg loads on first use; false when the engine links it directly
// (targets without trampolines).
bool FFmpegLoadsLazily();

}  // namespace trimora::internal
