#include "platform/trimora/image_cache.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>

#include "platform/fundo/logging.h"

namespace trimora {

namespace {

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// What tells one version of a file from the next.
struct FileStamp {
  int64_t size = 0;
  int64_t mtime_sec = 0;
  int64_t mtime_nsec = 0;
  int64_t inode = 0;

  bool operator==(const FileStamp&) const = default;
};

bool StatRegularFile(const std::string& path, FileStamp* stamp) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *stamp = {static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
            static_cast<int64_t>(info.st_mtim.tv_nsec), static_cast<int64_t>(info.st_ino)};
  return true;
}

// The size that fits `width` x `height` into the box, aspect kept, never larger.
std::pair<int, int> FitInto(int width, int height, int box_width, int box_height) {
  if (width <= box_width && height <= box_height) return {width, height};
  const double scale =
      std::min(static_cast<double>(box_width) / width, static_cast<double>(box_height) / height);
  return {std::max(1, static_cast<int>(std::lround(width * scale))),
          std::max(1, static_cast<int>(std::lround(height * scale)))};
}

// The header's verdict: a known format of an accepted size (given back).
bool HeaderAccepted(const std::string& path, int* width_out = nullptr, int* height_out = nullptr) {
  int file_width = 0;
  int file_height = 0;
  if (!gdk_pixbuf_get_file_info(path.c_str(), &file_width, &file_height)) return false;
  if (width_out) *width_out = file_width;
  if (height_out) *height_out = file_height;
  if (file_width <= 0 || file_height <= 0 ||
      static_cast<int64_t>(file_width) * file_height > ImageCache::kMaxPixels) {
    LOG(WARNING) << "picture refused, size " << file_width << "x" << file_height;
    return false;
  }
  return true;
}

// EXIF orientations 5 to 8 swap width and height.
bool OrientationTransposes(const GdkPixbuf* pixbuf) {
  const gchar* orientation = gdk_pixbuf_get_option(const_cast<GdkPixbuf*>(pixbuf), "orientation");
  if (!orientation) return false;
  const std::string value(orientation);
  return value == "5" || value == "6" || value == "7" || value == "8";
}

// `natural` receives the file's picture size, upright.
PixbufPtr LoadPixbuf(const std::string& path, int box_width, int box_height,
                     std::pair<int, int>* natural) {
  int file_width = 0;
  int file_height = 0;
  if (!HeaderAccepted(path, &file_width, &file_height)) return nullptr;
  GError* raw_error = nullptr;
  GdkPixbuf* loaded = nullptr;
  // The orientation is known only after loading, so a box load first fits the
  // square of the box's longer side; the exact fit follows the turn.
  const int side = std::max(box_width, box_height);
  if (box_width > 0 && box_height > 0 && (file_width > side || file_height > side)) {
    loaded = gdk_pixbuf_new_from_file_at_scale(path.c_str(), side, side, TRUE, &raw_error);
  } else {
    loaded = gdk_pixbuf_new_from_file(path.c_str(), &raw_error);
  }
  const std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (!loaded) {
    VLOG(3) << "picture does not decode: " << (error ? error->message : "unknown error");
    return nullptr;
  }
  PixbufPtr pixbuf(loaded);
  *natural = OrientationTransposes(pixbuf.get()) ? std::pair(file_height, file_width)
                                                 : std::pair(file_width, file_height);
  // Returns a new reference (to a turned copy, or to the same pixbuf).
  PixbufPtr upright(gdk_pixbuf_apply_embedded_orientation(pixbuf.get()));
  if (!upright) return nullptr;
  if (box_width <= 0 || box_height <= 0) return upright;
  const int width = gdk_pixbuf_get_width(upright.get());
  const int height = gdk_pixbuf_get_height(upright.get());
  const auto [fit_width, fit_height] = FitInto(width, height, box_width, box_height);
  if (fit_width == width && fit_height == height) return upright;
  return PixbufPtr(
      gdk_pixbuf_scale_simple(upright.get(), fit_width, fit_height, GDK_INTERP_BILINEAR));
}

}  // namespace

PicturePtr PictureFromPixbuf(const GdkPixbuf* pixbuf, int natural_width, int natural_height) {
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return nullptr;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (width <= 0 || height <= 0 || channels < (alpha ? 4 : 3)) return nullptr;
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const guint8* in = source + static_cast<std::ptrdiff_t>(y) * rowstride;
    uint32_t* out = pixels.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x, in += channels) {
      const uint32_t a = alpha ? in[3] : 255;
      const auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
      out[x] = a << 24 | premultiply(in[0]) << 16 | premultiply(in[1]) << 8 | premultiply(in[2]);
    }
  }
  return std::make_shared<const Picture>(width, height, std::move(pixels), natural_width,
                                         natural_height);
}

Picture::Picture(int width, int height, std::vector<uint32_t> pixels, int natural_width,
                 int natural_height)
    : width_(width),
      height_(height),
      natural_width_(natural_width > 0 && natural_height > 0 ? natural_width : width),
      natural_height_(natural_width > 0 && natural_height > 0 ? natural_height : height),
      pixels_(std::move(pixels)) {
  CHECK(width_ >= 0 && height_ >= 0 &&
        pixels_.size() == static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
}

struct ImageCache::State {
  using Key = std::tuple<std::string, int, int>;

  // A picture the cache keeps (`kept`, counted in `bytes`), or one it only
  // shares while callers hold it (`shared` alone).
  struct Entry {
    PicturePtr kept;
    std::weak_ptr<const Picture> shared;
    FileStamp stamp;
    std::list<Key>::iterator use;  // place in `recent`
  };

  mutable std::mutex mutex;
  std::map<Key, Entry> entries;
  std::list<Key> recent;  // least recently used first
  std::map<Key, std::shared_future<PicturePtr>> decoding;
  std::size_t bytes = 0;

  void EraseLocked(std::map<Key, Entry>::iterator entry) {
    if (entry->second.kept) bytes -= entry->second.kept->byte_size();
    recent.erase(entry->second.use);
    entries.erase(entry);
  }

  // Frees the least recently used pictures until the budget is kept: first
  // those nobody holds, then, when callers hold more than the budget, the
  // cache lets go of its own share of those (they are shared while held).
  // Entries whose shared picture is gone are dropped.
  void TrimLocked(std::size_t budget) {
    for (auto key = recent.begin(); key != recent.end();) {
      const auto entry = entries.find(*key);
      ++key;
      const PicturePtr& kept = entry->second.kept;
      // Only the cache hands out copies, under this lock: a count of one means
      // no caller holds the picture and none can get it meanwhile.
      if (kept ? bytes > budget && kept.use_count() == 1 : entry->second.shared.expired())
        EraseLocked(entry);
    }
    for (auto key = recent.begin(); key != recent.end() && bytes > budget; ++key) {
      Entry& held = entries.find(*key)->second;
      if (!held.kept) continue;
      bytes -= held.kept->byte_size();
      held.kept.reset();
    }
  }

  // Keeps `picture` in `entry` unless it alone is over the budget.
  void KeepLocked(Entry& entry, const PicturePtr& picture, std::size_t budget) {
    if (picture->byte_size() > budget) return;
    entry.kept = picture;
    bytes += picture->byte_size();
  }

  // The entry's picture while it is kept or a caller holds it.
  PicturePtr PictureLocked(Entry& entry, std::size_t budget) {
    if (entry.kept) return entry.kept;
    PicturePtr held = entry.shared.lock();
    if (held) KeepLocked(entry, held, budget);
    return held;
  }
};

ImageCache::ImageCache(std::size_t budget_bytes)
    : budget_bytes_(budget_bytes), state_(std::make_unique<State>()) {}

ImageCache::~ImageCache() = default;

bool ImageCache::Probe(const std::string& utf8_path) { return HeaderAccepted(utf8_path); }

PicturePtr ImageCache::Decode(const std::string& utf8_path, int width, int height) {
  if (utf8_path.empty()) return nullptr;
  if (width <= 0 || height <= 0) width = height = kNaturalSize;
  try {
    std::pair<int, int> natural;
    const PixbufPtr pixbuf = LoadPixbuf(utf8_path, width, height, &natural);
    return pixbuf ? PictureFromPixbuf(pixbuf.get(), natural.first, natural.second) : nullptr;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "out of memory decoding a picture";
    return nullptr;
  }
}

PicturePtr ImageCache::GetImage(const std::string& utf8_path, int width, int height) {
  if (width <= 0 || height <= 0) width = height = kNaturalSize;
  const State::Key key(utf8_path, width, height);
  FileStamp stamp;
  const bool exists = StatRegularFile(utf8_path, &stamp);

  std::unique_lock lock(state_->mutex);
  if (const auto entry = state_->entries.find(key); entry != state_->entries.end()) {
    PicturePtr picture;
    if (exists && entry->second.stamp == stamp)
      picture = state_->PictureLocked(entry->second, budget_bytes_);
    if (picture) {
      state_->recent.splice(state_->recent.end(), state_->recent, entry->second.use);
      state_->TrimLocked(budget_bytes_);
      return picture;
    }
    state_->EraseLocked(entry);  // the file changed or went away, or nobody held it
  }
  if (!exists) return nullptr;
  if (const auto pending = state_->decoding.find(key); pending != state_->decoding.end()) {
    const std::shared_future<PicturePtr> result = pending->second;
    lock.unlock();
    return result.get();
  }
  std::promise<PicturePtr> promise;
  state_->decoding.emplace(key, promise.get_future().share());
  lock.unlock();

  PicturePtr picture = Decode(utf8_path, width, height);

  lock.lock();
  state_->decoding.erase(key);
  if (picture && !state_->entries.contains(key)) {
    state_->recent.push_back(key);
    const auto added = state_->entries.emplace(
        key, State::Entry{nullptr, picture, stamp, std::prev(state_->recent.end())});
    state_->KeepLocked(added.first->second, picture, budget_bytes_);
    state_->TrimLocked(budget_bytes_);
  }
  lock.unlock();
  promise.set_value(picture);
  return picture;
}

std::size_t ImageCache::cached_bytes() const {
  const std::lock_guard lock(state_->mutex);
  return state_->bytes;
}

}  // namespace trimora
