// The output job that runs its graph in the worker program Drovex (in the
// program folder), watches it through the channel "KVMVOutputNotify" and
// kills it when it falls silent.
//
// The watch thread polls the worker's pidfd, the channel and a stop
// descriptor; Stop sets the latter, joins the thread, reports type 3 itself
// (at once, on the UI thread) when the output had not finished, then ends the
// worker. The watch reaps a worker as soon as it sees it end (it exited, was
// killed by anyone, or the watch killed it as silent), before it reports the
// end. Whenever the worker ends without a finish the intermediates and
// "<out>.part" are deleted.
#pragma once

#include <json/value.h>
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ZLMV/Workspace/MVOutput.h"
#include "platform/trimora/ipc_channel.h"

namespace trimora {
class ListenerManager;
}

class MVOutputStandaloneProcess : public MVOutput {
 public:
  static constexpr char kChannelName[] = "KVMVOutputNotify";

  // `graphWorker`: the engine configuration's object of that name.
  MVOutputStandaloneProcess(const Json::Value& graphWorker, const std::wstring& audioTemp,
                            const std::wstring& videoTemp, const std::wstring& outputPath);
  ~MVOutputStandaloneProcess() override;
  MVOutputStandaloneProcess(const MVOutputStandaloneProcess&) = delete;
  MVOutputStandaloneProcess& operator=(const MVOutputStandaloneProcess&) = delete;

  // Writes the graph (tab-indented) atomically to "worker_mv.json" in the
  // application-data root; false when it was not written.
  bool Prepare(const Json::Value& graph) override;
  int PrepareError() const override { return prepareError_; }
  // Starts the worker; false when the channel or the program cannot start.
  bool Run(int id, trimora::EventListener* listener, int* unused) override;
  void Stop(int mode) override;
  // The text of the finish record.
  std::wstring GetResultText() override;

  int silenceMs() const { return silenceMs_; }

 private:
  void WatchThread();
  // Waits for the ended (or killed) worker through its pidfd, so no zombie
  // is left however it ended; its pid is free for reuse after this.
  void ReapWorker() const;
  void DeleteFiles() const;
  void Fire(int64_t position, int64_t duration, int type, int value);

  std::wstring configPath_;
  int prepareError_ = 0;
  pid_t process_ = -1;
  int pidfd_ = -1;
  std::thread watchThread_;
  int stopEvent_ = -1;  // eventfd
  std::unique_ptr<trimora::IpcChannel> channel_;
  trimora::ListenerManager* listenerManager_ = nullptr;
  trimora::EventListener* listener_ = nullptr;
  int id_ = 0;
  std::mutex resultMutex_;
  std::wstring resultText_;  // guarded by resultMutex_
  int silenceMs_ = 5000;
  std::wstring audioTemp_;
  std::wstring videoTemp_;
  std::wstring outputPath_;
  std::string extraArgs_;  // words added to the command line
  // Set by the watch thread when it ended for good (finish, silence, exit).
  std::atomic<bool> finished_ = false;
  std::atomic<bool> ended_ = false;
  trimora::IpcMessage last_;  // watch thread only
};
