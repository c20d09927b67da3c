// The requests of the upload service and the open interface, field by field,
// and how their answers are read.
//
// Builders return a plain description of the request (HttpRequestSpec), so
// that tests can read it; CreateTask turns it into a task of the HTTP library.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>

#include "ZLUpload/Model/UploadBlockQueue.h"
#include "ZLUpload/Model/UploadVideoInfo.h"

namespace nvane {
class Client;
class Task;
}  // namespace nvane

// Installation settings the upload plug-in reads ("fixedConfig.json").
struct UploadSettings {
  std::string uploadService;  // base addresses: scheme and host
  std::string openPlatform;
  std::string accountService;
  std::string privilegeService;
  std::string staticDownloadHost;
  std::string clientId;  // of the open interface's person authorisation
  std::string clientSecret;
  std::string privilegeKey;                             // signing constant of the privilege request
  int blockParallel = 1;                                // "upload"/"blockParallel" clamped to 1..10
  int64_t blockSize = UploadBlockQueue::kMinBlockSize;  // "upload"/"blockSizeMB" clamped to 1..50

  // From the registered settings object (UI thread); defaults without one.
  static UploadSettings Read();
};

// What requests carry about the user and the installation; taken on the UI
// thread from the shared records.
struct UploadIdentity {
  std::string accessToken;
  std::string userId;
  std::string dfp;
  std::string clientId;
  std::string version;

  static UploadIdentity Current();
};

struct HttpRequestSpec {
  enum class Body { kNone, kRaw, kForm, kMultipart, kFileRange };

  std::string url;
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;
  Body body = Body::kNone;
  std::string raw;
  std::map<std::string, std::string> fields;  // the form, or the multipart fields
  std::map<std::string, std::string> files;   // multipart: part name -> local path
  std::string filePath;                       // kFileRange
  int64_t offset = 0;
  int64_t length = 0;
  int timeout = 0;  // seconds; 0 leaves the library's default
  int flags = 0;
};

// A task of `client` for the request; the caller sets the handlers and sends it.
nvane::Task* CreateTask(nvane::Client* client, const HttpRequestSpec& spec);

// The part of a path after its last separator ('/' or '\'), trailing
// separators stripped first.
std::string FileNameOf(const std::string& path);
// The part of the file name after its last '.', empty when it has none.
std::string ExtensionOf(const std::string& path);
// Tags separated by spaces, as the open interface wants them: by ';'.
std::string TagsForService(const std::string& tags);
bool IsHttpUrl(const std::string& url);

HttpRequestSpec BuildSlotRequest(const std::string& uploadService, const UploadIdentity& identity,
                                 const UploadVideoInfo& info, int64_t fileSize);
HttpRequestSpec BuildBlockRequest(const std::string& blockUrl, const std::string& fileId,
                                  const std::string& videoPath, const FileBlock& block);
HttpRequestSpec BuildFinishRequest(const std::string& uploadService, const std::string& fileId);
HttpRequestSpec BuildCoverRequest(const std::string& uploadService, const UploadIdentity& identity,
                                  const std::string& coverPath);
// `coverUrl` empty: no "img_url" and no "extend".
HttpRequestSpec BuildRegistrationRequest(const std::string& openPlatform,
                                         const UploadIdentity& identity, const std::string& fileId,
                                         const UploadVideoInfo& info, const std::string& coverUrl,
                                         int coverWidth, int coverHeight);
HttpRequestSpec BuildCancelRequest(const std::string& uploadService, const std::string& fileId);
// The change of a published video. Policy 3 (password) with an empty
// password is sent as policy 0; other policies send an empty password.
HttpRequestSpec BuildChangeRequest(const std::string& openPlatform, const UploadIdentity& identity,
                                   const std::string& fileId, int category, int behaviour,
                                   const std::string& title, const std::string& tags,
                                   const std::string& description, int policy,
                                   const std::string& password);

// The transfer completed and the HTTP status lies in 200..300.
bool TransferSucceeded(int error, int status);
bool TransferSucceeded(nvane::Task* task);
// 0 when the answer is a service reply with "code" "A00000"; otherwise
// UploadErrorNoAnswer (no text, or empty), UploadErrorBadAnswer (not JSON) or
// UploadErrorRefused (another code). `answer` gets the parsed reply. `text`
// is null when the answer was not text.
int CheckReplyText(const std::string* text, Json::Value* answer);
int CheckReply(nvane::Task* task, Json::Value* answer);

// A refusal that says the upload can take nothing more: it was closed or
// cancelled ("A00014"), or the service knows no such upload ("A00102").
// Sending again never helps.
bool IsUploadClosedAnswer(const Json::Value& answer);
// The grant of a slot answer: "data"."file_id" and "data"."upload_url"; false
// when either is missing or the address is not http or https.
bool ReadSlotGrant(const Json::Value& answer, std::string* fileId, std::string* blockUrl);
