// Large JPEG photos for the music-video benchmarks: gradients in the photo's
// own colours with fine detail, so that photos differ as real ones do and
// their decoding costs what a camera picture's does.
#pragma once

#include <filesystem>

namespace zl::bench {

// Writes photo number `index` as a width x height JPEG (quality 90).
bool WriteTestPhoto(const std::filesystem::path& path, int width, int height, int index);

}  // namespace zl::bench
