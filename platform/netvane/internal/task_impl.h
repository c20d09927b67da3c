// The library's side of a task: what the caller set, the handlers, the result.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fundo/single_thread_task_runner.h"
#include "platform/netvane/netvane.h"

namespace nvane::internal {

// Shared by a client, its tasks and every delivery posted for them, so that a
// delivery can tell that its client was stopped after the client is gone.
struct ClientCore {
  ClientCore(std::string client_name, bool is_blocking)
      : name(std::move(client_name)), blocking(is_blocking) {}

  const std::string name;
  const bool blocking;
  std::atomic<bool> stopped{false};
  // Held while a handler of this client runs on a caller's loop, so that Stop
  // on another thread waits for it.
  std::recursive_mutex callback_lock;
};

// Cleared when the task object is destroyed; deliveries test it before they
// touch the task.
struct TaskLife {
  std::atomic<bool> alive{true};
};

enum class BodyKind { kNone, kText, kForm, kMultipart, kFile };

// What the caller asked for; copied when the task is sent.
struct RequestSpec {
  std::string url;
  int timeout_seconds = 0;
  std::map<std::string, std::string> headers;
  BodyKind body_kind = BodyKind::kNone;
  std::string body;  // the text, or the encoded form
  std::map<std::string, std::string> multipart_fields;
  std::map<std::string, std::string> multipart_files;
  std::string upload_path;
  int64_t upload_offset = 0;
  int64_t upload_length = 0;
  std::string save_path;
  int flags = 0;
};

enum class TaskState { kIdle, kRunning, kDelivering, kDone };

class TaskImpl final : public Task {
 public:
  TaskImpl(std::shared_ptr<ClientCore> core, std::string url);
  ~TaskImpl() override;

  void SetTimeout(int seconds) override;
  void SetHeaders(const std::map<std::string, std::string>& headers) override;
  void SetBody(const std::string& body) override;
  void SetPostForm(const std::map<std::string, std::string>& fields) override;
  void SetMultipartForm(const std::map<std::string, std::string>& fields,
                        const std::map<std::string, std::string>& files) override;
  void SetUploadFile(const std::string& path, int64_t offset, int64_t length) override;
  void SetSaveFile(const std::string& path) override;
  void SetFlags(int flags) override;
  void SetUserData(void* data) override;
  void SetCallback(CompletionHandler handler) override;
  void SetCallbackOnLoop(CompletionHandler handler, base::MessageLoop* loop) override;
  void SetProgressCallback(ProgressHandler handler, int download) override;
  bool Start() override;
  void Cancel() override;
  int GetError() const override;
  int GetStatusCode() const override;
  const std::string& GetUrl() const override;
  void* GetUserData() const override;
  Reader* GetReader() override;

  // The handlers as they are now.
  struct Handlers {
    CompletionHandler completion;
    std::shared_ptr<base::SingleThreadTaskRunner> runner;  // null: the library thread
    ProgressHandler progress;
    bool download = false;
  };
  Handlers GetHandlers() const;
  bool HasProgressHandler() const;

  RequestSpec CopySpec() const;
  const std::shared_ptr<ClientCore>& core() const { return core_; }
  const std::shared_ptr<TaskLife>& life() const { return life_; }
  bool cancel_requested() const { return cancel_requested_.load(); }

  TaskState state() const { return state_.load(); }
  void set_state(TaskState state) { state_.store(state); }
  // Clears the last result before a send.
  void BeginRun();
  void SetResult(int error, int status, std::unique_ptr<Reader> reader);

 private:
  const std::shared_ptr<ClientCore> core_;
  const std::shared_ptr<TaskLife> life_ = std::make_shared<TaskLife>();
  const std::string url_;
  void* user_data_ = nullptr;

  mutable std::mutex mutex_;  // guards the request description and the handlers
  RequestSpec spec_;
  Handlers handlers_;

  std::atomic<TaskState> state_{TaskState::kIdle};
  std::atomic<bool> cancel_requested_{false};
  std::atomic<int> error_{kPending};
  std::atomic<int> status_{0};
  std::unique_ptr<Reader> reader_;
};

// Sends a task on its client's engine (asynchronous) or on the calling thread
// (blocking); see Client::Send.
bool SubmitTask(TaskImpl* task);

}  // namespace nvane::internal
