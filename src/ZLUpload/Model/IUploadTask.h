// One upload job as the pages and the task manager see it, and the events it
// reports.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// What IUploadTask::GetStatus returns.
enum UploadTaskStatus : int {
  UploadStatusWaiting = 0,
  UploadStatusUploading = 1,
  UploadStatusPaused = 2,
  UploadStatusCompleted = 3,
  UploadStatusFailed = 4,
  UploadStatusCancelled = 5,
};

// The kind of an event.
enum UploadEventSource : int {
  UploadEventStarted = 0,        // the job started uploading
  UploadEventStatusChanged = 1,  // read the status with GetStatus
  UploadEventPhase = 2,          // code: UploadPhase
  UploadEventReset = 3,          // reset, or asks to be redrawn
  UploadEventCancelled = 4,
  UploadEventUnused = 5,
  UploadEventNetwork = 6,  // code: 1 the transfer succeeded, 0 it failed
  UploadEventSpeed = 7,    // code 4; "uploaded" is the bytes sent since the previous one
};

// The code of UploadEventPhase.
enum UploadPhase : int {
  UploadPhaseRequestSlot = 3,
  UploadPhaseBlocks = 4,  // every progress tick
  UploadPhaseFinish = 5,
  UploadPhaseCover = 7,
  UploadPhaseRegister = 8,
};

enum UploadErrorCode : int {
  UploadErrorNone = 0,
  UploadErrorParseTaskFile = 1,
  UploadErrorFileMissing = 2,
  UploadErrorOpenFile = 3,  // also: the file changed size during the upload
  UploadErrorDailyLimit = 4,
  UploadErrorRefused = 5,
  UploadErrorNoAnswer = 6,
  UploadErrorBadAnswer = 7,
  UploadErrorRetryLater = 8,
  UploadErrorClosed = 9,  // the service closed or cancelled the upload
};

class IUploadTask;

class IUploadEventListener {
 public:
  virtual ~IUploadEventListener() = default;
  // `job` raised the event; `jobId` is its id. Events that cross threads may
  // arrive after their job was destroyed: receivers find jobs by `jobId` and
  // never use `job` without finding it first (the task manager hands the UI
  // listener the listed job of that id, or null).
  virtual void onEvent(uint64_t uploaded, uint64_t total, UploadEventSource kind, int code,
                       IUploadTask* job, int jobId) = 0;
};

class IUploadTask {
 public:
  // Stops the job's thread (waiting for it) and its requests.
  virtual ~IUploadTask() = default;
  virtual bool SetTaskFile(const std::wstring& path) = 0;
  virtual bool Load(const std::wstring& path) = 0;
  // Writes the task file; with `withBlocks` the unconfirmed ranges too. A
  // non-empty `subFolder` is relative to the task file's folder
  // ("../uploaded"). A cancelled job writes nothing.
  virtual void Save(bool withBlocks, const std::wstring& subFolder) = 0;
  // 0 when the task file is gone (or never was), else why it could not be
  // removed (errno).
  virtual int DeleteTaskFile() = 0;
  virtual void Reset() = 0;
  virtual void NotifyChanged() = 0;
  virtual int GetId() = 0;
  virtual int GetStatus() = 0;
  virtual std::wstring GetErrorCode() = 0;
  virtual std::wstring GetErrorMessage() = 0;
  // A copy of the task document (the upload thread may rewrite it meanwhile).
  virtual Json::Value GetJson() = 0;
  virtual std::wstring GetSrc() = 0;
  virtual bool MergeJson(const Json::Value& value) = 0;
  virtual bool Start() = 0;
  virtual bool Pause() = 0;
  virtual void Cancel() = 0;
  // The UploadErrorCode last set (0 = none).
  virtual int GetLastError() = 0;
};
