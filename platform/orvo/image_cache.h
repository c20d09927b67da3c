// Decoded images by file path, shared by every control that shows them. One
// cache per thread (the UI thread in practice).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/orvo/image.h"

namespace Orvo {

class ImageCache {
 public:
  static ImageCache& Get();

  // The image of `path`, decoded on first use. A file that cannot be decoded
  // gives null until the cache entry is removed or the cache cleared.
  std::shared_ptr<Image> Load(const std::string& path);
  void Remove(const std::string& path) { entries_.erase(path); }
  void Clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<std::string, std::shared_ptr<Image>> entries_;
};

}  // namespace Orvo
