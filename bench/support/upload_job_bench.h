// A whole upload job (slot, MD5-checked blocks, finish, registration) through
// the upload engine to a simulator of its own, and the curl program sending
// the same file as one block request (the same "file_id", "range" and "md5"
// headers, the MD5 computed beforehand) to the same simulator, which then does
// the same work for both. For the upload benchmarks.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "ZLUpload/Model/IUploadTask.h"
#include "tools/platform-sim/launcher/sim_launcher.h"

class UploadTaskManager;

namespace base {
class RunLoop;
}

namespace zl::bench {

// Bytes that do not compress or repeat, written in 4 MiB pieces.
bool WriteIncompressibleFile(const std::filesystem::path& path, int64_t size);

// Ends a run loop when the job stops uploading for good.
class JobWatcher : public IUploadEventListener {
 public:
  void onEvent(uint64_t uploaded, uint64_t total, UploadEventSource kind, int code,
               IUploadTask* job, int jobId) override;
  void Watch(base::RunLoop* run_loop);
  int status() const { return status_; }

 private:
  base::RunLoop* run_loop_ = nullptr;
  int status_ = -1;
};

class UploadJobBench {
 public:
  struct Result {
    double seconds = -1;  // negative: failed, or arrived damaged
    double cpu = 0;       // CPU seconds of the client, or of curl
  };

  // The simulator keeps what it receives in `sim_data` (its storage is not
  // what is measured: the real service stores on machines of its own).
  // `size` bytes of `video` are sent.
  UploadJobBench(std::filesystem::path work, std::filesystem::path sim_data, int64_t size);
  ~UploadJobBench();

  // Writes the video, starts the simulator and signs the client in. The
  // client's settings are the shipped ones with every service on the
  // simulator over plain HTTP; members of `upload` replace those of the
  // "upload" section. Needs a UI message loop on this thread.
  bool Prepare(const Json::Value& upload);
  void Finish();

  // One job through the engine, from start to completion.
  Result RunClient();
  // curl sending the whole file as one block; its own time_total.
  Result RunCurl();

  sim::Launcher& simulator() { return simulator_; }

 private:
  bool Fail(const std::string& message);

  const std::filesystem::path work_;
  const std::filesystem::path sim_data_;
  const int64_t size_;
  std::filesystem::path video_;
  std::string video_md5_;
  sim::Launcher simulator_;
  JobWatcher watcher_;
  std::unique_ptr<UploadTaskManager> manager_;
};

}  // namespace zl::bench
