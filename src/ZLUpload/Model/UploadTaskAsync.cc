/*
 * Drives one upload job on a thread of its own. The UI thread calls Start, Pause, Cancel and the
 * getters, which take lock_ and post work to runner_; steps, answers and timers then run on the
 * upload thread. A start looks at the video off-thread and rebuilds the block queue from the task
 * document. RunState then walks slot, blocks, finish, an optional cover, and register. Blocks are
 * cut and hashed ahead by PrepareAhead and sent by FillSlots, up to flow_.limit() at once, and
 * each confirmation saves the task file. generation_ rises on each start, pause and failure, so
 * that delayed retries, ticks and reads of an older run drop themselves.
 */
#include "ZLUpload/Model/UploadTaskAsync.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "ZLUpload/Model/JsonFile.h"
#include "ZLUpload/Model/UploadTaskFile.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/file_util.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/single_thread_task_runner.h"
#include "platform/fundo/strings.h"
#include "platform/fundo/thread.h"
#include "platform/fundo/time.h"
#include "platform/netvane/netvane.h"
#include "platform/trimora/image_cache.h"

namespace {

constexpr char kThreadName[] = "upload-scheduler";
// The slot refusal code that OnJsonDone maps to UploadErrorDailyLimit.
constexpr char kDailyLimitCode[] = "A00018";
constexpr int64_t kMinBlockSize = UploadBlockQueue::kMinBlockSize;
// A block in flight that has had nothing acknowledged for this long counts
// none of its bytes on the bar until it moves again: what it sent may never
// reach the service.
constexpr int64_t kStalledMs = 3000;

// Looked up by error code minus one, so code 1 gives the first entry; inserting an entry shifts
// the text of every later code. ErrorMessage returns an empty string outside 1..9.
constexpr std::array<const wchar_t*, 9> kErrorMessages = {
    L"解析上传任务文件失败",
    L"上传文件不存在",
    L"打开文件失败",
    L"今天上传次数已用完，请第二天重试",
    L"向服务器请求上传失败",
    L"网络请求无回应",
    L"网络请求返回信息解析失败",
    L"上传失败，请稍后重试",
    L"这次上传已在服务器上关闭，请删除此任务后重新添加视频",
};

// Each posted task is tagged with this file and this single line; only the name tells the tasks
// apart.
base::Location Here(const char* name) { return base::Location(name, __FILE__, __LINE__); }

// The internal tick value divided by 1000. The flow control and the stall rule use it as
// milliseconds.
int64_t NowMs() { return base::TimeTicks::Now().ToInternalValue() / 1000; }

// "unknown" is passed as JsonString's fallback for the key.
std::wstring AnswerText(const Json::Value& answer, const char* key) {
  return base::UTF8ToWide(JsonString(answer, key, "unknown"));
}

}  // namespace

std::wstring UploadTaskAsync::ErrorMessage(int code) {
  return code >= 1 && code <= static_cast<int>(kErrorMessages.size()) ? kErrorMessages[code - 1]
                                                                      : std::wstring();
}

// Settings are read once, on the constructing thread. flow_ starts from the configured parallel
// count and block size, while blockSize_ holds the probe size until a start copies
// flow_.blockSize().
UploadTaskAsync::UploadTaskAsync(IUploadEventListener* listener, int id,
                                 nvane::Client* cancelClient)
    : id_(id),
      listener_(listener),
      cancelClient_(cancelClient),
      settings_(UploadSettings::Read()),
      doc_(Json::objectValue),
      blockSize_(BlockFlowControl::kProbeBlockSize),
      flow_(settings_.blockParallel, settings_.blockSize, kMinBlockSize),
      client_(nvane::GetNetvaneFactory()->CreateClient("")) {}

UploadTaskAsync::~UploadTaskAsync() {
  stopping_ = true;
  // Steps cancel requests under the lock and check the flag there: once the
  // lock was held here, none touches a task that stopping the client deletes.
  { base::AutoLock lock(lock_); }
  // No completion runs once the client has stopped; the thread then finishes
  // what is ready (each step returns at once) and ends.
  if (client_) client_->Stop();
  if (thread_) thread_->Stop();
  thread_.reset();
  client_.reset();
  // The queue is cleared only after the thread is gone, so no step runs against it meanwhile.
  base::AutoLock lock(lock_);
  blocks_.Clear();
}

// Only points the job at a new file. A cancelled job stays cancelled, and any other becomes
// waiting, whatever it was doing.
bool UploadTaskAsync::SetTaskFile(const std::wstring& path) {
  base::AutoLock lock(lock_);
  taskFile_ = path;
  if (status_ != UploadStatusCancelled) status_ = UploadStatusWaiting;
  return true;
}

bool UploadTaskAsync::Load(const std::wstring& path) {
  base::AutoLock lock(lock_);
  taskFile_ = path;
  // Only a file that was read and does not hold a task is a damaged task file;
  // one that cannot be read now (or is no regular file) is left alone.
  std::string text;
  // Any result other than kOk is reported as UploadErrorOpenFile and keeps the old document.
  if (base::ReadRegularFile(path, kMaxUploadStateFileSize, &text) != base::FileReadResult::kOk) {
    SetErrorLocked(UploadErrorOpenFile, nullptr);
    return false;
  }
  Json::Value doc;
  // An array or scalar is refused as well: the document must stay an object for MergeJson and
  // JsonMember.
  if (!ParseJsonText(text, &doc) || !doc.isObject()) {
    SetErrorLocked(UploadErrorParseTaskFile, nullptr);
    return false;
  }
  // A task that names no video has nothing to show or resume; the file is
  // kept as it is. The video itself is not looked at here (the caller's
  // thread may be the UI thread, and the file may lie on a dead mount): the
  // start looks at it, and a missing one fails the start.
  if (JsonString(JsonMember(doc, "meta"), "src").empty()) {
    SetErrorLocked(UploadErrorFileMissing, nullptr);
    return false;
  }
  doc_ = std::move(doc);
  // With no saved upload, the size is 0 until a start measures the file. A loaded job always shows
  // as paused.
  RebuildQueueLocked(0);
  status_ = UploadStatusPaused;
  return true;
}

void UploadTaskAsync::Save(bool withBlocks, const std::wstring& subFolder) {
  base::AutoLock lock(lock_);
  SaveLocked(withBlocks, subFolder);
}

void UploadTaskAsync::SaveLocked(bool withBlocks, const std::wstring& subFolder) {
  // A cancelled job's file is gone and stays gone.
  if (status_ == UploadStatusCancelled || taskFile_.empty()) return;
  // The upload section is written only once a slot was granted. Without `withBlocks`, the
  // incompleteBlocks already in doc_ are written unchanged.
  if (!fileId_.empty()) {
    Json::Value upload(Json::objectValue);
    upload["id"] = fileId_;
    upload["url"] = blockUrl_;
    upload["size"] = static_cast<Json::Int64>(fileSize_);
    doc_["upload"] = upload;
    // Unconfirmed counts blocks in flight and waiting as whole ranges, so a later start from this
    // file resends them.
    if (withBlocks) doc_["incompleteBlocks"] = UploadBlockQueue::ToJson(blocks_.Unconfirmed());
  }
  const std::wstring target =
      subFolder.empty() ? taskFile_ : TaskFileInSubFolder(taskFile_, subFolder);
  // 0600 gives read and write to the owner only.
  WriteJsonFile(target, doc_, 0600);
}

int UploadTaskAsync::DeleteTaskFile() {
  base::AutoLock lock(lock_);
  const std::string path = base::WideToUTF8(taskFile_);
  // Returns 0 when there is no path or the file is removed; ENOENT also counts, since the file is
  // already gone. Otherwise the errno of unlink is kept.
  if (path.empty() || ::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  const int error = errno;
  // A read-only disk refuses before it looks: a file never written is gone too.
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) return 0;
  LOG(ERROR) << "cannot remove the task file " << taskFile_;
  return error;
}

void UploadTaskAsync::Reset() {
  {
    base::AutoLock lock(lock_);
    if (status_ != UploadStatusCancelled) status_ = UploadStatusWaiting;
  }
  // Raise takes lock_ to read the progress, so it is called only after the scope above has closed.
  Raise(UploadEventReset, 0);
}

void UploadTaskAsync::NotifyChanged() { Raise(UploadEventReset, 0); }

int UploadTaskAsync::GetStatus() {
  base::AutoLock lock(lock_);
  return status_;
}

std::wstring UploadTaskAsync::GetErrorCode() {
  base::AutoLock lock(lock_);
  return errorCodeText_;
}

std::wstring UploadTaskAsync::GetErrorMessage() {
  base::AutoLock lock(lock_);
  return errorMessage_;
}

int UploadTaskAsync::GetLastError() {
  base::AutoLock lock(lock_);
  return errorCode_;
}

Json::Value UploadTaskAsync::GetJson() {
  base::AutoLock lock(lock_);
  return doc_;
}

std::wstring UploadTaskAsync::GetSrc() {
  base::AutoLock lock(lock_);
  return base::UTF8ToWide(JsonString(JsonMember(doc_, "meta"), "src"));
}

bool UploadTaskAsync::MergeJson(const Json::Value& value) {
  if (!value.isObject()) return false;  // the document stays an object
  base::AutoLock lock(lock_);
  // The merge happens under the lock, so the upload thread never reads a half-merged document.
  MergeJsonInto(doc_, value);
  return true;
}

bool UploadTaskAsync::Start() {
  // The thread is made once and kept across pauses; a later Start only posts another DoStart.
  if (!thread_) {
    auto thread = std::make_unique<base::Thread>(kThreadName);
    if (!thread->Start()) {
      LOG(ERROR) << "upload thread cannot start";
      return false;
    }
    runner_ = thread->task_runner();
    thread_ = std::move(thread);
  }
  // The registry and the records' strings belong to the UI thread: what the
  // requests carry is taken here.
  auto* passport = GetSharedObject<ZLPassportInfo>("ZLPassportInfo");
  // The identity and the passport pointer are taken on this thread and bound into DoStart, which
  // runs on the upload thread.
  runner_->PostTask(Here("UploadTaskAsync::start"),
                    base::Bind(&UploadTaskAsync::DoStart, base::Unretained(this),
                               UploadIdentity::Current(), passport));
  return true;
}

bool UploadTaskAsync::Pause() {
  {
    base::AutoLock lock(lock_);
    // The status changes at once, so the UI sees the pause before DoPause cancels the requests on
    // the upload thread.
    if (status_ == UploadStatusPaused || status_ == UploadStatusCancelled) return true;
    status_ = UploadStatusPaused;
  }
  // Without a thread nothing was ever started, so only the status changes.
  if (runner_)
    runner_->PostTask(Here("UploadTaskAsync::pause"),
                      base::Bind(&UploadTaskAsync::DoPause, base::Unretained(this)));
  return true;
}

void UploadTaskAsync::Cancel() {
  {
    // The status changes and the file goes under the lock that every save
    // takes, so no later save brings the file back.
    base::AutoLock lock(lock_);
    status_ = UploadStatusCancelled;
    // The cancel request goes through cancelClient_ rather than this job's own client. A task that
    // Send refuses is deleted here.
    if (!fileId_.empty() && cancelClient_) {
      nvane::Task* task =
          CreateTask(cancelClient_, BuildCancelRequest(settings_.uploadService, fileId_));
      if (!cancelClient_->Send(task)) delete task;
    }
    // Steps that copy fileId_ after this point get an empty id.
    fileId_.clear();
    // The result of unlink is not checked. The cancelled status alone keeps SaveLocked from
    // writing the file again.
    if (!taskFile_.empty()) ::unlink(base::WideToUTF8(taskFile_).c_str());
  }
  Raise(UploadEventCancelled, 0);
}

// ---- upload thread ----

void UploadTaskAsync::DoStart(UploadIdentity identity, ZLPassportInfo* passport) {
  // stopping_ is read without the lock; the destructor sets it before anything else.
  if (stopping_) return;
  std::string path;
  {
    base::AutoLock lock(lock_);
    // A start of a job that is completed, already uploading or cancelled does nothing.
    if (status_ == UploadStatusCompleted || status_ == UploadStatusUploading ||
        status_ == UploadStatusCancelled)
      return;
    path = JsonString(JsonMember(doc_, "meta"), "src");
  }
  ++generation_;  // what an earlier start left running stops here
  // The file is looked at off this thread. ContinueStart gets the generation taken here and drops
  // the answer if a start, pause or failure came in between.
  ReadVideoFileFacts(path, runner_,
                     base::Bind(&UploadTaskAsync::ContinueStart, base::Unretained(this),
                                generation_, std::move(identity), passport, path));
}

void UploadTaskAsync::ContinueStart(int generation, const UploadIdentity& identity,
                                    ZLPassportInfo* passport, const std::string& path,
                                    VideoFileFacts facts) {
  if (stopping_ || generation != generation_) return;
  const int64_t size = facts.size;
  if (size < 0) {
    // Reported like any failure, so the queue frees the job's place.
    FailJob(UploadErrorFileMissing, nullptr);
    return;
  }
  if (!facts.opens) {
    FailJob(UploadErrorOpenFile, nullptr);
    return;
  }
  // Raised again, so the requests, reads and ticks of any earlier run are ignored from here on.
  // The per-run state below is reset to match.
  ++generation_;
  // The old run's PrepareAhead and hash replies now return early; left set, these would block the
  // new run's first prepare and hashes.
  prepareScheduled_ = false;
  hashing_.clear();
  identity_ = identity;
  passport_ = passport;
  videoPath_ = path;
  coverUrl_.clear();
  coverWidth_ = coverHeight_ = 0;
  bool changed = false;
  {
    base::AutoLock lock(lock_);
    // Cancelled (or started) while the file was being opened.
    if (status_ == UploadStatusCancelled || status_ == UploadStatusCompleted ||
        status_ == UploadStatusUploading)
      return;
    // With a saved upload, fileSize_ is the size the upload began with. For example, saved
    // 10485760 and now 10485000 fails with UploadErrorOpenFile and keeps the ranges. Without a
    // saved upload, fileSize_ takes the measured size, so the sizes always match.
    RebuildQueueLocked(size);
    changed = fileSize_ != size;
    if (changed) {
      // The saved ranges stay as they are: the job resumes once the file is back.
      status_ = UploadStatusFailed;
      SetErrorLocked(UploadErrorOpenFile, nullptr);
    } else {
      errorCodeText_.clear();
      errorMessage_.clear();
      status_ = UploadStatusUploading;
      meta_ = UploadVideoInfo();
      // meta_ is the copy the upload thread reads for its requests; it is refreshed from the
      // document at every start.
      ReadMetaIntoInfo(JsonMember(doc_, "meta"), meta_);
      // The speed tick starts from the bytes already confirmed, so the first tick counts only new
      // bytes.
      lastTickUploaded_ = uploaded_;
    }
  }
  if (changed) {
    LOG(ERROR) << "the video file changed size since the upload began: " << path;
    Raise(UploadEventStatusChanged, 0);
    return;
  }
  if (!client_) client_.reset(nvane::GetNetvaneFactory()->CreateClient(""));
  // The flow control restarts from its initial state at every start, and blockSize_ follows it.
  flow_.Reset();
  blockSize_ = flow_.blockSize();
  Raise(UploadEventStarted, 0);

  UploadMachineState next = UploadStateSlot;
  {
    base::AutoLock lock(lock_);
    // A saved upload with every range confirmed goes straight to the finish, one with ranges left
    // resumes the blocks, and no upload asks for a slot. For example, uploaded_ 10485760 of
    // fileSize_ 10485760 goes to the finish.
    if (!fileId_.empty()) next = uploaded_ == fileSize_ ? UploadStateFinish : UploadStateBlocks;
  }
  RunState(next);
}

// Called with lock_ held. Restores fileId_, blockUrl_, fileSize_, the queue and uploaded_ from the
// document's "upload" and "incompleteBlocks".
void UploadTaskAsync::RebuildQueueLocked(int64_t actualSize) {
  const Json::Value& upload = JsonMember(doc_, "upload");
  fileId_ = JsonString(upload, "id");
  blockUrl_ = JsonString(upload, "url");
  if (!fileId_.empty() && !IsHttpUrl(blockUrl_)) {
    LOG(WARNING) << "saved block address is not http or https; the upload starts over";
    fileId_.clear();
    blockUrl_.clear();
  }
  const int64_t saved = os::JsonInt64(JsonMember(upload, "size")).value_or(0);
  // The saved size wins over actualSize only with a saved id and a positive size. Load's call
  // passes 0, so a task with no upload shows size 0 until it starts.
  fileSize_ = !fileId_.empty() && saved > 0 ? saved : actualSize;
  // Without an id nothing was granted, so no saved range is kept.
  if (fileId_.empty())
    blocks_.Clear();
  else
    blocks_.Rebuild(JsonMember(doc_, "incompleteBlocks"), fileSize_);
  // The rebuilt queue has nothing in flight, so this is the file size less every saved range.
  const int64_t uploaded = fileId_.empty() ? 0 : blocks_.Uploaded(fileSize_);
  if (uploaded != uploaded_)
    LOG(INFO) << "uploaded size changed: " << uploaded_ << " -> " << uploaded;
  uploaded_ = uploaded;
}

void UploadTaskAsync::DoPause() {
  if (stopping_) return;
  ++generation_;  // stops the tick and the delayed retries
  {
    base::AutoLock lock(lock_);
    if (stopping_) return;  // the client is deleting its requests
    if (pendingJson_) {
      pendingJson_->Cancel();  // its answer, when it comes, is dropped
      pendingJson_ = nullptr;
    }
    // A start step that ran after the pause was asked for made it uploading again.
    if (status_ == UploadStatusUploading) status_ = UploadStatusPaused;
    // preparingToken_ stands for a block whose MD5 is being computed, not for a task, so it is
    // skipped. The cancelled tasks' completions later find their blocks gone from the table.
    for (UploadBlockQueue::Handle request : blocks_.InFlightRequests())
      if (request != &preparingToken_)
        static_cast<nvane::Task*>(const_cast<void*>(request))->Cancel();
    SaveLocked(true, std::wstring());  // blocks in flight or waiting count whole
    // After the save, everything in flight or waiting is queued again whole, so a resume resends
    // it.
    blocks_.ReturnAllToQueue();
    uploaded_ = blocks_.Uploaded(fileSize_);  // what the service holds
  }
  Raise(UploadEventStatusChanged, 0);
}

// Records state_ so that the JSON answer handlers know which request answered. Every state but the
// blocks one raises its phase and sends a single JSON request.
void UploadTaskAsync::RunState(UploadMachineState state) {
  if (stopping_) return;
  state_ = state;
  switch (state) {
    case UploadStateSlot:
      Raise(UploadEventPhase, UploadPhaseRequestSlot);
      SendJson(BuildSlotRequest(settings_.uploadService, identity_, meta_, fileSize_));
      break;
    case UploadStateBlocks:
      // The progress tick is posted with no delay; from then on it posts itself every second until
      // the generation changes.
      PostDelayed("UploadTaskAsync::_stateMachine",
                  base::Bind(&UploadTaskAsync::ProgressTick, base::Unretained(this), generation_),
                  0);
      SendBlocks();
      break;
    case UploadStateFinish: {
      Raise(UploadEventPhase, UploadPhaseFinish);
      std::string fileId;
      {
        base::AutoLock lock(lock_);
        fileId = fileId_;
      }
      SendJson(BuildFinishRequest(settings_.uploadService, fileId));
      break;
    }
    case UploadStateCover:
      Raise(UploadEventPhase, UploadPhaseCover);
      SendJson(
          BuildCoverRequest(settings_.uploadService, identity_, base::WideToUTF8(meta_.cover)));
      break;
    case UploadStateRegister: {
      Raise(UploadEventPhase, UploadPhaseRegister);
      std::string fileId;
      {
        base::AutoLock lock(lock_);
        fileId = fileId_;
      }
      SendJson(BuildRegistrationRequest(settings_.openPlatform, identity_, fileId, meta_, coverUrl_,
                                        coverWidth_, coverHeight_));
      break;
    }
  }
}

// Fills the free slots and schedules hashing ahead, then goes to the finish only when nothing is
// queued, in flight or waiting.
void UploadTaskAsync::SendBlocks() {
  FillSlots();
  SchedulePrepare();
  bool done = false;
  {
    base::AutoLock lock(lock_);
    done = status_ == UploadStatusUploading && blocks_.Done();
  }
  if (done) RunState(UploadStateFinish);
}

void UploadTaskAsync::WatchFileSize() {
  if (sizeCheckGeneration_ == generation_) {  // one look at a time; another follows it
    sizeCheckAgain_ = true;
    return;
  }
  // sizeCheckGeneration_ holds the generation of the look in progress, and OnFileSize sets it back
  // to 0. sizeCheckAgain_ asks for one more look afterwards, so any number of sends cause at most
  // one look plus one follow-up.
  sizeCheckGeneration_ = generation_;
  sizeCheckAgain_ = false;
  ReadVideoFileSize(videoPath_, runner_,
                    base::Bind(&UploadTaskAsync::OnFileSize, base::Unretained(this), generation_));
}

void UploadTaskAsync::OnFileSize(int generation, int64_t size) {
  // A reply of an older generation is dropped. Its sizeCheckGeneration_ then no longer equals
  // generation_, so the next send can start a new look.
  if (stopping_ || generation != generation_) return;
  sizeCheckGeneration_ = 0;
  int64_t expected = 0;
  {
    base::AutoLock lock(lock_);
    if (status_ != UploadStatusUploading) return;
    expected = fileSize_;
  }
  // Any difference fails the job, including -1 for a file that is gone.
  if (size != expected) {
    LOG(ERROR) << "the video file changed size during the upload: " << videoPath_;
    FailJob(UploadErrorOpenFile, nullptr);
    return;
  }
  if (sizeCheckAgain_) WatchFileSize();
}

bool UploadTaskAsync::SlotFree() {
  base::AutoLock lock(lock_);
  // Waiting blocks and the block being hashed hold a slot too. For example, limit 4 with 2 in
  // flight and 2 waiting leaves no slot.
  return blocks_.InFlightCount() + blocks_.WaitingCount() < static_cast<std::size_t>(flow_.limit());
}

UploadTaskAsync::SendResult UploadTaskAsync::FillSlots() {
  // Stops at the first result other than kSent. kReading means a block waits for its hash;
  // kNoBlock means nothing is queued; kStopped means the job stopped or a send failed. kSent means
  // every slot is full.
  while (SlotFree()) {
    const SendResult result = SendNextBlock();
    if (result != SendResult::kSent) return result;
  }
  return SendResult::kSent;
}

UploadTaskAsync::SendResult UploadTaskAsync::SendNextBlock() {
  if (stopping_ || !IsUploading()) return SendResult::kStopped;
  FileBlock block;
  BlockCut cut = BlockCut::kNone;
  {
    base::AutoLock lock(lock_);
    if (status_ != UploadStatusUploading) return SendResult::kStopped;
    // One block at a time waits for its MD5 before it is sent.
    if (blocks_.FindInFlight(&preparingToken_)) return SendResult::kReading;
    cut = blocks_.TakeNext(blockSize_, &block);
    // Counted as in flight while its MD5 is computed.
    if (cut != BlockCut::kNone) blocks_.AddInFlight(&preparingToken_, block);
  }
  if (cut == BlockCut::kNone) return SendResult::kNoBlock;
  // A block prepared earlier already has its MD5 and goes out at once.
  if (!block.md5.empty())
    return UploadBlock(std::move(block)) ? SendResult::kSent : SendResult::kStopped;
  // A prepared block whose MD5 is on its way waits for it.
  if (!Hashing(block)) {
    LogCut(cut, block);  // a prepared block was logged when cut
    HashBlock(block);
  }
  return SendResult::kReading;
}

void UploadTaskAsync::LogCut(BlockCut cut, const FileBlock& block) {
  switch (cut) {
    case BlockCut::kSmall:
      VLOG(5) << "build small block(" << block.offset << ", " << block.size
              << ") for file: " << videoPath_;
      break;
    case BlockCut::kLarge:
      VLOG(5) << "build large block(" << block.offset << ", " << block.size << ") from block("
              << block.offset << ", " << blockSize_ << "...) for file: " << videoPath_;
      break;
    case BlockCut::kWhole:
      VLOG(5) << "build whole block(" << block.offset << ", " << block.size
              << ") for file: " << videoPath_;
      break;
    case BlockCut::kNone:
      break;
  }
}

void UploadTaskAsync::SchedulePrepare() {
  // At most one PrepareAhead is posted at a time. It clears the flag when it runs, even for a
  // stale generation.
  if (prepareScheduled_) return;
  prepareScheduled_ = true;
  PostDelayed("UploadTaskAsync::_prepareAhead",
              base::Bind(&UploadTaskAsync::PrepareAhead, base::Unretained(this), generation_), 0);
}

void UploadTaskAsync::PrepareAhead(int generation) {
  prepareScheduled_ = false;
  if (stopping_ || generation != generation_) return;
  // The blocks to send next are hashed at once, each on its own read, up to
  // as many as may be in flight.
  for (;;) {
    FileBlock block;
    BlockCut cut = BlockCut::kNone;
    {
      base::AutoLock lock(lock_);
      // PreparedCount caps the look-ahead at flow_.limit(). With limit 3 and 3 blocks prepared, no
      // new cut is made until one is taken.
      if (status_ == UploadStatusUploading &&
          blocks_.PreparedCount() < static_cast<std::size_t>(flow_.limit()))
        cut = blocks_.PrepareNext(blockSize_, &block);
    }
    if (cut == BlockCut::kNone) return;
    LogCut(cut, block);
    HashBlock(block);
  }
}

void UploadTaskAsync::HashBlock(const FileBlock& block) {
  // hashing_ lists the ranges whose MD5 is on its way, for Hashing to check. The reply carries the
  // generation, offset and size to find its block again.
  hashing_.emplace_back(block.offset, block.size);
  HashVideoFileRange(videoPath_, block.offset, block.size, runner_,
                     base::Bind(&UploadTaskAsync::OnBlockHashed, base::Unretained(this),
                                generation_, block.offset, block.size));
}

bool UploadTaskAsync::Hashing(const FileBlock& block) const {
  return std::find(hashing_.begin(), hashing_.end(), std::pair(block.offset, block.size)) !=
         hashing_.end();
}

void UploadTaskAsync::OnBlockHashed(int generation, int64_t offset, int64_t size, std::string md5) {
  if (stopping_ || generation != generation_) return;
  const auto range = std::find(hashing_.begin(), hashing_.end(), std::pair(offset, size));
  // Erased before the status check, so a range of this run never stays marked as hashing.
  if (range != hashing_.end()) hashing_.erase(range);
  std::optional<FileBlock> ready;
  bool unreadable = false;
  {
    base::AutoLock lock(lock_);
    if (status_ != UploadStatusUploading) return;
    // A prepared block that cannot be read now is tried again when it is sent.
    if (!blocks_.SetPreparedMd5(offset, size, md5)) {
      FileBlock* taken = blocks_.FindInFlight(&preparingToken_);
      // Offset, size and the empty MD5 must all match, so a reply for a dropped or re-cut range
      // never fills in another block.
      if (taken && taken->offset == offset && taken->size == size && taken->md5.empty()) {
        // An empty MD5 means the range could not be read. The block goes back to the front, and
        // the job fails.
        if (md5.empty()) {
          blocks_.PushFront(*blocks_.TakeInFlight(&preparingToken_));
          unreadable = true;
        } else {
          taken->md5 = md5;
          ready = *taken;
        }
      }
    }
  }
  if (unreadable) {
    FailJob(UploadErrorOpenFile, nullptr);
    return;
  }
  // Once this block is sent, the placeholder is gone, so FillSlots can send the blocks that queued
  // up behind it.
  if (ready && UploadBlock(std::move(*ready))) FillSlots();
  SchedulePrepare();
}

bool UploadTaskAsync::UploadBlock(FileBlock block) {
  // Every send asks for a size look; WatchFileSize coalesces overlapping ones.
  WatchFileSize();
  // `sent` counts only the current attempt, so a retried block starts again at 0.
  block.sent = 0;
  HttpRequestSpec spec;
  {
    base::AutoLock lock(lock_);
    // The address and id are read under the lock, because Cancel clears the id on another thread.
    spec = BuildBlockRequest(blockUrl_, fileId_, videoPath_, block);
  }
  nvane::Task* task = CreateTask(client_.get(), spec);
  // The completion runs on this thread's loop; progress arrives through the second callback.
  task->SetCallbackOnLoop(base::Bind(&UploadTaskAsync::OnBlockDone, base::Unretained(this)),
                          base::MessageLoop::current());
  task->SetProgressCallback(base::Bind(&UploadTaskAsync::OnBlockProgress, base::Unretained(this)),
                            0);
  flow_.OnSending(NowMs());
  {
    base::AutoLock lock(lock_);
    // The placeholder that held the slot while the MD5 was computed is replaced by the task.
    blocks_.TakeInFlight(&preparingToken_);
    blocks_.AddInFlight(task, block);
  }
  // A task that does not start puts its block back at the front whole and is deleted; the false
  // result makes FillSlots stop.
  if (task->Start()) return true;
  {
    base::AutoLock lock(lock_);
    if (auto back = blocks_.TakeInFlight(task)) blocks_.PushFront(std::move(*back));
  }
  delete task;
  return false;
}

void UploadTaskAsync::OnBlockProgress(nvane::Task* task, int64_t sent, int64_t) {
  const int64_t now = NowMs();
  // The flow control hears of every acknowledgement; the block's own count is kept only when a
  // listener shows progress.
  flow_.OnAcknowledged(sent, now);
  if (!listener_) return;
  base::AutoLock lock(lock_);
  if (FileBlock* block = blocks_.FindInFlight(task)) {
    block->sent += sent;
    // movedMs feeds the stall rule: a block quiet for kStalledMs counts none of its sent bytes on
    // the bar.
    block->movedMs = now;
  }
}

void UploadTaskAsync::OnBlockDone(nvane::Task* task) {
  // The task is deleted when this returns, whatever the outcome.
  const std::unique_ptr<nvane::Task> owned(task);
  std::optional<FileBlock> block;
  {
    base::AutoLock lock(lock_);
    // A block that left the table (a pause took it back) is not touched again.
    block = blocks_.TakeInFlight(task);
    if (!block) return;
    // The job stopped while the block ran, but the block is still in the table, so it goes back to
    // the front.
    if (status_ != UploadStatusUploading) {
      blocks_.PushFront(std::move(*block));
      return;
    }
  }
  Json::Value answer;
  const bool transferred = TransferSucceeded(task);
  const bool timedOut = task->GetError() == nvane::kTimeout;
  const int result = CheckReply(task, &answer);
  // A closed upload is checked before any other refusal, because resending cannot help it.
  if (result == UploadErrorRefused && IsUploadClosedAnswer(answer)) {
    OnUploadClosed(std::move(*block), answer);
    return;
  }
  if (result != 0) {
    OnBlockFailed(std::move(*block), result, result == UploadErrorRefused ? &answer : nullptr,
                  timedOut);
    return;
  }
  // An accepted reply still fails when the transport or the status did not pass.
  if (!transferred) {
    OnBlockFailed(std::move(*block), UploadErrorNoAnswer, nullptr, timedOut);
    return;
  }
  // The service's MD5 of the range must equal the one sent. A mismatch resends the block and never
  // counts as a timeout.
  if (JsonString(answer, "range_md5") != block->md5) {
    OnBlockFailed(std::move(*block), UploadErrorBadAnswer, nullptr, false);
    return;
  }
  {
    base::AutoLock lock(lock_);
    // Every confirmation saves the ranges still unconfirmed, so a later start resends only those.
    SaveLocked(true, std::wstring());
  }
  if (failures_ > 0) {
    failures_ = 0;
    // Code 1 tells the listener that sending works again after failures.
    Raise(UploadEventNetwork, 1);
  }
  // OnConfirmed returning true makes FollowFlow log the plan and take up its block size.
  if (flow_.OnConfirmed(NowMs())) FollowFlow();
  const SendResult sent = FillSlots();
  SchedulePrepare();
  // Only when no block was left to send can the job be done; kSent and kReading mean work remains.
  if (sent != SendResult::kNoBlock) return;
  bool done = false;
  {
    base::AutoLock lock(lock_);
    done = status_ == UploadStatusUploading && blocks_.Done();
  }
  if (done) RunState(UploadStateFinish);
}

void UploadTaskAsync::OnBlockFailed(FileBlock block, int error, const Json::Value* answer,
                                    bool timedOut) {
  SetError(error, answer);
  ++failures_;
  block.sent = 0;
  // Only a timeout is passed to OnTimeout, which may lower the parallel limit; the lowering is
  // logged.
  if (timedOut && flow_.OnTimeout())
    LOG(WARNING) << "blocks in flight reduced to " << flow_.limit()
                 << " after repeated timeouts for file: " << videoPath_;
  flow_.OnFailed();
  // A failure while blocks are larger than the minimum takes flow_'s block size after OnFailed and
  // re-cuts the prepared blocks.
  if (blockSize_ > kMinBlockSize) {
    VLOG(5) << "reduce block size to min during upload fails at " << block.offset
            << " for file: " << videoPath_;
    Raise(UploadEventNetwork, 0);
    blockSize_ = flow_.blockSize();
    base::AutoLock lock(lock_);
    blocks_.DropPrepared();  // cut anew at the new size
  }
  if (block.size > kMinBlockSize) {
    // Re-cut at once into pieces of at most the minimum size.
    {
      base::AutoLock lock(lock_);
      blocks_.PushFront(std::move(block));
    }
    TakeBackBytes();
    FillSlots();
    return;
  }
  // Kept with the unconfirmed ranges while it waits for its retry.
  uint64_t ticket = 0;
  {
    base::AutoLock lock(lock_);
    // The ticket names this block for its retry. If a pause or failure returns the waiting blocks
    // first, the retry finds no block or returns on the generation.
    ticket = blocks_.AddWaiting(std::move(block));
  }
  // Recomputed at once, so the bar drops the failed block's bytes.
  TakeBackBytes();
  // After kRetryDelaySeconds the retry runs, but only if the generation is unchanged.
  PostDelayed("UploadTaskAsync::_cbUploadFileBlock",
              base::Bind(&UploadTaskAsync::RetryBlock, base::Unretained(this), ticket, generation_),
              kRetryDelaySeconds);
}

void UploadTaskAsync::OnUploadClosed(FileBlock block, const Json::Value& answer) {
  SetError(UploadErrorRefused, &answer);
  ++generation_;  // the blocks' retries, reads and ticks stop here
  {
    base::AutoLock lock(lock_);
    // Checked under the lock as in DoPause, because the client may be deleting its tasks.
    if (stopping_ || status_ != UploadStatusUploading) return;
    // The refused block goes back first, then every other task is cancelled and returned, so the
    // queue again holds every unconfirmed range.
    blocks_.PushFront(std::move(block));
    for (UploadBlockQueue::Handle request : blocks_.InFlightRequests())
      if (request != &preparingToken_)
        static_cast<nvane::Task*>(const_cast<void*>(request))->Cancel();
    blocks_.ReturnAllToQueue();
  }
  LOG(WARNING) << "the service takes no more blocks of this upload; no block is sent again: "
               << videoPath_;
  // The finish tells a completed upload (the video is then registered) from
  // a cancelled one (the job fails).
  RunState(UploadStateFinish);
}

void UploadTaskAsync::FollowFlow() {
  LOG(INFO) << "blocks in flight: " << flow_.limit() << ", block size: " << flow_.blockSize()
            << " at " << flow_.Rate(NowMs()) << " bytes/s for file: " << videoPath_;
  // Only a real change of size drops the prepared blocks and their hashes.
  if (flow_.blockSize() == blockSize_) return;
  blockSize_ = flow_.blockSize();
  base::AutoLock lock(lock_);
  blocks_.DropPrepared();  // cut anew at the new size
}

void UploadTaskAsync::TakeBackBytes() {
  int64_t uploaded = 0;
  int64_t total = 0;
  {
    base::AutoLock lock(lock_);
    // uploaded_ is recomputed with the stall rule and reported at once.
    uploaded = uploaded_ = blocks_.Uploaded(fileSize_, NowMs() - kStalledMs);
    total = fileSize_;
  }
  // Lowered so the next tick counts only bytes above the new value. For example, with the last
  // tick at 5000000 and now 4000000, a tick at 4500000 reports 500000 rather than 0.
  lastTickUploaded_ = std::min(lastTickUploaded_, uploaded);
  RaiseWith(static_cast<uint64_t>(uploaded), static_cast<uint64_t>(total), UploadEventPhase,
            UploadPhaseBlocks);
}

void UploadTaskAsync::RetryBlock(uint64_t ticket, int generation) {
  if (stopping_ || generation != generation_ || !IsUploading()) return;
  std::optional<FileBlock> block;
  {
    base::AutoLock lock(lock_);
    if (status_ != UploadStatusUploading) return;
    block = blocks_.TakeWaiting(ticket);
    // There is no block when a pause or failure has already put it back in the queue.
    if (!block) return;
    // Its place was taken away (fewer blocks in flight now): it goes first
    // when one is free.
    if (blocks_.InFlightCount() + blocks_.WaitingCount() >=
        static_cast<std::size_t>(flow_.limit())) {
      blocks_.PushFront(std::move(*block));
      return;
    }
  }
  UploadBlock(std::move(*block));
}

void UploadTaskAsync::SendJson(const HttpRequestSpec& spec) {
  nvane::Task* task = CreateTask(client_.get(), spec);
  task->SetCallbackOnLoop(base::Bind(&UploadTaskAsync::OnJsonDone, base::Unretained(this)),
                          base::MessageLoop::current());
  // Only one JSON request is pending at a time. OnJsonDone ignores any task that is no longer
  // pendingJson_.
  pendingJson_ = task;
  if (!task->Start()) {
    pendingJson_ = nullptr;
    delete task;
  }
}

void UploadTaskAsync::OnJsonDone(nvane::Task* task) {
  const std::unique_ptr<nvane::Task> owned(task);
  // An answer of an earlier start, or one that a pause cancelled.
  if (task != pendingJson_) return;
  pendingJson_ = nullptr;
  // Answers that arrive after a pause, failure or cancel do nothing more.
  if (!IsUploading()) return;
  const bool transferred = TransferSucceeded(task);
  Json::Value answer;
  const int result = CheckReply(task, &answer);
  // The service's own code and message are kept only for a refusal.
  if (result != 0) SetError(result, result == UploadErrorRefused ? &answer : nullptr);
  // Code 1 reports a transfer that reached the service, and 0 one that did not.
  Raise(UploadEventNetwork, transferred ? 1 : 0);
  if (transferred && result == 0) {
    OnJsonAccepted(answer);
    return;
  }
  switch (state_) {
    case UploadStateSlot:
      if (!transferred) {
        // With no transfer, the same request is sent again after kRetryDelaySeconds.
        RepeatStateLater(UploadStateSlot);
      } else {
        // A refused slot fails the job. The daily limit is set first, and FailJob with
        // UploadErrorNone keeps it, because SetErrorLocked ignores UploadErrorNone.
        if (JsonString(answer, "code") == kDailyLimitCode) SetError(UploadErrorDailyLimit, nullptr);
        FailJob(UploadErrorNone, nullptr);
      }
      break;
    case UploadStateFinish:
    case UploadStateRegister:
      if (!transferred)
        RepeatStateLater(state_);
      else if (state_ == UploadStateFinish && IsUploadClosedAnswer(answer))
        FailJob(UploadErrorClosed, &answer);
      else
        FailJob(UploadErrorNone, nullptr);
      break;
    case UploadStateCover:  // the video is registered without a cover
      RunState(UploadStateRegister);
      break;
    case UploadStateBlocks:
      break;
  }
}

void UploadTaskAsync::OnJsonAccepted(const Json::Value& answer) {
  switch (state_) {
    case UploadStateSlot: {
      std::string fileId;
      std::string blockUrl;
      if (!ReadSlotGrant(answer, &fileId, &blockUrl)) {
        LOG(ERROR) << "slot answer without a file id or an http(s) block address";
        FailJob(UploadErrorBadAnswer, nullptr);
        return;
      }
      // totalUpload on the passport record rises for each granted slot and each uploaded cover.
      if (passport_) ++passport_->totalUpload;
      {
        base::AutoLock lock(lock_);
        fileId_ = fileId;
        blockUrl_ = blockUrl;
        // A new grant starts the whole file over: one range, nothing uploaded. It is saved at
        // once, so a later start reuses the grant.
        blocks_.Reset(fileSize_);
        uploaded_ = 0;
        SaveLocked(true, std::wstring());
      }
      VLOG(8) << "split_upload_request success, url: " << blockUrl << ", id: " << fileId;
      RunState(UploadStateBlocks);
      break;
    }
    case UploadStateFinish:
      // The cover is looked at before choosing between the cover upload and the registration.
      LookAtCover();
      break;
    case UploadStateCover:
      if (passport_) ++passport_->totalUpload;
      // An answer without this address leaves coverUrl_ empty, and the registration then sends no
      // cover fields.
      coverUrl_ = JsonString(JsonMember(answer, "data"), "httpInnerUrl");
      RunState(UploadStateRegister);
      break;
    case UploadStateRegister: {
      {
        base::AutoLock lock(lock_);
        if (status_ != UploadStatusUploading) return;  // paused or cancelled meanwhile
        status_ = UploadStatusCompleted;
      }
      Raise(UploadEventStatusChanged, 0);
      break;
    }
    case UploadStateBlocks:
      break;
  }
}

void UploadTaskAsync::LookAtCover() {
  // Measured only where the editor's pictures are at hand.
  trimora::EditEngineFactory* engine = GetEditEngineFactory();
  // The cover is measured only when an edit engine offers an image cache; otherwise width and
  // height stay 0.
  const bool measure = engine && engine->GetService<trimora::ImageCache>();
  ReadCoverFacts(base::WideToUTF8(meta_.cover), measure, runner_,
                 base::Bind(&UploadTaskAsync::OnCoverFacts, base::Unretained(this), generation_));
}

void UploadTaskAsync::OnCoverFacts(int generation, CoverFacts facts) {
  if (stopping_ || generation != generation_ || !IsUploading()) return;
  coverWidth_ = facts.width;
  coverHeight_ = facts.height;
  // A missing cover goes straight to the registration, which then carries no cover.
  RunState(facts.exists ? UploadStateCover : UploadStateRegister);
}

void UploadTaskAsync::RepeatStateLater(UploadMachineState state) {
  // The generation bound here makes a pause, failure or new start drop the repeat.
  PostDelayed(
      "UploadTaskAsync::_cbHttpCommon",
      base::Bind(&UploadTaskAsync::RunStateIfCurrent, base::Unretained(this), state, generation_),
      kRetryDelaySeconds);
}

void UploadTaskAsync::RunStateIfCurrent(UploadMachineState state, int generation) {
  if (stopping_ || generation != generation_ || !IsUploading()) return;
  RunState(state);
}

void UploadTaskAsync::ProgressTick(int generation) {
  if (stopping_ || generation != generation_) return;
  // Posted before any work and bound to the same generation, so a pause or failure ends the chain.
  PostDelayed("UploadTaskAsync::_progressDaemon",
              base::Bind(&UploadTaskAsync::ProgressTick, base::Unretained(this), generation), 1);
  int64_t uploaded = 0;
  int64_t total = 0;
  {
    base::AutoLock lock(lock_);
    uploaded = uploaded_ = blocks_.Uploaded(fileSize_, NowMs() - kStalledMs);
    total = fileSize_;
  }
  VLOG(5) << "upload progress: " << uploaded;
  RaiseWith(static_cast<uint64_t>(uploaded), static_cast<uint64_t>(total), UploadEventPhase,
            UploadPhaseBlocks);
  // The bytes gained since the last tick, never negative. For example, 6291456 now after 5242880
  // gives 1048576 for this second.
  const int64_t added = std::max<int64_t>(0, uploaded - lastTickUploaded_);
  lastTickUploaded_ = uploaded;
  RaiseWith(static_cast<uint64_t>(added), static_cast<uint64_t>(total), UploadEventSpeed, 4);
}

void UploadTaskAsync::FailJob(int error, const Json::Value* answer) {
  // Set before the lock is taken; UploadErrorNone leaves an earlier error in place.
  SetError(error, answer);
  // Stops every pending retry, read and tick of this run.
  ++generation_;
  {
    base::AutoLock lock(lock_);
    if (stopping_) return;  // the client is deleting its requests
    if (pendingJson_) {
      pendingJson_->Cancel();
      pendingJson_ = nullptr;
    }
    // A cancelled job keeps its status and is not saved.
    if (status_ == UploadStatusCancelled) return;
    status_ = UploadStatusFailed;
    for (UploadBlockQueue::Handle request : blocks_.InFlightRequests())
      if (request != &preparingToken_)
        static_cast<nvane::Task*>(const_cast<void*>(request))->Cancel();
    blocks_.ReturnAllToQueue();
    uploaded_ = blocks_.Uploaded(fileSize_);
    // Saved after the return to the queue, so a later start resumes from what the service has
    // confirmed.
    SaveLocked(true, std::wstring());
  }
  Raise(UploadEventStatusChanged, 0);
}

void UploadTaskAsync::PostDelayed(const char* name, base::Closure task, int seconds) {
  // A delay of 0 posts the task without waiting.
  runner_->PostDelayedTask(Here(name), std::move(task), base::TimeDelta::FromSeconds(seconds));
}

// ---- any thread ----

bool UploadTaskAsync::IsUploading() {
  base::AutoLock lock(lock_);
  return status_ == UploadStatusUploading;
}

void UploadTaskAsync::Raise(UploadEventSource kind, int code) {
  uint64_t uploaded = 0;
  uint64_t total = 0;
  {
    // Raise takes lock_ itself, so every caller here calls it with the lock released.
    base::AutoLock lock(lock_);
    uploaded = static_cast<uint64_t>(uploaded_);
    total = static_cast<uint64_t>(fileSize_);
  }
  RaiseWith(uploaded, total, kind, code);
}

void UploadTaskAsync::RaiseWith(uint64_t uploaded, uint64_t total, UploadEventSource kind,
                                int code) {
  // A job without a listener raises nothing.
  if (listener_) listener_->onEvent(uploaded, total, kind, code, this, id_);
}

void UploadTaskAsync::SetError(int code, const Json::Value* answer) {
  base::AutoLock lock(lock_);
  SetErrorLocked(code, answer);
}

void UploadTaskAsync::SetErrorLocked(int code, const Json::Value* answer) {
  // UploadErrorNone never clears or replaces an error.
  if (code == UploadErrorNone) return;
  errorCode_ = code;
  // With a service reply, the code text is the service's own code. The message is the service's
  // msg only for a plain refusal; a refused finish marked closed shows the job's own text beside
  // the service's code.
  if (answer && answer->isObject()) {
    errorCodeText_ = AnswerText(*answer, "code");
    // The service's words, unless the job has its own for the case.
    errorMessage_ = code == UploadErrorRefused ? AnswerText(*answer, "msg") : ErrorMessage(code);
    LOG(INFO) << "http request failed, code: " << errorCodeText_ << ", msg: " << errorMessage_;
    return;
  }
  // Without a reply, the code text is the job's own error number in decimal.
  errorCodeText_ = std::to_wstring(code);
  errorMessage_ = ErrorMessage(code);
  LOG(INFO) << "upload task error: " << errorMessage_;
}
