// One toolkit window in the GTK backend. A top-level window owns an
// undecorated GtkWindow with a drawing area; it keeps an offscreen surface
// that the toolkit paints (its child windows included) and copies it to the
// screen. A child window (WS_CHILD) has no GTK widget: it paints into and
// takes input through its top-level window, like the headless rendering.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/skindo/window/window_backend.h"

namespace Orvo {
class GraphicsContext;
class Image;
}  // namespace Orvo

namespace DuiLib {

class GtkBackend;
class SharedSurface;

class GtkNativeWindow : public INativeWindow {
 public:
  GtkNativeWindow(GtkBackend* backend, const NativeWindowParams& params);
  ~GtkNativeWindow() override;
  GtkNativeWindow(const GtkNativeWindow&) = delete;
  GtkNativeWindow& operator=(const GtkNativeWindow&) = delete;

  void Show(int command) override;
  void SetBounds(const RECT& bounds) override;
  void SetTitle(const std::wstring& title) override;
  void Invalidate(const RECT& rect) override;
  void Validate(const RECT& rect) override;
  void Update() override;
  void Activate() override;
  void SetEnabled(bool enabled) override;
  void SetTopmost(bool topmost) override;
  void SetCursor(HCURSOR cursor) override;
  void SetIcon(HICON icon) override;
  void SetToolTip(const std::wstring& text) override;
  void SetCapture(bool capture) override;
  void BeginMoveDrag(POINT screen) override;

  // Child windows: a widget shown over the window (see
  // GtkBackend::SetNativeView); null removes it.
  bool SetNativeView(GtkWidget* view);

  // Null for child windows.
  GtkWidget* window() const { return window_; }
  bool is_child() const { return window_ == nullptr; }

 private:
  struct DragState;

  GtkNativeWindow* TopLevel() const;
  // A child window's top-level window and `rect` moved into its client space.
  GtkNativeWindow* ToTopLevel(const RECT& rect, RECT* moved);
  void QueueDraw(const RECT& rect);
  RECT ClientRect() const;
  // Paints what is marked into the surface.
  void PaintDirty();
  std::shared_ptr<Orvo::Image> CreateSurface(int width, int height);
  void PaintTree(HWND hwnd, Orvo::GraphicsContext& context);
  // The (child) window under a client point of this window, and the point in
  // that window's client space.
  HWND TargetAt(POINT client, POINT* target_point) const;
  void DispatchMouse(UINT message, WPARAM keys, POINT client);
  void ApplyBounds(const RECT& bounds);
  void ReportFocus();
  HWND KeyTarget() const;
  void SendChars(const std::wstring& text);
  // Puts the native view of this child window where the window is now.
  void PlaceNativeView();
  // Places the native views of this window's children (after a change of
  // this window).
  void PlaceChildViews();
  // Whether a native view in this top-level window has the keyboard focus.
  bool NativeViewHasFocus() const;

  // GTK signal handlers.
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);
  static gboolean OnCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
  static gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean OnFocus(GtkWidget* widget, GdkEventFocus* event, gpointer self);
  static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean OnMap(GtkWidget* widget, GdkEvent* event, gpointer self);
  // The window manager minimised or restored the window.
  static gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static void OnCommit(GtkIMContext* context, gchar* text, gpointer self);
  static gboolean OnDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                               guint time, gpointer self);
  static void OnDragLeave(GtkWidget* widget, GdkDragContext* context, guint time, gpointer self);
  static gboolean OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                             gpointer self);
  static void OnDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 GtkSelectionData* data, guint info, guint time, gpointer self);

  GtkBackend* backend_;
  HWND hwnd_;
  HWND parent_;
  RECT bounds_;
  GtkWidget* window_ = nullptr;
  GtkWidget* area_ = nullptr;
  // Top-level windows: holds the drawing area and the native views over it.
  GtkWidget* overlay_ = nullptr;
  // Child windows: the native view shown over them, referenced.
  GtkWidget* view_ = nullptr;
  GtkIMContext* im_ = nullptr;
  std::shared_ptr<Orvo::Image> surface_;
  // Set when `surface_` is shared with the X server through a file.
  std::unique_ptr<SharedSurface> shared_;
  RECT dirty_{};
  // The area the paint in progress covers; empty between paints. What is
  // marked meanwhile is queued when the paint ends, unless validated.
  RECT painting_{};
  bool visible_ = false;
  // Bounds asked of the window manager and not yet confirmed by a configure
  // event; older configure events are not reported meanwhile.
  bool bounds_pending_ = false;
  gint64 bounds_requested_at_ = 0;
  // Double clicks are detected here so that the messages come in the order
  // down, up, double click, up.
  guint last_button_ = 0;
  guint32 last_press_time_ = 0;
  POINT last_press_{};
  bool next_is_double_ = false;
  HWND mouse_target_ = nullptr;
  POINT last_mouse_{};
  HWND key_target_ = nullptr;
  bool present_on_map_ = false;
  guint focus_check_ = 0;
  // Text committed by the input method while a key event is filtered.
  std::vector<std::wstring>* commits_ = nullptr;
  bool grabbed_ = false;
  std::unique_ptr<DragState> drag_;
};

}  // namespace DuiLib
