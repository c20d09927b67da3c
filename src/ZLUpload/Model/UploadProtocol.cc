/*
 * Builds the requests of an upload as plain HttpRequestSpec values and reads the answers. Settings
 * come from the persisted configuration and identity from the shared records; both are copied into
 * plain structs, so the builders never touch the registries. Each builder fills the address, then
 * the query, headers or body fields, then a timeout. CreateTask then maps the spec's body kind
 * onto one setter of the HTTP task. Answers go through TransferSucceeded (transport and status)
 * and CheckReplyText (JSON carrying the accepted code); IsUploadClosedAnswer and ReadSlotGrant
 * then read particular refusals and grants.
 */
#include "ZLUpload/Model/UploadProtocol.h"

#include <algorithm>

#include "ZLUpload/Model/IUploadTask.h"
#include "ZLUpload/Model/JsonFile.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"

namespace {

// The only reply code that CheckReplyText accepts; every other code is a refusal.
constexpr char kProtocolAccepted[] = "A00000";
// Timeouts in seconds, one per request kind. A block request carries up to a full block of file
// data and gets the longest.
constexpr int kSlotTimeout = 10;
constexpr int kBlockTimeout = 15;
constexpr int kFinishTimeout = 10;
constexpr int kRegistrationTimeout = 10;
constexpr int kCancelTimeout = 10;
// The policy value that requires a password in BuildChangeRequest.
constexpr int kPolicyPassword = 3;

// Narrows the value to 32 bits first, then clamps it into low..high. For example, a blockSizeMB of
// 80 becomes 50, and one of 0 becomes 1.
int64_t Clamp32(int64_t value, int64_t low, int64_t high) {
  return std::clamp<int64_t>(static_cast<int32_t>(value), low, high);
}

// Goes through long long so that the %lld specifier matches the argument whatever int64_t is
// defined as.
std::string Decimal(int64_t value) {
  return base::StringPrintf("%lld", static_cast<long long>(value));
}

}  // namespace

UploadSettings UploadSettings::Read() {
  UploadSettings settings;
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  // Without the settings object every field keeps its default: empty addresses, one block in
  // flight and kMinBlockSize.
  if (!config) return settings;
  settings.uploadService = config->GetFixedString("service", "UploadService");
  settings.openPlatform = config->GetFixedString("service", "OpenPlatform");
  settings.accountService = config->GetFixedString("service", "AccountService");
  settings.privilegeService = config->GetFixedString("service", "PrivilegeService");
  settings.staticDownloadHost = config->GetFixedString("service", "StaticDownloadHost");
  settings.clientId = config->GetFixedString("openPlatform", "clientId");
  settings.clientSecret = config->GetFixedString("openPlatform", "clientSecret");
  settings.privilegeKey = config->GetFixedString("sign", "privilegeKey");
  settings.blockParallel =
      static_cast<int>(Clamp32(config->GetFixedInt64("upload", "blockParallel"), 1, 10));
  // The configured megabytes times kMinBlockSize. For example, 4 gives 4 * 1048576 = 4194304 bytes
  // per block.
  settings.blockSize = Clamp32(config->GetFixedInt64("upload", "blockSizeMB"), 1, 50) *
                       UploadBlockQueue::kMinBlockSize;
  return settings;
}

UploadIdentity UploadIdentity::Current() {
  UploadIdentity identity;
  IShareDataManager* registry = getShareDataManager();
  // Each record is optional. Without the passport, the token and user id stay empty; without the
  // fixed record, dfp, client id and version stay empty.
  if (auto* passport = static_cast<ZLPassportInfo*>(registry->Get("ZLPassportInfo"))) {
    identity.accessToken = passport->accessToken;
    identity.userId = passport->userId;
  }
  if (auto* fixed = static_cast<ZLFixedInfo*>(registry->Get("ZLFixedInfo"))) {
    identity.dfp = fixed->GetDfp();
    identity.clientId = fixed->clientId;
    identity.version = base::WideToUTF8(fixed->versionW);
  }
  return identity;
}

// The timeout and headers are set only when given. Exactly one body setter is called, chosen by
// spec.body (kNone sets none), and the flags are always passed on.
nvane::Task* CreateTask(nvane::Client* client, const HttpRequestSpec& spec) {
  nvane::Task* task = client->CreateTask(spec.url, spec.query);
  if (spec.timeout > 0) task->SetTimeout(spec.timeout);
  if (!spec.headers.empty()) task->SetHeaders(spec.headers);
  switch (spec.body) {
    case HttpRequestSpec::Body::kNone:
      break;
    case HttpRequestSpec::Body::kRaw:
      task->SetBody(spec.raw);
      break;
    case HttpRequestSpec::Body::kForm:
      task->SetPostForm(spec.fields);
      break;
    case HttpRequestSpec::Body::kMultipart:
      task->SetMultipartForm(spec.fields, spec.files);
      break;
    case HttpRequestSpec::Body::kFileRange:
      task->SetUploadFile(spec.filePath, spec.offset, spec.length);
      break;
  }
  task->SetFlags(spec.flags);
  return task;
}

// Trailing separators go first, then the part after the last separator is taken. For example,
// "C:\v\clip.mp4/" gives "clip.mp4". An empty path, or one made only of separators, gives an empty
// name.
std::string FileNameOf(const std::string& path) {
  const auto end = path.find_last_not_of("/\\");
  if (end == std::string::npos) return {};
  const std::string trimmed = path.substr(0, end + 1);
  const auto separator = trimmed.find_last_of("/\\");
  return separator == std::string::npos ? trimmed : trimmed.substr(separator + 1);
}

// Works on the file name only, so a dot in a folder name is never taken. "a.b/clip" gives an empty
// extension, and "clip.tar.mp4" gives "mp4".
std::string ExtensionOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Each space becomes one ';'. Two spaces in a row therefore give ";;", with an empty tag between
// them.
std::string TagsForService(const std::string& tags) {
  std::string result = tags;
  std::replace(result.begin(), result.end(), ' ', ';');
  return result;
}

// Only the scheme is checked, ignoring case; the rest of the address is not looked at.
bool IsHttpUrl(const std::string& url) {
  return base::StartsWith(url, "http://", base::CompareCase::INSENSITIVE_ASCII) ||
         base::StartsWith(url, "https://", base::CompareCase::INSENSITIVE_ASCII);
}

// The query carries the file facts (lower-case extension, decimal size, name) and the identity.
// The raw JSON body repeats the name alongside the video's title, type and description.
HttpRequestSpec BuildSlotRequest(const std::string& uploadService, const UploadIdentity& identity,
                                 const UploadVideoInfo& info, int64_t fileSize) {
  const std::string path = base::WideToUTF8(info.src);
  const std::string name = FileNameOf(path);
  HttpRequestSpec spec;
  spec.url = uploadService + "/split_upload_request";
  spec.query = {{"access_token", identity.accessToken},
                {"file_type", base::ToLowerASCII(ExtensionOf(path))},
                {"file_size", Decimal(fileSize)},
                {"wsc_filename", name},
                {"wsc_dfp", identity.dfp},
                {"wsc_did", identity.clientId}};
  Json::Value body(Json::objectValue);
  body["wsc_tt"] = "01";
  body["wsc_ost"] = "09";
  body["wsc_osl"] = "中文";
  body["wsc_st"] = "KavoZelvio" + identity.version;
  body["wsc_istr"] = identity.clientId;
  body["wsc_filetitle"] = base::WideToUTF8(info.title);
  body["wsc_filetype"] = std::to_string(info.type);
  body["wsc_filedes"] = base::WideToUTF8(info.desc);
  body["wsc_filename"] = name;
  spec.body = HttpRequestSpec::Body::kRaw;
  spec.raw = CompactJsonText(body);
  spec.timeout = kSlotTimeout;
  return spec;
}

HttpRequestSpec BuildBlockRequest(const std::string& blockUrl, const std::string& fileId,
                                  const std::string& videoPath, const FileBlock& block) {
  HttpRequestSpec spec;
  spec.url = blockUrl;
  spec.headers = {{"file_id", fileId},
                  {"range", Decimal(block.offset) + "-" + Decimal(block.offset + block.size - 1)},
                  {"md5", block.md5},
                  {"Content-Length", Decimal(block.size)},
                  {"Content-Type", "application/octet-stream"}};
  // The body is that same span of the file, read from `filePath`, so the body, the range header
  // and Content-Length all describe the same bytes.
  spec.body = HttpRequestSpec::Body::kFileRange;
  spec.filePath = videoPath;
  spec.offset = block.offset;
  spec.length = block.size;
  spec.timeout = kBlockTimeout;
  spec.flags = 0;
  return spec;
}

HttpRequestSpec BuildFinishRequest(const std::string& uploadService, const std::string& fileId) {
  HttpRequestSpec spec;
  spec.url = uploadService + "/split_upload_finish";
  spec.query = {{"file_id", fileId}};
  spec.timeout = kFinishTimeout;
  return spec;
}

HttpRequestSpec BuildCoverRequest(const std::string& uploadService, const UploadIdentity& identity,
                                  const std::string& coverPath) {
  // The file_size field is taken from the local file when the request is built. The picture itself
  // goes as the single multipart file part.
  HttpRequestSpec spec;
  spec.url = uploadService + "/common_upload";
  spec.body = HttpRequestSpec::Body::kMultipart;
  spec.fields = {{"access_token", identity.accessToken},
                 {"file_type", base::ToLowerASCII(ExtensionOf(coverPath))},
                 {"file_size", std::to_string(get_file_size(base::UTF8ToWide(coverPath).c_str()))},
                 {"wsc_dfp", identity.dfp},
                 {"wsc_did", identity.clientId},
                 {"wsc_filename", FileNameOf(coverPath)}};
  spec.files = {{"kavo_f", coverPath}};
  return spec;
}

HttpRequestSpec BuildRegistrationRequest(const std::string& openPlatform,
                                         const UploadIdentity& identity, const std::string& fileId,
                                         const UploadVideoInfo& info, const std::string& coverUrl,
                                         int coverWidth, int coverHeight) {
  // The mandatory fields go as a form. Only with a cover address are "img_url" and the
  // width_height size added; a 1280 by 720 cover sends {"coverImageSize":"1280_720"}.
  HttpRequestSpec spec;
  spec.url = openPlatform + "/api/file/info";
  spec.body = HttpRequestSpec::Body::kForm;
  spec.fields = {{"access_token", identity.accessToken},
                 {"uid", identity.userId},
                 {"file_id", fileId},
                 {"file_name", base::WideToUTF8(info.title)},
                 {"tags", TagsForService(base::WideToUTF8(info.tags))},
                 {"description", base::WideToUTF8(info.desc)},
                 {"file_type", std::to_string(info.type)},
                 {"behaviour_type", std::to_string(info.behaviour)},
                 {"private_policy", std::to_string(info.policy)},
                 {"video_pwd", base::WideToUTF8(info.pwd)}};
  if (!coverUrl.empty()) {
    spec.fields["img_url"] = coverUrl;
    spec.fields["extend"] =
        base::StringPrintf("{\"coverImageSize\":\"%d_%d\"}", coverWidth, coverHeight);
  }
  spec.timeout = kRegistrationTimeout;
  return spec;
}

HttpRequestSpec BuildCancelRequest(const std::string& uploadService, const std::string& fileId) {
  HttpRequestSpec spec;
  spec.url = uploadService + "/cancelupload";
  spec.body = HttpRequestSpec::Body::kForm;
  spec.fields = {{"file_id", fileId}};
  spec.timeout = kCancelTimeout;
  return spec;
}

// The category is sent only above 0; the behaviour and the policy only at 0 or above. For example,
// policy 3 with password "abc" sends 3 and "abc"; policy 3 with an empty password sends 0 and "";
// policy 1 sends 1 and "".
HttpRequestSpec BuildChangeRequest(const std::string& openPlatform, const UploadIdentity& identity,
                                   const std::string& fileId, int category, int behaviour,
                                   const std::string& title, const std::string& tags,
                                   const std::string& description, int policy,
                                   const std::string& password) {
  HttpRequestSpec spec;
  spec.url = openPlatform + "/api/ugc/info";
  spec.query = {{"access_token", identity.accessToken},
                {"uid", identity.userId},
                {"file_id", fileId},
                {"file_name", title},
                {"tags", TagsForService(tags)},
                {"description", description}};
  if (category > 0) spec.query["file_type"] = std::to_string(category);
  if (behaviour >= 0) spec.query["behaviour_type"] = std::to_string(behaviour);
  if (policy >= 0) {
    const bool protectedVideo = policy == kPolicyPassword;
    const bool usable = !protectedVideo || !password.empty();
    spec.query["private_policy"] = std::to_string(usable ? policy : 0);
    spec.query["video_pwd"] = protectedVideo && usable ? password : std::string();
  }
  return spec;
}

// Both the transport result and the status must pass. A completed transfer with status 404 fails,
// as does any transfer error whatever the status.
bool TransferSucceeded(int error, int status) {
  return error == nvane::kOk && status >= 200 && status <= 300;
}

bool TransferSucceeded(nvane::Task* task) {
  return TransferSucceeded(task->GetError(), task->GetStatusCode());
}

// `answer` is reset first, so a failed check never leaves an earlier reply in it. On a refusal it
// keeps the parsed JSON, which lets callers read the service's code and msg.
int CheckReplyText(const std::string* text, Json::Value* answer) {
  *answer = Json::Value();
  if (!text || text->empty()) return UploadErrorNoAnswer;
  if (!ParseJsonText(*text, answer)) return UploadErrorBadAnswer;
  // Only an exact match of the "code" string passes; a parsed object with any other code is a
  // refusal.
  if (JsonString(*answer, "code") != kProtocolAccepted) {
    VLOG(6) << "response failed, json: " << *text;
    return UploadErrorRefused;
  }
  return 0;
}

// Only a reader that collects the body as a string gives text. Any other reader, or none, counts
// as no answer.
int CheckReply(nvane::Task* task, Json::Value* answer) {
  auto* reader = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  return CheckReplyText(reader ? &reader->GetString() : nullptr, answer);
}

// Only these two codes count as closed. Other refusals are left to the caller's own handling.
bool IsUploadClosedAnswer(const Json::Value& answer) {
  const std::string code = JsonString(answer, "code");
  return code == "A00014" || code == "A00102";
}

// Both outputs are written even when the grant is rejected, so a caller must check the result
// before using them.
bool ReadSlotGrant(const Json::Value& answer, std::string* fileId, std::string* blockUrl) {
  const Json::Value& data = JsonMember(answer, "data");
  *fileId = JsonString(data, "file_id");
  *blockUrl = JsonString(data, "upload_url");
  return !fileId->empty() && IsHttpUrl(*blockUrl);
}
