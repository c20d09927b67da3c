// The video-information form ("wnd_upload_info_edit.xml" of "ZLUpload"), a
// modal page that edits the caller's UploadVideoInfo: title, description,
// tags (a pad of recommended and common tags), category and its origin
// ("behaviour"), a sub-category for category 4 (the category selector),
// privacy with a password, and a cover. It closes with 1 once OK passes the
// checks (for a published video: once the platform took the change); the
// record then holds the entered values. The same form edits a saved template
// (PageTemplateEdit) with the options below.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ZLMain/IPageLogic.h"
#include "platform/fundo/callback.h"
#include "platform/fundo/weak_ptr.h"

namespace DuiLib {
class CButtonUI;
class CComboUI;
class CControlUI;
class CLabelUI;
class COptionUI;
}  // namespace DuiLib

namespace nvane {
class Task;
}

namespace Orvo {
class Image;
}

class CFloatTooltipUI;
class CImageControlUI;
class UIComboBehaviour2;
class UIComboBehaviour3;
class UIComboHelper;
struct UploadVideoInfo;

class PageVideoInfoEdit : public IPageLogic {
 public:
  static constexpr int kTitleLimit = 50;
  static constexpr int kDescLimit = 450;
  static constexpr int kMaxTags = 10;
  static constexpr int kTagLimit = 10;

  // What tells the callers' forms apart.
  struct Options {
    // A file being added: title, tags and the last choices are filled in.
    bool newUpload = false;
    // A published video: OK sends the change and waits for the platform.
    std::wstring fileId;
    // A saved template: no cover, tip labels or template buttons, category
    // and behaviour always required, nothing sent.
    bool templateForm = false;
  };

  // The record stays the caller's; `fileId` names a published video (empty
  // for a file being added or a waiting job).
  PageVideoInfoEdit(UploadVideoInfo* info, bool newUpload, std::wstring fileId);
  PageVideoInfoEdit(UploadVideoInfo* info, Options options);
  ~PageVideoInfoEdit() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnClose() override;

  // The tip of the first refused rule, or empty when the record is accepted
  // (a refusal without tip gives "-"). `requireCategory`: category and
  // behaviour must be chosen (a new upload, a template).
  static std::wstring CheckInput(const UploadVideoInfo& info, bool requireCategory);
  // At most n tokens (repeats counted), repeats dropped, joined by spaces.
  static std::wstring LimitTags(const std::wstring& text, int n);
  // Tags separated by spaces or ';'.
  static std::vector<std::wstring> TagList(const std::wstring& text);

 private:
  struct BehaviourOption {
    int value;
    int rightsLevel;
    const wchar_t* text;
  };

  void FillControls();
  bool RefreshValidity();
  void UpdateTrigger(DuiLib::CControlUI* control, bool acceptable);
  void ShowAcgnTrigger();
  // The trigger's text in the chosen colour, or the placeholder's.
  static void ShowChoiceColour(DuiLib::CButtonUI* trigger, bool chosen);
  // The behaviour the user's rights level forces, or null.
  const BehaviourOption* ForcedBehaviour() const;
  void SelectPrivacy(int policy);

  void OnCategoryChosen(int tag);
  void OnBehaviourChosen(int tag);
  void OnSubCategoryChosen(DuiLib::CControlUI* label);
  void OpenCategorySelector(DuiLib::CControlUI* label);
  void OnTagPadShown();
  void OnTagPadHidden();
  void OnTagClicked(DuiLib::COptionUI* option);
  void CommitTags();
  void BuildTagPad();
  DuiLib::CControlUI* AddPadLabel(const std::wstring& text, int x, int y);
  int TextWidth(const std::wstring& text, const std::wstring& font);
  void OnOk();
  void OnModifyReply(nvane::Task* task);
  void ChooseCover();
  // The cover's picture, read on a thread of its own (the file may lie on a
  // dead mount), is shown once it came; nothing when it cannot be read.
  void ShowCoverLater();
  void ShowCover(const std::shared_ptr<Orvo::Image>& picture);
  void SaveAsTemplate();
  void SelectTemplate();
  bool HasTemplates() const;
  bool RequiresCategory() const { return options_.newUpload || options_.templateForm; }
  bool OnClick(void* notify);
  void ShowTip(const std::wstring& text);

  UploadVideoInfo* info_;
  const Options options_;
  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  IMainOperation* op_ = nullptr;
  std::unique_ptr<UIComboHelper> combo_;
  std::unique_ptr<UIComboBehaviour2> tagPad_;
  std::unique_ptr<UIComboBehaviour3> subCategory_;

  CImageControlUI* selectCover_ = nullptr;
  std::wstring shownCover_;      // the path whose picture the cover shows or is read for
  base::Closure stopCoverWait_;  // ends the wait for a chosen cover when the form closes
  DuiLib::CControlUI* editName_ = nullptr;
  DuiLib::CLabelUI* nameCounter_ = nullptr;
  DuiLib::CButtonUI* editClassify_ = nullptr;
  DuiLib::CContainerUI* classifyItems_ = nullptr;
  DuiLib::CControlUI* classifyTip_ = nullptr;
  DuiLib::CButtonUI* editType_ = nullptr;
  DuiLib::CContainerUI* typeItems_ = nullptr;
  DuiLib::CControlUI* typeTip_ = nullptr;
  DuiLib::CControlUI* layoutNormalTags_ = nullptr;
  DuiLib::CControlUI* editNormalTags_ = nullptr;
  DuiLib::CContainerUI* padNormalTags_ = nullptr;
  DuiLib::CControlUI* layoutAcgnTags_ = nullptr;
  DuiLib::CButtonUI* btnAcgnTag_ = nullptr;
  DuiLib::CComboUI* privacy_ = nullptr;
  DuiLib::CControlUI* editPwd_ = nullptr;
  DuiLib::CControlUI* editDesc_ = nullptr;
  DuiLib::CLabelUI* descCounter_ = nullptr;
  DuiLib::CControlUI* btnRun_ = nullptr;
  CFloatTooltipUI* tip_ = nullptr;
  DuiLib::CControlUI* selectTemplate_ = nullptr;
  DuiLib::CControlUI* saveAsTemplate_ = nullptr;
  std::vector<BehaviourOption> behaviours_;
  bool closing_ = false;
  base::WeakPtrFactory<PageVideoInfoEdit> weakFactory_{this};
};
