#include "ZLUpload/Page/TaskFileSaveReporter.h"

#include <utility>

#include "ZLMain/IMainOperation.h"
#include "ZLUpload/Model/JsonFile.h"
#include "ZLUpload/Model/UploadTaskFile.h"
#include "ZLUtils/SaveFailure.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/single_thread_task_runner.h"

namespace {

constexpr char kJobRecords[] = "job records";

}  // namespace

// What the writing threads share with the UI thread.
struct TaskFileSaveReporter::Watch {
  std::wstring root;
  SaveFailureNotice notice;
  base::MessageLoopForUI* loop = nullptr;
  base::WeakPtr<TaskFileSaveReporter> reporter;
};

TaskFileSaveReporter::TaskFileSaveReporter(std::wstring appDataRoot)
    : watch_(std::make_shared<Watch>()) {
  watch_->root = std::move(appDataRoot);
  watch_->loop = base::MessageLoopForUI::current();
  watch_->reporter = weakFactory_.GetWeakPtr();
  if (!watch_->loop) return;
  SetJsonWriteObserver([watch = watch_](const std::wstring& path, int error) {
    if (!IsTaskFilePath(watch->root, path)) return;
    if (error == 0) {
      watch->notice.Succeeded(kJobRecords);
    } else if (watch->notice.ShouldTell(kJobRecords, error)) {
      watch->loop->task_runner()->PostTask(
          FROM_HERE, base::Bind(&TaskFileSaveReporter::Tell, watch->reporter, error));
    }
  });
}

TaskFileSaveReporter::~TaskFileSaveReporter() {
  SetJsonWriteObserver(nullptr);
  weakFactory_.InvalidateWeakPtrs();
}

void TaskFileSaveReporter::Tell(int error) {
  auto* op = GetSharedObject<IMainOperation>("MainOperation");
  if (!op) return;
  // The box runs the loop: nothing of this object is used after it.
  op->ShowMessageBox(nullptr,
                     SaveFailureMessage(L"上传任务记录", error) + L"，重启后上传进度可能丢失", L"",
                     MsgBoxButtons{kMsgBoxOk}, false, nullptr, nullptr);
}
