#include "ZLMV/PageMVMusics.h"

#include <unistd.h>

#include <algorithm>
#include <cwctype>

#include "ZLMV/JsonListFile.h"
#include "ZLMV/ListItemMVMusic.h"
#include "ZLMV/PluginWorkspace.h"
#include "ZLMain/IMainOperation.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/FileTypes.h"
#include "ZLUtils/PathUtils.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/os/json_util.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_wnd.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/ffmpeg_service.h"

namespace {

constexpr wchar_t kPageName[] = L"page_mv_musics.xml";
constexpr wchar_t kRowSkin[] = L"list_item_music.xml";
constexpr DuiLib::ARGB kDropColour = 0xA0AFAFAF;
constexpr DuiLib::ARGB kNormalColour = 0xFFFFFFFF;

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}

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
  if (!pm || !root) return true;
  list_ = dynamic_cast<DuiLib::CListUI*>(pm->FindSubControlByName(root, L"list_music"));
  btnAdd_ = pm->FindSubControlByName(root, L"btn_add");
  if (btnAdd_)
    btnAdd_->Subscribe(DuiLib::DUI_MSGTYPE_CLICK,
                       DuiLib::MakeDelegate(this, &PageMVMusics::OnAddClick));
  return true;
}

void PageMVMusics::OnAttach(IMainOperation*) {
  filePath_ = get_app_data_root_path() + L"/mv/musics.json";
  LoadLibrary();
}

void PageMVMusics::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType != L"MusicUsed") return;
  if (Workspace* workspace = GetPluginWorkspace()) RefreshApplied(workspace->getMusicPath());
}

bool PageMVMusics::OnDragEnter() {
  if (list_) list_->SetBkColor(kDropColour);
  return true;
}

void PageMVMusics::OnDragLeave() {
  if (list_) list_->SetBkColor(kNormalColour);
}

bool PageMVMusics::OnDropFiles(const std::list<std::wstring>& paths) {
  OnDragLeave();
  AddFiles(paths);
  return true;
}

// ---------------------------------------------------------------------------
// The library.

void PageMVMusics::LoadLibrary() {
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
  if (Workspace* workspace = GetPluginWorkspace()) RefreshApplied(workspace->getMusicPath());
}

void PageMVMusics::SaveLibrary() const {
  Json::Value list(Json::arrayValue);
  for (const MVMusicRecord& record : library_) {
    Json::Value item(Json::objectValue);
    item["path"] = base::WideToUTF8(record.path);
    item["duration"] = Json::Int64(record.duration);
    list.append(item);
  }
  create_directory_tree(filePath_.c_str(), true);
  WriteJsonListFile(filePath_, list);
}

bool PageMVMusics::BuildRecord(const std::wstring& path, MVMusicRecord* record) const {
  if (::access(base::WideToUTF8(path).c_str(), R_OK) != 0) return false;
  auto* media = GetEditEngineFactory()->GetService<trimora::FFmpegService>();
  if (!media) return false;
  const std::unique_ptr<trimora::MediaInfo> info = media->GetMediaInfo(path);
  if (!info) return false;
  record->path = path;
  record->title = get_filename_by_path(path.c_str());
  record->duration = info->duration;
  return true;
}

bool PageMVMusics::AddRow(const MVMusicRecord& record) {
  library_.push_back(record);
  if (!op_ || !list_) return false;
  auto row = std::make_unique<ListItemMVMusic>(record);
  if (!op_->AddListItemPage(L"ZLMV", kRowSkin, row.get(), kPageName, list_)) return false;
  IListItemMVMusic* added = row.release();
  const auto handler = DuiLib::MakeDelegate(this, &PageMVMusics::OnRowClick);
  for (const wchar_t* name : {L"btn_play", L"btn_apply", L"btn_del"})
    added->Subscribe(name, DuiLib::DUI_MSGTYPE_CLICK, handler);
  return true;
}

void PageMVMusics::AddFiles(const std::list<std::wstring>& paths) {
  bool added = false;
  bool failed = false;
  std::wstring unsupported;
  for (const std::wstring& path : paths) {
    if (!IsMusicFile(path.c_str())) {
      // Media the maker does not take is named; other files are passed over.
      if (IsMediaFile(path.c_str()))
        unsupported += (unsupported.empty() ? L"" : L"、") + get_filename_by_path(path.c_str());
      continue;
    }
    const bool known = std::any_of(library_.begin(), library_.end(), [&](const MVMusicRecord& r) {
      return SameIgnoringCase(r.path, path);
    });
    if (known) continue;
    MVMusicRecord record;
    if (!BuildRecord(path, &record)) {
      failed = true;
      continue;
    }
    AddRow(record);
    added = true;
  }
  if (added) SaveLibrary();
  if (!unsupported.empty()) ShowMessage(L"不支持的音频格式：" + unsupported);
  if (failed) ShowMessage(paths.size() == 1 ? L"音频文件打开失败" : L"部分音频文件打开失败");
}

void PageMVMusics::RefreshApplied(const std::wstring& musicPath) {
  const std::vector<IListItemMVMusic*> rows = Rows();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    (*it)->setApplied((*it)->GetRecord()->path == musicPath);
}

std::vector<IListItemMVMusic*> PageMVMusics::Rows() const {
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
  if (!op_) return true;
  std::list<std::wstring> paths;
  if (op_->OpenFileDialog(paths, GetMusicFileExtensions(), true) && !paths.empty()) AddFiles(paths);
  return true;
}

bool PageMVMusics::OnRowClick(void* param) {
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
  if (!play_media_file(row->GetRecord()->path)) ShowMessage(L"文件不存在");
}

void PageMVMusics::Apply(IListItemMVMusic* row) {
  Workspace* workspace = GetPluginWorkspace();
  if (!workspace) return;
  const std::wstring& path = row->GetRecord()->path;
  const std::wstring next = workspace->getMusicPath() != path ? path : std::wstring();
  workspace->setMusic(next);
  RefreshApplied(next);
}

void PageMVMusics::Delete(IListItemMVMusic* row) {
  const std::wstring path = row->GetRecord()->path;
  Workspace* workspace = GetPluginWorkspace();
  if (workspace && workspace->getMusicPath() == path) workspace->setMusic(std::wstring());
  const auto found = std::find_if(library_.begin(), library_.end(),
                                  [&](const MVMusicRecord& r) { return r.path == path; });
  if (found != library_.end()) library_.erase(found);
  SaveLibrary();
  if (op_) op_->RemoveListItemPage(row);
}

void PageMVMusics::ShowMessage(const std::wstring& text) {
  if (op_)
    op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr, text, L"", MsgBoxButtons{kMsgBoxOk},
                        false, nullptr, nullptr);
}
