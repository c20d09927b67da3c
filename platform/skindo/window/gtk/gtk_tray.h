// The tray icons of the gtk backend. While a StatusNotifierWatcher owns its
// name on the session bus, an icon is a StatusNotifierItem made with
// libayatana-appindicator (loaded with the first such icon, so the program
// runs without it): the icon's picture, its tip as the item's title, the menu
// set for it, and its first command on the host's secondary activation.
// Otherwise it is GTK's XEmbed status icon, which docks in the screen's tray
// whenever a tray manager owns _NET_SYSTEM_TRAY_S<screen>. The watcher's
// coming and going is followed; each change of whether the desktop shows an
// icon is posted to its owner as WM_TRAYICONSHOWN. Icons are made once the
// windows have painted: the first picture of the program does not wait.
// The items' pictures are files in a private folder of the user's runtime
// folder, removed with the tray or when the process ends; one left by a run
// that did not end cleanly is removed when the next tray makes its own.
// UI thread only.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/skindo/window/window_backend.h"

typedef struct _GtkStatusIcon GtkStatusIcon;

namespace DuiLib::gtk {

class Tray {
 public:
  Tray();
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // NIM_ADD, NIM_MODIFY or NIM_DELETE, as IWindowBackend::UpdateTrayIcon.
  bool Update(DWORD action, const TrayIconState& state);
  bool SetMenu(HWND owner, UINT id, const std::vector<MenuItem>& menu);
  bool IsShown(HWND owner) const;
  void RemoveIconsOf(HWND owner);
  // The XEmbed icon of an owner and id; null when there is none (not made yet,
  // or the icon is a StatusNotifierItem).
  GtkStatusIcon* GetStatusIcon(HWND owner, UINT id) const;

 private:
  class Icon;
  class PictureFolder;

  // Starts following the watcher's name (once).
  void Watch();
  void OnWatcher(bool present);

  std::map<std::pair<HWND, UINT>, std::unique_ptr<Icon>> icons_;
  unsigned watch_ = 0;
  // Where the items' pictures are written.
  std::unique_ptr<PictureFolder> pictures_;
  // Unknown until the bus has answered.
  std::optional<bool> watcher_;
};

}  // namespace DuiLib::gtk
