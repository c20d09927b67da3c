/*
 * Keeps the list of finished productions, read from and written back to a JSON file under app
 * data. `OnAttach` loads the entries into `records_` and one row each. `AddProduction`, the
 * deletes and `Upload` change `records_`, remove rows, save the whole list and call
 * `UpdateControls`. `UpdateControls` derives the buttons, the select-all box and the empty or list
 * tab from the rows. Deletions ask once whether the files themselves should go too, and remove
 * files only after the list has been saved.
 */
#include "ZLMV/PageMakerProduction.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>

#include "ZLMV/JsonListFile.h"
#include "ZLMV/ListItemMakerProduction.h"
#include "ZLMain/IMainOperation.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/json_util.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/window_wnd.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/ffmpeg_service.h"

namespace {

constexpr wchar_t kProductionsPage[] = L"page_maker_production.xml";
constexpr wchar_t kProductionRowSkin[] = L"list_item_maker_production.xml";
constexpr wchar_t kDefaultSource[] = L"电子相册";
constexpr int kProductionListTab = 0;
constexpr int kTabEmpty = 1;
constexpr int kNo = 7;

bool Readable(const std::wstring& path) {
  // True when the current user can read the file under its UTF-8 name.
  return ::access(base::WideToUTF8(path).c_str(), R_OK) == 0;
}

// A number of the entry: 0 when the key is missing, nullopt when it holds
// something else than a number of that type that is not negative.
template <typename T>
std::optional<T> Count(const Json::Value& item, const char* key) {
  // Missing key gives 0. A value of -5 gives nullopt, and so does 3000000000 read as `int`, since
  // it exceeds the maximum; 1920 gives 1920.
  const Json::Value& value = os::JsonMember(item, key);
  if (value.isNull()) return T{0};
  const std::optional<int64_t> number = os::JsonInt64(value);
  if (!number || *number < 0 || *number > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(*number);
}

// The record of one "mv_output.json" entry; nullopt for an entry with a
// value of the wrong type.
std::optional<ProductionRecord> ReadEntry(const Json::Value& item) {
  // A missing or empty "fullPath" rejects the entry; a missing "source" is allowed, while a
  // non-string one rejects it.
  if (!item.isObject() || !os::JsonMember(item, "fullPath").isString()) return std::nullopt;
  const Json::Value& source = os::JsonMember(item, "source");
  if (!source.isNull() && !source.isString()) return std::nullopt;
  ProductionRecord record;
  record.fullPath = base::UTF8ToWide(os::JsonString(item, "fullPath"));
  if (record.fullPath.empty()) return std::nullopt;
  record.source = base::UTF8ToWide(os::JsonString(item, "source"));
  if (record.source.empty()) record.source = kDefaultSource;
  record.title = get_filename_by_path(record.fullPath.c_str());
  const auto fileSize = Count<int64_t>(item, "fileSize");
  const auto duration = Count<int64_t>(item, "duration");
  const auto timestamp = Count<int64_t>(item, "timestamp");
  const auto width = Count<int>(item, "width");
  const auto height = Count<int>(item, "height");
  if (!fileSize || !duration || !timestamp || !width || !height) return std::nullopt;
  record.fileSize = *fileSize;
  record.duration = *duration;
  record.timestamp = *timestamp;
  record.width = *width;
  record.height = *height;
  return record;
}

Json::Value EntryOf(const ProductionRecord& record) {
  // Writes every field, including the default source, so a saved entry reads back through
  // `ReadEntry` unchanged apart from the derived title.
  Json::Value item(Json::objectValue);
  item["fullPath"] = base::WideToUTF8(record.fullPath);
  item["fileSize"] = Json::Int64(record.fileSize);
  item["duration"] = Json::Int64(record.duration);
  item["timestamp"] = Json::Int64(record.timestamp);
  item["width"] = record.width;
  item["height"] = record.height;
  item["source"] = base::WideToUTF8(record.source);
  return item;
}

IListItemMakerProduction* ProductionRowOf(DuiLib::CControlUI* control) {
  return control ? reinterpret_cast<IListItemMakerProduction*>(control->GetTag()) : nullptr;
}

}  // namespace

PageMakerProduction::PageMakerProduction() = default;

PageMakerProduction::~PageMakerProduction() {
  // Nobody may reach the page once it is gone.
  if (GetSharedObject<IMakerProductions>("MakerProductions") == this)
    getShareDataManager()->Unregister("MakerProductions");
}

bool PageMakerProduction::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                                 DuiLib::CWindowWnd* wnd, DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  // Registered before the controls are looked up, so the page is reachable even when `pm` or
  // `root` is null.
  getShareDataManager()->Register("MakerProductions", static_cast<IMakerProductions*>(this));
  if (!pm || !root) return true;
  auto find = [&](const wchar_t* name) { return pm->FindSubControlByName(root, name); };
  list_ = dynamic_cast<DuiLib::CListUI*>(find(L"list_maker_production"));
  tab_ = dynamic_cast<DuiLib::CTabLayoutUI*>(find(L"tab_mv"));
  btnClearAll_ = find(L"btn_clear_all");
  btnDeleteMulti_ = find(L"btn_delete_multi");
  checkSelectAll_ = dynamic_cast<DuiLib::CCheckBoxUI*>(find(L"check_select_all"));
  const auto handler = DuiLib::MakeDelegate(this, &PageMakerProduction::OnControlNotify);
  if (btnClearAll_) btnClearAll_->Subscribe(DuiLib::DUI_MSGTYPE_CLICK, handler);
  if (btnDeleteMulti_) btnDeleteMulti_->Subscribe(DuiLib::DUI_MSGTYPE_CLICK, handler);
  if (checkSelectAll_) checkSelectAll_->Subscribe(DuiLib::DUI_MSGTYPE_SELECTCHANGED, handler);
  // The empty tab shows until `UpdateControls` finds rows.
  if (tab_) tab_->SelectItem(kTabEmpty);
  return true;
}

void PageMakerProduction::OnAttach(IMainOperation*) {
  filePath_ = get_app_data_root_path() + L"/mv_output.json";
  LoadProductions();
}

bool PageMakerProduction::AddProduction(const std::wstring& path, const std::wstring& makerName) {
  ProductionRecord record;
  // An unreadable file is refused with nothing changed; otherwise the record is shown, saved and
  // the controls updated in that order.
  if (!FillRecord(path, &record)) return false;
  record.source = makerName;
  AddRecord(record);
  SaveProductions();
  UpdateControls();
  return true;
}

bool PageMakerProduction::FillRecord(const std::wstring& path, ProductionRecord* record) {
  if (!Readable(path)) return false;
  record->fullPath = path;
  record->title = get_filename_by_path(path.c_str());
  // Timestamp is the time of adding, in seconds from `time`. Without a media service, or without
  // media information, width, height and duration stay as the record had them.
  record->fileSize = static_cast<int64_t>(get_file_size(path.c_str()));
  record->timestamp = static_cast<int64_t>(std::time(nullptr));
  auto* media = GetEditEngineFactory()->GetService<trimora::FFmpegService>();
  if (!media) return true;
  if (const std::unique_ptr<trimora::MediaInfo> info = media->GetMediaInfo(path)) {
    record->width = info->width;
    record->height = info->height;
    record->duration = info->duration;
  }
  return true;
}

bool PageMakerProduction::AddRecord(const ProductionRecord& record) {
  // `records_` takes the record even when no row can be made. The row object is released only
  // after the list accepted it.
  records_.push_back(record);
  if (!op_ || !list_) return false;
  auto row = std::make_unique<ListItemMakerProduction>(record);
  if (!op_->AddListItemPage(L"ZLMV", kProductionRowSkin, row.get(), kProductionsPage, list_))
    return false;
  IListItemMakerProduction* added = row.release();
  const auto handler = DuiLib::MakeDelegate(this, &PageMakerProduction::OnRowNotify);
  added->Subscribe(L"check_element", DuiLib::DUI_MSGTYPE_SELECTCHANGED, handler);
  // The cover image and the play button both end up playing the file in `OnRowNotify`.
  for (const wchar_t* name :
       {L"cover_image", L"btn_play", L"btn_open_folder", L"btn_upload", L"btn_del"})
    added->Subscribe(name, DuiLib::DUI_MSGTYPE_CLICK, handler);
  return true;
}

void PageMakerProduction::LoadProductions() {
  const Json::Value list = ReadJsonListFile(filePath_);
  for (const Json::Value& item : list) {
    const std::optional<ProductionRecord> record = ReadEntry(item);
    if (!record) continue;
    // Entries repeating an exact path already read are skipped, so duplicates in the file are
    // shown once.
    const bool known =
        std::any_of(records_.begin(), records_.end(),
                    [&](const ProductionRecord& r) { return r.fullPath == record->fullPath; });
    if (!known) AddRecord(*record);
  }
  UpdateControls();
}

void PageMakerProduction::SaveProductions() const {
  Json::Value list(Json::arrayValue);
  for (const ProductionRecord& record : records_) list.append(EntryOf(record));
  // The whole of `records_` is written; the result of the write is not checked.
  WriteJsonListFile(filePath_, list);
}

void PageMakerProduction::UpdateControls() {
  // Example: 3 rows with 3 checked shows the delete button and checks select-all; 0 rows disables
  // clear-all and select-all, unchecks select-all and switches to the empty tab.
  const std::vector<IListItemMakerProduction*> rows = Rows();
  const size_t checked = static_cast<size_t>(std::count_if(
      rows.begin(), rows.end(), [](IListItemMakerProduction* row) { return row->IsChecked(); }));
  if (btnDeleteMulti_) btnDeleteMulti_->SetVisible(checked > 0);
  if (btnClearAll_) btnClearAll_->SetEnabled(!rows.empty());
  if (checkSelectAll_) {
    checkSelectAll_->SetCheck(!rows.empty() && checked == rows.size(), false);
    checkSelectAll_->SetEnabled(!rows.empty());
  }
  if (tab_) tab_->SelectItem(rows.empty() ? kTabEmpty : kProductionListTab);
}

std::vector<IListItemMakerProduction*> PageMakerProduction::Rows() const {
  std::vector<IListItemMakerProduction*> rows;
  for (int i = 0; list_ && i < list_->GetCount(); ++i) {
    auto* page = reinterpret_cast<IPageLogic*>(list_->GetItemAt(i)->GetTag());
    if (auto* row = dynamic_cast<IListItemMakerProduction*>(page)) rows.push_back(row);
  }
  return rows;
}

IListItemMakerProduction* PageMakerProduction::FindRow(const std::wstring& fullPath) const {
  // Rows are looked up afresh each time, since a message box or upload form may have removed some
  // meanwhile.
  for (IListItemMakerProduction* row : Rows())
    if (row->GetRecord()->fullPath == fullPath) return row;
  return nullptr;
}

void PageMakerProduction::RemoveRecord(const std::wstring& fullPath) {
  // Only the first record with exactly this path is removed.
  const auto found = std::find_if(records_.begin(), records_.end(), [&](const ProductionRecord& r) {
    return r.fullPath == fullPath;
  });
  if (found != records_.end()) records_.erase(found);
}

// ---------------------------------------------------------------------------
// Deleting.

bool PageMakerProduction::AskAlsoDeleteFile(bool* alsoDelete) {
  // With the remember flag set, the saved answer is used and no box is shown.
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  if (config && config->GetBool("MsgBox", "noRemindAlsoDelMVOutputFile", false)) {
    *alsoDelete = config->GetBool("MsgBox", "alsoDelMVOutputFile", false);
    return true;
  }
  if (!op_) return false;
  const int answer = op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr, L"是否同时删除文件？",
                                         L"提示", MsgBoxButtons{kMsgBoxYesNo}, false,
                                         "noRemindAlsoDelMVOutputFile", "alsoDelMVOutputFile");
  // An answer that is neither yes nor no cancels the whole deletion.
  if (answer != kYes && answer != kNo) return false;
  *alsoDelete = answer == kYes;
  return true;
}

void PageMakerProduction::DeleteFiles(const std::vector<std::wstring>& paths) {
  // Each failing path goes on its own line of one message, logged with its errno.
  std::wstring failed;
  for (const std::wstring& path : paths) {
    const std::string file = base::WideToUTF8(path);
    // A file already gone is what the user asked for.
    if (::unlink(file.c_str()) == 0 || errno == ENOENT) continue;
    LOG(WARNING) << "cannot delete " << file << ": errno " << errno;
    failed += L"\n" + path;
  }
  if (!failed.empty() && op_)
    op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr, L"以下文件删除失败：" + failed, L"",
                        MsgBoxButtons{kMsgBoxOk}, false, nullptr, nullptr);
}

void PageMakerProduction::DeleteOne(const std::wstring& fullPath) {
  bool alsoDelete = false;
  if (!AskAlsoDeleteFile(&alsoDelete)) return;
  // The row as it is after the box.
  IListItemMakerProduction* row = FindRow(fullPath);
  if (!row) return;
  // Record, row and file list go first; the file on disk is deleted only after the list is saved.
  RemoveRecord(fullPath);
  if (op_) op_->RemoveListItemPage(row);
  SaveProductions();
  UpdateControls();
  if (alsoDelete) DeleteFiles({fullPath});
}

void PageMakerProduction::DeleteChecked() {
  // Nothing is asked when there are no rows.
  if (Rows().empty()) return;
  bool alsoDelete = false;
  if (!AskAlsoDeleteFile(&alsoDelete)) return;
  std::vector<std::wstring> removed;
  const std::vector<IListItemMakerProduction*> rows = Rows();
  // Checked rows are removed from the last to the first, and their paths kept for `RemoveRecord`
  // and the file deletion.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (!(*it)->IsChecked()) continue;
    removed.push_back((*it)->GetRecord()->fullPath);
    if (op_) op_->RemoveListItemPage(*it);
  }
  for (const std::wstring& path : removed) RemoveRecord(path);
  SaveProductions();
  UpdateControls();
  if (alsoDelete) DeleteFiles(removed);
}

void PageMakerProduction::ClearAll() {
  if (Rows().empty()) return;
  bool alsoDelete = false;
  if (!AskAlsoDeleteFile(&alsoDelete)) return;
  std::vector<std::wstring> removed;
  const std::vector<IListItemMakerProduction*> rows = Rows();
  // Paths are read from the rows before they are all removed.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    removed.push_back((*it)->GetRecord()->fullPath);
  if (op_ && list_) op_->RemoveListItemPages(this, list_);
  records_.clear();
  SaveProductions();
  UpdateControls();
  if (alsoDelete) DeleteFiles(removed);
}

// ---------------------------------------------------------------------------
// Handlers.

bool PageMakerProduction::OnControlNotify(void* param) {
  auto* msg = static_cast<DuiLib::TNotifyUI*>(param);
  // A select change with `lParam` 0 is ignored. Otherwise every row takes the select-all box's
  // state.
  if (!msg || !msg->pSender) return true;
  if (msg->sType == DuiLib::DUI_MSGTYPE_SELECTCHANGED && msg->pSender == checkSelectAll_) {
    if (msg->lParam == 0) return true;
    const bool all = checkSelectAll_->GetCheck();
    for (IListItemMakerProduction* row : Rows()) row->SetChecked(all);
    UpdateControls();
  } else if (msg->sType == DuiLib::DUI_MSGTYPE_CLICK) {
    if (msg->pSender == btnClearAll_) {
      ClearAll();
    } else if (msg->pSender == btnDeleteMulti_) {
      DeleteChecked();
    }
  }
  return true;
}

bool PageMakerProduction::OnRowNotify(void* param) {
  auto* msg = static_cast<DuiLib::TNotifyUI*>(param);
  if (!msg || !msg->pSender) return true;
  if (msg->sType == DuiLib::DUI_MSGTYPE_SELECTCHANGED) {
    // A row's check box changing only updates the controls when `lParam` is nonzero.
    if (msg->lParam != 0) UpdateControls();
    return true;
  }
  IListItemMakerProduction* row = ProductionRowOf(msg->pSender);
  if (!row || msg->sType != DuiLib::DUI_MSGTYPE_CLICK) return true;
  // Copied: the handlers may run the loop, which may delete the row.
  const std::wstring fullPath = row->GetRecord()->fullPath;
  const std::wstring name = msg->pSender->GetName();
  if (name == L"cover_image" || name == L"btn_play") {
    Play(fullPath);
  } else if (name == L"btn_open_folder") {
    OpenFolder(fullPath);
  } else if (name == L"btn_upload") {
    Upload(fullPath);
  } else if (name == L"btn_del") {
    DeleteOne(fullPath);
  }
  return true;
}

void PageMakerProduction::Play(const std::wstring& fullPath) {
  if (!play_media_file(fullPath)) ShowNoFile();
}

void PageMakerProduction::OpenFolder(const std::wstring& fullPath) {
  // An empty or unreadable path is reported as missing before the folder is shown.
  if (fullPath.empty() || !Readable(fullPath)) {
    ShowNoFile();
    return;
  }
  show_file_in_folder(fullPath);
}

void PageMakerProduction::Upload(const std::wstring& fullPath) {
  auto* panel = GetSharedObject<IUploadPanel>("UploadPanel");
  // A production the upload panel accepted leaves this list; one it refused stays.
  if (!panel || !panel->AddFile(fullPath)) return;
  // The upload form ran the loop: find the row again.
  RemoveRecord(fullPath);
  if (IListItemMakerProduction* row = FindRow(fullPath); row && op_) op_->RemoveListItemPage(row);
  SaveProductions();
  UpdateControls();
}

void PageMakerProduction::ShowNoFile() {
  // Silent without the main operation.
  if (op_)
    op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr, L"文件不存在", L"",
                        MsgBoxButtons{kMsgBoxOk}, false, nullptr, nullptr);
}
