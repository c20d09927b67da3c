/*
 * Keeps decoded photos in a list ordered from most to least recently used. Each slot is a shared
 * future that is either already set or filled by a std::async decode. Photo looks a path up and
 * moves a hit to the front; on a miss it decodes on the calling thread. Prefetch adds the next
 * photo at the back while decoding it on a helper thread. MakeRoom drops from the back before each
 * insert, keeping the list within capacity_.
 */
#include "platform/trimora/scene_pictures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace trimora {

namespace {

// The niceness of a decode ahead.
constexpr int kDecodeNice = 10;

}  // namespace

ScenePictures::ScenePictures(std::size_t capacity, int box_width, int box_height)
    : capacity_(capacity), box_width_(box_width), box_height_(box_height) {}

ScenePictures::~ScenePictures() = default;

ScenePicture ScenePictures::Load(const std::string& utf8_path, int box_width, int box_height) {
  ScenePicture result;
  int file_width = 0;
  int file_height = 0;
  // Reads only the size of the file as stored; a file whose size cannot be read yields a null
  // picture without decoding.
  if (!gdk_pixbuf_get_file_info(utf8_path.c_str(), &file_width, &file_height)) return result;
  result.picture = ImageCache::Decode(utf8_path, box_width, box_height);
  if (!result.picture) return result;
  // The file's size before an EXIF turn; the decoded picture is upright.
  const bool turned =
      (result.picture->width() > result.picture->height()) != (file_width > file_height);
  // Example: a 4000x3000 file decoded upright as 750x1000 differs in orientation, so the natural
  // size is reported as 3000x4000.
  result.naturalWidth = turned ? file_height : file_width;
  result.naturalHeight = turned ? file_width : file_height;
  return result;
}

void ScenePictures::MakeRoom() {
  if (!photos_.empty() && photos_.size() >= capacity_) photos_.pop_back();
}

ScenePicture ScenePictures::Photo(int index) {
  if (!model_ || index < 0 || static_cast<std::size_t>(index) >= model_->photos.size()) return {};
  const std::string& path = model_->photos[static_cast<std::size_t>(index)].path;
  for (auto slot = photos_.begin(); slot != photos_.end(); ++slot) {
    if (slot->path != path) continue;
    photos_.splice(photos_.begin(), photos_, slot);
    // get() waits if this slot is still being decoded by Prefetch.
    return photos_.front().picture.get();
  }
  // With no capacity nothing is kept: each call decodes the file again.
  if (capacity_ == 0) return Load(path, box_width_, box_height_);
  MakeRoom();
  std::promise<ScenePicture> loaded;
  loaded.set_value(Load(path, box_width_, box_height_));
  photos_.push_front({path, loaded.get_future().share()});
  return photos_.front().picture.get();
}

void ScenePictures::Prefetch(const SceneModel& model, int64_t ms) {
  // The title's index -1 gives 0, the first photo. With no photos EntryAt also gives -1, and 0
  // then fails the size check below.
  const auto next = static_cast<std::size_t>(model.EntryAt(ms).index + 1);
  // Room for the photos on screen besides it (two in a transition).
  if (capacity_ < 3 || next >= model.photos.size()) return;
  const std::string& path = model.photos[next].path;
  for (const Slot& slot : photos_)
    if (slot.path == path) return;
  MakeRoom();
  // Least recently used: the photos on screen stay ahead of it.
  const int width = box_width_;
  const int height = box_height_;
  photos_.push_back({path, std::async(std::launch::async, [path, width, height] {
                             // Behind the drawing thread when they share a core.
                             setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kDecodeNice);
                             return Load(path, width, height);
                           }).share()});
}

ScenePicture ScenePictures::TitleImage() {
  if (!model_ || model_->params.titleImage.empty()) return {};
  // The title is decoded again only when its path changes. A failed decode is kept with its path,
  // so it is not retried for the same path.
  if (title_.path != model_->params.titleImage) {
    title_ = {model_->params.titleImage,
              Load(model_->params.titleImage, ImageCache::kNaturalSize, ImageCache::kNaturalSize)};
  }
  return title_.picture;
}

}  // namespace trimora
