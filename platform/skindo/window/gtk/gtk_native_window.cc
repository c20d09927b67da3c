/*
 * Backs each window-layer HWND with a GtkNativeWindow. A top-level gets an undecorated GTK window
 * holding an overlay and a drawing area. A child, created with a parent, gets no widget: it
 * forwards invalidation, cursor, capture and tooltips to its top-level, and can only place one GTK
 * view inside that top-level's overlay. Invalidation collects a dirty rect, PaintDirty renders the
 * HWND tree into an off-screen surface, and OnDraw copies that surface to the screen. GDK events
 * become window messages sent to the deepest visible child under the pointer, with keys passing
 * through an input-method context first. Uri-list drags are bridged to IDropTarget through
 * DragState.
 */
#include "platform/skindo/window/gtk/gtk_native_window.h"

#include <algorithm>
#include <cstdlib>

#include "platform/fundo/strings.h"
#include "platform/orvo/graphics_context.h"
#include "platform/orvo/image.h"
#include "platform/skindo/window/drop_target.h"
#include "platform/skindo/window/gtk/deferred_theme.h"
#include "platform/skindo/window/gtk/gtk_backend.h"
#include "platform/skindo/window/gtk/gtk_input_map.h"
#include "platform/skindo/window/gtk/shared_surface.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_system.h"

namespace DuiLib {

namespace {

WindowSystem& System() { return WindowSystem::Get(); }

// A configure event that disagrees with bounds just requested is taken as stale for one second,
// and after that it is accepted.
constexpr gint64 kBoundsConfirmMicros = 1000 * 1000;
// Each discrete scroll step is reported as one wheel notch of this size.
constexpr int kWheelDelta = 120;
// Buttons apart from key codes, for WindowSystem::DropsInput.
constexpr uint32_t kButtonSource = 0x10000;

LPARAM PointParam(POINT p) { return MAKELPARAM(p.x, p.y); }

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The files of a drop, from a text/uri-list.
class UriFileList : public IDataObject {
 public:
  explicit UriFileList(std::vector<std::wstring> files) : files_(std::move(files)) {}
  // Fails when the list is empty, so a drop of only non-local uris offers no files. On success the
  // list is copied out.
  HRESULT GetFiles(std::vector<std::wstring>* files) override {
    if (!files) return E_INVALIDARG;
    if (files_.empty()) return E_FAIL;
    *files = files_;
    return S_OK;
  }

 private:
  std::vector<std::wstring> files_;
};

// Only uris that GLib can convert to local file names are kept, and the rest are skipped. Both the
// uri array and each path are freed here.
std::vector<std::wstring> FilesOf(GtkSelectionData* data) {
  std::vector<std::wstring> files;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return files;
  for (gchar** uri = uris; *uri; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (!path) continue;  // only local files
    files.push_back(base::UTF8ToWide(path));
    g_free(path);
  }
  g_strfreev(uris);
  return files;
}

// Only copy, move and link carry over. Other GDK actions add no effect bit.
DWORD EffectsOf(GdkDragAction actions) {
  DWORD effects = 0;
  if (actions & GDK_ACTION_COPY) effects |= DROPEFFECT_COPY;
  if (actions & GDK_ACTION_MOVE) effects |= DROPEFFECT_MOVE;
  if (actions & GDK_ACTION_LINK) effects |= DROPEFFECT_LINK;
  return effects;
}

// gdk_drag_status takes a single action, so one is chosen in the order copy, move, link. COPY|MOVE
// gives COPY, and no bits give 0, which refuses the drag.
GdkDragAction ActionOf(DWORD effect) {
  if (effect & DROPEFFECT_COPY) return GDK_ACTION_COPY;
  if (effect & DROPEFFECT_MOVE) return GDK_ACTION_MOVE;
  if (effect & DROPEFFECT_LINK) return GDK_ACTION_LINK;
  return static_cast<GdkDragAction>(0);
}

GdkAtom UriListAtom() { return gdk_atom_intern_static_string("text/uri-list"); }

}  // namespace

// One drag over the window, from its first motion to its drop or leave.
struct GtkNativeWindow::DragState {
  bool requested = false;  // the uri list was asked for
  bool received = false;   // and has arrived (DragEnter was called)
  bool dropping = false;   // dropped before the list arrived
  std::vector<std::wstring> files;
  IDropTarget* target = nullptr;  // referenced while set
  // Last pointer position in screen coordinates, passed to DragEnter, DragOver and Drop.
  POINTL point{0, 0};
  // Id of the idle source that ends the drag after a leave, or 0 when none is pending.
  guint leave_idle = 0;

  // Removing the idle stops it from running after this state is freed. The release balances the
  // AddRef taken in OnDragMotion.
  ~DragState() {
    if (leave_idle) g_source_remove(leave_idle);
    if (target) target->Release();
  }
};

GtkNativeWindow::GtkNativeWindow(GtkBackend* backend, const NativeWindowParams& params)
    : backend_(backend), hwnd_(params.hwnd), parent_(params.parent), bounds_(params.bounds) {
  // Registration comes first so that Find works for this HWND. A child window stops here with no
  // widgets, so window_, area_, overlay_ and im_ stay null, and every method checks for that.
  backend_->Register(hwnd_, this);
  if (parent_) return;

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_decorated(window, FALSE);
  gtk_widget_set_app_paintable(window_, TRUE);
  GdkScreen* screen = gtk_widget_get_screen(window_);
  // An RGBA visual is used only under a compositor. Otherwise the default visual is kept and
  // transparent pixels will not show through.
  if (gdk_screen_is_composited(screen))
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
      gtk_widget_set_visual(window_, visual);
  gtk_window_set_title(window, base::WideToUTF8(params.title).c_str());
  // Only an owner with its own GTK window can be the transient parent. Such windows are hinted as
  // dialogs and kept off the taskbar.
  if (GtkNativeWindow* owner = backend_->Find(params.owner); owner && owner->window_) {
    gtk_window_set_transient_for(window, GTK_WINDOW(owner->window_));
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
  }
  if (params.exStyle & WS_EX_TOOLWINDOW) gtk_window_set_skip_taskbar_hint(window, TRUE);
  if (params.exStyle & WS_EX_NOACTIVATE) gtk_window_set_accept_focus(window, FALSE);
  if (params.exStyle & WS_EX_TOPMOST) gtk_window_set_keep_above(window, TRUE);

  area_ = gtk_drawing_area_new();
  // Pointer events are taken on the drawing area, while keys, focus and geometry are taken on the
  // window below.
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                   GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  overlay_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay_), area_);
  gtk_container_add(GTK_CONTAINER(window_), overlay_);
  gtk_widget_show(area_);
  gtk_widget_show(overlay_);

  g_signal_connect(area_, "draw", G_CALLBACK(&GtkNativeWindow::OnDraw), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(&GtkNativeWindow::OnButton), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(&GtkNativeWindow::OnButton), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(&GtkNativeWindow::OnMotion), this);
  g_signal_connect(area_, "scroll-event", G_CALLBACK(&GtkNativeWindow::OnScroll), this);
  g_signal_connect(area_, "leave-notify-event", G_CALLBACK(&GtkNativeWindow::OnCrossing), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkNativeWindow::OnKey), this);
  g_signal_connect(window_, "key-release-event", G_CALLBACK(&GtkNativeWindow::OnKey), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(&GtkNativeWindow::OnFocus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(&GtkNativeWindow::OnFocus), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(&GtkNativeWindow::OnConfigure), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkNativeWindow::OnDelete), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(&GtkNativeWindow::OnMap), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&GtkNativeWindow::OnWindowState),
                   this);

  static const GtkTargetEntry kUriList = {const_cast<gchar*>("text/uri-list"), 0, 0};
  // With no default behaviour, GTK neither fetches data nor answers drops by itself. The drag
  // handlers below do all of it.
  gtk_drag_dest_set(
      area_, static_cast<GtkDestDefaults>(0), &kUriList, 1,
      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  g_signal_connect(area_, "drag-motion", G_CALLBACK(&GtkNativeWindow::OnDragMotion), this);
  g_signal_connect(area_, "drag-leave", G_CALLBACK(&GtkNativeWindow::OnDragLeave), this);
  g_signal_connect(area_, "drag-drop", G_CALLBACK(&GtkNativeWindow::OnDragDrop), this);
  g_signal_connect(area_, "drag-data-received", G_CALLBACK(&GtkNativeWindow::OnDragDataReceived),
                   this);

  // Realizing creates the GdkWindow now, which the input-method client window and CreateSurface
  // need.
  gtk_widget_realize(window_);
  im_ = gtk_im_multicontext_new();
  gtk_im_context_set_client_window(im_, gtk_widget_get_window(window_));
  g_signal_connect(im_, "commit", G_CALLBACK(&GtkNativeWindow::OnCommit), this);
  ApplyBounds(bounds_);
}

GtkNativeWindow::~GtkNativeWindow() {
  // The native view is detached, the drag state is dropped (removing its idle source and target
  // reference), and the focus idle is removed. This happens before the handlers are disconnected,
  // so no callback can reach a deleted object.
  SetNativeView(nullptr);
  drag_.reset();
  if (focus_check_) g_source_remove(focus_check_);
  // An active pointer grab is released because nothing else would end it.
  if (grabbed_) gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
  backend_->Unregister(hwnd_);
  if (im_) {
    g_signal_handlers_disconnect_by_data(im_, this);
    gtk_im_context_set_client_window(im_, nullptr);
    g_object_unref(im_);
  }
  if (window_) {
    // Handlers are disconnected before the widget is destroyed, so destruction emits nothing into
    // this object.
    g_signal_handlers_disconnect_by_data(area_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

// A child resolves to the backend window of its top-level HWND. This is null when that HWND has no
// backend window.
GtkNativeWindow* GtkNativeWindow::TopLevel() const {
  if (window_) return const_cast<GtkNativeWindow*>(this);
  return backend_->Find(System().GetTopLevel(hwnd_));
}

// PaintDirty uses right and bottom as the surface width and height, so the client rect is taken to
// start at 0,0.
RECT GtkNativeWindow::ClientRect() const {
  RECT client{};
  System().GetClientRect(hwnd_, &client);
  return client;
}

void GtkNativeWindow::ApplyBounds(const RECT& bounds) {
  bounds_ = bounds;
  // Marks the request as pending with its time, so OnConfigure can tell stale configure events
  // from the window manager's answer.
  bounds_pending_ = true;
  bounds_requested_at_ = g_get_monotonic_time();
  gtk_window_move(GTK_WINDOW(window_), bounds.left, bounds.top);
  // The size is clamped to at least 1 because GTK needs a positive size: an empty rect 10,10,10,10
  // becomes 1x1.
  gtk_window_resize(GTK_WINDOW(window_), std::max<LONG>(1, bounds.right - bounds.left),
                    std::max<LONG>(1, bounds.bottom - bounds.top));
}

void GtkNativeWindow::Show(int command) {
  // A child only records its visibility and moves the native views under it.
  if (!window_) {
    visible_ = command != SW_HIDE;
    PlaceNativeView();
    PlaceChildViews();
    return;
  }
  GtkWindow* window = GTK_WINDOW(window_);
  switch (command) {
    case SW_HIDE:
      visible_ = false;
      gtk_widget_hide(window_);
      return;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      gtk_window_iconify(window);
      break;
    case SW_MAXIMIZE:
      gtk_window_deiconify(window);
      gtk_window_maximize(window);
      break;
    case SW_RESTORE:
      gtk_window_deiconify(window);
      gtk_window_unmaximize(window);
      break;
    default:
      gtk_window_deiconify(window);
      break;
  }
  // Focus-on-map is turned off only around this show, so these commands map the window without
  // taking focus. It is turned back on so later shows do take focus.
  const bool quiet =
      command == SW_SHOWNA || command == SW_SHOWNOACTIVATE || command == SW_SHOWMINNOACTIVE;
  if (quiet) gtk_window_set_focus_on_map(window, FALSE);
  visible_ = true;
  gtk_widget_show(window_);
  if (quiet) gtk_window_set_focus_on_map(window, TRUE);
  Invalidate(ClientRect());
}

void GtkNativeWindow::SetBounds(const RECT& bounds) {
  if (!window_) {
    bounds_ = bounds;
    PlaceNativeView();
    PlaceChildViews();
    return;
  }
  // Skipping an unchanged rect avoids moving the window again and restarting the pending
  // confirmation.
  if (SameRect(bounds, bounds_)) return;
  ApplyBounds(bounds);
  Invalidate(ClientRect());
}

void GtkNativeWindow::SetTitle(const std::wstring& title) {
  if (window_) gtk_window_set_title(GTK_WINDOW(window_), base::WideToUTF8(title).c_str());
}

void GtkNativeWindow::Invalidate(const RECT& rect) {
  if (!window_) {
    // Children paint into their top-level window.
    RECT moved;
    if (GtkNativeWindow* top = ToTopLevel(rect, &moved)) top->Invalidate(moved);
    return;
  }
  RECT clipped;
  if (!IntersectRect(&clipped, rect, ClientRect())) return;
  UnionRect(&dirty_, dirty_, clipped);
  // While PaintDirty runs, painting_ is set and new damage only grows dirty_. PaintDirty queues a
  // draw for it when it finishes.
  if (IsRectEmpty(painting_)) QueueDraw(clipped);
}

void GtkNativeWindow::Validate(const RECT& rect) {
  if (!window_) {
    RECT moved;
    if (GtkNativeWindow* top = ToTopLevel(rect, &moved)) top->Validate(moved);
    return;
  }
  RECT covered;
  // dirty_ is cleared only when the validated part of the rect being painted covers all of it.
  // Outside painting, painting_ is empty, so nothing is cleared.
  if (IntersectRect(&covered, rect, painting_) && RectContains(covered, dirty_)) dirty_ = RECT{};
}

// Moves a child rect into top-level coordinates by the difference of their window rects. With the
// child at 110,220 and the top-level at 100,200, the rect 0,0,5,5 becomes 10,20,15,25. Returns
// null for a top-level or when either rect is unknown.
GtkNativeWindow* GtkNativeWindow::ToTopLevel(const RECT& rect, RECT* moved) {
  GtkNativeWindow* top = TopLevel();
  RECT mine, theirs;
  if (!top || top == this || !System().GetWindowRect(hwnd_, &mine) ||
      !System().GetWindowRect(top->hwnd_, &theirs))
    return nullptr;
  *moved = rect;
  OffsetRect(moved, mine.left - theirs.left, mine.top - theirs.top);
  return top;
}

void GtkNativeWindow::QueueDraw(const RECT& rect) {
  // Converts left/top/right/bottom into GTK's x, y, width and height.
  gtk_widget_queue_draw_area(area_, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top);
}

void GtkNativeWindow::Update() {
  GtkNativeWindow* top = TopLevel();
  if (!top) return;
  // The surface is current now; the queued draw copies it to the screen.
  top->PaintDirty();
}

// A change in client size replaces the surface and marks the whole client dirty. dirty_ is taken
// and cleared before painting, so damage raised during painting is kept for the next frame.
void GtkNativeWindow::PaintDirty() {
  const RECT client = ClientRect();
  if (IsRectEmpty(client)) return;
  if (!surface_ || surface_->width() != client.right || surface_->height() != client.bottom) {
    surface_ = CreateSurface(client.right, client.bottom);
    dirty_ = client;
  }
  if (!surface_ || IsRectEmpty(dirty_)) return;
  // A surface shared with the X server: waits until it has read the last frame.
  if (shared_) shared_->WaitUntilRead();
  // Cairo is flushed before Orvo draws into the same memory, so the two do not interleave.
  cairo_surface_flush(surface_->surface());
  const RECT dirty = dirty_;
  dirty_ = RECT{};
  Orvo::GraphicsContext context(*surface_);
  context.clipRect(
      Orvo::SkRect::MakeLTRB(static_cast<float>(dirty.left), static_cast<float>(dirty.top),
                             static_cast<float>(dirty.right), static_cast<float>(dirty.bottom)));
  // The dirty area is cleared to transparent before painting, so unpainted pixels show through on
  // an RGBA visual.
  context.clear(0);
  // painting_ limits what Validate may clear to the area being painted now.
  painting_ = dirty;
  System().PaintWindow(hwnd_, context, dirty);
  PaintTree(hwnd_, context);
  painting_ = RECT{};
  if (!IsRectEmpty(dirty_)) QueueDraw(dirty_);
}

std::shared_ptr<Orvo::Image> GtkNativeWindow::CreateSurface(int width, int height) {
  // The old shared surface is dropped first, so its size can never be paired with a new surface.
  // The fallbacks run in order: shared memory, an image surface similar to the GdkWindow, then a
  // plain image. A child window goes straight to the plain image.
  shared_.reset();
  // Where the display allows, in memory the X server reads without a copy:
  // mapped from a file, else a segment of cairo's.
  if (GdkWindow* window = window_ ? gtk_widget_get_window(window_) : nullptr) {
    shared_ = SharedSurface::Create(window_, width, height);
    if (shared_) return shared_->image();
    if (auto similar = Orvo::Image::Adopt(
            gdk_window_create_similar_image_surface(window, CAIRO_FORMAT_ARGB32, width, height, 1)))
      return similar;
  }
  return Orvo::Image::Create(width, height);
}

// Paints children depth first in GetChildren order, so later siblings cover earlier ones. Each
// child rect is made relative to its parent and applied as a translate and clip, which save and
// restore scope to the child and its subtree.
void GtkNativeWindow::PaintTree(HWND hwnd, Orvo::GraphicsContext& context) {
  for (HWND child : System().GetChildren(hwnd)) {
    RECT rect;
    if (!System().IsWindowVisible(child) || !System().GetWindowRect(child, &rect)) continue;
    RECT parent;
    System().GetWindowRect(hwnd, &parent);
    OffsetRect(&rect, -parent.left, -parent.top);
    context.save();
    context.translate(static_cast<float>(rect.left), static_cast<float>(rect.top));
    context.clipRect(Orvo::SkRect::MakeWH(static_cast<float>(rect.right - rect.left),
                                          static_cast<float>(rect.bottom - rect.top)));
    RECT area;
    System().GetClientRect(child, &area);
    System().PaintWindow(child, context, area);
    PaintTree(child, context);
    context.restore();
  }
}

gboolean GtkNativeWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  // Pending damage is painted before the copy, so the screen gets the current pixels.
  window->PaintDirty();
  gtk::LoadThemeWhenIdle();
  if (!window->surface_) return TRUE;
  if (window->shared_ && window->shared_->CopyTo(cr)) return TRUE;
  // SOURCE replaces the destination instead of blending, so the surface's alpha reaches the
  // window.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, window->surface_->surface(), 0, 0);
  cairo_paint(cr);
  return TRUE;
}

void GtkNativeWindow::Activate() {
  GtkNativeWindow* top = TopLevel();
  if (!top || !top->window_) return;
  // Records which window expects focus, so ReportFocus can ignore focus events that arrive for any
  // other window.
  backend_->set_pending_activation(top->hwnd_);
  if (gtk_widget_get_mapped(top->window_)) {
    gtk_window_present_with_time(GTK_WINDOW(top->window_), GDK_CURRENT_TIME);
    // Without a window manager presenting only raises: take the focus too.
    gdk_window_focus(gtk_widget_get_window(top->window_), GDK_CURRENT_TIME);
  } else {
    // An unmapped window cannot be presented, so the request waits for OnMap.
    top->present_on_map_ = true;
  }
}

gboolean GtkNativeWindow::OnMap(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  if (window->present_on_map_) {
    window->present_on_map_ = false;
    // The deferred activation runs only if no other window has asked for activation in the
    // meantime.
    if (window->backend_->pending_activation() == window->hwnd_) window->Activate();
  }
  return FALSE;
}

gboolean GtkNativeWindow::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  // Only changes to the minimized state are reported.
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED)
    System().NotifyMinimized(static_cast<GtkNativeWindow*>(self)->hwnd_,
                             (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  return FALSE;
}

void GtkNativeWindow::SetEnabled(bool enabled) {
  if (window_) gtk_widget_set_sensitive(window_, enabled);
}

void GtkNativeWindow::SetTopmost(bool topmost) {
  if (window_) gtk_window_set_keep_above(GTK_WINDOW(window_), topmost);
}

void GtkNativeWindow::SetCursor(HCURSOR cursor) {
  GtkNativeWindow* top = TopLevel();
  if (!top || !top->area_) return;
  // The cursor is set on the top-level's drawing-area GdkWindow, which exists only once the widget
  // is realized.
  if (GdkWindow* gdk = gtk_widget_get_window(top->area_))
    gdk_window_set_cursor(gdk, backend_->CursorFor(cursor));
}

void GtkNativeWindow::SetIcon(HICON icon) {
  if (!window_) return;
  auto image = GetIconImage(icon);
  if (!image) return;
  GdkPixbuf* pixbuf =
      gdk_pixbuf_get_from_surface(image->surface(), 0, 0, image->width(), image->height());
  if (!pixbuf) return;
  gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
  g_object_unref(pixbuf);
}

namespace {

// Lets pointer input through a tooltip window to whatever lies below it.
void TakeNoInput(GtkWidget* tooltip, gpointer = nullptr) {
  GdkWindow* gdk = gtk_widget_get_window(tooltip);
  if (!gdk) return;
  // An empty input shape means no part of the tooltip window receives pointer events.
  cairo_region_t* none = cairo_region_create();
  gdk_window_input_shape_combine_region(gdk, none, 0, 0);
  cairo_region_destroy(none);
}

// Runs before GTK fills and shows its tooltip window: that window (made
// with the display's first tooltip) never takes a click.
gboolean OnQueryToolTip(GtkWidget*, gint, gint, gboolean, GtkTooltip*, gpointer) {
  // The mark on a tooltip window makes the hooks below connect only once per window.
  static const char kMarked[] = "skindo-no-input";
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    auto* window = static_cast<GtkWidget*>(item->data);
    // Tooltip windows are found by their GType name among all top-levels.
    if (g_strcmp0(G_OBJECT_TYPE_NAME(window), "GtkTooltipWindow") != 0 ||
        g_object_get_data(G_OBJECT(window), kMarked))
      continue;
    g_object_set_data(G_OBJECT(window), kMarked, GINT_TO_POINTER(1));
    // GTK sets the window's input shape again as it sizes and maps it.
    for (const char* signal : {"realize", "size-allocate", "map"})
      g_signal_connect_after(window, signal, G_CALLBACK(TakeNoInput), nullptr);
    // A window that is already realized has missed the realize signal, so its shape is applied
    // now.
    if (gtk_widget_get_realized(window)) TakeNoInput(window);
  }
  g_list_free(windows);
  return FALSE;  // GTK's own handler fills the tooltip
}

}  // namespace

void GtkNativeWindow::SetToolTip(const std::wstring& text) {
  GtkNativeWindow* top = TopLevel();
  if (!top || !top->area_) return;
  // The query-tooltip hook is connected once per drawing area. Later calls only change the text.
  if (!g_signal_handler_find(top->area_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                             reinterpret_cast<gpointer>(&OnQueryToolTip), nullptr))
    g_signal_connect(top->area_, "query-tooltip", G_CALLBACK(&OnQueryToolTip), nullptr);
  // Empty text removes the tooltip. The temporary UTF-8 string lives until the end of the call.
  gtk_widget_set_tooltip_text(top->area_, text.empty() ? nullptr : base::WideToUTF8(text).c_str());
}

void GtkNativeWindow::SetCapture(bool capture) {
  GtkNativeWindow* top = TopLevel();
  if (!top || !top->area_) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  if (capture) {
    GdkWindow* gdk = gtk_widget_get_window(top->area_);
    if (!gdk || !gdk_window_is_viewable(gdk)) return;
    // The grab covers all pointing devices on the top-level's area, and is tried only when that
    // area is viewable. grabbed_ records success, so release and the destructor ungrab only a grab
    // that is held.
    top->grabbed_ = gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr,
                                  nullptr, nullptr, nullptr) == GDK_GRAB_SUCCESS;
  } else if (top->grabbed_) {
    top->grabbed_ = false;
    gdk_seat_ungrab(seat);
  }
}

void GtkNativeWindow::BeginMoveDrag(POINT screen) {
  if (!window_) return;
  // The own grab is dropped first so the window manager's move drag can take the pointer.
  if (grabbed_) SetCapture(false);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, screen.x, screen.y,
                             gtk_get_current_event_time());
}

// Descends one level at a time, scanning children from last to first, because PaintTree draws
// later children on top. The point is shifted into each child found. For example, 30,40 over a
// child at 10,10 becomes 20,30 in that child.
HWND GtkNativeWindow::TargetAt(POINT client, POINT* target_point) const {
  HWND target = hwnd_;
  POINT point = client;
  // Deepest visible child under the point, the newest first.
  for (bool found = true; found;) {
    found = false;
    const std::vector<HWND> children = System().GetChildren(target);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      RECT rect, parent;
      if (!System().IsWindowVisible(*it) || !System().GetWindowRect(*it, &rect)) continue;
      System().GetWindowRect(target, &parent);
      OffsetRect(&rect, -parent.left, -parent.top);
      if (!PtInRect(rect, point)) continue;
      point.x -= rect.left;
      point.y -= rect.top;
      target = *it;
      found = true;
      break;
    }
  }
  *target_point = point;
  return target;
}

void GtkNativeWindow::DispatchMouse(UINT message, WPARAM keys, POINT client) {
  // Input can come before the first paint, whose layout puts the controls and
  // child windows in their places: paint (lay out) first.
  if (window_ && !surface_) PaintDirty();
  POINT point;
  HWND target = TargetAt(client, &point);
  if (System().GetCapture() && System().IsWindow(System().GetCapture())) {
    // Captured input is re-addressed by the window layer from this window.
    target = hwnd_;
    point = client;
  }
  // When the target changes, the previous target gets WM_MOUSELEAVE, provided it still exists.
  if (mouse_target_ && mouse_target_ != target && System().IsWindow(mouse_target_))
    System().DispatchInput(mouse_target_, WM_MOUSELEAVE, 0, 0);
  mouse_target_ = target;
  if (message == WM_MOUSEMOVE)
    System().SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  // Presses and double clicks move the key target to the clicked window. Moves and releases do
  // not.
  if (message != WM_MOUSEMOVE && message != WM_LBUTTONUP && message != WM_RBUTTONUP &&
      message != WM_MBUTTONUP)
    key_target_ = target;
  System().DispatchInput(target, message, keys, PointParam(point));
}

gboolean GtkNativeWindow::OnButton(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  // GDK's own double- and triple-press events are ignored, because double clicks are detected
  // below.
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
  const bool press = event->type == GDK_BUTTON_PRESS;
  // kButtonSource keeps button numbers apart from hardware keycodes in the shared drop check.
  if (System().DropsInput(
          press ? WindowSystem::InputEdge::kPress : WindowSystem::InputEdge::kRelease,
          kButtonSource | event->button, event->time))
    return TRUE;
  // A press on the toolkit's own surface takes the keys back from a native view.
  if (press && window->NativeViewHasFocus())
    gtk_window_set_focus(GTK_WINDOW(window->window_), nullptr);
  const POINT point{static_cast<LONG>(event->x), static_cast<LONG>(event->y)};
  // GDK state describes the moment before the event, so the pressed button is added and the
  // released button removed.
  WPARAM keys = gtk::MouseKeysFromState(event->state);
  UINT message = 0;
  WPARAM button_key = 0;
  switch (event->button) {
    case 1:
      message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      button_key = MK_LBUTTON;
      break;
    case 2:
      message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      button_key = MK_MBUTTON;
      break;
    case 3:
      message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      button_key = MK_RBUTTON;
      break;
    default:
      return TRUE;
  }
  if (press) {
    keys |= button_key;
    gint double_time = 400, distance = 5;
    g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &double_time,
                 "gtk-double-click-distance", &distance, nullptr);
    // For example, with a 400 ms limit and a 5 px distance, a left press at t=1000 on 10,10 and
    // another at t=1300 on 12,13 make a double click. last_press_time_ is reset to 0, so a third
    // press starts a new click instead of another double click.
    const bool twice =
        window->last_button_ == event->button && window->last_press_time_ &&
        event->time - window->last_press_time_ <= static_cast<guint32>(double_time) &&
        std::abs(point.x - window->last_press_.x) <= distance &&
        std::abs(point.y - window->last_press_.y) <= distance;
    // The middle button never produces a double click.
    if (twice && event->button != 2) {
      message = event->button == 1 ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
      window->last_press_time_ = 0;
    } else {
      window->last_press_time_ = event->time;
    }
    window->last_button_ = event->button;
    window->last_press_ = point;
    // The input-method candidate window is placed at the click point, as a 1x16 caret.
    GdkRectangle caret{point.x, point.y, 1, 16};
    gtk_im_context_set_cursor_location(window->im_, &caret);
  } else {
    keys &= ~button_key;
  }
  window->DispatchMouse(message, keys, point);
  return TRUE;
}

gboolean GtkNativeWindow::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  window->DispatchMouse(WM_MOUSEMOVE, gtk::MouseKeysFromState(event->state),
                        POINT{static_cast<LONG>(event->x), static_cast<LONG>(event->y)});
  return TRUE;
}

// Each event counts as one notch, and up or right is positive. For smooth scrolling only the sign
// of delta_y is used, and horizontal smooth deltas are ignored. The message carries screen
// coordinates, and only the target is taken from the hit test.
gboolean GtkNativeWindow::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  int delta = 0;
  UINT message = WM_MOUSEWHEEL;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      delta = kWheelDelta;
      break;
    case GDK_SCROLL_DOWN:
      delta = -kWheelDelta;
      break;
    case GDK_SCROLL_LEFT:
      delta = -kWheelDelta;
      message = WM_MOUSEHWHEEL;
      break;
    case GDK_SCROLL_RIGHT:
      delta = kWheelDelta;
      message = WM_MOUSEHWHEEL;
      break;
    default:
      if (event->delta_y == 0) return TRUE;
      delta = event->delta_y < 0 ? kWheelDelta : -kWheelDelta;
      break;
  }
  if (System().DropsInput(WindowSystem::InputEdge::kOnce, 0, event->time)) return TRUE;
  POINT client{static_cast<LONG>(event->x), static_cast<LONG>(event->y)};
  POINT point;
  const HWND target = window->TargetAt(client, &point);
  const POINT screen{static_cast<LONG>(event->x_root), static_cast<LONG>(event->y_root)};
  System().DispatchInput(target, message,
                         MAKEWPARAM(static_cast<int>(gtk::MouseKeysFromState(event->state)), delta),
                         PointParam(screen));
  return TRUE;
}

gboolean GtkNativeWindow::OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  // Only ordinary leaves count. Grab changes and moves into an inferior GdkWindow are ignored.
  if (event->type != GDK_LEAVE_NOTIFY || event->mode != GDK_CROSSING_NORMAL ||
      event->detail == GDK_NOTIFY_INFERIOR)
    return FALSE;
  const HWND target = window->mouse_target_ ? window->mouse_target_ : window->hwnd_;
  window->mouse_target_ = nullptr;
  if (System().IsWindow(target)) System().DispatchInput(target, WM_MOUSELEAVE, 0, 0);
  return FALSE;
}

// Only a child window can host a view, and a top-level returns false. Passing the current view
// does nothing. The old view is removed and unreferenced, and the new one is referenced. If the
// top-level has no overlay, false is returned after the old view is already gone.
bool GtkNativeWindow::SetNativeView(GtkWidget* view) {
  if (window_) return false;
  if (view_ == view) return true;
  if (view_) {
    if (GtkWidget* parent = gtk_widget_get_parent(view_))
      gtk_container_remove(GTK_CONTAINER(parent), view_);
    g_object_unref(view_);
    view_ = nullptr;
  }
  if (!view) return true;
  GtkNativeWindow* top = TopLevel();
  if (!top || !top->overlay_) return false;
  view_ = GTK_WIDGET(g_object_ref(view));
  gtk_widget_set_halign(view_, GTK_ALIGN_START);
  gtk_widget_set_valign(view_, GTK_ALIGN_START);
  gtk_overlay_add_overlay(GTK_OVERLAY(top->overlay_), view_);
  PlaceNativeView();
  return true;
}

void GtkNativeWindow::PlaceNativeView() {
  if (!view_) return;
  GtkNativeWindow* top = TopLevel();
  RECT mine{}, theirs{};
  if (!top || !System().GetWindowRect(hwnd_, &mine) || !System().GetWindowRect(top->hwnd_, &theirs))
    return;
  // Start alignment plus margins puts the view at the child's offset inside the top-level.
  gtk_widget_set_margin_start(view_, mine.left - theirs.left);
  gtk_widget_set_margin_top(view_, mine.top - theirs.top);
  gtk_widget_set_size_request(view_, std::max<LONG>(1, mine.right - mine.left),
                              std::max<LONG>(1, mine.bottom - mine.top));
  // The size request is clamped to 1, but a view for an invisible or empty window is hidden.
  gtk_widget_set_visible(
      view_, System().IsWindowVisible(hwnd_) && mine.right > mine.left && mine.bottom > mine.top);
}

void GtkNativeWindow::PlaceChildViews() {
  // Recurses only through children the backend knows, so the children of a window it cannot find
  // are not visited.
  for (HWND child : System().GetChildren(hwnd_))
    if (GtkNativeWindow* window = backend_->Find(child)) {
      window->PlaceNativeView();
      window->PlaceChildViews();
    }
}

bool GtkNativeWindow::NativeViewHasFocus() const {
  if (!window_) return false;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
  // The view has focus when the focused widget lies inside the overlay but is not the drawing
  // area.
  return focus && focus != area_ && gtk_widget_is_ancestor(focus, overlay_);
}

HWND GtkNativeWindow::KeyTarget() const {
  // The last clicked window is used while it exists, belongs to this top-level and is visible.
  // Otherwise keys go to the top-level.
  if (key_target_ && System().IsWindow(key_target_) && System().GetTopLevel(key_target_) == hwnd_ &&
      System().IsWindowVisible(key_target_))
    return key_target_;
  return hwnd_;
}

void GtkNativeWindow::SendChars(const std::wstring& text) {
  for (wchar_t c : text) {
    // The target is looked up again for each character, since handling one may move or destroy it.
    // Sending stops once the target is gone.
    const HWND target = KeyTarget();
    if (!System().IsWindow(target)) return;
    System().DispatchInput(target, WM_CHAR, static_cast<WPARAM>(c), 1);
  }
}

void GtkNativeWindow::OnCommit(GtkIMContext*, gchar* text, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  const std::wstring wide = base::UTF8ToWide(text ? text : "");
  // During OnKey, commits_ points at a local list, so the characters follow their WM_KEYDOWN.
  if (window->commits_)
    window->commits_->push_back(wide);
  else
    window->SendChars(wide);  // an input method finished on its own
}

gboolean GtkNativeWindow::OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  // A native view with the focus takes its keys through GTK itself.
  if (window->NativeViewHasFocus()) return FALSE;
  const bool press = event->type == GDK_KEY_PRESS;
  // The state predates the event, so a Shift press is added and a Shift release removed. For
  // example, pressing Shift sees no MK_SHIFT in the state and sets it.
  WPARAM modifiers = gtk::MouseKeysFromState(event->state) & (MK_SHIFT | MK_CONTROL);
  const WPARAM vk = gtk::VirtualKeyFromKeyval(event->keyval);
  if (vk == VK_SHIFT) modifiers = press ? (modifiers | MK_SHIFT) : (modifiers & ~MK_SHIFT);
  if (vk == VK_CONTROL) modifiers = press ? (modifiers | MK_CONTROL) : (modifiers & ~MK_CONTROL);
  System().SetModifiers(modifiers);
  // Keys are checked by hardware keycode, with the GDK event time, in the shared drop check.
  if (System().DropsInput(
          press ? WindowSystem::InputEdge::kPress : WindowSystem::InputEdge::kRelease,
          event->hardware_keycode, event->time))
    return TRUE;

  std::vector<std::wstring> commits;
  // commits_ is set only for the filter call, so commits at any other time go straight to
  // SendChars.
  window->commits_ = &commits;
  const bool filtered = gtk_im_context_filter_keypress(window->im_, event);
  window->commits_ = nullptr;

  // The HWND is copied, so each batch is sent only while that handle is still a window.
  const HWND hwnd = window->hwnd_;
  const LPARAM flags = press ? 1 : static_cast<LPARAM>(0xC0000001u);
  if (filtered) {
    // Composing text (commits empty) keeps the key from the window.
    if (commits.empty()) return TRUE;
    if (press && vk) System().DispatchInput(window->KeyTarget(), WM_KEYDOWN, vk, flags);
    for (const std::wstring& text : commits)
      if (System().IsWindow(hwnd)) window->SendChars(text);
    return TRUE;
  }
  // A key without a code is consumed without a message. Presses go through DispatchKeyPress and
  // releases become WM_KEYUP.
  if (!vk) return TRUE;
  if (press)
    System().DispatchKeyPress(window->KeyTarget(), vk, flags);
  else
    System().DispatchInput(window->KeyTarget(), WM_KEYUP, vk, flags);
  return TRUE;
}

gboolean GtkNativeWindow::OnFocus(GtkWidget*, GdkEventFocus* event, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  // The input-method context follows the window's focus.
  if (event->in)
    gtk_im_context_focus_in(window->im_);
  else
    gtk_im_context_focus_out(window->im_);
  // Focus moves in pairs (out of one window, into another): decide once both
  // have arrived.
  if (!window->focus_check_)
    window->focus_check_ = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* self = static_cast<GtkNativeWindow*>(data);
          self->focus_check_ = 0;
          self->ReportFocus();
          return G_SOURCE_REMOVE;
        },
        window);
  return FALSE;
}

// On focus, a pending activation of another live window marks this focus as stale. Otherwise the
// pending activation is cleared and activation reported. If the layer's active window is another
// one, that window is activated. Loss of focus is reported only when no backend window has focus
// and no activation is pending.
void GtkNativeWindow::ReportFocus() {
  const bool focused = gtk_window_has_toplevel_focus(GTK_WINDOW(window_));
  if (focused) {
    const HWND pending = backend_->pending_activation();
    if (pending && pending != hwnd_ && System().IsWindow(pending)) return;  // stale focus
    backend_->set_pending_activation(nullptr);
    System().NotifyActivated(hwnd_, true);
    // A disabled window (the owner of a modal one) passes the focus on.
    const HWND active = System().GetActiveWindow();
    if (active && active != hwnd_)
      if (GtkNativeWindow* other = backend_->Find(active)) other->Activate();
    return;
  }
  if (backend_->AnyWindowFocused()) return;
  if (backend_->pending_activation() && System().IsWindow(backend_->pending_activation())) return;
  System().NotifyActivated(hwnd_, false);
}

gboolean GtkNativeWindow::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  gint x = event->x, y = event->y;
  // The origin is read from the GdkWindow, so the rect is in root coordinates.
  if (GdkWindow* gdk = gtk_widget_get_window(window->window_)) gdk_window_get_origin(gdk, &x, &y);
  const RECT now{x, y, x + event->width, y + event->height};
  // For example, after ApplyBounds to 0,0,800,600, a configure at 0.2 s reporting 640x480 is
  // ignored, and 800x600 at 0.3 s clears the pending state. A mismatch still pending after one
  // second is accepted.
  if (window->bounds_pending_) {
    if (SameRect(now, window->bounds_)) {
      window->bounds_pending_ = false;
      return FALSE;
    }
    if (g_get_monotonic_time() - window->bounds_requested_at_ < kBoundsConfirmMicros) return FALSE;
    window->bounds_pending_ = false;
  }
  RECT known;
  // Only a rect that differs from the window layer's is reported and repainted.
  if (System().GetWindowRect(window->hwnd_, &known) && !SameRect(known, now)) {
    window->bounds_ = now;
    System().NotifyBoundsChanged(window->hwnd_, now);
    window->Invalidate(window->ClientRect());
  }
  return FALSE;
}

gboolean GtkNativeWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  System().NotifyCloseRequested(static_cast<GtkNativeWindow*>(self)->hwnd_);
  // TRUE keeps GTK from destroying the window, leaving the close to the window layer.
  return TRUE;
}

gboolean GtkNativeWindow::OnDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                       guint time, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  if (!window->drag_) window->drag_ = std::make_unique<DragState>();
  DragState& drag = *window->drag_;
  // A motion cancels a pending leave, because the drag is still over the window.
  if (drag.leave_idle) {
    g_source_remove(drag.leave_idle);
    drag.leave_idle = 0;
  }
  POINT client{x, y};
  POINT point;
  HWND target = window->TargetAt(client, &point);
  IDropTarget* found = nullptr;
  // Walks from the window under the pointer up through its parents to the nearest one with a drop
  // target.
  for (HWND h = target; h && !found; h = System().GetParent(h)) found = System().GetDropTarget(h);
  POINT screen{x, y};
  System().ClientToScreen(window->hwnd_, &screen);
  drag.point = POINTL{screen.x, screen.y};
  if (!found) {
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
  }
  // The first target found is kept for the rest of the drag, even if the pointer moves over
  // another target.
  if (!drag.target) {
    drag.target = found;
    found->AddRef();
  }
  // The first motion over a target only asks for the uri list. GTK gets no status until the data
  // arrives.
  if (!drag.requested) {
    drag.requested = true;
    gtk_drag_get_data(widget, context, UriListAtom(), time);
    return TRUE;
  }
  if (!drag.received) return TRUE;
  DWORD effect = EffectsOf(gdk_drag_context_get_actions(context));
  drag.target->DragOver(MK_LBUTTON, drag.point, &effect);
  // A drag with no local files is refused.
  gdk_drag_status(context, drag.files.empty() ? static_cast<GdkDragAction>(0) : ActionOf(effect),
                  time);
  return TRUE;
}

void GtkNativeWindow::OnDragLeave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  // The leave is deferred to an idle. A drop that follows removes the idle in OnDragDrop, and
  // DragLeave is sent only if DragEnter was.
  if (!window->drag_ || window->drag_->leave_idle) return;
  // GTK leaves before it drops: the leave counts only when no drop follows.
  window->drag_->leave_idle = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkNativeWindow*>(data);
        self->drag_->leave_idle = 0;
        if (self->drag_->received && self->drag_->target) self->drag_->target->DragLeave();
        self->drag_.reset();
        return G_SOURCE_REMOVE;
      },
      window);
}

gboolean GtkNativeWindow::OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                     guint time, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  // A drop with no earlier motion builds the drag state through the motion logic.
  if (!window->drag_) OnDragMotion(widget, context, x, y, time, self);
  DragState& drag = *window->drag_;
  if (drag.leave_idle) {
    g_source_remove(drag.leave_idle);
    drag.leave_idle = 0;
  }
  if (!drag.target) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    window->drag_.reset();
    return TRUE;
  }
  // If the list has not arrived yet, OnDragDataReceived performs the drop.
  drag.dropping = true;
  if (!drag.received) {
    if (!drag.requested) {
      drag.requested = true;
      gtk_drag_get_data(widget, context, UriListAtom(), time);
    }
    return TRUE;  // dropped when the list arrives
  }
  UriFileList data(drag.files);
  DWORD effect = EffectsOf(gdk_drag_context_get_actions(context));
  IDropTarget* target = drag.target;
  // A reference of its own is held across Drop, apart from the one DragState holds.
  target->AddRef();
  const HRESULT result = target->Drop(&data, MK_LBUTTON, drag.point, &effect);
  target->Release();
  // The drop succeeds only when Drop returns S_OK with an effect other than none. The data is
  // never deleted at the source.
  gtk_drag_finish(context, result == S_OK && effect != DROPEFFECT_NONE, FALSE, time);
  window->drag_.reset();
  return TRUE;
}

void GtkNativeWindow::OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint, gint,
                                         GtkSelectionData* selection, guint, guint time,
                                         gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  // Data for a drag that has ended, or one with no target, is ignored.
  if (!window->drag_ || !window->drag_->target) return;
  DragState& drag = *window->drag_;
  drag.files = FilesOf(selection);
  drag.received = true;
  UriFileList data(drag.files);
  IDropTarget* target = drag.target;
  target->AddRef();
  DWORD effect = EffectsOf(gdk_drag_context_get_actions(context));
  // DragEnter is sent once the file list is known. A drop that is already waiting then follows
  // immediately with a fresh effect set.
  target->DragEnter(&data, MK_LBUTTON, drag.point, &effect);
  if (drag.dropping) {
    effect = EffectsOf(gdk_drag_context_get_actions(context));
    const HRESULT result = target->Drop(&data, MK_LBUTTON, drag.point, &effect);
    target->Release();
    gtk_drag_finish(context, result == S_OK && effect != DROPEFFECT_NONE, FALSE, time);
    window->drag_.reset();
    return;
  }
  target->Release();
  gdk_drag_status(context, drag.files.empty() ? static_cast<GdkDragAction>(0) : ActionOf(effect),
                  time);
}

}  // namespace DuiLib
