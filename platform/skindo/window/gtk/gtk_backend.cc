/*
 * Implements the window backend on GTK 3 over X11. It registers itself at load, opens the display
 * once, maps toolkit handles to their GTK windows and keeps one GDK cursor per cursor handle. File
 * choosers and pop-up menus run in nested run loops of the UI thread. Windows join and leave
 * through Register and Unregister, and leaving also drops their tray icons. g_current points at
 * the live backend for static lookups.
 */
#include "platform/skindo/window/gtk/gtk_backend.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/fundo/logging.h"
#include "platform/fundo/run_loop.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/image.h"
#include "platform/skindo/window/gtk/deferred_theme.h"
#include "platform/skindo/window/gtk/gtk_input_map.h"
#include "platform/skindo/window/gtk/gtk_menu.h"
#include "platform/skindo/window/gtk/gtk_native_window.h"
#include "platform/skindo/window/gtk/gtk_tray.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_system.h"

namespace DuiLib {

namespace {

GtkBackend* g_current = nullptr;

// Runs during static initialisation, registering Initialize as the availability check and a
// factory that makes a new backend.
[[maybe_unused]] const bool g_registered = [] {
  RegisterWindowBackend("gtk", 10, &GtkBackend::Initialize,
                        [] { return std::make_unique<GtkBackend>(); });
  return true;
}();

}  // namespace

bool GtkBackend::Initialize() {
  // The static runs the check once per process: a later call returns the first answer even if
  // DISPLAY changes. Only the x11 GDK backend is allowed, and the theme is deferred right after
  // gtk_init_check, before any widget exists.
  static const bool ready = [] {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return false;
    gtk::DeferDefaultTheme();
    return true;
  }();
  return ready;
}

GtkBackend::GtkBackend() : tray_(std::make_unique<gtk::Tray>()) {
  // Chosen by name (ZL_UI_BACKEND=gtk) the availability check has not run.
  if (!Initialize()) LOG(FATAL) << "the gtk window backend needs an X display";
  g_current = this;
}

GtkBackend::~GtkBackend() {
  // Cleared only when it names this instance, so a newer backend stays current.
  if (g_current == this) g_current = nullptr;
  tray_.reset();
  // The backend holds one reference to each cached cursor.
  for (auto& [handle, cursor] : cursors_) g_object_unref(cursor);
  if (time_window_) gdk_window_destroy(time_window_);
}

GtkBackend* GtkBackend::Current() {
  // Asks for the window backend first, so one is in place before g_current is read; it stays null
  // when the running backend is another one.
  GetWindowBackend();
  return g_current;
}

std::unique_ptr<INativeWindow> GtkBackend::CreateNativeWindow(const NativeWindowParams& params) {
  return std::make_unique<GtkNativeWindow>(this, params);
}

GtkNativeWindow* GtkBackend::Find(HWND hwnd) const {
  auto found = windows_.find(hwnd);
  return found == windows_.end() ? nullptr : found->second;
}

void GtkBackend::Register(HWND hwnd, GtkNativeWindow* window) { windows_[hwnd] = window; }

void GtkBackend::Unregister(HWND hwnd) {
  windows_.erase(hwnd);
  // Dropped so pending_activation never names a removed window.
  if (pending_activation_ == hwnd) pending_activation_ = nullptr;
  tray_->RemoveIconsOf(hwnd);
}

bool GtkBackend::AnyWindowFocused() const {
  for (const auto& [hwnd, window] : windows_)
    if (window->window() && gtk_window_has_toplevel_focus(GTK_WINDOW(window->window())))
      return true;
  return false;
}

GtkWidget* GtkBackend::GetGtkWindow(HWND hwnd) const {
  GtkNativeWindow* window = Find(hwnd);
  return window ? window->window() : nullptr;
}

bool GtkBackend::SetNativeView(HWND child, GtkWidget* view) {
  // GTK's own widgets use the theme, so the real one is loaded before a view is shown.
  if (view) gtk::LoadDeferredTheme();
  GtkNativeWindow* window = Find(child);
  return window && window->SetNativeView(view);
}

GdkCursor* GtkBackend::CursorFor(HCURSOR cursor) {
  // A null cursor means the arrow; results are cached per handle, so each handle is converted
  // once.
  if (!cursor) cursor = ::LoadCursor(nullptr, IDC_ARROW);
  auto found = cursors_.find(cursor);
  if (found != cursors_.end()) return found->second;
  GdkDisplay* display = gdk_display_get_default();
  GdkCursor* made = nullptr;
  // Standard cursors map to a named theme cursor; others are made from their image and hot spot;
  // if that fails, the "default" named cursor is used. When all three fail nothing is cached, and
  // the next call tries again.
  if (const char* name = gtk::CursorNameForId(GetStandardCursorId(cursor))) {
    made = gdk_cursor_new_from_name(display, name);
  } else {
    POINT hot{0, 0};
    if (auto image = GetCursorImage(cursor, &hot))
      made = gdk_cursor_new_from_surface(display, image->surface(), hot.x, hot.y);
  }
  if (!made) made = gdk_cursor_new_from_name(display, "default");
  if (made) cursors_[cursor] = made;
  return made;
}

RECT GtkBackend::GetWorkArea() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  // With no monitor at all, a fixed rectangle is returned.
  if (!monitor) return RECT{0, 0, 1920, 1040};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
}

POINT GtkBackend::GetCursorPos() {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  gint x = 0, y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
  return POINT{x, y};
}

void GtkBackend::SetClipboardText(const std::wstring& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  const std::string utf8 = base::WideToUTF8(text);
  gtk_clipboard_set_text(clipboard, utf8.data(), static_cast<gint>(utf8.size()));
  // Keep the text available after the program ends (where a manager runs).
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
}

std::wstring GtkBackend::GetClipboardText() {
  // Waits for the clipboard owner's answer, running the main loop meanwhile; an empty or non-text
  // clipboard gives an empty string.
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (!text) return L"";
  std::wstring wide = base::UTF8ToWide(text);
  g_free(text);
  return wide;
}

uint32_t GtkBackend::GetInputTime() {
  // Made once, on first use, and destroyed with the backend: a 1x1 input-only window off screen
  // that selects property changes, which the server-time query needs.
  if (!time_window_) {
    GdkWindowAttr attributes{};
    attributes.x = attributes.y = -10;
    attributes.width = attributes.height = 1;
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.window_type = GDK_WINDOW_TEMP;
    attributes.event_mask = GDK_PROPERTY_CHANGE_MASK;
    time_window_ = gdk_window_new(nullptr, &attributes, GDK_WA_X | GDK_WA_Y);
  }
  return gdk_x11_get_server_time(time_window_);
}

namespace {

// A file chooser shown in a nested loop of the UI thread: it ends with the
// user's answer, or with a quit of every loop (then it is still open).
struct ChooserRun {
  gint response = GTK_RESPONSE_NONE;
  base::Closure quit;
};

void OnChooserResponse(GtkNativeDialog*, gint response, gpointer data) {
  auto* run = static_cast<ChooserRun*>(data);
  // Quitting the nested loop returns control to RunFileDialog after loop.Run.
  run->response = response;
  run->quit.Run();
}

}  // namespace

bool GtkBackend::RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>* paths) {
  gtk::LoadDeferredTheme();
  // Folder selection wins over save, and save over open.
  const GtkFileChooserAction action = request.folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                      : request.save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                                     : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = base::WideToUTF8(request.title);
  GtkWidget* owner = GetGtkWindow(WindowSystem::Get().GetTopLevel(request.owner));
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(),
                                  owner ? GTK_WINDOW(owner) : nullptr, action, nullptr, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  // Multiple selection only when not saving.
  gtk_file_chooser_set_select_multiple(files, request.multiSelect && !request.save);
  gtk_file_chooser_set_local_only(files, TRUE);
  if (!request.folder) {
    // Folder choosers get no filters; each parsed entry becomes a named GTK filter with its
    // patterns.
    for (const gtk::FilterEntry& entry : gtk::ParseDialogFilter(request.filter)) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, entry.name.c_str());
      for (const std::string& pattern : entry.patterns)
        gtk_file_filter_add_pattern(filter, pattern.c_str());
      gtk_file_chooser_add_filter(files, filter);
    }
  }
  // The owner is insensitive while the dialog runs, as with a modal window.
  const HWND top = WindowSystem::Get().GetTopLevel(request.owner);
  // Only a window that was enabled is disabled, so only that one is enabled again afterwards.
  const bool disable = top && WindowSystem::Get().IsWindowEnabled(top);
  if (disable) WindowSystem::Get().EnableWindow(top, false);
  // Not gtk_native_dialog_run: its own loop would outlast a quit of the program.
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(chooser);
  base::RunLoop loop;
  ChooserRun run{GTK_RESPONSE_NONE, loop.QuitClosure()};
  g_signal_connect(dialog, "response", G_CALLBACK(&OnChooserResponse), &run);
  gtk_native_dialog_set_modal(dialog, TRUE);
  gtk_native_dialog_show(dialog);
  // Returns on the response signal, or when every loop is told to quit; in that case response
  // stays GTK_RESPONSE_NONE and the dialog is hidden below.
  loop.Run();
  // Disconnected before run goes out of scope, so a late response cannot write to it.
  g_signal_handlers_disconnect_by_data(dialog, &run);
  if (run.response == GTK_RESPONSE_NONE) {
    LOG(INFO) << "file dialog closed by the quit: cancelled";
    gtk_native_dialog_hide(dialog);
  }
  const gint response = run.response;
  // The owner may have been destroyed while the dialog ran.
  if (disable && WindowSystem::Get().IsWindow(top)) WindowSystem::Get().EnableWindow(top, true);
  bool chosen = false;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* list = gtk_file_chooser_get_filenames(files);
    for (GSList* item = list; item; item = item->next) {
      // Each name is freed after conversion, then the list itself.
      paths->push_back(base::UTF8ToWide(static_cast<const char*>(item->data)));
      g_free(item->data);
    }
    g_slist_free(list);
    chosen = !paths->empty();
  }
  g_object_unref(chooser);
  // Focus returns to the owner if it still exists and is visible.
  if (top && WindowSystem::Get().IsWindow(top) && WindowSystem::Get().IsWindowVisible(top))
    WindowSystem::Get().SetActiveWindow(top);
  return chosen;
}

namespace {

struct MenuRun {
  UINT chosen = 0;
  bool done = false;
  base::Closure quit;
};

}  // namespace

UINT GtkBackend::RunPopupMenu(HWND owner, const std::vector<MenuItem>& items, POINT screen) {
  // One pop-up menu at a time: an empty list or a running menu returns 0, the same as no choice.
  if (items.empty() || active_menu_) return 0;
  gtk::LoadDeferredTheme();
  base::RunLoop loop;
  MenuRun run{0, false, loop.QuitClosure()};
  GtkWidget* menu = gtk_menu_new();
  // Sinks the floating reference so the menu lives until the unref at the end, after
  // gtk_widget_destroy.
  g_object_ref_sink(menu);
  gtk::AddMenuItems(
      menu, items,
      [](GtkMenuItem* chosen, void* data) {
        // Only records the command; the loop is quit by the deactivate handler.
        static_cast<MenuRun*>(data)->chosen = gtk::MenuCommandOf(chosen);
      },
      &run);
  gtk_widget_show_all(menu);
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                     auto* run = static_cast<MenuRun*>(data);
                     run->done = true;
                     run->quit.Run();
                   }),
                   &run);
  // Anchored at the screen point, on the owner's window when it has one.
  GtkWidget* anchor = GetGtkWindow(WindowSystem::Get().GetTopLevel(owner));
  GdkWindow* anchor_window = anchor && gtk_widget_get_mapped(anchor)
                                 ? gtk_widget_get_window(anchor)
                                 : gdk_screen_get_root_window(gdk_screen_get_default());
  gint origin_x = 0, origin_y = 0;
  gdk_window_get_origin(anchor_window, &origin_x, &origin_y);
  // The screen point becomes a 1x1 rectangle relative to the anchor's origin: point (500, 300) on
  // a window at (100, 50) gives (400, 250).
  const GdkRectangle rect{screen.x - origin_x, screen.y - origin_y, 1, 1};
  active_menu_ = menu;
  gtk_menu_popup_at_rect(GTK_MENU(menu), anchor_window, &rect, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
  // A menu that did not show sends no deactivate, so the loop is not run.
  if (!gtk_widget_get_visible(menu)) run.done = true;  // no grab: nothing shown
  // A nested loop that a quit of every loop ends too, with the menu still open.
  if (!run.done) loop.Run();
  const bool quit = !run.done;
  if (quit) {
    LOG(INFO) << "pop-up menu closed by the quit";
    gtk_menu_popdown(GTK_MENU(menu));
  }
  // "activate" of the chosen item follows the menu's "deactivate".
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  active_menu_ = nullptr;
  g_signal_handlers_disconnect_by_data(menu, &run);
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  // A menu closed by the quit gives 0 whatever was recorded.
  return quit ? 0 : run.chosen;
}

bool GtkBackend::UpdateTrayIcon(DWORD action, const TrayIconState& state) {
  return tray_->Update(action, state);
}

bool GtkBackend::SetTrayIconMenu(HWND owner, UINT id, const std::vector<MenuItem>& menu) {
  return tray_->SetMenu(owner, id, menu);
}

bool GtkBackend::IsTrayIconShown(HWND owner) const { return tray_->IsShown(owner); }

GtkStatusIcon* GtkBackend::GetStatusIcon(HWND owner, UINT id) const {
  return tray_->GetStatusIcon(owner, id);
}

}  // namespace DuiLib
