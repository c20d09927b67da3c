/*
 * The photo-MV editor page. OnInit installs a new workspace and caches skin controls. OnAttach
 * adds the template and music sub-pages, links the page and timeline to the workspace, and starts
 * the player once its window has its laid-out size. Pictures that arrive by drop, dialog,
 * notification or constructor are checked on the IO thread before the workspace gets them.
 * Workspace events come back through OnEvent, which sends output-job events and player events
 * apart by id. Posted window messages put off message boxes and dialogs until the current callback
 * has returned.
 */
#include "ZLMV/PageMV.h"

#include <errno.h>

#include <map>
#include <memory>
#include <utility>

#include "ZLMV/PageImageEditor.h"
#include "ZLMV/PageMVMusics.h"
#include "ZLMV/PageMVTemplates.h"
#include "ZLMV/PageSelectOutput.h"
#include "ZLMV/PageSubtitleEditor.h"
#include "ZLMV/PluginWorkspace.h"
#include "ZLMV/UI/ImageEditUI.h"
#include "ZLMV/UI/TimelineUI.h"
#include "ZLMV/Workspace/WorkspaceImpl.h"
#include "ZLMain/IMainOperation.h"
#include "ZLMain/IPanels.h"
#include "ZLMain/MainThread.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/FloatTooltipUI.h"
#include "ZLUtils/CommonUI/UIGraphPlayer.h"
#include "ZLUtils/FileTypes.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/Pingback.h"
#include "ZLUtils/SaveFailure.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/callback.h"
#include "platform/fundo/location.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/controls/progress.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/listener_manager.h"

namespace {

constexpr wchar_t kEditorPlugin[] = L"ZLMV";
constexpr wchar_t kEditorPage[] = L"page_mv.xml";
constexpr wchar_t kMusicsPage[] = L"page_mv_musics.xml";
constexpr wchar_t kTooManyPhotos[] = L"图片数量超过50张上限";
constexpr wchar_t kProductionSource[] = L"电子相册";
constexpr wchar_t kOutputFailed[] = L"视频生成失败，请重试";

// These are indices into "mv_tab". ShowMvTab shows the player window only for kTabPlayer.
constexpr int kTabPlayer = 0;
constexpr int kTabOutput = 1;
constexpr int kTabEmpty = 2;
constexpr int kTabNoEngine = 3;

// "lb_cur_time" shows the full duration this close to the end.
constexpr int64_t kEndSnapMs = 100;
// This is the timeline background while files are dragged over it. kDropNormal is set back on
// leave or drop.
constexpr DuiLib::ARGB kDropHighlight = 0xA0AFAFAF;
constexpr DuiLib::ARGB kDropNormal = 0xFFFFFFFF;

// The marker under the selected material option.
constexpr int kMarkerWidth = 30;
// Example: an option spanning 100..240 with bottom 50 puts the marker at x (100+240-30)/2 = 155, y
// 46.
constexpr int kMarkerRise = 4;

// The side of the player's window before layout gives it its size.
constexpr LONG kPlayerCreatedSide = 10;

// The result may be null. Every caller checks it.
Workspace* Ws() { return GetPluginWorkspace(); }

// Runs page modally; the page manager deletes a page it took, and a page it
// refused (-1) goes with the unique_ptr.
int ShowModalPage(IMainOperation& op, const wchar_t* skin, std::unique_ptr<IPageLogic> page) {
  const int result = op.ShowModal(kEditorPlugin, skin, page.get());
  if (result != -1) (void)page.release();
  return result;
}

std::wstring FolderOf(const std::wstring& path) {
  // Example: "C:\a\b.jpg" gives "C:\a". A bare name gives an empty text.
  const size_t cut = path.find_last_of(L"/\\");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// What the user is told when an output failed; `type` is the cause's event
// (8 or 9, 0 for none), `error` its errno and `folder` where a write failed.
std::wstring OutputFailureText(int type, int error, const std::wstring& folder,
                               const std::wstring& music) {
  if (type == trimora::kEventOutputWriteFailed)
    return L"视频生成失败：" + DescribeWriteError(error) + L"（" + folder + L"）";
  if (type == trimora::kEventOutputMusicFailed) {
    const wchar_t* cause = error == ENOENT    ? L"背景音乐文件不存在"
                           : error == ENODATA ? L"背景音乐中没有声音"
                                              : L"无法读取背景音乐";
    return L"视频生成失败：" + std::wstring(cause) + L"（" + music + L"）";
  }
  return kOutputFailed;
}

void SendOutputPing(const char* type, bool finished) {
  std::map<std::string, std::string> keys = {{"t", "11"}, {"r", "0"}, {"type", type}};
  // Only a finished output adds the "result" key. The callers send "4" when an output path was
  // chosen and "3" when the output completed.
  if (finished) keys["result"] = "ok";
  send_pingback(keys);
}

// Names photos whose files are gone: the first few, then how many in all.
std::wstring GonePhotosText(const std::list<std::wstring>& paths, bool nothingLeft) {
  // Example: five paths a..e give "a、b、c 等5张" after the prefix. Three or fewer give no count.
  constexpr std::size_t kNamed = 3;
  std::wstring names;
  std::size_t named = 0;
  for (const std::wstring& path : paths) {
    if (named == kNamed) break;
    names += (named++ ? L"、" : L"") + path;
  }
  if (paths.size() > kNamed) names += L" 等" + std::to_wstring(paths.size()) + L"张";
  return (nothingLeft ? L"图片文件不存在或无法读取，无法生成视频："
                      : L"图片文件不存在或无法读取，已从视频中略去：") +
         names;
}

}  // namespace

PageMV::PageMV() = default;

// These are added once OnAttach has posted kMsgAddPending.
PageMV::PageMV(const std::vector<std::wstring>& paths)
    : pendingPaths_(paths.begin(), paths.end()) {}

PageMV::~PageMV() = default;

bool PageMV::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
                    DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  root_ = root;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  // A new workspace is installed on every OnInit, before the early return, so OnAttach finds one
  // even without a skin.
  SetPluginWorkspace(std::make_unique<WorkspaceImpl>());
  // Without a skin every control pointer stays null, and each later use checks for that.
  if (!pm || !root) return true;
  auto find = [&](const wchar_t* name) { return pm->FindSubControlByName(root, name); };
  player_ = dynamic_cast<UIGraphPlayer*>(find(L"player"));
  timeline_ = dynamic_cast<TimelineUI*>(find(L"timeline"));
  mvTab_ = dynamic_cast<DuiLib::CTabLayoutUI*>(find(L"mv_tab"));
  materialsTab_ = dynamic_cast<DuiLib::CTabLayoutUI*>(find(L"materials_tab"));
  materialsOptions_ = dynamic_cast<DuiLib::CContainerUI*>(find(L"materials_options"));
  playerProgress_ = dynamic_cast<DuiLib::CProgressUI*>(find(L"player_progress"));
  delPic_ = find(L"del_pic");
  rotatePic_ = find(L"rotate_pic");
  opFastplay_ = find(L"op_fastplay");
  playPause_ = dynamic_cast<DuiLib::CCheckBoxUI*>(find(L"play_pause"));
  totalTime_ = dynamic_cast<DuiLib::CLabelUI*>(find(L"lb_total_time"));
  curTime_ = dynamic_cast<DuiLib::CLabelUI*>(find(L"lb_cur_time"));
  tip_ = dynamic_cast<CFloatTooltipUI*>(find(L"tip_float"));
  outputProgress_ = dynamic_cast<DuiLib::CProgressUI*>(find(L"output_progress"));
  selectLine_ = find(L"selectHorizLine");
  outputButton_ = find(L"output");
  mvName_ = dynamic_cast<DuiLib::CLabelUI*>(find(L"lb_mv_name"));
  // Delete and rotate wait for the timeline's "OnSelectedEntry" to enable them.
  if (opFastplay_) opFastplay_->SetVisible(false);
  if (delPic_) delPic_->SetEnabled(false);
  if (rotatePic_) rotatePic_->SetEnabled(false);
  if (wnd) wnd->CenterWindow();
  return true;
}

void PageMV::OnAttach(IMainOperation* op) {
  // An operation object passed here wins over the one found in OnInit.
  if (op) op_ = op;
  if (op_) {
    auto templates = std::make_unique<PageMVTemplates>();
    if (op_->AddSubPage(kEditorPlugin, L"page_mv_templates.xml", templates.get(), kEditorPage,
                        TabInfo{L"主题模板", L"", 0}))
      (void)templates.release();
    auto musics = std::make_unique<PageMVMusics>();
    if (op_->AddSubPage(kEditorPlugin, kMusicsPage, musics.get(), kEditorPage,
                        TabInfo{L"背景音乐", L"", 1}))
      (void)musics.release();
  }
  Workspace* ws = Ws();
  if (!ws) return;
  ws->addListener(this);
  if (timeline_) timeline_->addListener(ws);
  // This tells OnClose to undo the two listener links.
  listening_ = true;
  // Without an "FFmpeg" service the page shows the no-engine tab.
  ShowMvTab(GetEditEngineFactory()->GetService("FFmpeg") ? kTabPlayer : kTabNoEngine);
  // The player graph draws at its window's size: it is made once the window
  // has its laid-out size, never at the size it was created with.
  if (player_) player_->OnSize += DuiLib::MakeDelegate(this, &PageMV::OnPlayerSize);
  // With no player, or a window already laid out, the player starts now. Otherwise OnPlayerSize
  // starts it on a later size change.
  if (!player_ || PlayerLaidOut()) StartPlayer();
  // Those saved photos that cannot be read are named once, so is saved music
  // that is gone.
  if (ws->getMissingPhotoCount() > 0) ::PostMessage(Hwnd(), kMsgMissingPhotos, 0, 0);
  if (!ws->getMissingMusicPath().empty()) ::PostMessage(Hwnd(), kMsgMissingMusic, 0, 0);
  if (!pendingPaths_.empty()) ::PostMessage(Hwnd(), kMsgAddPending, 0, 0);
}

bool PageMV::PlayerLaidOut() const {
  RECT client{};
  const HWND window = player_ ? player_->GetPlayerWnd() : nullptr;
  // Both sides must exceed the creation side of 10. A window still 10 x 10 counts as not laid out.
  return window && ::GetClientRect(window, &client) && client.right > kPlayerCreatedSide &&
         client.bottom > kPlayerCreatedSide;
}

bool PageMV::OnPlayerSize(void*) {
  // playerStarted_ makes createPlayer run once, however often the size changes.
  if (!playerStarted_ && PlayerLaidOut()) StartPlayer();
  return true;
}

void PageMV::StartPlayer() {
  // This is set before the workspace check, so a missing workspace does not retry on each size
  // change.
  playerStarted_ = true;
  Workspace* ws = Ws();
  if (!ws) return;
  // The saved photos came back with the workspace: once the scene is set up,
  // the timeline shows them as it shows added ones.
  restoring_ = ws->getPhotoCount() > 0;
  if (player_) ws->createPlayer(player_->GetPlayerWnd());
}

bool PageMV::CanClose() {
  // During an output a No answer keeps the page open. A Yes stops the job and leaves the output
  // view before the close goes on.
  if (!outputting_) return true;
  if (!op_ || op_->ShowMessageBox(Hwnd(), L"正在生成图片MV, 是否终止？", L"提示",
                                  MsgBoxButtons{kMsgBoxYesNo}, false, nullptr, nullptr) != kYes)
    return false;
  cancelled_ = true;
  if (Workspace* ws = Ws()) ws->stopOutput(1, true);
  LeaveOutput();
  return true;
}

void PageMV::OnClose() {
  // This comes first, so IO-thread results and the delayed stop task that arrive later find no
  // page.
  weakFactory_.InvalidateWeakPtrs();
  if (auto* listeners = GetEditEngineFactory()->GetService<trimora::ListenerManager>())
    listeners->RemoveListener(kOutputId, this);
  Workspace* ws = Ws();
  if (!ws) return;
  if (listening_) {
    ws->removeListener(this);
    if (timeline_) timeline_->removeListener();
    listening_ = false;
  }
  // Playback and output stop before the player is destroyed.
  ws->stopAll();
  ws->destroyPlayer();
}

DuiLib::CControlUI* PageMV::CreateControl(const wchar_t* className) {
  if (className && std::wstring(className) == L"Timeline") return new TimelineUI;
  return nullptr;
}

DuiLib::CContainerUI* PageMV::GetTabContainer() { return materialsTab_; }

DuiLib::CControlUI* PageMV::CreateTabButton(int index, const TabInfo& tab) {
  if (!materialsOptions_) return nullptr;
  auto button = std::make_unique<DuiLib::COptionUI>();
  button->SetText(tab.caption);
  // The tag is the sub-page index that OnOptionSelected gives to "materials_tab".
  button->SetTag(static_cast<UINT_PTR>(index));
  // The skin's "Option" style is applied first, and the fixed attributes then override it.
  if (pm_) button->ApplyAttributeList(pm_->GetStyle(L"Option"));
  button->ApplyAttributeList(LR"(group="material_option" width="140" align="center")");
  DuiLib::COptionUI* raw = button.get();
  // When Add fails, the unique_ptr deletes the button and null is returned.
  if (!materialsOptions_->Add(raw)) return nullptr;
  (void)button.release();  // the container owns it now
  raw->OnSize += DuiLib::MakeDelegate(this, &PageMV::OnOptionSize);
  raw->Subscribe(DuiLib::DUI_MSGTYPE_SELECTCHANGED,
                 DuiLib::MakeDelegate(this, &PageMV::OnOptionSelected));
  // The first option added starts selected, with the marker under it.
  if (materialsOptions_->GetCount() == 1) {
    raw->Selected(true, false);
    MoveMarker(raw);
  }
  return raw;
}

bool PageMV::OnOptionSelected(void* notify) {
  auto* msg = static_cast<DuiLib::TNotifyUI*>(notify);
  // Senders that are not options give null here and are ignored.
  auto* option = msg && msg->pSender
                     ? static_cast<DuiLib::COptionUI*>(msg->pSender->GetInterface(L"Option"))
                     : nullptr;
  // The notification for an option losing its selection changes nothing. Only the newly selected
  // one moves the tab and marker.
  if (!option || !option->IsSelected()) return true;
  if (materialsTab_) materialsTab_->SelectItem(static_cast<int>(option->GetTag()));
  MoveMarker(option);
  return true;
}

bool PageMV::OnOptionSize(void* control) {
  auto* option = control ? static_cast<DuiLib::COptionUI*>(
                               static_cast<DuiLib::CControlUI*>(control)->GetInterface(L"Option"))
                         : nullptr;
  // Layout changes carry the marker along with the selected option.
  if (option && option->IsSelected()) MoveMarker(option);
  return true;
}

void PageMV::MoveMarker(DuiLib::CControlUI* option) {
  // Before layout the width is 0. OnOptionSize calls again once the option has a size.
  if (!selectLine_ || !option || option->GetWidth() <= 0) return;
  const RECT& at = option->GetPos();
  selectLine_->MoveTo(POINT{(at.left + at.right - kMarkerWidth) / 2, at.bottom - kMarkerRise});
}

bool PageMV::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kMsgRedraw:
      if (Workspace* ws = Ws()) ws->renderCurrentFrame();
      return true;
    case kMsgAddPending: {
      // The queue is emptied before AddPaths, so paths queued again later are not added twice.
      const std::list<std::wstring> paths = std::move(pendingPaths_);
      pendingPaths_.clear();
      AddPaths(paths);
      return true;
    }
    case kMsgPhotosRestored:
      // This is skipped when the restored photos were removed before the message came.
      if (Workspace* ws = Ws(); ws && ws->getPhotoCount() > 0) ws->notifyPhotosAdded();
      return true;
    case kMsgMissingPhotos:
      ShowMessage(L"部分文件打开失败");
      return true;
    case kMsgMissingMusic:
      if (Workspace* ws = Ws())
        ShowMessage(L"背景音乐文件不存在，已取消应用：" + ws->getMissingMusicPath());
      return true;
    case kMsgSaveFailed:
      // wParam carries the errno posted from kSaveFailedNotify.
      ShowMessage(L"图片MV未能保存（" + DescribeWriteError(static_cast<int>(wParam)) +
                  L"），本次修改不会保留");
      return true;
    case kMsgEditSubtitle:
      // wParam is the entry whose picture OnEditSubtitle has already read.
      EditSubtitles(static_cast<int>(wParam), lParam);
      return true;
    default:
      return false;
  }
}

void PageMV::Notify(DuiLib::TNotifyUI& msg) {
  const std::wstring& type = msg.sType;
  // Page notifications come without a sender.
  if (type == kAddFilesNotify) {
    // lParam points to a vector of paths, which is copied into a list.
    if (const auto* paths = reinterpret_cast<const std::vector<std::wstring>*>(msg.lParam))
      AddPaths(std::list<std::wstring>(paths->begin(), paths->end()));
    return;
  }
  if (type == L"AddFileFailed") {
    ShowTip(L"打开文件失败");
    return;
  }
  // Comes from inside a change of the workspace: told once that has returned.
  if (type == kSaveFailedNotify) {
    ::PostMessage(Hwnd(), kMsgSaveFailed, static_cast<WPARAM>(msg.lParam), 0);
    return;
  }
  // All the cases below need a sender.
  if (!msg.pSender) return;
  Workspace* ws = Ws();
  if (type == DuiLib::DUI_MSGTYPE_CLICK) {
    OnClick(msg.pSender->GetName());
  } else if (type == DuiLib::DUI_MSGTYPE_SELECTCHANGED && msg.pSender == playPause_) {
    // The check box turns itself after its click; the player's events set
    // it to what really happens.
    TogglePlay();
  } else if (type == L"OnSelectedEntry") {
    const auto id = static_cast<int>(msg.wParam);
    // Delete is enabled for the music entry or a photo, and rotate only for a photo. Any other id
    // disables both.
    if (delPic_) delPic_->SetEnabled(id == TimelineUI::kMusicId || id >= kFirstPhotoEntryId);
    if (rotatePic_) rotatePic_->SetEnabled(id >= kFirstPhotoEntryId);
  } else if (type == L"OnDelete") {
    DeleteSelected();
  } else if (type == L"OnEditSubtitle") {
    OnEditSubtitle(static_cast<int>(msg.wParam));
  } else if (type == L"OnPlayPause") {
    TogglePlay();
  } else if (type == L"OnSeek" && ws) {
    // Playback pauses before the seek to the position carried in lParam.
    ws->pause(0);
    ws->seek(static_cast<int64_t>(msg.lParam));
  } else if ((type == L"renderCurFrame" || type == L"PlayerDraw") && ws) {
    ws->renderCurrentFrame();
  }
}

void PageMV::OnClick(const std::wstring& name) {
  Workspace* ws = Ws();
  if (name == L"add_pic" || name == L"guide_add_file") {
    OpenFileDialog();
  } else if (name == L"del_pic") {
    DeleteSelected();
  } else if (name == L"clear_pic" && ws) {
    ws->clearPhotos();
  } else if (name == L"rotate_pic") {
    RotatePhoto();
  } else if (name == L"output") {
    OutputClicked();
  } else if (name == L"btn_cancel") {
    AskCancel();
  }
}

bool PageMV::OnDragEnter() {
  if (timeline_) timeline_->SetBkColor(kDropHighlight);
  return true;
}

void PageMV::OnDragLeave() {
  if (timeline_) timeline_->SetBkColor(kDropNormal);
}

bool PageMV::OnDropFiles(const std::list<std::wstring>& paths) {
  if (timeline_) timeline_->SetBkColor(kDropNormal);
  AddPaths(paths);
  return true;
}

void PageMV::AddPaths(const std::list<std::wstring>& paths) {
  if (!Ws() || paths.empty()) return;
  // The lambda holds its own copy of the paths, because it may run on the IO thread after the
  // caller's list is gone.
  auto check = [paths] {
    CheckedPaths checked;
    for (const std::wstring& path : paths) {
      if (IsUsablePicture(path))
        checked.usable.push_back(path);
      else
        checked.refused.push_back(path);
    }
    return checked;
  };
  auto* thread = GetSharedObject<IMainThread>("MainThread");
  // Without the main-thread object the check runs here, at once.
  if (!thread) {
    AddCheckedPaths(check());
    return;
  }
  // The headers are read on the IO thread; the pictures are added in the
  // order they came, once their check lands.
  ++checking_;
  thread->PostTask(kMainThreadIO, FROM_HERE,
                   base::Closure([thread, check, weak = weakFactory_.GetWeakPtr()] {
                     CheckedPaths checked = check();
                     thread->PostTask(kMainThreadUI, FROM_HERE, base::Closure([weak, checked] {
                                        if (PageMV* self = weak.get()) {
                                          --self->checking_;
                                          self->AddCheckedPaths(checked);
                                        }
                                      }));
                   }));
}

void PageMV::AddCheckedPaths(const CheckedPaths& checked) {
  Workspace* ws = Ws();
  if (!ws) return;
  std::list<std::wstring> accepted = checked.usable;

  const int count = ws->getPhotoCount();
  // The room left is kMaxPhotos − count. Example: with room 2 and 5 usable files, the first 2 are
  // kept and the tip shows.
  if (count + static_cast<int>(accepted.size()) > kMaxPhotos) {
    if (count >= kMaxPhotos)
      accepted.clear();
    else
      accepted.resize(static_cast<size_t>(kMaxPhotos - count));
    ShowTip(kTooManyPhotos);
  }
  const int added = accepted.empty() ? 0 : ws->addPhotos(accepted, false);
  // The files that cannot be read are named, the first few and their count.
  if (!checked.refused.empty())
    ShowMessage((added <= 0 ? L"文件打开失败：" : L"部分文件打开失败：") +
                NameFiles(checked.refused));
  if (added <= 0) return;
  // The output dialog opens in this folder.
  lastFolder_ = FolderOf(accepted.front());
  // The output's progress stays in view while it runs.
  if (!outputting_ && mvTab_ && mvTab_->GetCurSel() != kTabPlayer) ShowMvTab(kTabPlayer);
  ws->notifyPhotosAdded();
}

void PageMV::OpenFileDialog() {
  Workspace* ws = Ws();
  if (!ws || !op_) return;
  // At the limit no dialog opens.
  if (ws->getPhotoCount() >= kMaxPhotos) {
    ShowTip(kTooManyPhotos);
    return;
  }
  // This is cleared first, so a cancelled dialog leaves nothing queued. The chosen files are added
  // after the dialog has returned.
  pendingPaths_.clear();
  std::list<std::wstring> chosen;
  if (op_->OpenFileDialog(chosen, GetImageExtensionsForFileDlg(), true) && !chosen.empty()) {
    pendingPaths_ = std::move(chosen);
    ::PostMessage(Hwnd(), kMsgAddPending, 0, 0);
  }
}

// The result is 0 without a timeline.
int PageMV::SelectedId() const { return timeline_ ? timeline_->selection() : 0; }

void PageMV::DeleteSelected() {
  Workspace* ws = Ws();
  if (!ws) return;
  const int selected = SelectedId();
  if (selected == TimelineUI::kMusicId) {
    // The music page is told as well, so its list no longer shows the music applied.
    ws->setMusic(L"");
    if (op_) op_->NotifyPage(kMusicsPage, L"MusicUsed", 0);
  } else if (selected >= kFirstPhotoEntryId) {
    // Example: kFirstPhotoEntryId + 2 is the photo at index 2.
    ws->removePhoto(static_cast<unsigned>(selected - kFirstPhotoEntryId));
  }
}

void PageMV::TogglePlay() {
  Workspace* ws = Ws();
  if (!ws) return;
  // playing_ follows the player's events, not the check box.
  if (playing_)
    ws->pause(0);
  else
    ws->play();
}

void PageMV::RotatePhoto() {
  Workspace* ws = Ws();
  const int selected = SelectedId();
  if (!ws || selected < kFirstPhotoEntryId) return;
  ws->pause(1);
  const auto index = static_cast<unsigned>(selected - kFirstPhotoEntryId);
  MVPhoto photo;
  if (!ws->getPhoto(index, &photo)) return;
  // A photo whose file went away since it was added is named once and left
  // out of the video; no editor opens on nothing.
  trimora::PicturePtr picture = ImageEditUI::ReadPicture(photo);
  if (!picture) {
    const std::list<std::wstring> gone = ws->markPhotosMissing({base::UTF8ToWide(photo.path)});
    if (!gone.empty()) ShowMessage(GonePhotosText(gone, false));
    return;
  }
  // The editor works on a copy. The workspace changes only on result 1 with a changed rotation or
  // crop.
  MVPhoto edited = photo;
  if (RunImageEditor(&edited, std::move(picture)) != 1) return;
  if (edited.rotation != photo.rotation || edited.cropX != photo.cropX ||
      edited.cropY != photo.cropY || edited.cropWidth != photo.cropWidth ||
      edited.cropHeight != photo.cropHeight)
    ws->setPhoto(index, edited);
}

int PageMV::RunImageEditor(MVPhoto* photo, trimora::PicturePtr picture) {
  if (!op_) return 0;
  return ShowModalPage(*op_, L"wnd_image_editor.xml",
                       std::make_unique<PageImageEditor>(photo, std::move(picture)));
}

void PageMV::OnEditSubtitle(int id) {
  Workspace* ws = Ws();
  if (!ws) return;
  ws->pause(1);
  // Playback pauses even for entries that have no subtitles to edit.
  if (id != kTitleEntryId && id < kFirstPhotoEntryId) return;
  // Nothing opens for a picture that cannot be read.
  subtitlePicture_ = PageSubtitleEditor::PictureOf(*ws, id);
  if (!subtitlePicture_) return;
  ::PostMessage(Hwnd(), kMsgEditSubtitle, static_cast<WPARAM>(id), 0);
}

void PageMV::EditSubtitles(int id, LPARAM) {
  Workspace* ws = Ws();
  // Taken here, so it is released on every path.
  trimora::PicturePtr picture = std::move(subtitlePicture_);
  if (!ws) return;
  ws->pause(1);
  std::vector<MVSubtitle> subtitles;
  if (!ws->getSubtitles(id, &subtitles)) {
    ShowMessage(L"无法获取对应的图像！");
    return;
  }
  // The edited subtitles are kept only when the editor closes as saved.
  if (RunSubtitleEditor(&subtitles, std::move(picture)) == PageSubtitleEditor::kResultSaved)
    ws->setSubtitles(id, subtitles);
}

int PageMV::RunSubtitleEditor(std::vector<MVSubtitle>* subtitles, trimora::PicturePtr picture) {
  Workspace* ws = Ws();
  if (!op_ || !ws) return 0;
  return ShowModalPage(
      *op_, L"wnd_subtitle_editor.xml",
      std::make_unique<PageSubtitleEditor>(subtitles, ws->getSceneWidth(), ws->getSceneHeight(),
                                           std::move(picture)));
}

void PageMV::OutputClicked() {
  Workspace* ws = Ws();
  // One output at a time: the running job is never replaced.
  if (!ws || !op_ || outputting_ || checkingOutput_) return;
  ws->pause(0);
  std::wstring path;
  const int result = ShowModalPage(*op_, L"wnd_mv_output_select.xml",
                                   std::make_unique<PageSelectOutput>(lastFolder_, path));
  // The output starts only on result 1 with a chosen path.
  if (result != 1 || path.empty()) return;
  SendOutputPing("4", false);
  CheckPhotosThenOutput(path);
}

void PageMV::CheckPhotosThenOutput(const std::wstring& path) {
  Workspace* ws = Ws();
  if (!ws) return;
  std::list<std::wstring> photos;
  MVPhoto photo;
  // The photo paths are gathered on this thread. Indices that getPhoto cannot read are skipped.
  for (int i = 0; i < ws->getPhotoCount(); ++i)
    if (ws->getPhoto(static_cast<unsigned>(i), &photo))
      photos.push_back(base::UTF8ToWide(photo.path));
  auto check = [photos] {
    std::list<std::wstring> gone;
    for (const std::wstring& photo : photos)
      if (!IsUsablePicture(photo)) gone.push_back(photo);
    return gone;
  };
  auto* thread = GetSharedObject<IMainThread>("MainThread");
  if (!thread) {
    OutputPhotosChecked(path, check());
    return;
  }
  // The files are looked at on the IO thread, as when they were added.
  checkingOutput_ = true;
  thread->PostTask(kMainThreadIO, FROM_HERE,
                   base::Closure([thread, check, path, weak = weakFactory_.GetWeakPtr()] {
                     std::list<std::wstring> gone = check();
                     thread->PostTask(kMainThreadUI, FROM_HERE, base::Closure([weak, path, gone] {
                                        if (PageMV* self = weak.get()) {
                                          self->checkingOutput_ = false;
                                          self->OutputPhotosChecked(path, gone);
                                        }
                                      }));
                   }));
}

void PageMV::OutputPhotosChecked(const std::wstring& path, const std::list<std::wstring>& gone) {
  Workspace* ws = Ws();
  if (!ws) return;
  const std::list<std::wstring> marked = ws->markPhotosMissing(gone);
  // Only the paths markPhotosMissing returns are named. When it returns none, the output starts
  // straight away.
  if (marked.empty()) {
    StartOutput(path);
    return;
  }
  // Named once; the video is made of the photos still there, if any.
  const bool nothingLeft = ws->getMissingPhotoCount() >= ws->getPhotoCount();
  ShowMessage(GonePhotosText(marked, nothingLeft));
  if (!nothingLeft) StartOutput(path);
}

void PageMV::StartOutput(const std::wstring& path) {
  Workspace* ws = Ws();
  if (!ws) return;
  outputPath_ = path;
  // A value of -1 means the end is not known until the first progress event. OnOutputFinished then
  // falls back to FrameEnd.
  outputEnd_ = -1;
  if (outputProgress_) {
    outputProgress_->SetValue(0);
    outputProgress_->SetMaxValue(0);
  }
  if (mvName_) {
    mvName_->SetText(L"正在生成 " + get_filename_noext_by_path(path.c_str()));
    mvName_->SetAutoCalcWidth(true);
  }
  cancelled_ = false;
  // Failure events sent during startOutput can fill these in for the message below.
  outputCause_ = 0;
  outputError_ = 0;
  outputMusic_ = ws->getMusicPath();
  // A new generation makes any stop task still pending from the last output do nothing.
  ++outputGeneration_;
  if (!ws->startOutput(path, kOutputId, this)) {
    LOG(ERROR) << "MV output failed to start: " << base::WideToUTF8(path);
    // A job that fails to start has written nothing but its graph, in the
    // application-data folder.
    ShowMessage(
        OutputFailureText(outputCause_, outputError_, get_app_data_root_path(), outputMusic_));
    return;
  }
  outputting_ = true;
  if (outputButton_) outputButton_->SetEnabled(false);
  ShowMvTab(kTabOutput);
}

void PageMV::AskCancel() {
  if (!op_ || op_->ShowMessageBox(Hwnd(), L"正在生成图片MV, 是否终止？", L"提示",
                                  MsgBoxButtons{kMsgBoxYesNo}, false, nullptr, nullptr) != kYes)
    return;
  // This is checked again after the box, since the job may have ended while it was open.
  if (!outputting_) return;
  cancelled_ = true;
  // The job is gone after this; an in-process one sends no end event.
  if (Workspace* ws = Ws()) ws->stopOutput(1, false);
  LeaveOutput();
}

void PageMV::LeaveOutput() {
  outputting_ = false;
  if (outputButton_) outputButton_->SetEnabled(true);
  ShowMvTab(kTabPlayer);
}

void PageMV::OnEvent(int64_t position, int64_t duration, int type, int value, int id) {
  if (id == kOutputId)
    OnOutputEvent(position, duration, type, value);
  else
    OnPlayerEvent(position, duration, type, value);
}

void PageMV::OnOutputEvent(int64_t position, int64_t duration, int type, int value) {
  switch (type) {
    case trimora::kEventStarted:
      if (outputProgress_) outputProgress_->SetValue(0);
      break;
    case trimora::kEventProgress:
      outputEnd_ = FrameEnd(duration);
      if (outputProgress_) {
        // The maximum is set on each event. The value only moves forward, so the bar never goes
        // back.
        outputProgress_->SetMaxValue(static_cast<int>(outputEnd_));
        if (position > outputProgress_->GetValue())
          outputProgress_->SetValue(static_cast<int>(position));
      }
      break;
    case trimora::kEventEnded:
      // Only an end event whose value is below zero, during an output, counts as finishing it.
      if (value < 0 && outputting_) OnOutputFinished(position, duration);
      break;
    case trimora::kEventStopped:
      if (outputting_) LeaveOutput();
      break;
    case trimora::kEventOutputWriteFailed:
    case trimora::kEventOutputMusicFailed:
      // These are only recorded here. StartOutput or OnOutputFailed shows them.
      outputCause_ = type;
      outputError_ = value;
      break;
    case trimora::kEventWorkerEnded:
      // The worker died or hung and was stopped: its files are gone.
      if (!outputting_) break;
      LeaveOutput();
      // A cancelled output ends without a message.
      if (!cancelled_) OnOutputFailed();
      break;
    default:
      break;
  }
}

void PageMV::OnOutputFailed() {
  // Music that cannot be read is taken off the project, and the music list
  // no longer shows it applied.
  Workspace* ws = Ws();
  // The music is removed only while it is still the one this output used.
  if (outputCause_ == trimora::kEventOutputMusicFailed && ws &&
      ws->getMusicPath() == outputMusic_) {
    ws->setMusic(L"");
    if (op_) op_->NotifyPage(kMusicsPage, L"MusicUsed", 0);
  }
  ShowMessage(OutputFailureText(outputCause_, outputError_, FolderOf(outputPath_), outputMusic_));
}

void PageMV::OnOutputFinished(int64_t position, int64_t duration) {
  if (outputProgress_) outputProgress_->SetValue(static_cast<int>(position));
  const int64_t end = outputEnd_ >= 0 ? outputEnd_ : FrameEnd(duration);
  if (!cancelled_) {
    auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
    if (config && config->GetBool("mv", "openOutputFolder", false))
      show_file_in_folder(outputPath_);
    // Example: at 25 fps and a duration of 10000, end is 9960. A final position of 9960 lists the
    // production.
    if (duration > 0 && position >= end) {
      if (auto* productions = GetSharedObject<IMakerProductions>("MakerProductions"))
        productions->AddProduction(outputPath_, kProductionSource);
      SendOutputPing("3", true);
    }
  }
  LeaveOutput();
  // The job's graph is still sending this event: it is deleted once the
  // event has returned, unless a new output has started by then.
  base::MessageLoop* loop = base::MessageLoop::current();
  if (!loop) return;
  loop->PostTask(FROM_HERE,
                 base::Closure([weak = weakFactory_.GetWeakPtr(), generation = outputGeneration_] {
                   PageMV* self = weak.get();
                   // The stop is skipped when the page is gone, a newer output was started, or one
                   // is running.
                   if (!self || self->outputGeneration_ != generation || self->outputting_) return;
                   if (Workspace* ws = Ws()) ws->stopOutput(0, false);
                 }));
}

void PageMV::OnPlayerEvent(int64_t position, int64_t duration, int type, int value) {
  auto showCurrent = [this](int64_t ms) {
    if (curTime_)
      curTime_->SetText(get_duration_str(static_cast<uint64_t>(std::max<int64_t>(ms, 0))));
  };
  switch (type) {
    case trimora::kEventStarted:
      playing_ = true;
      if (playPause_) playPause_->SetCheck(true, false);
      break;
    case trimora::kEventEnded:
    case trimora::kEventStopped:
      playing_ = false;
      if (playPause_) playPause_->SetCheck(false, false);
      // On end or stop, the bar and label take the final position.
      if (playerProgress_) playerProgress_->SetValue(static_cast<int>(position));
      showCurrent(position);
      position_ = position;
      break;
    case trimora::kEventProgress: {
      position_ = position;
      shownDuration_ = FrameEnd(duration);
      // The total label is rewritten only when the frame end differs from the bar's maximum.
      if (playerProgress_ && playerProgress_->GetMaxValue() != shownDuration_) {
        playerProgress_->SetMaxValue(static_cast<int>(shownDuration_));
        if (totalTime_) totalTime_->SetText(get_duration_str(static_cast<uint64_t>(duration)));
      }
      if (playerProgress_) playerProgress_->SetValue(static_cast<int>(position));
      // Example: with a duration of 5000, a position of 4950 shows 5000.
      showCurrent(position + kEndSnapMs > duration ? duration : position);
      break;
    }
    case trimora::kEventPaused:
      playing_ = false;
      if (playPause_) playPause_->SetCheck(false, false);
      break;
    case kEventWorkspaceChanged: {
      Workspace* ws = Ws();
      if (!ws) break;
      // After every listener has had the scene's change.
      if (value == kChangeScene && std::exchange(restoring_, false))
        ::PostMessage(Hwnd(), kMsgPhotosRestored, 0, 0);
      if (ws->getPhotoCount() == 0) {
        if (playerProgress_) {
          playerProgress_->SetMaxValue(0);
          playerProgress_->SetValue(0);
        }
        position_ = 0;
        shownDuration_ = 0;
        showCurrent(0);
        // The output tab stays in view while an output runs.
        if (!outputting_) ShowMvTab(kTabEmpty);
      } else if (mvTab_ && mvTab_->GetCurSel() == kTabEmpty) {
        shownDuration_ = FrameEnd(duration);
        if (playerProgress_) playerProgress_->SetMaxValue(static_cast<int>(shownDuration_));
        ShowMvTab(kTabPlayer);
      }
      break;
    }
    default:
      break;
  }
}

void PageMV::ShowMvTab(int index) {
  if (mvTab_ && mvTab_->GetCurSel() != index) mvTab_->SelectItem(index);
  // The player's window lies over the tab: it shows only with the player.
  if (player_) player_->ShowPlayerWnd(index == kTabPlayer);
}

void PageMV::ShowTip(const wchar_t* text) {
  if (tip_) tip_->ShowTip(text);
}

void PageMV::ShowMessage(const std::wstring& content) {
  if (op_)
    op_->ShowMessageBox(Hwnd(), content, L"", MsgBoxButtons{kMsgBoxOk}, false, nullptr, nullptr);
}

int64_t PageMV::FrameEnd(int64_t duration) const {
  Workspace* ws = Ws();
  const int fps = ws ? ws->getSceneFps() : 0;
  // This is the start of the last frame. Example: 25 fps gives 1000 / 25 = 40, so 10000 becomes
  // 9960. At fps 0, or without a workspace, the duration itself is returned.
  return fps >= 1 ? duration - 1000 / fps : duration;
}

// The result is null until OnInit has stored a window.
HWND PageMV::Hwnd() const { return wnd_ ? wnd_->GetHWND() : nullptr; }
