// Asynchronous and blocking HTTP on libcurl (namespace nvane).
//
//   nvane::Factory* factory = nvane::GetNetvaneFactory();
//   factory->Init();
//   std::unique_ptr<nvane::Client> client(factory->CreateClient("web"));
//   nvane::Task* task = client->CreateTask("https://host/path", {{"k", "v"}});
//   task->SetCallbackOnLoop(base::Bind(&Page::OnAnswer, weak), base::MessageLoop::current());
//   client->Send(task);
//
// Requests of the asynchronous clients run on one library thread that drives
// libcurl's multi interface. A request without a body is a GET; SetBody,
// SetPostForm, SetMultipartForm and SetUploadFile make it a POST (the last one
// set wins). Only http and https are spoken, for redirects too, and TLS
// peer and host verification is always on.
//
// Ownership of a task: the caller owns it until it is sent. A sent task that
// has a completion handler belongs to that handler, which deletes it; a sent
// task without one (or whose client was stopped first) is deleted by the
// library when it ends. A task of the blocking client stays with its caller.
//
// Timeouts: SetTimeout(seconds) bounds the connection set-up and any stall,
// a stretch in which no byte arrives and the peer acknowledges none of the
// bytes sent; a long transfer that keeps moving never times out. A body
// waiting in the socket's send queue is not moving: on a slow link the whole
// body can sit there long after it was handed over. A body sent from a file
// (SetUploadFile) has a connection of its own, watched more closely: every
// byte the peer acknowledges or sends (the TLS handshake included) is
// movement, a stall must also outlast TCP's own retransmission back-off (a
// slow link behind a queue that drops goes quiet for longer than 15 s while
// alive), its set-up may take at least a minute, and when it ends with part
// of the body still queued, the connection is reset so that the kernel drops
// those bytes instead of sending them beside the next attempt. Without a call
// the asynchronous clients allow 60 seconds and the blocking client 15.
//
// Log lines carry the method, scheme, host, path, status, error and time of a
// request; never its query, body, headers or cookies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/fundo/callback.h"

namespace base {
class DictionaryValue;
class MessageLoop;
}  // namespace base

namespace nvane {

// GetError() values: 0 on success, otherwise libcurl's error numbers; the
// ones callers act on are named here.
enum Error : int {
  kPending = -1,  // the task has not ended yet
  kOk = 0,
  kUnsupportedProtocol = 1,  // not http or https, also after a redirect
  kBadUrl = 3,
  kCouldNotResolveHost = 6,
  kCouldNotConnect = 7,
  kPartialFile = 18,  // the connection ended before the whole answer
  kWriteError = 23,   // the save file could not be written
  kReadError = 26,    // the upload file could not be read
  kTimeout = 28,      // connection set-up or a stall took too long
  kCancelled = 42,
  kTooManyRedirects = 47,
  kSendError = 55,
  kRecvError = 56,
  kPeerFailedVerification = 60,  // certificate not trusted or not for this host
  kAnswerTooLarge = 63,          // an answer kept in memory passed kMaxAnswerInMemory
};

// The most an answer kept in memory may hold; larger ones need a save file.
inline constexpr std::size_t kMaxAnswerInMemory = std::size_t{32} << 20;

// Flags for Task::SetFlags.
enum Flags : int {
  kFlagNone = 0,
  kFlagNoRedirect = 1 << 0,  // hand a redirect answer over instead of following it
};

// The answer of a finished task; cast it to the kind the caller expects.
// An answer kept in memory is a ResponseAsString, a ResponseAsJson and a
// ResponseContentType;
// an answer saved to a file is a ResponseAsFile.
class Reader {
 public:
  virtual ~Reader() = default;
};

class ResponseAsString : public virtual Reader {
 public:
  virtual const std::string& GetString() const = 0;
};

class ResponseAsJson : public virtual Reader {
 public:
  // The body as a JSON object; null when it is not one. Owned by the reader.
  virtual base::DictionaryValue* GetJson() = 0;
};

// The media type the server gave ("Content-Type", parameters included);
// empty when it gave none. Every in-memory answer is one.
class ResponseContentType : public virtual Reader {
 public:
  virtual const std::string& GetContentType() const = 0;
};

class ResponseAsFile : public virtual Reader {
 public:
  virtual const std::string& GetFilePath() const = 0;
};

class Task;

// Runs once when the task has ended (success, failure or cancel).
using CompletionHandler = base::Callback<void(Task* task)>;
// Download: bytes received so far. Upload: bytes of the body the peer has
// acknowledged since the previous call (not those still queued to be sent).
// `total` is the expected size, 0 when unknown.
using ProgressHandler = base::Callback<void(Task* task, int64_t done, int64_t total)>;

class Task {
 public:
  // Deleting a running task stops it; its handlers do not run.
  virtual ~Task() = default;

  virtual void SetTimeout(int seconds) = 0;
  // Names and values holding a line break are dropped.
  virtual void SetHeaders(const std::map<std::string, std::string>& headers) = 0;
  virtual void SetBody(const std::string& body) = 0;
  // An application/x-www-form-urlencoded body.
  virtual void SetPostForm(const std::map<std::string, std::string>& fields) = 0;
  // A multipart/form-data body; `files` maps a part name to a local path,
  // which is streamed from disk.
  virtual void SetMultipartForm(const std::map<std::string, std::string>& fields,
                                const std::map<std::string, std::string>& files) = 0;
  // That byte range of the file is the body, read piece by piece while it is
  // sent. The range must lie inside the file. The file is opened and read on
  // a thread of its own, never on the library thread, and no request goes
  // out before it opened: a file that hangs (a dead network mount) holds up
  // only this task, which then ends by its timeout or a cancel; the read
  // still waiting is left behind and ends on its own.
  virtual void SetUploadFile(const std::string& path, int64_t offset, int64_t length) = 0;
  // The answer body goes to this file (created or truncated when the request
  // starts) instead of memory.
  virtual void SetSaveFile(const std::string& path) = 0;
  virtual void SetFlags(int flags) = 0;
  virtual void SetUserData(void* data) = 0;

  // The completion handler runs on the library thread.
  virtual void SetCallback(CompletionHandler handler) = 0;
  // The completion handler is posted to `loop`; a null loop clears the
  // handler. When the loop is gone by then, the task is deleted unrun.
  virtual void SetCallbackOnLoop(CompletionHandler handler, base::MessageLoop* loop) = 0;
  // `download` 1 reports received bytes, 0 sent bytes. Progress runs where
  // the completion handler runs (the library thread when there is none), a
  // few times a second at most, and always before the completion.
  virtual void SetProgressCallback(ProgressHandler handler, int download) = 0;

  // Sends the task on the client that made it, as Client::Send does.
  virtual bool Start() = 0;
  // Aborts a running task; it then ends with kCancelled. Safe from any thread.
  virtual void Cancel() = 0;

  virtual int GetError() const = 0;
  // The HTTP status of the (last) answer; 0 when none arrived.
  virtual int GetStatusCode() const = 0;
  // The address with its query.
  virtual const std::string& GetUrl() const = 0;
  virtual void* GetUserData() const = 0;
  // Null until the task has ended.
  virtual Reader* GetReader() = 0;
};

class Client {
 public:
  // Stops the client first.
  virtual ~Client() = default;

  // A new task for `url` with the query pairs appended (escaped); owned by the caller.
  virtual Task* CreateTask(const std::string& url,
                           const std::map<std::string, std::string>& query) = 0;
  // Asynchronous clients: starts the task and returns at once; true when the
  // task was taken (it ends later, possibly with an error). False when it was
  // not (not made by this client, already running, client stopped, library
  // not started): the caller keeps it.
  // The blocking client: returns when the task has ended; true when the
  // transfer completed (any HTTP status). The caller keeps the task.
  virtual bool Send(Task* task) = 0;
  // Cancels every task of the client: no handler of it runs once Stop has
  // returned, and nothing more is posted for it. Later sends fail.
  virtual void Stop() = 0;
  virtual const std::string& GetName() const = 0;
};

class Factory {
 public:
  // Starts the library thread; true when it runs (also when it already did).
  virtual bool Init() = 0;
  // Ends every running request without calling its handlers and stops the
  // library thread. Clients stay valid; their later sends fail.
  virtual void Uninit() = 0;
  // An asynchronous client; the caller deletes it.
  virtual Client* CreateClient(const std::string& name) = 0;
  // The blocking client, owned by the factory.
  virtual Client* GetSyncClient() = 0;
  // Certificates to trust in place of the system's (a PEM file); empty goes
  // back to the system's. Read when a request starts. The environment
  // variable ZL_CA_FILE, when set, gives the starting value.
  virtual void SetCaFile(const std::string& path) = 0;
  virtual std::string GetCaFile() const = 0;

 protected:
  virtual ~Factory() = default;
};

// The process-wide factory.
Factory* GetNetvaneFactory();

// Percent-escapes every byte except letters, digits and "-._~".
std::string url_escape(const std::string& text);

// A short text for a GetError() value.
std::string ErrorText(int error);

}  // namespace nvane
