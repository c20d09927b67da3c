/*
 * A shared Watch carries the root, the failure notice, the UI loop and a weak pointer into the
 * JSON write observer, so writing threads never touch the reporter itself and only post Tell to
 * the UI loop. Tell queues texts and starts one ShowNext chain, with showing_ keeping a second
 * chain from starting. Each ShowNext shows one box and posts itself again while texts remain.
 */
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

// Separate keys for the notice, so failed writes and failed removals are told apart.
constexpr char kJobRecords[] = "job records";
constexpr char kRecordRemoval[] = "job record removal";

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
  // Tasks bound to this weak pointer are dropped once the reporter is gone or its pointers are
  // invalidated.
  watch_->reporter = weakFactory_.GetWeakPtr();
  // Without a UI loop no observer is set, so nothing is watched.
  if (!watch_->loop) return;
  // The lambda holds the Watch by shared_ptr, so a writing thread can still use it while the
  // reporter is being destroyed.
  SetJsonWriteObserver([watch = watch_](const std::wstring& path, int error) {
    if (!IsTaskFilePath(watch->root, path)) return;
    if (error == 0) {
      watch->notice.Succeeded(kJobRecords);
    } else if (watch->notice.ShouldTell(kJobRecords, error)) {
      watch->loop->task_runner()->PostTask(
          FROM_HERE,
          base::Bind(&TaskFileSaveReporter::Tell, watch->reporter,
                     SaveFailureMessage(L"上传任务记录", error) + L"，重启后上传进度可能丢失"));
    }
  });
}

TaskFileSaveReporter::~TaskFileSaveReporter() {
  // The observer is cleared first so that new writes stop posting, and invalidating the weak
  // pointers drops the tasks already posted.
  SetJsonWriteObserver(nullptr);
  weakFactory_.InvalidateWeakPtrs();
}

void TaskFileSaveReporter::OnRecordRemoved(int error) {
  if (error == 0) {
    watch_->notice.Succeeded(kRecordRemoval);
    return;
  }
  if (watch_->notice.ShouldTell(kRecordRemoval, error))
    Tell(L"上传已完成，但上传任务记录未能删除：" + DescribeWriteError(error));
}

void TaskFileSaveReporter::OnRecordsNotRestored(const std::vector<std::wstring>& names) {
  if (names.empty()) return;
  std::wstring text = L"上传任务无法恢复，任务记录已损坏：";
  for (size_t i = 0; i < names.size(); ++i) text += (i ? L"、" : L"") + names[i];
  Tell(std::move(text));
}

void TaskFileSaveReporter::Tell(std::wstring text) {
  pending_.push_back(std::move(text));
  // Without a loop the text stays queued and is never shown.
  if (showing_ || !watch_->loop) return;  // shown after the box before it
  showing_ = true;
  watch_->loop->task_runner()->PostTask(
      FROM_HERE, base::Bind(&TaskFileSaveReporter::ShowNext, weakFactory_.GetWeakPtr()));
}

void TaskFileSaveReporter::ShowNext() {
  auto* op = GetSharedObject<IMainOperation>("MainOperation");
  // Without "MainOperation" everything queued is discarded and the chain ends, so a later Tell can
  // start a new one.
  if (pending_.empty() || !op) {
    pending_.clear();
    showing_ = false;
    return;
  }
  const std::wstring text = std::move(pending_.front());
  pending_.pop_front();
  const base::WeakPtr<TaskFileSaveReporter> alive = weakFactory_.GetWeakPtr();
  // The box runs the loop: this object may be gone when it returns.
  op->ShowMessageBox(nullptr, text, L"", MsgBoxButtons{kMsgBoxOk}, false, nullptr, nullptr);
  if (!alive) return;
  if (pending_.empty()) {
    showing_ = false;
    return;
  }
  watch_->loop->task_runner()->PostTask(
      FROM_HERE, base::Bind(&TaskFileSaveReporter::ShowNext, weakFactory_.GetWeakPtr()));
}
