/*
 * Keeps a task's request spec, its handlers and its result. Setters and getters lock mutex_, so
 * the library thread's CopySpec and GetHandlers see whole values. Start goes through SubmitTask: a
 * blocking client runs the task on the caller's thread, and any other client hands it to the
 * Engine. Destruction marks the shared TaskLife dead, so posted callbacks skip the task; a running
 * asynchronous task also has its transfer taken out.
 */
#include "platform/netvane/internal/task_impl.h"

#include "platform/fundo/message_loop.h"
#include "platform/netvane/internal/engine.h"

namespace nvane::internal {

namespace {

// Fields come out in the map's key order, both name and value escaped and joined by '&'; for
// example {a: "1", b: "2"} gives a=1&b=2.
std::string EncodeForm(const std::map<std::string, std::string>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += url_escape(name) + '=' + url_escape(value);
  }
  return body;
}

}  // namespace

TaskImpl::TaskImpl(std::shared_ptr<ClientCore> core, std::string url)
    : core_(std::move(core)), url_(std::move(url)) {
  spec_.url = url_;
}

TaskImpl::~TaskImpl() {
  // alive is cleared first, so completions and progress calls already posted find the task dead
  // and drop it. Only a running task of an asynchronous client has a transfer to take out.
  life_->alive = false;
  if (state_ == TaskState::kRunning && !core_->blocking) Engine::Get().Detach(this);
}

void TaskImpl::SetTimeout(int seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  spec_.timeout_seconds = seconds;
}

void TaskImpl::SetHeaders(const std::map<std::string, std::string>& headers) {
  std::lock_guard<std::mutex> lock(mutex_);
  spec_.headers = headers;
}

void TaskImpl::SetBody(const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  spec_.body_kind = BodyKind::kText;
  spec_.body = body;
}

void TaskImpl::SetPostForm(const std::map<std::string, std::string>& fields) {
  std::lock_guard<std::mutex> lock(mutex_);
  spec_.body_kind = BodyKind::kForm;
  spec_.body = EncodeForm(fields);
}

void TaskImpl::SetMultipartForm(const std::map<std::string, std::string>& fields,
                                const std::map<std::string, std::string>& files) {
  std::lock_guard<std::mutex> lock(mutex_);
  spec_.body_kind = BodyKind::kMultipart;
  spec_.multipart_fields = fields;
  spec_.multipart_files = files;
}

void TaskImpl::SetUploadFile(const std::string& path, int64_t offset, int64_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  spec_.body_kind = BodyKind::kFile;
  spec_.upload_path = path;
  spec_.upload_offset = offset;
  spec_.upload_length = length;
}

void TaskImpl::SetSaveFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  spec_.save_path = path;
}

void TaskImpl::SetFlags(int flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  spec_.flags = flags;
}

void TaskImpl::SetUserData(void* data) { user_data_ = data; }

void TaskImpl::SetCallback(CompletionHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handlers_.completion = std::move(handler);
  // Resetting the runner makes the completion run on the library thread itself.
  handlers_.runner.reset();
}

void TaskImpl::SetCallbackOnLoop(CompletionHandler handler, base::MessageLoop* loop) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A null loop clears both the handler and the runner, so the task is deleted when it ends.
  if (!loop) {
    handlers_.completion.Reset();
    handlers_.runner.reset();
    return;
  }
  handlers_.completion = std::move(handler);
  handlers_.runner = loop->task_runner();
}

void TaskImpl::SetProgressCallback(ProgressHandler handler, int download) {
  std::lock_guard<std::mutex> lock(mutex_);
  handlers_.progress = std::move(handler);
  // Any non-zero value selects download progress; zero selects upload progress.
  handlers_.download = download != 0;
}

bool TaskImpl::Start() { return SubmitTask(this); }

void TaskImpl::Cancel() {
  // Only a flag is set here; Wakeup ends a Step's wait early so the flag is seen without waiting
  // up to kMaxWaitMs.
  cancel_requested_ = true;
  Engine::Get().Wakeup();
}

int TaskImpl::GetError() const { return error_; }
int TaskImpl::GetStatusCode() const { return status_; }
const std::string& TaskImpl::GetUrl() const { return url_; }
void* TaskImpl::GetUserData() const { return user_data_; }

// No reader while running; after BeginRun it stays null until SetResult stores one.
Reader* TaskImpl::GetReader() { return state_ == TaskState::kRunning ? nullptr : reader_.get(); }

TaskImpl::Handlers TaskImpl::GetHandlers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handlers_;
}

bool TaskImpl::HasProgressHandler() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !handlers_.progress.is_null();
}

RequestSpec TaskImpl::CopySpec() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return spec_;
}

void TaskImpl::BeginRun() {
  // Clears the previous run's outcome so a task can be started again; the error reads kPending
  // until SetResult.
  cancel_requested_ = false;
  error_ = kPending;
  status_ = 0;
  reader_.reset();
}

void TaskImpl::SetResult(int error, int status, std::unique_ptr<Reader> reader) {
  reader_ = std::move(reader);
  status_ = status;
  error_ = error;
}

bool SubmitTask(TaskImpl* task) {
  const TaskState state = task->state();
  // A task that is running or waiting to deliver cannot start again. For asynchronous clients,
  // false means the caller keeps the task.
  if (state == TaskState::kRunning || state == TaskState::kDelivering) return false;
  // A blocking client runs the task before the stopped flag is checked, and the call returns only
  // once the transfer has ended.
  if (task->core()->blocking) return RunBlocking(task, Engine::Get().GetCaFile());
  if (task->core()->stopped) return false;
  return Engine::Get().Submit(task);
}

}  // namespace nvane::internal
