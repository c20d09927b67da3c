/*
 * Manages the signed-in user's upload jobs. Init clears any earlier state, checks that the folder
 * is named by a valid user id, and creates the "upload" and "uploaded" folders. It then loads the
 * session, asks for verification and a token over blocking form posts when needed, saves the
 * session, and loads one job per task file. Jobs are owned raw pointers in jobs_, and every job
 * shares uploadClient_, so the client is reset only after the jobs are deleted. Job events arrive
 * on job threads and are re-posted through a weak pointer to the loop captured by SetListener.
 */
#include "ZLUpload/Model/UploadTaskManager.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>

#include "ZLUpload/Model/JsonFile.h"
#include "ZLUpload/Model/UploadTaskAsync.h"
#include "ZLUpload/Model/UploadTaskFile.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/PathUtils.h"
#include "ZLUtils/Pingback.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/file_util.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/os/protect.h"

namespace {

// The "code" value that the services send for an accepted request.
constexpr char kAccepted[] = "A00000";
constexpr char kAgentType[] = "82";

int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// Sends a blocking form post; the parsed JSON object of the answer, or false.
bool PostForm(const std::string& url, const std::map<std::string, std::string>& form,
              Json::Value* answer) {
  // The sync client blocks the calling thread until the answer arrives.
  nvane::Client* client = nvane::GetNetvaneFactory()->GetSyncClient();
  if (!client) return false;
  HttpRequestSpec spec;
  spec.url = url;
  spec.body = HttpRequestSpec::Body::kForm;
  spec.fields = form;
  const std::unique_ptr<nvane::Task> task(CreateTask(client, spec));
  if (!client->Send(task.get())) return false;
  // Only a string reader yields a body that can be parsed. An answer that is not a JSON object
  // counts as a failure.
  auto* reader = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  return reader && ParseJsonText(reader->GetString(), answer) && answer->isObject();
}

void LogRefusal(const std::string& url, const Json::Value& answer) {
  LOG(INFO) << "http request failed, url: " << url << ", code: " << JsonString(answer, "code")
            << ", msg: " << unicode_escape_to_string(JsonString(answer, "msg"));
}

}  // namespace

// The weak pointer is taken once here, so events still queued for the UI loop are dropped after
// the manager is destroyed.
UploadTaskManager::UploadTaskManager() { weakThis_ = weakFactory_.GetWeakPtr(); }

UploadTaskManager::~UploadTaskManager() {
  if (uploadClient_ || !jobs_.empty()) Uninit();
}

bool UploadTaskManager::Init(const std::wstring& baseDir) {
  // Jobs are deleted before the client they share is reset.
  DeleteJobs();
  uploadClient_.reset();
  // Until this init succeeds no job is created or saved in any account's folder.
  uploadFolder_.clear();
  const std::wstring base = PathString::WithoutTrailingSeparators(baseDir).value();
  // The folder's last component must itself be a valid user id, so a folder such as "root/../x" is
  // refused.
  if (!IsValidUserId(base::WideToUTF8(get_filename_by_path(base.c_str())))) {
    LOG(ERROR) << "the upload folder is not named by a valid user id";
    return false;
  }
  const std::wstring uploadFolder = base + L"/upload";
  create_directory_tree(uploadFolder.c_str(), false);
  create_directory_tree((base + L"/uploaded").c_str(), false);

  // The expiry is reset before LoadSession so that no expiry from an earlier account is kept.
  tokenExpiry_ = 0;
  uploadClient_.reset(nvane::GetNetvaneFactory()->CreateClient("upload"));
  IShareDataManager* registry = getShareDataManager();
  fixed_ = static_cast<ZLFixedInfo*>(registry->Get("ZLFixedInfo"));
  passport_ = static_cast<ZLPassportInfo*>(registry->Get("ZLPassportInfo"));
  settings_ = UploadSettings::Read();
  // Without passport info nothing is loaded, and uploadFolder_ stays empty, so CreateTask returns
  // null.
  if (!passport_) return false;
  uploadFolder_ = uploadFolder;

  LoadSession(base + L"/session.json");
  if (!passport_->allowUpload) passport_->allowUpload = RequestVerifyState();
  // A token is requested only when LoadSession left none, that is, when none was stored, it could
  // not be unprotected, or it had expired. If the request fails, no job is loaded.
  if (passport_->accessToken.empty() && !RequestAccessToken()) return false;
  // This writes the newly obtained token and verification state back to session.json.
  SaveSession();
  VLOG(3) << "userId: " << passport_->userId;

  DeleteJobs();
  unrestored_.clear();
  // Folders too: a folder in a task file's place is damaged, not skipped.
  for (const std::wstring& path : find_files(uploadFolder_, L"*.json", false, true)) {
    if (base::DirectoryExists(path)) {
      SetAsideDamagedFile(path);
      unrestored_.push_back(get_filename_by_path(path.c_str()));
      continue;
    }
    std::unique_ptr<IUploadTask> job = NewJob();
    if (job->Load(path)) {
      jobs_.push_back(job.release());
      continue;
    }
    // Only a parse error moves the file aside. A file whose video is missing stays in place, so a
    // later Init can try it again.
    if (job->GetLastError() == UploadErrorParseTaskFile)
      SetAsideDamagedFile(path);
    else
      LOG(INFO) << "task file skipped, its video file is missing: " << path;
    unrestored_.push_back(get_filename_by_path(path.c_str()));
  }
  return true;
}

void UploadTaskManager::LoadSession(const std::wstring& path) {
  // Token and upload permission are cleared first, so a missing or unreadable session file leaves
  // no stale credentials.
  passport_->accessToken.clear();
  passport_->allowUpload = false;
  session_ = Json::Value(Json::objectValue);
  // The path is kept so that SaveSession writes back to the same file.
  sessionPath_ = path;

  session_ = os::LoadJsonObjectFile(path, kMaxUploadStateFileSize);
  const Json::Value& upload = JsonMember(session_, "upload");
  const Json::Value& autoLogin = JsonMember(upload, "partnerAutoLogin");
  passport_->partnerAutoLogin = autoLogin.isBool() && autoLogin.asBool();
  // Without partner auto-login the stored token is ignored, and one must be requested.
  if (!passport_->partnerAutoLogin) return;

  passport_->partnerName = JsonString(upload, "partnerName");
  std::string token;
  // If the stored token cannot be unprotected, the token becomes empty and a new one will be
  // requested.
  if (!os::UnprotectData(JsonString(upload, "accessToken"), &token)) {
    LOG(ERROR) << "the stored access token cannot be opened";
    token.clear();
  }
  passport_->accessToken = token;
  const Json::Value& expire = JsonMember(upload, "tokenExpire");
  tokenExpiry_ = os::JsonInt64(expire).value_or(0);
  passport_->allowUpload = false;
  // A missing "tokenExpire" reads as 0, so a token without an expiry is always dropped. A token is
  // also dropped at its exact expiry second.
  if (NowSeconds() >= tokenExpiry_) {
    passport_->accessToken.clear();
    tokenExpiry_ = 0;
    LOG(INFO) << "access token expires, request new token...";
  }
}

void UploadTaskManager::SaveSession() {
  // This does nothing before LoadSession has set a path, so Init failures before that point write
  // no file.
  if (!passport_ || sessionPath_.empty()) return;
  if (!session_.isObject()) session_ = Json::Value(Json::objectValue);
  Json::Value& upload = session_["upload"];
  if (!upload.isObject()) upload = Json::Value(Json::objectValue);
  std::string storedToken;
  // If protection fails, an empty token is written rather than the plain one.
  if (!passport_->accessToken.empty() && !os::ProtectData(passport_->accessToken, &storedToken)) {
    LOG(ERROR) << "cannot protect the access token; it is not kept";
    storedToken.clear();
  }
  upload["partnerAutoLogin"] = passport_->partnerAutoLogin.load();
  upload["partnerName"] = passport_->partnerName;
  upload["accessToken"] = storedToken;
  upload["allowUpload"] = passport_->allowUpload.load();
  // A negative expiry is stored as 0, which LoadSession treats as already expired.
  upload["tokenExpire"] = static_cast<Json::UInt64>(tokenExpiry_ > 0 ? tokenExpiry_ : 0);
  WriteJsonFile(sessionPath_, session_, 0600);
}

bool UploadTaskManager::RequestAccessToken() {
  const std::string url = settings_.openPlatform + "/api/person/authorize";
  Json::Value answer;
  if (!PostForm(url,
                {{"client_id", settings_.clientId},
                 {"client_secret", settings_.clientSecret},
                 {"uid", passport_->userId},
                 {"authtoken", passport_->authCookie},
                 {"src", "pca"}},
                &answer)) {
    LOG(INFO) << "access token request failed: no usable answer";
    return false;
  }
  const Json::Value& data = JsonMember(answer, "data");
  const std::string token = JsonString(data, "access_token");
  const std::optional<int64_t> expiresIn = os::JsonInt64(JsonMember(data, "expires_in"));
  // The answer is accepted only when the code is kAccepted, the token is non-empty and
  // "expires_in" reads as an integer.
  if (JsonString(answer, "code") != kAccepted || token.empty() || !expiresIn) {
    LogRefusal(url, answer);
    return false;
  }
  passport_->accessToken = token;
  // A lifetime past the end of time saturates rather than wrapping into the past.
  if (__builtin_add_overflow(NowSeconds(), *expiresIn, &tokenExpiry_))
    tokenExpiry_ = *expiresIn > 0 ? INT64_MAX : 0;
  VLOG(3) << "request new access token, expires at " << tokenExpiry_;
  return true;
}

bool UploadTaskManager::RequestVerifyState() {
  // Without an auth cookie no request is sent.
  if (passport_->authCookie.empty()) return false;
  std::map<std::string, std::string> form = {{"agenttype", kAgentType},
                                             {"authcookie", passport_->authCookie},
                                             {"ptid", fixed_ ? fixed_->ptid : std::string()}};
  // The signature is computed over the three fields already in the form, so it must be added after
  // them.
  form["kd_sc"] = get_param_kdsc(form);
  const std::string url = settings_.accountService + "/apis/user/verify_status.action";
  Json::Value answer;
  if (!PostForm(url, form, &answer)) return false;
  if (JsonString(answer, "code") == kAccepted) return true;
  LogRefusal(url, answer);
  return false;
}

std::unique_ptr<IUploadTask> UploadTaskManager::NewJob() {
  // Job ids start at kFirstJobId and only grow. Deliver finds a job by this id.
  return std::make_unique<UploadTaskAsync>(this, nextJobId_++, uploadClient_.get());
}

void UploadTaskManager::DeleteJobs() {
  std::list<IUploadTask*> jobs;
  // jobs_ is already empty while each job is being deleted.
  jobs.swap(jobs_);
  for (IUploadTask* job : jobs) delete job;
}

// The pointers are copied, but the manager still owns the jobs.
void UploadTaskManager::GetTasks(std::list<IUploadTask*>& out) { out = jobs_; }

IUploadTask* UploadTaskManager::CreateTask(const std::wstring& src) {
  // Jobs are created only after Init has got past its passport check.
  if (uploadFolder_.empty()) return nullptr;
  // Duplicate sources are matched with ASCII case folding only.
  const std::wstring folded = base::ToLowerASCII(src);
  for (IUploadTask* job : jobs_)
    if (base::ToLowerASCII(job->GetSrc()) == folded) return nullptr;
  const std::wstring baseName = PathString::WithoutTrailingSeparators(src).FileTitle();
  std::unique_ptr<IUploadTask> job = NewJob();
  // Seconds are cut to 32 bits and read as signed, so the name keeps a fixed-width number.
  const auto created = static_cast<int32_t>(static_cast<uint32_t>(NowSeconds()));
  job->SetTaskFile(MakeTaskFilePath(uploadFolder_, baseName, created, std::rand()));
  Json::Value meta(Json::objectValue);
  meta["meta"]["src"] = base::WideToUTF8(src);
  meta["meta"]["title"] = base::WideToUTF8(baseName);
  // The merge seeds the job's document with the source path and the file title.
  job->MergeJson(meta);
  return job.release();
}

bool UploadTaskManager::AddTask(IUploadTask* task) {
  // Null and already-listed tasks are refused, so a task is never listed twice.
  if (!task || HasTask(task)) return false;
  jobs_.push_back(task);
  return true;
}

bool UploadTaskManager::RemoveTask(IUploadTask* task) {
  // An unlisted task is left alone, and the result is true either way. The task is not deleted
  // here.
  if (HasTask(task)) {
    task->DeleteTaskFile();
    jobs_.remove(task);
  }
  return true;
}

bool UploadTaskManager::HasTask(IUploadTask* task) {
  for (IUploadTask* job : jobs_)
    if (job == task) return true;
  return false;
}

std::vector<std::wstring> UploadTaskManager::TakeUnrestored() {
  return std::exchange(unrestored_, {});
}

void UploadTaskManager::Uninit() {
  DeleteJobs();
  uploadFolder_.clear();
  // The session is saved before the passport is reset, so the current token and state are written
  // for the next sign-in.
  SaveSession();
  if (passport_) passport_->Reset();
  session_ = Json::Value();
  sessionPath_.clear();
  // The client is reset last, after the jobs that used it are gone.
  uploadClient_.reset();
}

void UploadTaskManager::SetListener(IUploadEventListener* listener) {
  uiListener_ = listener;
  // This must be called on the UI thread: the loop current at this point receives every event.
  uiLoop_ = base::MessageLoopForUI::current();
}

void UploadTaskManager::onEvent(uint64_t uploaded, uint64_t total, UploadEventSource kind, int code,
                                IUploadTask*, int jobId) {
  if (!uiListener_ || !uiLoop_) return;
  // The job pointer is not carried across threads. Deliver finds the job again by id.
  uiLoop_->task_runner()->PostTask(
      base::Location("UploadTaskManager::afterEvent", __FILE__, __LINE__),
      base::Bind(&UploadTaskManager::Deliver, weakThis_, uploaded, total, kind, code, jobId));
}

void UploadTaskManager::Deliver(uint64_t uploaded, uint64_t total, UploadEventSource kind, int code,
                                int jobId) {
  IUploadTask* listed = nullptr;
  // A job removed before delivery is found no more, and the listener then gets null with the id.
  for (IUploadTask* job : jobs_)
    if (job->GetId() == jobId) listed = job;
  if (uiListener_) uiListener_->onEvent(uploaded, total, kind, code, listed, jobId);
}
