// The music-video editor ("page_mv.xml" of "ZLMV", a modal page): the
// preview player ("player"), the timeline ("timeline"), the material pages
// (theme templates and background music) under "materials_tab", the picture
// buttons and the output. It makes the plug-in's workspace anew, drives its
// player and its output job (events of id 2), and adds each finished video to
// "MakerProductions".
//
// "mv_tab" pages: 0 the player, 1 the output progress, 2 the empty project,
// 3 no "FFmpeg" service.
//
// Pictures come from the constructor, the file dialog, drops and
// "AddFilesNotify" (a std::vector<std::wstring>* parameter). Each path must
// name a readable regular file whose header is a picture's, checked on the
// "MainThread" IO thread; the others count as files that failed to open. At
// most 50 photos are kept. The saved project's photos come back with the
// workspace; those that cannot be read are named once ("部分文件打开失败"),
// and so is saved music that is gone. A failed save of the project
// ("SaveFailed" from the workspace) and a failed output are told with their
// cause.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "ZLMV/Workspace/Workspace.h"
#include "ZLMain/IPageLogic.h"
#include "platform/fundo/weak_ptr.h"
#include "platform/trimora/event_listener.h"
#include "platform/trimora/image_cache.h"

namespace DuiLib {
class CCheckBoxUI;
class CContainerUI;
class CLabelUI;
class CProgressUI;
class CTabLayoutUI;
}  // namespace DuiLib

class CFloatTooltipUI;
class UIGraphPlayer;
class TimelineUI;

// The page notification that adds pictures to an open editor.
inline constexpr wchar_t kAddFilesNotify[] = L"AddFilesNotify";

class PageMV : public IPageLogic, public trimora::EventListener {
 public:
  // Window messages the page posts to its own window.
  static constexpr UINT kMsgAddPending = 11112;
  static constexpr UINT kMsgEditSubtitle = 1231;
  static constexpr UINT kMsgRedraw = 20;
  static constexpr UINT kMsgMissingPhotos = 11113;
  static constexpr UINT kMsgPhotosRestored = 11114;
  static constexpr UINT kMsgSaveFailed = 11115;  // wParam: the errno
  static constexpr UINT kMsgMissingMusic = 11116;
  // The output job's events come under this id.
  static constexpr int kOutputId = 2;
  static constexpr int kMaxPhotos = kMaxProjectPhotos;

  PageMV();
  explicit PageMV(const std::vector<std::wstring>& paths);
  ~PageMV() override;
  PageMV(const PageMV&) = delete;
  PageMV& operator=(const PageMV&) = delete;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void OnAttach(IMainOperation* op) override;
  bool CanClose() override;
  void OnClose() override;
  DuiLib::CControlUI* CreateControl(const wchar_t* className) override;
  DuiLib::CContainerUI* GetTabContainer() override;
  DuiLib::CControlUI* CreateTabButton(int index, const TabInfo& tab) override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  bool OnDragEnter() override;
  void OnDragLeave() override;
  bool OnDropFiles(const std::list<std::wstring>& paths) override;

  // trimora::EventListener: the player's events and the output job's (id 2).
  void OnEvent(int64_t position, int64_t duration, int type, int value, int id) override;

  bool outputting() const { return outputting_; }
  const std::wstring& outputPath() const { return outputPath_; }
  const std::wstring& lastFolder() const { return lastFolder_; }
  // True while pictures wait for their check on the IO thread.
  bool checkingPictures() const { return checking_ > 0; }
  // True while the photos are looked at before an output starts.
  bool checkingOutput() const { return checkingOutput_; }

 private:
  void OnClick(const std::wstring& name);
  // True once the player's window is larger than when it was created.
  bool PlayerLaidOut() const;
  bool OnPlayerSize(void* control);
  // Makes the player graph at the window's size, once.
  void StartPlayer();
  // Pictures sorted by their check, each list in the order given.
  struct CheckedPaths {
    std::list<std::wstring> usable;
    std::vector<std::wstring> refused;
  };
  // Checks the pictures off the UI thread, then adds them.
  void AddPaths(const std::list<std::wstring>& paths);
  // Caps and adds the usable pictures; names those refused.
  void AddCheckedPaths(const CheckedPaths& checked);
  void OpenFileDialog();
  // The timeline's selection: 0 none, 1 music, 10 title, 300 + index.
  int SelectedId() const;
  void DeleteSelected();
  void TogglePlay();
  void RotatePhoto();
  void OutputClicked();
  void StartOutput(const std::wstring& path);
  // Before an output: the photos' files are looked at off the UI thread;
  // those gone are named, left out, and the output starts with the rest.
  void CheckPhotosThenOutput(const std::wstring& path);
  void OutputPhotosChecked(const std::wstring& path, const std::list<std::wstring>& gone);
  void AskCancel();
  // Back from the output progress to the player.
  void LeaveOutput();
  void OnOutputEvent(int64_t position, int64_t duration, int type, int value);
  void OnOutputFinished(int64_t position, int64_t duration);
  // Tells why the output failed, by its cause when the job gave one.
  void OnOutputFailed();
  void OnPlayerEvent(int64_t position, int64_t duration, int type, int value);
  void OnEditSubtitle(int id);
  void EditSubtitles(int id, LPARAM picture);
  // The image editor on a copy of the photo and its picture; 1 when it was
  // confirmed.
  int RunImageEditor(MVPhoto* photo, trimora::PicturePtr picture);
  // The subtitle editor on the page's copy of the list with the picture
  // waiting for it; 1 when confirmed.
  int RunSubtitleEditor(std::vector<MVSubtitle>* subtitles, trimora::PicturePtr picture);
  bool OnOptionSelected(void* notify);
  bool OnOptionSize(void* control);
  void MoveMarker(DuiLib::CControlUI* option);
  void ShowMvTab(int index);
  void ShowTip(const wchar_t* text);
  void ShowMessage(const std::wstring& content);
  // The scene's last frame time: duration less one frame when fps >= 1.
  int64_t FrameEnd(int64_t duration) const;
  HWND Hwnd() const;

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CControlUI* root_ = nullptr;
  IMainOperation* op_ = nullptr;

  std::wstring lastFolder_;
  std::wstring outputPath_;
  bool playing_ = false;
  bool outputting_ = false;
  bool cancelled_ = false;
  int64_t position_ = 0;
  int64_t shownDuration_ = 0;
  // The output's last frame time from its progress; -1 until the first
  // progress of the running output.
  int64_t outputEnd_ = -1;
  // Why the running output failed: the cause's event type (0 for none) and
  // its errno; the music it was started with.
  int outputCause_ = 0;
  int outputError_ = 0;
  std::wstring outputMusic_;
  // Counts the starts, so a deferred stop never reaches a later output.
  int outputGeneration_ = 0;
  std::list<std::wstring> pendingPaths_;
  // Checks of added pictures not landed yet.
  int checking_ = 0;
  // The photos' check before an output has not landed yet.
  bool checkingOutput_ = false;
  // The picture for the subtitle editor, from "OnEditSubtitle" until its
  // message is handled (shared: nothing to free on any path).
  trimora::PicturePtr subtitlePicture_;
  bool listening_ = false;
  bool playerStarted_ = false;
  // The saved photos wait for the scene before the timeline selects the last.
  bool restoring_ = false;

  UIGraphPlayer* player_ = nullptr;
  TimelineUI* timeline_ = nullptr;
  DuiLib::CTabLayoutUI* mvTab_ = nullptr;
  DuiLib::CTabLayoutUI* materialsTab_ = nullptr;
  DuiLib::CContainerUI* materialsOptions_ = nullptr;
  DuiLib::CProgressUI* playerProgress_ = nullptr;
  DuiLib::CControlUI* delPic_ = nullptr;
  DuiLib::CControlUI* rotatePic_ = nullptr;
  DuiLib::CControlUI* opFastplay_ = nullptr;
  DuiLib::CCheckBoxUI* playPause_ = nullptr;
  DuiLib::CLabelUI* totalTime_ = nullptr;
  DuiLib::CLabelUI* curTime_ = nullptr;
  CFloatTooltipUI* tip_ = nullptr;
  DuiLib::CProgressUI* outputProgress_ = nullptr;
  DuiLib::CControlUI* selectLine_ = nullptr;
  DuiLib::CControlUI* outputButton_ = nullptr;
  DuiLib::CLabelUI* mvName_ = nullptr;

  base::WeakPtrFactory<PageMV> weakFactory_{this};
};
