/*
 * Keeps the user's background-music library as rows of a list, backed by a JSON file that
 * `OnAttach` names and loads. Files added by the button or by a drop are filtered by type, checked
 * for readability and sound by the static `Check` (on the IO thread when one is there), then
 * handed to `AddChecked` on the UI thread. `library_` and the rows change only after `SaveLibrary`
 * has written the new list, so the file and the page stay in step. Each row's applied mark follows
 * the workspace's music path through `RefreshApplied`.
 */
#include "ZLMV/PageMVMusics.h"

#include <unistd.h>

#include <algorithm>
#include <cwctype>

#include "ZLMV/JsonListFile.h"
#include "ZLMV/ListItemMVMusic.h"
#include "ZLMV/PluginWorkspace.h"
#include "ZLMain/IMainOperation.h"
#include "ZLMain/MainThread.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/FileTypes.h"
#include "ZLUtils/PathUtils.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/location.h"
#include "platform/fundo/strings.h"
#include "platform/os/atomic_file.h"
#include "platform/os/json_util.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_wnd.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/ffmpeg_service.h"

namespace {

constexpr wchar_t kMusicsPage[] = L"page_mv_musics.xml";
constexpr wchar_t kMusicRowSkin[] = L"list_item_music.xml";
constexpr DuiLib::ARGB kMusicDropColour = 0xA0AFAFAF;
constexpr DuiLib::ARGB kMusicNormalColour = 0xFFFFFFFF;
// Key under which `saveNotice_` tracks failed saves of this list, so a failure with the same cause
// is told once until a save succeeds again.
constexpr char kSaveName[] = "musics";

// Compares character by character after `towlower`, so L"A.mp3" and L"a.MP3" match; strings of
// different lengths fail at once, before any character is compared.
bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}

// A row control's tag holds the address of its row object; a null control gives null, so the
// caller can test a single result.
IListItemMVMusic* RowOfControl(DuiLib::CControlUI* control) {
  return control ? reinterpret_cast<IListItemMVMusic*>(control->GetTag()) : nullptr;
}

}  // namespace

PageMVMusics::PageMVMusics() = default;

PageMVMusics::~PageMVMusics() = default;

bool PageMVMusics::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
                          DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  // Without a paint manager or root, the page still reports success but keeps `list_` null; every
  // later use of `list_` checks for that.
  if (!pm || !root) return true;
  list_ = dynamic_cast<DuiLib::CListUI*>(pm->FindSubControlByName(root, L"list_music"));
  btnAdd_ = pm->FindSubControlByName(root, L"btn_add");
  if (btnAdd_)
    btnAdd_->Subscribe(DuiLib::DUI_MSGTYPE_CLICK,
                       DuiLib::MakeDelegate(this, &PageMVMusics::OnAddClick));
  return true;
}

void PageMVMusics::OnAttach(IMainOperation*) {
  // `filePath_` must be set before `LoadLibrary` and every `SaveLibrary`, which both use it.
  filePath_ = get_app_data_root_path() + L"/mv/musics.json";
  LoadLibrary();
}

void PageMVMusics::Notify(DuiLib::TNotifyUI& msg) {
  // Only "MusicUsed" is handled; the applied marks are read again from the workspace, not from the
  // message.
  if (msg.sType != L"MusicUsed") return;
  if (Workspace* workspace = GetPluginWorkspace()) RefreshApplied(workspace->getMusicPath());
}

bool PageMVMusics::OnDragEnter() {
  // The list is tinted while files hover over it, and `OnDragLeave` restores the normal colour.
  if (list_) list_->SetBkColor(kMusicDropColour);
  return true;
}

void PageMVMusics::OnDragLeave() {
  if (list_) list_->SetBkColor(kMusicNormalColour);
}

bool PageMVMusics::OnDropFiles(const std::list<std::wstring>& paths) {
  // Restores the background first, since a drop ends the drag without going through the hover
  // state.
  OnDragLeave();
  AddFiles(paths);
  return true;
}

// ---------------------------------------------------------------------------
// The library.

void PageMVMusics::LoadLibrary() {
  // Entries are filtered, not repaired: {"path":"a.mp3","duration":-1} or a path that is no longer
  // a music file is dropped. The title is derived from the path, not stored. Nothing is written
  // back here.
  const Json::Value list = ReadJsonListFile(filePath_);
  for (const Json::Value& item : list) {
    if (!item.isObject()) continue;
    const std::wstring path = base::UTF8ToWide(os::JsonString(item, "path"));
    // An entry whose duration is not a number the record holds is skipped.
    const std::optional<int64_t> duration = os::JsonInt64(os::JsonMember(item, "duration"));
    if (path.empty() || !duration || *duration < 0 || !IsMusicFile(path.c_str())) continue;
    MVMusicRecord record;
    record.path = path;
    record.title = get_filename_by_path(path.c_str());
    record.duration = *duration;
    AddRow(record);
  }
  // Marks are set once every row exists, so the row matching the workspace's music shows as
  // applied.
  if (Workspace* workspace = GetPluginWorkspace()) RefreshApplied(workspace->getMusicPath());
}

// Writes the vector it is given, not `library_`; callers commit their copy to `library_` only
// after this returns true.
bool PageMVMusics::SaveLibrary(const std::vector<MVMusicRecord>& library) {
  Json::Value list(Json::arrayValue);
  for (const MVMusicRecord& record : library) {
    Json::Value item(Json::objectValue);
    item["path"] = base::WideToUTF8(record.path);
    item["duration"] = Json::Int64(record.duration);
    list.append(item);
  }
  // The folder under app data may not exist yet on first save.
  create_directory_tree(filePath_.c_str(), true);
  if (WriteJsonListFile(filePath_, list)) {
    saveNotice_.Succeeded(kSaveName);
    return true;
  }
  // The error is read right after the failed write. `ShouldTell` stays silent for a cause already
  // told, and `Succeeded` above resets it.
  const int error = os::LastWriteError();
  if (saveNotice_.ShouldTell(kSaveName, error))
    ShowMessage(SaveFailureMessage(L"背景音乐列表", error));
  return false;
}

PageMVMusics::Checked PageMVMusics::Check(const trimora::FFmpegService* media,
                                          const std::wstring& path) {
  Checked checked;
  checked.path = path;
  if (::access(base::WideToUTF8(path).c_str(), R_OK) != 0) return checked;
  const std::unique_ptr<trimora::MediaInfo> info = media ? media->GetMediaInfo(path) : nullptr;
  if (!info) return checked;
  checked.readable = true;
  checked.hasAudio = info->hasAudio;
  checked.duration = info->duration;
  return checked;
}

bool PageMVMusics::Known(const std::wstring& path) const {
  // Case-insensitive: a library holding "C:/M/a.mp3" counts "c:/m/A.MP3" as known.
  return std::any_of(library_.begin(), library_.end(),
                     [&](const MVMusicRecord& r) { return SameIgnoringCase(r.path, path); });
}

bool PageMVMusics::AddRow(const MVMusicRecord& record) {
  // `library_` takes the record first. The row object is released to the list only once
  // `AddListItemPage` accepted it; otherwise the `unique_ptr` deletes it.
  library_.push_back(record);
  if (!op_ || !list_) return false;
  auto row = std::make_unique<ListItemMVMusic>(record);
  if (!op_->AddListItemPage(L"ZLMV", kMusicRowSkin, row.get(), kMusicsPage, list_)) return false;
  IListItemMVMusic* added = row.release();
  const auto handler = DuiLib::MakeDelegate(this, &PageMVMusics::OnRowClick);
  // All three row buttons go to one handler, which tells them apart by control name.
  for (const wchar_t* name : {L"btn_play", L"btn_apply", L"btn_del"})
    added->Subscribe(name, DuiLib::DUI_MSGTYPE_CLICK, handler);
  return true;
}

void PageMVMusics::AddFiles(const std::list<std::wstring>& paths) {
  // Example: dropping a.mp3, b.mp4, c.txt and an A.MP3 already in the library gives music {a.mp3},
  // unsupported {b.mp4} (if `IsMediaFile` takes it), and c.txt and A.MP3 passed over.
  std::vector<std::wstring> unsupported;
  std::vector<std::wstring> music;
  for (const std::wstring& path : paths) {
    if (!IsMusicFile(path.c_str())) {
      // Media the maker does not take is named; other files are passed over.
      if (IsMediaFile(path.c_str())) unsupported.push_back(path);
      continue;
    }
    if (!Known(path)) music.push_back(path);
  }
  const auto* media = GetEditEngineFactory()->GetService<trimora::FFmpegService>();
  // The list and service are captured by value, so the lambda stays usable on the IO thread after
  // `AddFiles` has returned.
  auto check = [music, media] {
    std::vector<Checked> checked;
    for (const std::wstring& path : music) checked.push_back(Check(media, path));
    return checked;
  };
  auto* thread = GetSharedObject<IMainThread>("MainThread");
  // With nothing to check, or no thread service, the check runs inline, so the messages for
  // unsupported files still appear.
  if (music.empty() || !thread) {
    AddChecked(check(), paths.size(), unsupported);
    return;
  }
  // The files are read on the IO thread; they are added in the order they
  // came, once their check lands.
  ++checking_;
  thread->PostTask(kMainThreadIO, FROM_HERE,
                   base::Closure([thread, check, asked = paths.size(), unsupported,
                                  weak = weakFactory_.GetWeakPtr()] {
                     std::vector<Checked> checked = check();
                     thread->PostTask(kMainThreadUI, FROM_HERE,
                                      base::Closure([weak, checked, asked, unsupported] {
                                        if (PageMVMusics* self = weak.get()) {
                                          --self->checking_;
                                          self->AddChecked(checked, asked, unsupported);
                                        }
                                      }));
                   }));
}

void PageMVMusics::AddChecked(const std::vector<Checked>& checked, std::size_t asked,
                              const std::vector<std::wstring>& unsupported) {
  std::vector<MVMusicRecord> added;
  std::vector<std::wstring> soundless;
  std::vector<std::wstring> failed;
  for (const Checked& file : checked) {
    // Another addition may have brought it meanwhile.
    const bool again =
        Known(file.path) || std::any_of(added.begin(), added.end(), [&](const MVMusicRecord& r) {
          return SameIgnoringCase(r.path, file.path);
        });
    if (again) continue;
    if (!file.readable) {
      failed.push_back(file.path);
    } else if (!file.hasAudio) {
      soundless.push_back(file.path);
    } else {
      added.push_back({get_filename_by_path(file.path.c_str()), file.path, file.duration});
    }
  }
  if (!added.empty()) {
    // Saves a copy that includes the new records, so a failed save leaves `library_` and the rows
    // as they were. `AddRow` appends each record to `library_` itself.
    std::vector<MVMusicRecord> library = library_;
    library.insert(library.end(), added.begin(), added.end());
    // Listed only once kept.
    if (SaveLibrary(library))
      for (const MVMusicRecord& record : added) AddRow(record);
  }
  if (!unsupported.empty()) ShowMessage(L"不支持的音频格式：" + NameFiles(unsupported));
  if (!soundless.empty()) ShowMessage(L"没有声音的文件：" + NameFiles(soundless));
  // `asked` counts every path given to `AddFiles`, not just music. One dropped file that fails
  // gets the singular wording; two paths (even one of them a text file) get the "some files"
  // wording.
  if (!failed.empty())
    ShowMessage((asked == 1 ? L"音频文件打开失败：" : L"部分音频文件打开失败：") +
                NameFiles(failed));
}

void PageMVMusics::RefreshApplied(const std::wstring& musicPath) {
  // Matching is an exact path comparison; an empty `musicPath` clears every row's mark.
  const std::vector<IListItemMVMusic*> rows = Rows();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    (*it)->setApplied((*it)->GetRecord()->path == musicPath);
}

std::vector<IListItemMVMusic*> PageMVMusics::Rows() const {
  // List items whose tag is not a music row are skipped.
  std::vector<IListItemMVMusic*> rows;
  for (int i = 0; list_ && i < list_->GetCount(); ++i) {
    auto* page = reinterpret_cast<IPageLogic*>(list_->GetItemAt(i)->GetTag());
    if (auto* row = dynamic_cast<IListItemMVMusic*>(page)) rows.push_back(row);
  }
  return rows;
}

// ---------------------------------------------------------------------------
// Handlers.

bool PageMVMusics::OnAddClick(void*) {
  // The dialog allows several files; a cancelled or empty choice adds nothing.
  if (!op_) return true;
  std::list<std::wstring> paths;
  if (op_->OpenFileDialog(paths, GetMusicFileExtensions(), true) && !paths.empty()) AddFiles(paths);
  return true;
}

bool PageMVMusics::OnRowClick(void* param) {
  // The sender is the button inside the row, and its tag leads to the row; its name picks the
  // action.
  auto* msg = static_cast<DuiLib::TNotifyUI*>(param);
  IListItemMVMusic* row = msg ? RowOfControl(msg->pSender) : nullptr;
  if (!row) return true;
  const std::wstring name = msg->pSender->GetName();
  if (name == L"btn_play") {
    Play(row);
  } else if (name == L"btn_apply") {
    Apply(row);
  } else if (name == L"btn_del") {
    Delete(row);
  }
  return true;
}

void PageMVMusics::Play(IListItemMVMusic* row) {
  // A false return from the player is reported as the file being missing.
  if (!play_media_file(row->GetRecord()->path)) ShowMessage(L"文件不存在");
}

void PageMVMusics::Apply(IListItemMVMusic* row) {
  // Toggles: applying the row that is already applied sets an empty path, which removes the music.
  // Otherwise this path replaces whatever was applied.
  Workspace* workspace = GetPluginWorkspace();
  if (!workspace) return;
  const std::wstring& path = row->GetRecord()->path;
  const std::wstring next = workspace->getMusicPath() != path ? path : std::wstring();
  workspace->setMusic(next);
  RefreshApplied(next);
}

void PageMVMusics::Delete(IListItemMVMusic* row) {
  // Copied because the row, and with it its record, is destroyed by `RemoveListItemPage` at the
  // end.
  const std::wstring path = row->GetRecord()->path;
  std::vector<MVMusicRecord> library = library_;
  const auto found = std::find_if(library.begin(), library.end(),
                                  [&](const MVMusicRecord& r) { return r.path == path; });
  // Only the first record with exactly this path goes; a missing one still leads to a save of the
  // unchanged list.
  if (found != library.end()) library.erase(found);
  // A row the file still holds stays listed, and applied.
  if (!SaveLibrary(library)) return;
  library_ = std::move(library);
  Workspace* workspace = GetPluginWorkspace();
  // Music that is applied from this row is taken off the project once the deletion is kept.
  if (workspace && workspace->getMusicPath() == path) workspace->setMusic(std::wstring());
  if (op_) op_->RemoveListItemPage(row);
}

void PageMVMusics::ShowMessage(const std::wstring& text) {
  // Without the main operation no message is shown; with no window the box gets a null owner.
  if (op_)
    op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr, text, L"", MsgBoxButtons{kMsgBoxOk},
                        false, nullptr, nullptr);
}
