// Photos for the music-video benchmarks: JPEGs with a gradient in the
// photo's own colour, so that photos differ as real ones do.
#pragma once

#include <filesystem>

namespace zl::bench {

// Writes photo number `index` as a width x height JPEG (quality 90).
bool WriteGradientJpeg(const std::filesystem::path& path, int index, int width, int height);

}  // namespace zl::bench
