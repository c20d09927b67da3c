/*
 * Creates window images in memfd-backed memory that the X server attaches through MIT-SHM's
 * file-descriptor request, and copies their clipped parts to X drawables with a shared-memory put.
 * Create checks the display, sizes and maps a memfd for ARGB32 pixels, attaches it as a segment
 * and wraps the mapping in a cairo image surface that unmaps it when destroyed; a failing step
 * undoes the earlier ones and returns null. CopyTo handles only unscaled, unrotated Xlib targets
 * on the same connection and marks a copy pending. WaitUntilRead then makes one round trip so the
 * image is not changed while the server may still read it, and the destructor does the same before
 * it detaches the segment.
 */
#include "platform/skindo/window/gtk/shared_surface.h"

#include <X11/Xlib-xcb.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/orvo/image.h"

#ifndef MADV_POPULATE_WRITE
// Defined by value for headers that lack the advice; a kernel that does not know it rejects the
// madvise call, whose result is not checked.
#define MADV_POPULATE_WRITE 23
#endif

namespace DuiLib {

namespace {

// Whether the server attaches segments passed as file descriptors; asked once
// per connection.
bool ServerTakesDescriptors(xcb_connection_t* connection) {
  // The cache holds one connection: a call with another connection asks the server again and
  // replaces the answer.
  static xcb_connection_t* asked = nullptr;
  static bool takes = false;
  if (asked == connection) return takes;
  asked = connection;
  takes = false;
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
  // No extension data, or an extension the server does not have, leaves the answer false.
  if (!extension || !extension->present) return takes;
  if (xcb_shm_query_version_reply_t* version =
          xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr)) {
    // 1.2 and any later 1.x or 2.x pass; 1.1 and 1.0 do not.
    takes =
        version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);
    // xcb allocates the reply with malloc, so free releases it; a failed query leaves false.
    std::free(version);
  }
  return takes;
}

// The memory under an image surface, unmapped with the surface.
struct Mapping {
  void* data;
  size_t size;
};
// Only its address matters: it names the user-data slot that holds the Mapping on the surface.
const cairo_user_data_key_t kMappingKey{};

// Called by cairo when the surface is destroyed; it takes back ownership of the Mapping, so the
// record is deleted right after its pages are unmapped.
void Unmap(void* mapping) {
  std::unique_ptr<Mapping> owned(static_cast<Mapping*>(mapping));
  munmap(owned->data, owned->size);
}

}  // namespace

std::unique_ptr<SharedSurface> SharedSurface::Create(GtkWidget* window, int width, int height) {
  // A missing window, a zero or negative size, or a display that GDK does not drive through X11
  // all give null, and the caller paints without a shared image.
  if (!window || width <= 0 || height <= 0) return nullptr;
  GdkDisplay* display = gtk_widget_get_display(window);
  if (!GDK_IS_X11_DISPLAY(display)) return nullptr;
  xcb_connection_t* connection = XGetXCBConnection(GDK_DISPLAY_XDISPLAY(display));
  if (!connection || !ServerTakesDescriptors(connection)) return nullptr;

  // ARGB32 takes 4 bytes a pixel, so a 100 x 50 image gets a stride of 400 and a 20000-byte
  // segment; a width cairo cannot take gives a stride of 0 or less.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride <= 0) return nullptr;
  const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(height);
  // MFD_CLOEXEC keeps the descriptor out of child processes the program starts.
  const int fd = memfd_create("zl-window", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void* data = MAP_FAILED;
  // mmap runs only after the file was sized, so a failed ftruncate and a failed mmap share the one
  // cleanup below.
  if (ftruncate(fd, static_cast<off_t>(size)) == 0)
    data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  // All pages in one call: the first paint writes every one of them. Where
  // the kernel does not know the advice, they come as they are touched.
  madvise(data, size, MADV_POPULATE_WRITE);

  // The segment id comes from the connection's id space and is reused by every put and by the
  // detach. The checked request waits for the server, so a refused attach is seen here; its last
  // argument, 1, attaches the segment read-only.
  const uint32_t segment = xcb_generate_id(connection);
  // xcb closes the descriptor once it is sent.
  if (xcb_generic_error_t* error =
          xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, segment, fd, 1))) {
    std::free(error);
    munmap(data, size);
    return nullptr;
  }
  // cairo draws into the mapping in place and does not free it; the user data below ties the
  // munmap to the surface's end.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      static_cast<unsigned char*>(data), CAIRO_FORMAT_ARGB32, width, height, stride);
  auto mapping = std::make_unique<Mapping>(Mapping{data, size});
  // Until the release below, the Mapping record still belongs to the unique_ptr, so on this path
  // it is deleted there while the pages are unmapped by hand.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &kMappingKey, mapping.get(), &Unmap) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    munmap(data, size);
    xcb_shm_detach(connection, segment);
    return nullptr;
  }
  (void)mapping.release();  // the surface unmaps it
  std::shared_ptr<Orvo::Image> image = Orvo::Image::Adopt(surface);
  if (!image) {
    xcb_shm_detach(connection, segment);
    return nullptr;
  }
  // The constructor is private, which rules out make_unique.
  return std::unique_ptr<SharedSurface>(new SharedSurface(connection, segment, std::move(image)));
}

SharedSurface::SharedSurface(xcb_connection_t* connection, uint32_t segment,
                             std::shared_ptr<Orvo::Image> image)
    : connection_(connection), segment_(segment), image_(std::move(image)) {}

SharedSurface::~SharedSurface() {
  // Waiting first keeps the segment attached until the server has read the last copy; the flush
  // sends the detach at once, since no reply will follow it.
  WaitUntilRead();
  xcb_shm_detach(connection_, segment_);
  xcb_flush(connection_);
}

bool SharedSurface::CopyTo(cairo_t* cr) {
  // Only a drawable on this very connection can be drawn from this segment; for anything else
  // false tells the caller to paint the image itself.
  cairo_surface_t* target = cairo_get_target(cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB ||
      XGetXCBConnection(cairo_xlib_surface_get_display(target)) != connection_)
    return false;
  // The image holds 32 bits a pixel, which drawables of depth 24 and 32 take.
  // It is copied pixel for pixel: only where cairo would neither scale nor turn it.
  const int depth = cairo_xlib_surface_get_depth(target);
  // A translation is allowed (x0 and y0 are applied below); any scale, shear or device scale other
  // than 1 returns false.
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  double scale_x = 1, scale_y = 1;
  cairo_surface_get_device_scale(target, &scale_x, &scale_y);
  if ((depth != 24 && depth != 32) || matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0 ||
      matrix.yx != 0 || scale_x != 1 || scale_y != 1)
    return false;

  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  const int width = image_->width();
  const int height = image_->height();
  // Partial pixels widen the area outward and the result is cut to the image: clip extents (10.5,
  // 4, 20.2, 30) on a 16 x 16 image give left 10, top 4, right 16, bottom 16.
  const int left = std::clamp(static_cast<int>(std::floor(x1)), 0, width);
  const int top = std::clamp(static_cast<int>(std::floor(y1)), 0, height);
  const int right = std::clamp(static_cast<int>(std::ceil(x2)), 0, width);
  const int bottom = std::clamp(static_cast<int>(std::ceil(y2)), 0, height);
  // Nothing of the image lies under the clip: true, because there is nothing left for the caller
  // to paint either.
  if (right <= left || bottom <= top) return true;
  double offset_x = 0, offset_y = 0;
  cairo_surface_get_device_offset(target, &offset_x, &offset_y);

  // What cairo still holds for the drawable goes first.
  cairo_surface_flush(target);
  // Drawing cairo still holds for the image is written to the shared pages before the server reads
  // them.
  cairo_surface_flush(image_->surface());
  const uint32_t drawable = cairo_xlib_surface_get_drawable(target);
  // A graphics context with default values, made for this one request and freed right after it.
  const xcb_gcontext_t gc = xcb_generate_id(connection_);
  xcb_create_gc(connection_, gc, drawable, 0, nullptr);
  // The source is the whole image with the clipped rectangle inside it; the destination adds the
  // rounded translation and device offset, so left 10 with x0 5.4 and offset 0 lands at x 15. The
  // 0 before the segment asks for no completion event, and the last 0 is the offset into the
  // segment.
  xcb_shm_put_image(connection_, drawable, gc, static_cast<uint16_t>(width),
                    static_cast<uint16_t>(height), static_cast<uint16_t>(left),
                    static_cast<uint16_t>(top), static_cast<uint16_t>(right - left),
                    static_cast<uint16_t>(bottom - top),
                    static_cast<int16_t>(left + std::lround(matrix.x0 + offset_x)),
                    static_cast<int16_t>(top + std::lround(matrix.y0 + offset_y)),
                    static_cast<uint8_t>(depth), XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0);
  xcb_free_gc(connection_, gc);
  xcb_flush(connection_);
  // Marks that the server may still be reading, so the next WaitUntilRead or the destructor makes
  // the round trip.
  copy_pending_ = true;
  // Tells cairo the drawable changed outside it, so it drops anything it assumed about the
  // drawable's contents.
  cairo_surface_mark_dirty(target);
  return true;
}

void SharedSurface::WaitUntilRead() {
  if (!copy_pending_) return;
  // Cleared before the round trip, so copies since the last wait cost one round trip in all.
  copy_pending_ = false;
  // The server answers after it has carried out every earlier request.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

}  // namespace DuiLib
