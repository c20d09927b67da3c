/*
 * Owns the plug-in services. OnInit creates them, publishes their pointers in UploadServices,
 * loads the form history, starts the web folder and defers the tagger's load to an idle task.
 * OnAttach adds the not-signed-in, uploading and uploaded pages, and each "Login" event picks the
 * tab. OnClose saves the history and stops the web folder. The destructor clears the shared
 * pointers before freeing the objects.
 */
#include "ZLUpload/Page/PageUploadMain.h"

#include "ZLMain/IMainLogin.h"
#include "ZLMain/IMainOperation.h"
#include "ZLMain/MainEventCenter.h"
#include "ZLUpload/Model/SentenceTag.h"
#include "ZLUpload/Model/UploadTaskManager.h"
#include "ZLUpload/Model/UploadUIHistory.h"
#include "ZLUpload/Model/WebFolderManager.h"
#include "ZLUpload/Page/PageNotLogin.h"
#include "ZLUpload/Page/PageUploaded.h"
#include "ZLUpload/Page/PageUploading.h"
#include "ZLUpload/Page/PassportCopy.h"
#include "ZLUpload/Page/TaskFileSaveReporter.h"
#include "ZLUpload/UploadServices.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/LostAtQuit.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/message_loop.h"
#include "platform/os/atomic_file.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/layouts/tab_layout.h"

namespace {

// Indexes of the two pages inside "tab_upload", in the order OnAttach adds them.
constexpr int kPageNotLogin = 0;
constexpr int kPageUploading = 1;

}  // namespace

PageUploadMain::PageUploadMain() = default;

PageUploadMain::~PageUploadMain() {
  UploadServices& services = upload_services();
  // The pages that used them are gone; later users find null.
  services = UploadServices{};
  // The history goes before the web folder because its category-path function calls into the web
  // folder.
  history_.reset();
  webFolder_.reset();
  taskManager_.reset();
  tagger_.reset();
  // After the jobs: none writes any more.
  saveReporter_.reset();
}

bool PageUploadMain::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                            DuiLib::CWindowWnd* wnd, DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  if (pm && root)
    tabs_ = dynamic_cast<DuiLib::CTabLayoutUI*>(pm->FindSubControlByName(root, L"tab_upload"));

  saveReporter_ = std::make_unique<TaskFileSaveReporter>(get_app_data_root_path());
  UploadServices& services = upload_services();
  services.recordNotices = saveReporter_.get();
  taskManager_ = std::make_unique<UploadTaskManager>();
  services.taskManager = taskManager_.get();
  webFolder_ = std::make_unique<WebFolderManager>();
  services.webFolder = webFolder_.get();
  history_ = std::make_unique<UploadUIHistory>();
  WebFolderManager* web = webFolder_.get();
  // The lambda keeps a raw pointer that is valid only while webFolder_ lives; the destructor's
  // order keeps that true.
  history_->SetCategoryPathFunction([web](int id) { return web->GetCategoryPath(id); });
  services.history = history_.get();
  tagger_ = std::make_unique<SentenceTagJieba>();
  services.tagger = tagger_.get();

  history_->Load();
  // The dictionaries (130 MiB) load once the window has painted; a suggestion
  // asked before starts the load itself.
  if (auto* loop = base::MessageLoopForUI::current())
    loop->PostIdleTask(FROM_HERE, base::Closure([weak = weakFactory_.GetWeakPtr()] {
                         // The weak pointer makes the task do nothing if the page was destroyed
                         // before the loop went idle.
                         if (PageUploadMain* self = weak.get(); self && self->tagger_)
                           self->tagger_->Init();
                       }));
  else
    tagger_->Init();
  webFolder_->Init();

  if (auto* events = GetSharedObject<IMainEventCenter>("MainEventCenter")) {
    // Subscribed through a weak pointer, so an event after the page is gone is ignored.
    events->Subscribe("Login", base::Callback<void(int)>([weak = weakFactory_.GetWeakPtr()](int v) {
                        if (PageUploadMain* self = weak.get()) self->OnLogin(v);
                      }));
  }
  return true;
}

void PageUploadMain::OnAttach(IMainOperation* op) {
  if (!op) return;
  op->AddSubPage(L"ZLMain", L"page_notlogin.xml", new PageNotLogin(true), L"main_upload.xml", {});
  op->AddSubPage(L"ZLUpload", L"page_uploading.xml", new PageUploading, L"main_upload.xml", {});
  // After the uploading page: its "Login" handler fetches the access token.
  auto uploaded = std::make_unique<PageUploaded>();
  // Ownership passes to the page manager only when the add succeeds; otherwise the unique_ptr
  // frees the page.
  if (op->AddSubPage(L"ZLUpload", L"page_uploaded.xml", uploaded.get(), L"main_myvideo.xml",
                     TabInfo{L"已上传", L"", 0}))
    uploaded.release();
  // Starts on the not-signed-in page until the first "Login" event.
  if (tabs_) tabs_->SelectItem(kPageNotLogin);
}

void PageUploadMain::OnClose() {
  // The end of the run: tags the file cannot take are told at the next start.
  if (history_ && !history_->Save() && history_->HasUnsavedTags())
    lost_at_quit::Note(get_app_data_root_path(), {L"常用标签"}, os::LastWriteError());
  // Runs after the history save, so the web folder is still up while the category paths may be
  // asked for.
  if (webFolder_) webFolder_->Uninit();
}

DuiLib::CContainerUI* PageUploadMain::GetTabContainer() { return tabs_; }

void PageUploadMain::OnLogin(int) {
  // The tab follows whatever CopySignedInUser returns for the current user.
  const bool signedIn = CopySignedInUser();
  if (tabs_) tabs_->SelectItem(signedIn ? kPageUploading : kPageNotLogin);
}
