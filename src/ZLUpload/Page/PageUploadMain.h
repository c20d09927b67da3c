// The upload main tab ("main_upload.xml" of "ZLUpload"): creates and owns the
// plug-in's four process-wide objects (UploadServices), keeps the shared
// passport record in step with the signed-in user, and switches its tab
// layout "tab_upload" between the not-signed-in page (0) and the uploading
// page (1). While it lives, job records that cannot be written are told.
#pragma once

#include <memory>
#include <string>

#include "ZLMain/IPageLogic.h"
#include "platform/fundo/weak_ptr.h"

namespace DuiLib {
class CTabLayoutUI;
}  // namespace DuiLib

class UploadTaskManager;
class WebFolderManager;
class UploadUIHistory;
class SentenceTagJieba;
class TaskFileSaveReporter;

class PageUploadMain : public IPageLogic {
 public:
  PageUploadMain();
  ~PageUploadMain() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void OnAttach(IMainOperation* op) override;
  void OnClose() override;
  DuiLib::CContainerUI* GetTabContainer() override;

 private:
  void OnLogin(int);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CTabLayoutUI* tabs_ = nullptr;
  std::unique_ptr<UploadTaskManager> taskManager_;
  std::unique_ptr<WebFolderManager> webFolder_;
  std::unique_ptr<UploadUIHistory> history_;
  std::unique_ptr<SentenceTagJieba> tagger_;
  std::unique_ptr<TaskFileSaveReporter> saveReporter_;
  base::WeakPtrFactory<PageUploadMain> weakFactory_{this};
};
