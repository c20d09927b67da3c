// The upload engine: one object per upload job. On a thread of its own
// ("upload-scheduler") it asks the upload service for a slot, sends the video
// file in ranged blocks whose MD5 the service must echo (several in flight),
// closes the upload, sends the cover, registers the video with the open
// interface, and reports every step to its listener. The unconfirmed ranges
// are saved to the task file after every confirmed block, so a paused,
// signed-out or killed job resumes where it stopped.
//
// Threads: the IUploadTask operations run on the UI thread; the steps run on
// the upload thread, which never stats or reads the video file or the cover
// itself: the start's look at the file, the size checks as blocks go, the
// blocks' MD5 and the cover are read elsewhere (UploadFileReads) and answer
// later, and the block bodies are read by the HTTP layer's own
// readers. So a file that hangs never holds up a pause, a stop or the quit. The status, the task
// document, the upload identity, the block bookkeeping and the error fields are shared and guarded
// by one lock per job, held for every read and change and across each save. No listener call and no
// wait happens under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ZLUpload/Model/BlockFlowControl.h"
#include "ZLUpload/Model/IUploadTask.h"
#include "ZLUpload/Model/UploadBlockQueue.h"
#include "ZLUpload/Model/UploadFileReads.h"
#include "ZLUpload/Model/UploadProtocol.h"
#include "ZLUpload/Model/UploadVideoInfo.h"
#include "ZLUtils/PathUtils.h"
#include "platform/fundo/callback.h"
#include "platform/fundo/lock.h"

namespace base {
class SingleThreadTaskRunner;
class Thread;
}  // namespace base

namespace nvane {
class Client;
class Task;
}  // namespace nvane

struct ZLPassportInfo;

enum UploadMachineState : int {
  UploadStateSlot = 0,
  UploadStateBlocks = 1,
  UploadStateFinish = 2,
  UploadStateCover = 3,
  UploadStateRegister = 4,
};

class UploadTaskAsync final : public IUploadTask {
 public:
  // Seconds before a failed request of at most the minimum block size, the
  // slot, finish or registration request is tried again.
  static constexpr int kRetryDelaySeconds = 2;

  // The message of an UploadErrorCode (1..9); empty for others.
  static std::wstring ErrorMessage(int code);

  // Settings and service addresses are read here (UI thread). `cancelClient`
  // (the manager's "upload" client) sends the cancel request; not owned.
  UploadTaskAsync(IUploadEventListener* listener, int id, nvane::Client* cancelClient);
  ~UploadTaskAsync() override;

  bool SetTaskFile(const std::wstring& path) override;
  bool Load(const std::wstring& path) override;
  void Save(bool withBlocks, const std::wstring& subFolder) override;
  int DeleteTaskFile() override;
  void Reset() override;
  void NotifyChanged() override;
  int GetId() override { return id_; }
  int GetStatus() override;
  std::wstring GetErrorCode() override;
  std::wstring GetErrorMessage() override;
  Json::Value GetJson() override;
  std::wstring GetSrc() override;
  bool MergeJson(const Json::Value& value) override;
  bool Start() override;
  bool Pause() override;
  void Cancel() override;
  int GetLastError() override;

  int block_parallel() const { return settings_.blockParallel; }
  int64_t initial_block_size() const { return settings_.blockSize; }

 private:
  // kReading: a block waits for its MD5; sending goes on when it comes.
  enum class SendResult { kSent, kNoBlock, kStopped, kReading };

  // Upload thread.
  void DoStart(UploadIdentity identity, ZLPassportInfo* passport);
  // The rest of a start, once the file was looked at; dropped when a pause
  // or another start came meanwhile.
  void ContinueStart(int generation, const UploadIdentity& identity, ZLPassportInfo* passport,
                     const std::string& path, VideoFileFacts facts);
  void DoPause();
  void RunState(UploadMachineState state);
  void SendBlocks();
  // Sends blocks while the flow control allows more in flight (blocks waiting
  // for their retry hold their place); kNoBlock once nothing is left to send.
  SendResult FillSlots();
  bool SlotFree();
  SendResult SendNextBlock();
  // Cuts the next blocks ahead of their turn, up to the block parallelism,
  // and has them all hashed meanwhile, so that an answer is followed by the
  // next block at once.
  void SchedulePrepare();
  void PrepareAhead(int generation);
  // Has the block's range hashed elsewhere.
  void HashBlock(const FileBlock& block);
  bool Hashing(const FileBlock& block) const;
  // A prepared block gets its MD5, or the block waiting for it is sent.
  void OnBlockHashed(int generation, int64_t offset, int64_t size, std::string md5);
  void LogCut(BlockCut cut, const FileBlock& block);
  bool UploadBlock(FileBlock block);
  void OnBlockProgress(nvane::Task* task, int64_t sent, int64_t total);
  void OnBlockDone(nvane::Task* task);
  void OnBlockFailed(FileBlock block, int error, const Json::Value* answer, bool timedOut);
  // The service said the upload takes no more blocks: none is sent again,
  // and the finish says whether it holds the whole file.
  void OnUploadClosed(FileBlock block, const Json::Value& answer);
  // Takes the block size and what is in flight from the flow control.
  void FollowFlow();
  // A block left flight unconfirmed: the bar loses its bytes now.
  void TakeBackBytes();
  void RetryBlock(uint64_t ticket, int generation);
  void SendJson(const HttpRequestSpec& spec);
  void OnJsonDone(nvane::Task* task);
  void OnJsonAccepted(const Json::Value& answer);
  void RepeatStateLater(UploadMachineState state);
  void RunStateIfCurrent(UploadMachineState state, int generation);
  void ProgressTick(int generation);
  // Has the video file's size looked at elsewhere: the job fails when it is
  // no longer the size the upload started with. Called as each block is
  // sent; looks asked for while one is out make one more after it.
  void WatchFileSize();
  void OnFileSize(int generation, int64_t size);
  // Status Failed with the error; requests in flight are cancelled and their
  // blocks kept (saved) for a later start.
  void FailJob(int error, const Json::Value* answer);
  void PostDelayed(const char* name, base::Closure task, int seconds);
  // After the finish: the cover is sent when there is one (measured
  // elsewhere), else the video is registered at once.
  void LookAtCover();
  void OnCoverFacts(int generation, CoverFacts facts);

  // Any thread.
  bool IsUploading();
  void Raise(UploadEventSource kind, int code);
  void RaiseWith(uint64_t uploaded, uint64_t total, UploadEventSource kind, int code);
  void SetError(int code, const Json::Value* answer);
  // With the lock held.
  void SaveLocked(bool withBlocks, const std::wstring& subFolder);
  // Reads the upload identity and the unconfirmed ranges from the document.
  // The file size becomes the size the upload began with (saved with the
  // identity), or `actualSize` for a new upload.
  void RebuildQueueLocked(int64_t actualSize);
  void SetErrorLocked(int code, const Json::Value* answer);

  const int id_;
  IUploadEventListener* const listener_;
  nvane::Client* const cancelClient_;
  const UploadSettings settings_;

  base::Lock lock_;  // guards the members up to the next comment
  int status_ = UploadStatusWaiting;
  Json::Value doc_;
  std::wstring taskFile_;
  std::string fileId_;
  std::string blockUrl_;
  int64_t fileSize_ = 0;
  int64_t uploaded_ = 0;  // as last computed; carried by the events
  UploadBlockQueue blocks_;
  int errorCode_ = UploadErrorNone;
  std::wstring errorCodeText_;
  std::wstring errorMessage_;

  // Upload thread only (set before the thread runs, or by its steps).
  UploadMachineState state_ = UploadStateSlot;
  int64_t blockSize_;
  int failures_ = 0;
  BlockFlowControl flow_;
  std::string coverUrl_;
  int coverWidth_ = 0;
  int coverHeight_ = 0;
  // Ticks, delayed retries and answers of an earlier start or before a pause
  // carry an older generation and are dropped.
  int generation_ = 10;
  int64_t lastTickUploaded_ = 0;
  UploadIdentity identity_;
  ZLPassportInfo* passport_ = nullptr;
  UploadVideoInfo meta_;
  std::string videoPath_;                             // UTF-8
  std::vector<std::pair<int64_t, int64_t>> hashing_;  // ranges (offset, size) being hashed
  int sizeCheckGeneration_ = 0;         // the generation whose look at the file size is out
  bool sizeCheckAgain_ = false;         // another look follows it
  nvane::Task* pendingJson_ = nullptr;  // the slot, finish, cover or registration request
  bool prepareScheduled_ = false;       // a PrepareAhead is posted
  const char preparingToken_ = 0;       // names the block taken to send that waits for its MD5

  std::unique_ptr<nvane::Client> client_;
  std::unique_ptr<base::Thread> thread_;                  // made by the first Start (UI thread)
  std::shared_ptr<base::SingleThreadTaskRunner> runner_;  // the thread's, set with it
  std::atomic<bool> stopping_{false};
};
