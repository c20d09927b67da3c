/*
 * Keeps decoded images per thread by path; a failed decode is stored as null too, so it is not
 * retried.
 */
#include "platform/orvo/image_cache.h"

namespace Orvo {

ImageCache& ImageCache::Get() {
  thread_local ImageCache cache;
  return cache;
}

std::shared_ptr<Image> ImageCache::Load(const std::string& path) {
  auto found = entries_.find(path);
  if (found != entries_.end()) return found->second;
  auto image = Image::Load(path);
  entries_.emplace(path, image);
  return image;
}

}  // namespace Orvo
