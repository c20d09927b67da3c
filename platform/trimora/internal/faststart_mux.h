// Copies the first stream of each of a few MP4 files into one MP4 whose index
// (moov) comes before its data, interleaved by decode time.
#pragma once

#include <string>
#include <vector>

namespace trimora::internal {

bool MuxFaststart(const std::vector<std::string>& inputs, const std::string& out_path);

}  // namespace trimora::internal
