// Writes a piece of music as the sound of an output: AAC, 44.1 kHz stereo,
// 160 kbit/s in a plain MP4, `duration_ms` long, the music looped and faded
// out over the last two seconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace trimora::internal {

inline constexpr int kMusicBitRate = 160000;
inline constexpr int kMusicFadeMs = 2000;

// False when the music does not decode, the file cannot be written or
// `cancel` became true.
bool WriteMusic(const std::string& music_path, int64_t duration_ms, const std::string& out_path,
                const std::atomic<bool>& cancel);

}  // namespace trimora::internal
