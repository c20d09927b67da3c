// The desktop window backend: every top-level toolkit window is an undecorated
// GTK 3 window on X11, painted with cairo through the toolkit's own painting;
// child windows paint into their top-level window's surface. Mouse, keyboard
// and input-method text become window messages; files dropped from other
// programs reach the window's drop target; clipboard, file chooser, pop-up
// menu and tray icon are GTK's. Registered as "gtk", chosen when an X display
// can be opened (ZL_UI_BACKEND=headless forces the headless backend).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/skindo/window/window_backend.h"

typedef struct _GtkStatusIcon GtkStatusIcon;
typedef struct _GtkWidget GtkWidget;
typedef struct _GdkCursor GdkCursor;
typedef struct _GdkWindow GdkWindow;

namespace DuiLib {

class GtkNativeWindow;
namespace gtk {
class Tray;
}

class GtkBackend : public IWindowBackend {
 public:
  GtkBackend();
  ~GtkBackend() override;

  // The running backend when it is this one, else null.
  static GtkBackend* Current();
  // Opens the display once; false when there is none.
  static bool Initialize();

  const char* GetName() const override { return "gtk"; }
  std::unique_ptr<INativeWindow> CreateNativeWindow(const NativeWindowParams& params) override;
  RECT GetWorkArea() override;
  POINT GetCursorPos() override;
  void SetClipboardText(const std::wstring& text) override;
  std::wstring GetClipboardText() override;
  // The X server's time, asked with a round trip.
  uint32_t GetInputTime() override;
  bool RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>* paths) override;
  UINT RunPopupMenu(HWND owner, const std::vector<MenuItem>& items, POINT screen) override;
  bool UpdateTrayIcon(DWORD action, const TrayIconState& state) override;
  bool SetTrayIconMenu(HWND owner, UINT id, const std::vector<MenuItem>& menu) override;
  bool IsTrayIconShown(HWND owner) const override;

  // The GTK window of a top-level toolkit window (null for children and
  // unknown handles), for tests and for parenting dialogs.
  GtkWidget* GetGtkWindow(HWND hwnd) const;
  // Shows a widget of another library (a web view) over a WS_CHILD window:
  // it follows the window's bounds and visibility and takes keys and typed
  // text while it has the focus. Null takes the view away (the caller keeps
  // its own reference). False when the window is not a child window.
  bool SetNativeView(HWND child, GtkWidget* view);
  // The XEmbed tray icon of an owner and id; null when there is none, it is
  // still to be made (once the windows have painted) or it is a
  // StatusNotifierItem.
  GtkStatusIcon* GetStatusIcon(HWND owner, UINT id) const;
  // The menu shown by RunPopupMenu while it runs, else null.
  GtkWidget* active_menu() const { return active_menu_; }

  // Used by the windows.
  GtkNativeWindow* Find(HWND hwnd) const;
  void Register(HWND hwnd, GtkNativeWindow* window);
  void Unregister(HWND hwnd);
  GdkCursor* CursorFor(HCURSOR cursor);
  // The window the toolkit last asked to activate, until it has the focus.
  HWND pending_activation() const { return pending_activation_; }
  void set_pending_activation(HWND hwnd) { pending_activation_ = hwnd; }
  bool AnyWindowFocused() const;

 private:
  std::map<HWND, GtkNativeWindow*> windows_;
  std::map<HCURSOR, GdkCursor*> cursors_;
  std::unique_ptr<gtk::Tray> tray_;
  GtkWidget* active_menu_ = nullptr;
  HWND pending_activation_ = nullptr;
  // An unmapped window whose property changes give the server's time.
  GdkWindow* time_window_ = nullptr;
};

}  // namespace DuiLib
