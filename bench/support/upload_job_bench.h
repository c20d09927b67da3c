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
  // The bytes the job counted as uploaded at its latest progress tick.
  int64_t uploaded() const { return uploaded_; }

 private:
  base::RunLoop* run_loop_ = nullptr;
  int status_ = -1;
  int64_t uploaded_ = 0;
};

class UploadJobBench {
 public:
  struct Result {
    double seconds = -1;     // negative: failed, arrived damaged, or out of time
    double cpu = 0;          // CPU seconds of the client, or of curl
    bool timed_out = false;  // the job was still uploading when its time ran out
    int64_t uploaded = 0;    // the job's own count of uploaded bytes when it ended
  };

  // The simulator keeps what it receives in `sim_data` (its storage is not
  // what is measured: the real service stores on machines of its own).
  // `size` bytes of `video` are sent.
  UploadJobBench(std::filesystem::path work, std::filesystem::path sim_data, int64_t size);
  ~UploadJobBench();

  // Writes the video, starts the simulator and signs the client in. The
  // client's settings are the shipped ones with every service on the
  // simulator, over plain HTTP, or with `https` as shipped (HTTPS with the
  // simulator's test CA, the plain HTTP services on its plain listener);
  // members of `upload` replace those of the "upload" section. Needs a UI
  // message loop on this thread.
  bool Prepare(const Json::Value& upload, bool https = false);
  void Finish();

  // One job through the engine, from start to completion; with a positive
  // `limit_seconds` it is paused and given up once that time has passed.
  Result RunClient(double limit_seconds = 0);
  // curl sending the whole file as one block; its own time_total. A positive
  // `limit_seconds` bounds its run.
  Result RunCurl(double limit_seconds = 0);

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
