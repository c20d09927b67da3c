// Copies the first stream of each of a few MP4 files into one MP4 whose index
// (moov) comes before its data, interleaved by decode time.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace trimora::internal {

// False when an input does not read, the output cannot be written or
// `cancel` became true.
bool MuxFaststart(const std::vector<std::string>& inputs, const std::string& out_path,
                  const std::atomic<bool>& cancel);

}  // namespace trimora::internal
