// Thumbnails of files as the desktop shows them: the freedesktop thumbnail
// cache (GIO's "thumbnail::path"), else a frame from the edit engine's frame
// grabber, else, when asked, the icon of the file's type from the icon theme.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZLUtils/ComDef.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/trimora/ffmpeg_service.h"
#include "platform/trimora/frame_grabber.h"
#include "platform/trimora/image_cache.h"

namespace {

struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectDeleter>;

constexpr char kAttributes[] = "standard::type,standard::icon,thumbnail::path,thumbnail::is-valid";

// The cached thumbnail, when the cache has one that is not older than the file.
trimora::PicturePtr CachedThumbnail(GFileInfo* info, int width, int height) {
  const char* path = g_file_info_get_attribute_byte_string(info, G_FILE_ATTRIBUTE_THUMBNAIL_PATH);
  if (!path || !*path) return nullptr;
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_THUMBNAIL_IS_VALID) &&
      !g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_THUMBNAIL_IS_VALID))
    return nullptr;
  return trimora::ImageCache::Decode(path, width, height);
}

// A frame near the start of a video, scaled to width x height, on black.
trimora::PicturePtr GrabbedFrame(const std::string& path, int width, int height) {
  static trimora::FrameGrabber fallbackGrabber;
  trimora::EditEngineFactory* engine = GetEditEngineFactory();
  auto* media = engine ? engine->GetService<trimora::FFmpegService>() : nullptr;
  const trimora::FrameGrabber* grabber = media ? media->GetFrameGrabber() : &fallbackGrabber;
  const std::unique_ptr<trimora::Frame> frame = grabber->GrabThumbnail(path, width, height);
  if (!frame || !frame->data(0) || frame->width() <= 0 || frame->height() <= 0) return nullptr;
  std::vector<uint32_t> pixels(static_cast<std::size_t>(frame->width()) * frame->height());
  for (int y = 0; y < frame->height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(frame->data(0) + y * frame->linesize(0));
    for (int x = 0; x < frame->width(); ++x)
      pixels[static_cast<std::size_t>(y) * frame->width() + x] = row[x] | 0xFF000000u;
  }
  return std::make_shared<const trimora::Picture>(frame->width(), frame->height(),
                                                  std::move(pixels));
}

// The icon theme's picture of the file's type, as large as fits the box.
trimora::PicturePtr TypeIcon(GFileInfo* info, int width, int height) {
  GIcon* icon = g_file_info_get_icon(info);
  if (!icon) return nullptr;
  // One theme for the process; GTK objects are used by one thread at a time.
  static std::mutex mutex;
  static GtkIconTheme* theme = gtk_icon_theme_new();
  const std::lock_guard<std::mutex> lock(mutex);
  const int size = std::min(width, height);
  const GPtr<GtkIconInfo> found(
      gtk_icon_theme_lookup_by_gicon(theme, icon, size, GTK_ICON_LOOKUP_FORCE_SIZE));
  if (!found) return nullptr;
  GError* error = nullptr;
  const GPtr<GdkPixbuf> pixbuf(gtk_icon_info_load_icon(found.get(), &error));
  if (!pixbuf) {
    LOG(WARNING) << "the icon of a file type did not load: " << (error ? error->message : "");
    if (error) g_error_free(error);
    return nullptr;
  }
  return trimora::PictureFromPixbuf(pixbuf.get());
}

}  // namespace

trimora::PicturePtr getThumbnailShell(const wchar_t* path, int width, int height,
                                      bool iconFallback) {
  if (!path || !*path || width <= 0 || height <= 0) return nullptr;
  const std::string utf8 = base::WideToUTF8(path);
  const GPtr<GFile> file(g_file_new_for_path(utf8.c_str()));
  const GPtr<GFileInfo> info(
      g_file_query_info(file.get(), kAttributes, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (!info) return nullptr;
  if (trimora::PicturePtr cached = CachedThumbnail(info.get(), width, height)) return cached;
  if (g_file_info_get_file_type(info.get()) == G_FILE_TYPE_REGULAR) {
    if (trimora::PicturePtr frame = GrabbedFrame(utf8, width, height)) return frame;
  }
  return iconFallback ? TypeIcon(info.get(), width, height) : nullptr;
}
