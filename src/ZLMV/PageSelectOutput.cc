/*
 * Implements the output dialog. OnInit fills the name with a default built from the local time,
 * and fills the folder with the remembered folder, else the caller's initial folder, else a
 * default under the user's videos folder or the app data root, which it creates. The folder field
 * then changes by typing, by BrowseFolder, or by a drop, where FolderOfDropped takes the dropped
 * item's parent. OnSave cleans the name and requires an absolute, readable folder, offering to
 * create one that is missing. It then builds a free path with OutputPath, writes it into the
 * caller's string and the "mv" settings, and closes. Close and closing_ let the window be closed
 * only once, and OnSave does nothing after that.
 */
#include "ZLMV/PageSelectOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <utility>
#include <vector>

#include "ZLMain/IMainOperation.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/FloatTooltipUI.h"
#include "ZLUtils/PathUtils.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

// The codes passed to the window's Close. Only kSaved comes after result_ has been written.
constexpr UINT kSaved = 1;
constexpr UINT kCancelled = 2;
// The folder field's background while an item is dragged over the dialog, and the background that
// OnDragLeave restores.
constexpr DuiLib::ARGB kOutputDropColour = 0xA0AFAFAF;
constexpr DuiLib::ARGB kOutputNormalColour = 0xFFFFFFFF;
// Folders the user sees and shares, unlike the private state folders.
constexpr unsigned kFolderMode = 0755;

// Both separator kinds count, so a path that contains backslashes is cut the same way as one with
// slashes.
bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The POSIX calls take UTF-8 bytes. OnSave also measures the path length in these bytes.
std::string Native(const std::wstring& path) { return base::WideToUTF8(path); }

// Anything at the path, a dangling link included.
bool Exists(const std::wstring& path) {
  // Because lstat does not follow links, OutputPath treats a name held by a broken link as taken
  // and moves on to the next candidate.
  struct stat info {};
  return ::lstat(Native(path).c_str(), &info) == 0;
}

bool IsReadableFolder(const std::wstring& path) {
  // stat follows links, so a link to a folder passes. access also requires read permission for the
  // process's real user.
  struct stat info {};
  const std::string native = Native(path);
  return ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(native.c_str(), R_OK) == 0;
}

std::wstring Joined(const std::wstring& folder, const std::wstring& file) {
  // Trailing separators are stripped from the folder first, so "/v" and "/v/" give the same joined
  // path.
  return PathString::WithoutTrailingSeparators(folder).Append(file).value();
}

}  // namespace

// result_ refers to the caller's string, which must outlive the dialog. It is written only by
// OnSave, just before Close(kSaved).
PageSelectOutput::PageSelectOutput(std::wstring initialFolder, std::wstring& result)
    : initialFolder_(std::move(initialFolder)), result_(result) {}

PageSelectOutput::~PageSelectOutput() = default;

bool PageSelectOutput::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                              DuiLib::CWindowWnd* wnd, DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  // When there is no main operation, Message shows nothing and returns -1.
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  if (pm && root) {
    auto find = [&](const wchar_t* name) { return pm->FindSubControlByName(root, name); };
    outputName_ = find(L"output_name");
    outputPath_ = find(L"output_path");
    openFolder_ = dynamic_cast<DuiLib::CCheckBoxUI*>(find(L"cb_open_dst_folder"));
    tip_ = dynamic_cast<CFloatTooltipUI*>(find(L"tip_float"));
  }
  if (outputName_) outputName_->SetText(get_date_time_str(L"图片MV-%Y%m%d%H%M%S", 64, nullptr));

  // Folder precedence: a non-empty remembered "mv/outputPath", then initialFolder_, then the
  // default below. Only the default is created here; OnSave checks any other folder.
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  std::wstring folder = initialFolder_;
  if (config) {
    const std::wstring remembered = base::UTF8ToWide(config->GetString("mv", "outputPath", ""));
    if (!remembered.empty()) folder = remembered;
  }
  if (folder.empty()) {
    const std::wstring videos = os::UserVideosDir();
    folder = videos.empty() ? get_app_data_root_path() + L"/MV" : videos + L"/IKAVO Video";
    // The videos folder may not exist yet on a fresh desktop: made as well.
    create_directory_tree(folder.c_str(), false, kFolderMode);
  }
  if (outputPath_) outputPath_->SetText(folder);
  // Without settings the check box keeps the state it has in the skin.
  if (openFolder_ && config)
    openFolder_->SetCheck(config->GetBool("mv", "openOutputFolder", false), false);
  if (wnd) wnd->CenterWindow();
  return true;
}

void PageSelectOutput::Notify(DuiLib::TNotifyUI& msg) {
  // Only clicks are handled. The field values are read once, when saving.
  if (msg.sType != DuiLib::DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btn_dst_path") {
    BrowseFolder();
  } else if (name == L"btn_save") {
    OnSave();
  } else if (name == L"btn_cancel" || name == L"closebtn") {
    // Closing by the title bar's button counts as cancel, so result_ stays untouched.
    Close(kCancelled);
  }
}

bool PageSelectOutput::OnDragEnter() {
  if (outputPath_) outputPath_->SetBkColor(kOutputDropColour);
  return true;
}

void PageSelectOutput::OnDragLeave() {
  if (outputPath_) outputPath_->SetBkColor(kOutputNormalColour);
}

bool PageSelectOutput::OnDropFiles(const std::list<std::wstring>& paths) {
  // Only the first dropped item is used. Example: "/h/u/Videos/clip.mp4" and "/h/u/Videos/" give
  // "/h/u/Videos" and "/h/u" respectively, so a dropped folder yields the folder that contains it.
  OnDragLeave();
  if (!paths.empty() && outputPath_) outputPath_->SetText(FolderOfDropped(paths.front()));
  return true;
}

std::wstring PageSelectOutput::CleanName(const std::wstring& name) {
  std::wstring clean = name;
  // Example: "a/b:c" becomes "a-b-c". Characters are replaced, never removed, so only an empty
  // field yields an empty name.
  for (wchar_t& c : clean)
    if (std::wstring_view(L"*?:|<>/\\\"").find(c) != std::wstring_view::npos) c = L'-';
  return clean;
}

std::wstring PageSelectOutput::FolderOfDropped(const std::wstring& path) {
  std::wstring folder = path;
  while (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
  // Trace: "/a//b/" is stripped to "/a//b" and cut at index 3 to "/a/". The separators are then
  // stripped again, giving "/a". A path with no separator, such as "x", gives an empty folder.
  const size_t cut = folder.find_last_of(L"/\\");
  if (cut == std::wstring::npos) return {};
  folder.resize(cut);
  while (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
  // The root folder keeps its separator.
  if (folder.empty() && IsSeparator(path.front())) folder = L"/";
  return folder;
}

std::wstring PageSelectOutput::OutputPath(const std::wstring& folder, const std::wstring& name,
                                          int64_t now) {
  // now is fixed by the caller, so every dated candidate shares one stamp and only the counter
  // after it changes.
  const std::wstring plain = Joined(folder, name + L".mp4");
  if (!Exists(plain)) return plain;
  const std::wstring dated = name + get_date_time_str(L"_%Y%m%d%H%M%S", 64, &now);
  std::wstring path = Joined(folder, dated + L".mp4");
  // Two outputs within one second: never reuse a name.
  for (int n = 2; Exists(path); ++n)
    path = Joined(folder, dated + L"_" + std::to_wstring(n) + L".mp4");
  return path;
}

void PageSelectOutput::OnSave() {
  // Clicks that arrive after Close has begun are ignored.
  if (closing_) return;
  const std::wstring name = CleanName(outputName_ ? outputName_->GetText() : std::wstring());
  if (name.empty()) {
    Message(L"请输入视频名称", L"", kMsgBoxOk);
    return;
  }
  const std::wstring folder = outputPath_ ? outputPath_->GetText() : std::wstring();
  // A relative folder would be resolved against whichever process reads it.
  if (folder.empty() || folder.front() != L'/') {
    Message(L"请指定保存路径", L"", kMsgBoxOk);
    return;
  }
  // When the folder is missing it is created only after Yes. It is checked again afterwards, so a
  // folder that still cannot be read is refused.
  if (!IsReadableFolder(folder)) {
    if (Message(L"路径不存在，是否自动创建？", L"提示", kMsgBoxYesNo) != kYes) return;
    if (!create_directory_tree(folder.c_str(), false, kFolderMode) || !IsReadableFolder(folder)) {
      Message(L"创建路径失败，请重试", L"", kMsgBoxOk);
      return;
    }
  }
  // The free name is looked up only once the folder surely exists.
  const std::wstring path = OutputPath(folder, name, static_cast<int64_t>(std::time(nullptr)));
  // The limit counts UTF-8 bytes, so each CJK character counts as 3. The tooltip leaves the dialog
  // open for editing.
  if (Native(path).size() >= kMaxPathBytes) {
    if (tip_) tip_->ShowTip(L"文件名过长，请修改保存路径或视频名称!");
    return;
  }
  // The path is set before the settings are saved and before Close, so the caller finds it as soon
  // as kSaved comes back.
  result_ = path;
  if (auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig")) {
    // The folder is remembered, not the file, so the next opening proposes the same folder.
    config->SetString("mv", "outputPath", Native(folder).c_str());
    config->SetBool("mv", "openOutputFolder", openFolder_ && openFolder_->GetCheck());
    config->Save();
  }
  Close(kSaved);
}

void PageSelectOutput::BrowseFolder() {
  DuiLib::FileDialogRequest request;
  request.owner = wnd_ ? wnd_->GetHWND() : nullptr;
  request.title = L"请选择输出路径";
  request.folder = true;
  std::vector<std::wstring> chosen;
  // A cancelled or empty choice leaves the field unchanged; otherwise only the first entry is
  // used.
  if (!DuiLib::RunFileDialog(request, &chosen) || chosen.empty()) return;
  if (outputPath_) outputPath_->SetText(chosen.front());
}

int PageSelectOutput::Message(const std::wstring& content, const std::wstring& title, int buttons) {
  if (!op_) return -1;
  return op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr, content, title,
                             MsgBoxButtons{buttons}, false, nullptr, nullptr);
}

void PageSelectOutput::Close(UINT value) {
  // With no window nothing closes and closing_ stays false. Otherwise the flag is set before
  // Close, so events raised during closing see it.
  if (closing_ || !wnd_) return;
  closing_ = true;
  wnd_->Close(value);
}
