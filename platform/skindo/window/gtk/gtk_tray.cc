#include "platform/skindo/window/gtk/gtk_tray.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/fundo/lazy_library.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/image.h"
#include "platform/skindo/window/gtk/gtk_menu.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_system.h"

#if defined(SKINDO_INDICATOR_LAZY)
// Written by cmake/LazyStubs.cmake.
#include "skindo_indicator_stubs.h"

namespace {

std::once_flag g_indicator_once;
const std::vector<std::string> kIndicatorLibraries = {"libayatana-appindicator3.so.1"};

}  // namespace

void* skindo_indicator_bind(std::size_t index) {
  return base::BindLazyEntryPoint(g_indicator_once, kIndicatorLibraries,
                                  skindo_indicator_entry_points(), index);
}
#endif

namespace DuiLib::gtk {

namespace {

constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";

// False when libayatana-appindicator is not installed: XEmbed icons only.
bool IndicatorLibraryLoaded() {
#if defined(SKINDO_INDICATOR_LAZY)
  static const bool loaded = base::TryBindLazyEntryPoints(g_indicator_once, kIndicatorLibraries,
                                                          skindo_indicator_entry_points());
  return loaded;
#else
  return true;
#endif
}

// The library would put up a status icon of its own while no watcher runs;
// that is ours to make.
GtkStatusIcon* NoFallback(AppIndicator*) { return nullptr; }
void NoUnfallback(AppIndicator*, GtkStatusIcon*) {}

GdkPixbuf* PixbufOf(HICON icon) {
  auto image = GetIconImage(icon);
  if (!image) return nullptr;
  return gdk_pixbuf_get_from_surface(image->surface(), 0, 0, image->width(), image->height());
}

constexpr std::string_view kPictureFolderPrefix = "zl-tray-";
// The characters mkdtemp puts for "XXXXXX".
constexpr size_t kPictureFolderRandom = 6;
// New names tried when a folder just made is taken by another start's sweep.
constexpr int kPictureFolderAttempts = 3;

bool IsPictureFolderName(std::string_view name) {
  return name.size() == kPictureFolderPrefix.size() + kPictureFolderRandom &&
         name.starts_with(kPictureFolderPrefix) &&
         std::all_of(name.begin() + kPictureFolderPrefix.size(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// An open folder whose lock (flock on the folder itself) is held: per open
// file, so another tray of this process is refused as another process is.
class FolderLock {
 public:
  // Only a real folder (no link) of this user, still the one at `path` once
  // locked; invalid when it is not or its lock is held elsewhere.
  explicit FolderLock(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
    struct stat opened {};
    struct stat now {};
    const bool held = fd_ >= 0 && ::fstat(fd_, &opened) == 0 && opened.st_uid == ::getuid() &&
                      ::flock(fd_, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &now) == 0 &&
                      now.st_dev == opened.st_dev && now.st_ino == opened.st_ino;
    if (!held) Release();
  }
  ~FolderLock() { Release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

void RemoveTree(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// The picture folders of this process. The window backend, and its tray with
// it, lives until the process ends: the folders still here go then.
class LiveFolders {
 public:
  ~LiveFolders() {
    for (const std::filesystem::path& path : paths_) RemoveTree(path);
  }
  void Add(const std::filesystem::path& path) { paths_.insert(path); }
  void Remove(const std::filesystem::path& path) {
    paths_.erase(path);
    RemoveTree(path);
  }

 private:
  std::set<std::filesystem::path> paths_;
};

LiveFolders& Live() {
  static LiveFolders live;
  return live;
}

// Removes the picture folders of this user that no running tray holds: left
// by a run that did not end cleanly.
void RemoveLeftOverFolders(const std::filesystem::path& runtime) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(runtime, error)) {
    if (!IsPictureFolderName(entry.path().filename().string())) continue;
    const FolderLock lock(entry.path());
    if (lock.held()) RemoveTree(entry.path());
  }
}

}  // namespace

// A private folder for the pictures a StatusNotifierItem names (hosts read
// them by file): "zl-tray-XXXXXX" in the user's runtime folder, locked while
// in use and removed with the tray or at the process's end.
class Tray::PictureFolder {
 public:
  // Null when no folder can be made.
  static std::unique_ptr<PictureFolder> Make() {
    const std::filesystem::path runtime = g_get_user_runtime_dir();
    RemoveLeftOverFolders(runtime);
    for (int attempt = 0; attempt < kPictureFolderAttempts; ++attempt) {
      std::string pattern = (runtime / kPictureFolderPrefix).string() + "XXXXXX";
      if (!g_mkdtemp_full(pattern.data(), 0700)) return nullptr;
      // Another start's sweep may take it before it is locked; then it is gone.
      auto lock = std::make_unique<FolderLock>(pattern);
      if (lock->held())
        return std::unique_ptr<PictureFolder>(new PictureFolder(pattern, std::move(lock)));
    }
    return nullptr;
  }
  ~PictureFolder() { Live().Remove(path_); }
  PictureFolder(const PictureFolder&) = delete;
  PictureFolder& operator=(const PictureFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  PictureFolder(std::filesystem::path path, std::unique_ptr<FolderLock> lock)
      : path_(std::move(path)), lock_(std::move(lock)) {
    Live().Add(path_);
  }

  std::filesystem::path path_;
  std::unique_ptr<FolderLock> lock_;
};

class Tray::Icon {
 public:
  Icon(const TrayIconState& state, Tray* tray) : state_(state), tray_(tray) {
    creation_ = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer self) -> gboolean {
          static_cast<Icon*>(self)->Create();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  ~Icon() {
    if (creation_) g_source_remove(creation_);
    shown_ = false;  // the owner is not told: the icon was taken away
    DropStatusIcon();
    DropIndicator();
    if (!picture_.empty()) ::unlink(picture_.c_str());
  }
  Icon(const Icon&) = delete;
  Icon& operator=(const Icon&) = delete;

  const TrayIconState& state() const { return state_; }
  bool shown() const { return shown_; }
  GtkStatusIcon* status_icon() const { return status_; }

  void Merge(const TrayIconState& state) {
    if (state.callbackMessage) state_.callbackMessage = state.callbackMessage;
    if (state.icon) state_.icon = state.icon;
    if (!state.tip.empty()) state_.tip = state.tip;
    state_.balloonTitle = state.balloonTitle;
    state_.balloonText = state.balloonText;
    Apply();
  }
  void SetMenu(const std::vector<MenuItem>& menu) {
    state_.menu = menu;
    if (indicator_) ApplyMenu();
  }
  // Follows the watcher once made: an item while one runs, else XEmbed.
  void UseIndicator(bool indicator) {
    use_indicator_ = indicator;
    Place();
  }

 private:
  // Nothing of the tray (not even the bus) is touched before this.
  void Create() {
    creation_ = 0;
    ready_ = true;
    tray_->Watch();
    if (tray_->watcher_) use_indicator_ = *tray_->watcher_;
    Place();
  }

  void Place() {
    if (!ready_ || !use_indicator_) return;
    if (*use_indicator_ && IndicatorLibraryLoaded()) {
      DropStatusIcon();
      if (!indicator_) MakeIndicator();
    } else {
      DropIndicator();
      if (!status_) MakeStatusIcon();
    }
    Apply();
  }

  void SetShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    WindowSystem::Get().PostMessage(state_.owner, WM_TRAYICONSHOWN, state_.id, shown ? 1 : 0);
  }

  // Clicks reach the owner as the callback message: wParam the id, lParam
  // the mouse message.
  void Post(UINT mouse_message) const {
    if (state_.callbackMessage)
      WindowSystem::Get().PostMessage(state_.owner, state_.callbackMessage, state_.id,
                                      static_cast<LPARAM>(mouse_message));
  }

  void MakeStatusIcon() {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    status_ = gtk_status_icon_new();
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(status_, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer self) {
                       static_cast<Icon*>(self)->Post(WM_LBUTTONUP);
                     }),
                     this);
    // The right button's release, not the press ("popup-menu"): a menu opened
    // on the press would close again when the button is let go.
    g_signal_connect(status_, "button-release-event",
                     G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer self) {
                       if (event->button == 3) static_cast<Icon*>(self)->Post(WM_RBUTTONUP);
                       return FALSE;
                     }),
                     this);
    g_signal_connect(status_, "notify::embedded",
                     G_CALLBACK(+[](GObject* icon, GParamSpec*, gpointer self) {
                       G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                       const bool embedded = gtk_status_icon_is_embedded(GTK_STATUS_ICON(icon));
                       G_GNUC_END_IGNORE_DEPRECATIONS
                       static_cast<Icon*>(self)->SetShown(embedded);
                     }),
                     this);
  }
  void DropStatusIcon() {
    if (!status_) return;
    g_signal_handlers_disconnect_by_data(status_, this);
    g_object_unref(status_);
    status_ = nullptr;
    SetShown(false);
  }

  void MakeIndicator() {
    const std::string id =
        std::string(g_get_prgname() ? g_get_prgname() : "tray") + "_" + std::to_string(state_.id);
    indicator_ = app_indicator_new(id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    auto* klass = reinterpret_cast<AppIndicatorClass*>(G_OBJECT_GET_CLASS(indicator_));
    klass->fallback = &NoFallback;
    klass->unfallback = &NoUnfallback;
    g_signal_connect(indicator_, "connection-changed",
                     G_CALLBACK(+[](AppIndicator*, gboolean connected, gpointer self) {
                       static_cast<Icon*>(self)->SetShown(connected);
                     }),
                     this);
    if (tray_->pictures_)
      app_indicator_set_icon_theme_path(indicator_, tray_->pictures_->path().c_str());
    ApplyMenu();
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }
  void DropIndicator() {
    if (!indicator_) return;
    g_signal_handlers_disconnect_by_data(indicator_, this);
    g_object_unref(indicator_);
    indicator_ = nullptr;
    if (menu_) {
      gtk_widget_destroy(menu_);
      g_object_unref(menu_);
      menu_ = nullptr;
    }
    SetShown(false);
  }
  void ApplyMenu() {
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    GtkWidget* first = AddMenuItems(
        menu, state_.menu,
        [](GtkMenuItem* item, void* self) {
          const Icon* icon = static_cast<Icon*>(self);
          WindowSystem::Get().PostMessage(icon->state_.owner, WM_COMMAND, MenuCommandOf(item), 0);
        },
        this);
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    if (first) app_indicator_set_secondary_activate_target(indicator_, first);
    if (menu_) {
      gtk_widget_destroy(menu_);
      g_object_unref(menu_);
    }
    menu_ = menu;
  }

  void Apply() {
    const std::string tip = base::WideToUTF8(state_.tip);
    if (status_) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      if (GdkPixbuf* pixbuf = PixbufOf(state_.icon)) {
        gtk_status_icon_set_from_pixbuf(status_, pixbuf);
        g_object_unref(pixbuf);
      }
      gtk_status_icon_set_tooltip_text(status_, tip.c_str());
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
    if (indicator_) {
      // Hosts load the picture by name from the theme path; a new picture gets
      // a new name, so no host keeps showing the old one.
      if (state_.icon != picture_icon_) WritePicture();
      if (!picture_name_.empty())
        app_indicator_set_icon_full(indicator_, picture_name_.c_str(), tip.c_str());
      app_indicator_set_title(indicator_, tip.c_str());
    }
  }
  void WritePicture() {
    auto image = GetIconImage(state_.icon);
    if (!image || !tray_->pictures_) return;
    const std::string name = "icon-" + std::to_string(state_.id) + "-" + std::to_string(++serial_);
    const std::filesystem::path path = tray_->pictures_->path() / (name + ".png");
    if (!image->writePng(path.string())) {
      LOG(WARNING) << "the tray picture could not be written to " << path.string();
      return;
    }
    if (!picture_.empty()) ::unlink(picture_.c_str());
    picture_ = path;
    picture_name_ = name;
    picture_icon_ = state_.icon;
  }

  TrayIconState state_;
  Tray* const tray_;
  guint creation_ = 0;
  bool ready_ = false;
  std::optional<bool> use_indicator_;
  bool shown_ = false;
  GtkStatusIcon* status_ = nullptr;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::filesystem::path picture_;
  std::string picture_name_;
  HICON picture_icon_ = nullptr;
  unsigned serial_ = 0;
};

Tray::Tray() = default;

Tray::~Tray() {
  icons_.clear();
  if (watch_) g_bus_unwatch_name(watch_);
}

void Tray::Watch() {
  if (watch_) return;
  pictures_ = PictureFolder::Make();
  watch_ = g_bus_watch_name(
      G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        static_cast<Tray*>(self)->OnWatcher(true);
      },
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<Tray*>(self)->OnWatcher(false);
      },
      this, nullptr);
}

void Tray::OnWatcher(bool present) {
  if (watcher_ == present) return;
  watcher_ = present;
  for (auto& [key, icon] : icons_) icon->UseIndicator(present);
}

bool Tray::Update(DWORD action, const TrayIconState& state) {
  const auto key = std::make_pair(state.owner, state.id);
  auto found = icons_.find(key);
  switch (action) {
    case NIM_ADD: {
      if (found != icons_.end()) return false;
      icons_[key] = std::make_unique<Icon>(state, this);
      return true;
    }
    case NIM_MODIFY:
      if (found == icons_.end()) return false;
      found->second->Merge(state);
      return true;
    case NIM_DELETE:
      if (found == icons_.end()) return false;
      icons_.erase(found);
      return true;
    default:
      return false;
  }
}

bool Tray::SetMenu(HWND owner, UINT id, const std::vector<MenuItem>& menu) {
  auto found = icons_.find(std::make_pair(owner, id));
  if (found == icons_.end()) return false;
  found->second->SetMenu(menu);
  return true;
}

bool Tray::IsShown(HWND owner) const {
  return std::any_of(icons_.begin(), icons_.end(), [owner](const auto& entry) {
    return entry.first.first == owner && entry.second->shown();
  });
}

void Tray::RemoveIconsOf(HWND owner) {
  for (auto it = icons_.begin(); it != icons_.end();)
    it = it->first.first == owner ? icons_.erase(it) : std::next(it);
}

GtkStatusIcon* Tray::GetStatusIcon(HWND owner, UINT id) const {
  auto found = icons_.find(std::make_pair(owner, id));
  return found == icons_.end() ? nullptr : found->second->status_icon();
}

}  // namespace DuiLib::gtk
