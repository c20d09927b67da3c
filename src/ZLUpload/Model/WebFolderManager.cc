/*
 * Fetches and keeps what the upload pages need from web services. The category tree and the upload
 * size limit are read from JSON cache files while those are not expired. Otherwise they are
 * requested, and handlers on the HTTP library thread apply the answers and cache them again. The
 * categories and the cover records each have their own lock, because those handlers and UI-thread
 * callers touch them concurrently. Requests made for a caller hand the finished task to a callback
 * on the caller's loop, or post a null task when nothing was sent. Covers download to a ".part"
 * file that is renamed on success; the url-to-file map is loaded in Init and written back in
 * Uninit.
 */
#include "ZLUpload/Model/WebFolderManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <utility>

#include "ZLUpload/Model/JsonFile.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/PathUtils.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/location.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/md5.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"

namespace {

// The "code" of an accepted service answer; category and privilege answers are checked against it.
constexpr char kWebAccepted[] = "A00000";
constexpr char kSmallCoverSuffix[] = "_160_90";
// FindCategoryByName searches only categories at this level.
constexpr int kLevelWithNames = 3;

// Wall-clock seconds since 1970; cache expiry, the privilege timestamp and the upload day all
// derive from it.
int64_t WebNowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// Trailing separators are removed so paths built as root_ + L"/name" get exactly one separator.
std::wstring RootOr(std::wstring root) {
  return root.empty() ? get_app_data_root_path()
                      : PathString::WithoutTrailingSeparators(root).value();
}

// False for a missing path as well as for a directory or any other non-regular entry.
bool IsRegularFile(const std::wstring& path) {
  struct stat info {};
  return ::stat(base::WideToUTF8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A cache file that parses, whose "expire" is set and not past. A damaged one
// is set aside; the answer fetched in its place replaces it.
bool ReadUsableCache(const std::wstring& path, Json::Value* document) {
  const JsonFileResult read = ReadJsonFile(path, document);
  if (read == JsonFileResult::kDamaged) SetAsideDamagedFile(path);
  if (read != JsonFileResult::kOk) return false;
  // A missing "expire", or one that does not fit 64 bits, reads as 0 and makes the cache unusable;
  // an expiry equal to the current second still counts.
  const int64_t expire = os::JsonInt64(JsonMember(*document, "expire")).value_or(0);
  return expire != 0 && expire >= WebNowSeconds();
}

void WriteCache(const std::wstring& path, Json::Value document) {
  // The stamp goes on the copy that is written. Example: written at t=1000, it stays usable until
  // t=605800.
  document["expire"] =
      static_cast<Json::Int64>(WebNowSeconds() + WebFolderManager::kCacheLifetimeSeconds);
  // Owner read and write permissions only.
  WriteJsonFile(path, document, 0600);
}

// Every object of the tree at every depth, by "id" (a repeated id keeps the last).
UploadCategoryMap ReadCategoryTree(const Json::Value& tree) {
  UploadCategoryMap categories;
  // Depth-first, using an explicit stack of arrays; each pushed "subTags" is skipped when popped
  // if it is not an array.
  std::vector<const Json::Value*> pending{&tree};
  while (!pending.empty()) {
    const Json::Value* list = pending.back();
    pending.pop_back();
    if (!list->isArray()) continue;
    for (const Json::Value& item : *list) {
      // An item without an integer id is skipped together with its sub-tags, which are then never
      // visited.
      if (!item.isObject() || !JsonMember(item, "id").isInt()) continue;
      UploadCategory category;
      category.id = item["id"].asInt();
      category.tagName = JsonString(item, "tagName");
      category.name = base::UTF8ToWide(category.tagName);
      // parentId and level stay 0 when absent, so such categories appear under
      // GetChildCategories(0) and at level 0.
      if (JsonMember(item, "parentId").isInt()) category.parentId = item["parentId"].asInt();
      if (JsonMember(item, "tagLevel").isInt()) category.level = item["tagLevel"].asInt();
      categories[category.id] = category;
      pending.push_back(&JsonMember(item, "subTags"));
    }
  }
  return categories;
}

// The text of a finished request, when it is one.
bool AnswerText(nvane::Task* task, std::string* text) {
  // Only a reader that collected the body as a string gives text; a task whose reader saved to a
  // file answers false.
  auto* reader = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  if (!reader) return false;
  *text = reader->GetString();
  return true;
}

bool AnswerJson(nvane::Task* task, Json::Value* answer) {
  std::string text;
  // An empty body, unparsable text or a JSON value that is not an object all count as no answer.
  return AnswerText(task, &text) && !text.empty() && ParseJsonText(text, answer) &&
         answer->isObject();
}

void RunCallerCallback(const WebRequestCallback& callback, nvane::Task* task) {
  // Owning the task here deletes it after the callback returns, even when no callback was given.
  const std::unique_ptr<nvane::Task> owned(task);
  if (!callback.is_null()) callback.Run(task);
}

}  // namespace

// Every file path is fixed from the root at construction; the cover list lives inside the cover
// folder.
WebFolderManager::WebFolderManager(std::wstring appDataRoot)
    : root_(RootOr(std::move(appDataRoot))),
      sizeLimitPath_(root_ + L"/upload_config.json"),
      categoryPath_(root_ + L"/upload_catagory.json"),
      coverFolder_(root_ + L"/cover"),
      coverListPath_(root_ + L"/cover/covers.json") {}

WebFolderManager::~WebFolderManager() {
  // Only a manager still holding its client writes the cover list here, so a Uninit already called
  // (which clears client_) is not repeated.
  if (client_) Uninit();
}

bool WebFolderManager::Init() {
  // The client must exist before any request, since every send method checks it first.
  client_.reset(nvane::GetNetvaneFactory()->CreateClient("web folder"));
  IShareDataManager* registry = getShareDataManager();
  // The shared records are looked up by name in the shared registry; a null passport_ later makes
  // the account requests do nothing or fail to the caller.
  fixed_ = static_cast<ZLFixedInfo*>(registry->Get("ZLFixedInfo"));
  passport_ = static_cast<ZLPassportInfo*>(registry->Get("ZLPassportInfo"));
  settings_ = UploadSettings::Read();

  Json::Value cache;
  // A usable cache fills the categories at once; otherwise the tree stays empty (HasCategories is
  // false) until OnCategories runs.
  if (ReadUsableCache(categoryPath_, &cache)) {
    UploadCategoryMap categories = ReadCategoryTree(JsonMember(cache, "data"));
    base::AutoLock lock(categoryLock_);
    categories_.swap(categories);
  } else {
    HttpRequestSpec spec;
    spec.url = settings_.openPlatform + "/api/ugc/tags";
    SendOnLibraryThread(spec, &WebFolderManager::OnCategories);
  }

  // The size limit follows the same pattern; until a cache or an answer applies, GetMaxUploadSize
  // returns the 10 GiB default.
  if (ReadUsableCache(sizeLimitPath_, &cache)) {
    ApplySizeLimit(cache);
  } else {
    HttpRequestSpec spec;
    spec.url = settings_.staticDownloadHost + "/product/KVUploader/upload_config.json";
    SendOnLibraryThread(spec, &WebFolderManager::OnSizeLimit);
  }

  // The folder is created before any download writes into it.
  create_directory_tree(coverFolder_.c_str(), false);
  ReadCoverList();
  return true;
}

void WebFolderManager::ReadCoverList() {
  Json::Value list;
  const JsonFileResult read = ReadJsonFile(coverListPath_, &list);
  // A list that parses but is not an array is set aside just like a damaged file.
  if (read == JsonFileResult::kDamaged || (read == JsonFileResult::kOk && !list.isArray()))
    SetAsideDamagedFile(coverListPath_);
  if (read != JsonFileResult::kOk || !list.isArray()) return;
  base::AutoLock lock(downloadLock_);
  for (const Json::Value& item : list) {
    const std::wstring local = base::UTF8ToWide(JsonString(item, "local"));
    const std::string url = JsonString(item, "url");
    // Records whose file is gone or whose url is empty are dropped. The rest are restored without
    // callbacks, so GetCover returns their path at once.
    if (url.empty() || !IsRegularFile(local)) continue;
    downloads_[url] = {local, base::UTF8ToWide(JsonString(item, "fileId")), CoverCallback()};
  }
}

void WebFolderManager::Uninit() {
  // Every record is written, including ones still downloading and ones whose download failed.
  Json::Value list(Json::arrayValue);
  {
    base::AutoLock lock(downloadLock_);
    for (const auto& [url, record] : downloads_) {
      Json::Value item(Json::objectValue);
      item["local"] = base::WideToUTF8(record.local);
      item["fileId"] = base::WideToUTF8(record.fileId);
      item["url"] = url;
      list.append(item);
    }
  }
  WriteJsonFile(coverListPath_, list, 0600);
  // The client goes last, after the list is written; later sends find no client.
  client_.reset();
}

void WebFolderManager::SendOnLibraryThread(const HttpRequestSpec& spec,
                                           void (WebFolderManager::*handler)(nvane::Task*)) {
  // Without a client the request is dropped silently, since no caller waits on these handlers.
  if (!client_) return;
  nvane::Task* task = CreateTask(client_.get(), spec);
  // Stopping the client (Uninit) waits for a handler that runs and keeps
  // later ones from running.
  task->SetCallback(base::Bind(handler, base::Unretained(this)));
  // A refused task is still ours to delete; after a successful send, the handler takes ownership.
  if (!client_->Send(task)) delete task;
}

void WebFolderManager::SendToCaller(const HttpRequestSpec& spec, WebRequestCallback callback) {
  if (!client_) {
    FailToCaller(std::move(callback));
    return;
  }
  nvane::Task* task = CreateTask(client_.get(), spec);
  // The loop current now is the caller's, so the caller's callback runs there.
  task->SetCallbackOnLoop(base::Bind(&RunCallerCallback, callback), base::MessageLoop::current());
  if (!client_->Send(task)) {
    delete task;
    FailToCaller(std::move(callback));
  }
}

void WebFolderManager::FailToCaller(WebRequestCallback callback) {
  if (callback.is_null()) return;
  // Later, as an answer would come: the caller's state is set when it runs.
  base::MessageLoop::current()->task_runner()->PostTask(
      FROM_HERE, base::Closure([callback = std::move(callback)] { callback.Run(nullptr); }));
}

void WebFolderManager::OnCategories(nvane::Task* task) {
  // Each handler owns its task from its first line, so every return path deletes it.
  const std::unique_ptr<nvane::Task> owned(task);
  Json::Value answer;
  // The transfer status is not checked here. Only an object answer with the accepted code replaces
  // the tree; any other answer keeps the earlier tree and cache.
  if (!AnswerJson(task, &answer) || JsonString(answer, "code") != kWebAccepted) return;
  UploadCategoryMap categories = ReadCategoryTree(JsonMember(answer, "data"));
  {
    base::AutoLock lock(categoryLock_);
    // The new map is built outside the lock and swapped in, so readers wait only briefly.
    categories_.swap(categories);
  }
  // The whole answer, "code" included, is cached; Init reads its "data" member back.
  WriteCache(categoryPath_, std::move(answer));
}

void WebFolderManager::OnSizeLimit(nvane::Task* task) {
  const std::unique_ptr<nvane::Task> owned(task);
  Json::Value document;
  // An error page is not the document, even when it is JSON.
  if (!TransferSucceeded(task) || !AnswerJson(task, &document)) return;
  ApplySizeLimit(document);
  WriteCache(sizeLimitPath_, std::move(document));
}

void WebFolderManager::ApplySizeLimit(const Json::Value& document) {
  // Example: {"upload_size_limit":1,"max_upload_size":2147483648} gives 2 GiB. A nonzero flag with
  // no usable size gives the 10 GiB default. A flag of 0, or no flag, gives -1 (no limit).
  const Json::Value& limited = JsonMember(document, "upload_size_limit");
  const Json::Value& maximum = JsonMember(document, "max_upload_size");
  // A number past 64 bits is no number: as if the member were missing.
  if (os::JsonInt64(limited).value_or(0) != 0)
    maxUploadSize_ = os::JsonInt64(maximum).value_or(kDefaultMaxUploadSize);
  else
    maxUploadSize_ = -1;
}

bool WebFolderManager::HasCategories() {
  base::AutoLock lock(categoryLock_);
  return !categories_.empty();
}

UploadCategoryMap WebFolderManager::GetCategoriesByLevel(int level) {
  UploadCategoryMap result;
  base::AutoLock lock(categoryLock_);
  // A copy is returned, so callers use it after the lock is released.
  for (const auto& [id, category] : categories_)
    if (category.level == level) result[id] = category;
  return result;
}

UploadCategoryMap WebFolderManager::GetChildCategories(int parentId) {
  UploadCategoryMap result;
  base::AutoLock lock(categoryLock_);
  for (const auto& [id, category] : categories_)
    if (category.parentId == parentId) result[id] = category;
  return result;
}

std::wstring WebFolderManager::GetCategoryName(int id) {
  base::AutoLock lock(categoryLock_);
  const auto found = categories_.find(id);
  return found == categories_.end() ? std::wstring() : found->second.name;
}

int WebFolderManager::GetParentCategory(int id) {
  base::AutoLock lock(categoryLock_);
  const auto found = categories_.find(id);
  return found == categories_.end() ? -1 : found->second.parentId;
}

int WebFolderManager::FindCategoryByName(const std::wstring& name) {
  base::AutoLock lock(categoryLock_);
  // The first pass looks for an exact name and the second for a name containing `name`; in each
  // pass the lowest id wins by map order. An empty `name` is contained in every name, so it yields
  // the lowest-id level-3 category. 0 means none was found.
  for (const auto& [id, category] : categories_)
    if (category.level == kLevelWithNames && category.name == name) return id;
  for (const auto& [id, category] : categories_)
    if (category.level == kLevelWithNames && category.name.find(name) != std::wstring::npos)
      return id;
  return 0;
}

std::wstring WebFolderManager::GetCategoryPath(int id) {
  // Example: id 12 with parent 3, named "Puzzle" and "Games", gives "Games Puzzle". An unknown id
  // has parent -1, so both names are empty and the answer is " ".
  if (id <= 0) return {};
  return GetCategoryName(GetParentCategory(id)) + L" " + GetCategoryName(id);
}

int WebFolderManager::GetCategoryLevel(int id) {
  // Non-positive and unknown ids both give level 0.
  if (id <= 0) return 0;
  base::AutoLock lock(categoryLock_);
  const auto found = categories_.find(id);
  return found == categories_.end() ? 0 : found->second.level;
}

void WebFolderManager::QueryPrivilege() {
  // Without a passport neither request is sent, and the stored privileges stay as they were.
  if (!passport_) return;
  HttpRequestSpec info;
  info.url = settings_.accountService + "/apis/user/info.action";
  info.query = {{"agenttype", "82"}, {"authcookie", passport_->authCookie}, {"fields", "v"}};
  SendOnLibraryThread(info, &WebFolderManager::OnUserInfo);

  // Milliseconds built from whole seconds, so the last three digits are always 000; the same text
  // goes into the query and into the MD5.
  const std::string t = std::to_string(WebNowSeconds() * 1000);
  HttpRequestSpec privilege;
  privilege.url = settings_.privilegeService + "/apis/ugc_grade/privilege/getPrivilege.action";
  // The MD5 input is the key, then t, then the user id, joined with no separators.
  privilege.query = {{"t", t},
                     {"md5", base::MD5String(settings_.privilegeKey + t + passport_->userId)},
                     {"authcookie", passport_->authCookie},
                     {"uid", passport_->userId},
                     {"upload", "y"}};
  SendOnLibraryThread(privilege, &WebFolderManager::OnPrivilege);
}

void WebFolderManager::OnUserInfo(nvane::Task* task) {
  const std::unique_ptr<nvane::Task> owned(task);
  Json::Value answer;
  if (!passport_ || !AnswerJson(task, &answer)) return;
  const Json::Value& verify = JsonMember(JsonMember(answer, "data"), "verify_info");
  const Json::Value& verified = JsonMember(verify, "is_verified");
  const Json::Value& copyright = JsonMember(verify, "copyright");
  passport_->isVerified = verified.isBool() && verified.asBool();
  passport_->copyright = copyright.isInt() ? copyright.asInt() : 0;
}

void WebFolderManager::OnPrivilege(nvane::Task* task) {
  const std::unique_ptr<nvane::Task> owned(task);
  Json::Value answer;
  if (!passport_ || !AnswerJson(task, &answer)) return;
  // A parsed answer with another code zeroes both counts but leaves uploadDay alone; an unparsable
  // answer changes nothing.
  if (JsonString(answer, "code") != kWebAccepted) {
    passport_->totalUpload = 0;
    passport_->dailyUploadLimit = 0;
    return;
  }
  const Json::Value& privilege = JsonMember(JsonMember(answer, "data"), "user_privilege");
  const Json::Value& total = JsonMember(privilege, "totalUpload");
  const Json::Value& limit = JsonMember(privilege, "daily_upload_video_num_limit");
  passport_->totalUpload = total.isInt() ? total.asInt() : 0;
  passport_->dailyUploadLimit = limit.isInt() ? limit.asInt() : 0;
  // Rounds the seconds up to whole days: at 86400 the day is 1, and at 86401 it is 2.
  passport_->uploadDay = static_cast<int32_t>((WebNowSeconds() + 86399) / 86400);
}

void WebFolderManager::RequestVideoList(int pageSize, int page, const char* filterKey,
                                        int filterValue, WebRequestCallback callback) {
  if (!passport_) {
    FailToCaller(std::move(callback));
    return;
  }
  HttpRequestSpec spec;
  spec.url = settings_.openPlatform + "/api/ugc/videoListForUgc";
  spec.query = {{"uid", passport_->userId},
                {"access_token", passport_->accessToken},
                {"page_size", std::to_string(pageSize)},
                {"page", std::to_string(page)}};
  // An empty key is treated like a null one, and no filter is added.
  if (filterKey && *filterKey) spec.query[filterKey] = std::to_string(filterValue);
  SendToCaller(spec, std::move(callback));
}

void WebFolderManager::DeleteVideos(const std::vector<std::string>& fileIds,
                                    WebRequestCallback callback) {
  if (!passport_) {
    FailToCaller(std::move(callback));
    return;
  }
  std::string joined;
  // Ids are joined with commas: {"a","b"} gives "a,b", and an empty list sends an empty file_ids.
  for (const std::string& id : fileIds) {
    if (!joined.empty()) joined += ',';
    joined += id;
  }
  HttpRequestSpec spec;
  spec.url = settings_.openPlatform + "/api/file/delete";
  spec.query = {{"access_token", passport_->accessToken}, {"file_ids", joined}};
  SendToCaller(spec, std::move(callback));
}

void WebFolderManager::ModifyVideoInfo(const std::string& fileId, int category, int behaviour,
                                       const std::string& title, const std::string& tags,
                                       const std::string& description, int policy,
                                       const std::string& password, WebRequestCallback callback) {
  // There is no passport check here; the identity comes from UploadIdentity::Current(), and the
  // request is sent whenever a client exists.
  SendToCaller(BuildChangeRequest(settings_.openPlatform, UploadIdentity::Current(), fileId,
                                  category, behaviour, title, tags, description, policy, password),
               std::move(callback));
}

void WebFolderManager::Complain(const std::string& fileId, const std::string& dornId,
                                const std::string& reason, WebRequestCallback callback) {
  if (!passport_) {
    FailToCaller(std::move(callback));
    return;
  }
  HttpRequestSpec spec;
  spec.url = settings_.openPlatform + "/api/complain/webcomit";
  spec.query = {{"uid", passport_->userId},
                {"fileId", fileId},
                {"dornId", dornId},
                {"complainDesc", reason},
                {"src", "pca"}};
  SendToCaller(spec, std::move(callback));
}

std::string WebFolderManager::SmallCoverAddress(const std::string& url) {
  const auto dot = url.find_last_of('.');
  // Example: ".../p.jpg" gives ".../p_160_90.jpg".
  if (dot == std::string::npos) return url + kSmallCoverSuffix;
  return url.substr(0, dot) + kSmallCoverSuffix + url.substr(dot);
}

std::wstring WebFolderManager::CoverFileName(const std::string& address) {
  // The query and fragment are cut before the extension is sought, but the MD5 covers the whole
  // address.
  std::string path = address.substr(0, address.find_first_of("?#"));
  const auto slash = path.find_last_of('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = last.find_last_of('.');
  std::string extension = dot == std::string::npos ? std::string() : last.substr(dot + 1);
  // Example: ".../p_160_90.JPG?v=2" gives the MD5 plus ".jpg". An extension longer than 8
  // characters, or with other characters, gets none.
  const bool plain = !extension.empty() && extension.size() <= 8 &&
                     std::all_of(extension.begin(), extension.end(), [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c));
                     });
  std::string name = base::MD5String(address);
  if (plain) name.append(".").append(base::ToLowerASCII(extension));
  return base::UTF8ToWide(name);
}

std::wstring WebFolderManager::GetCover(const std::string& url, const std::wstring& fileId,
                                        CoverCallback callback) {
  if (!IsHttpUrl(url)) return {};
  const std::string address = SmallCoverAddress(url);
  // The lock is held through the send, so two calls for one address cannot both start a download.
  base::AutoLock lock(downloadLock_);
  const auto found = downloads_.find(address);
  // The record exists from an accepted send onward, so a pending or failed download also returns
  // its path.
  if (found != downloads_.end()) return found->second.local;
  if (!client_) return {};
  const std::wstring local = coverFolder_ + L"/" + CoverFileName(address);
  nvane::Task* task = client_->CreateTask(address, {});
  // OnCoverDone renames this ".part" file to `local` only once the download is complete.
  task->SetSaveFile(base::WideToUTF8(local) + ".part");
  task->SetCallbackOnLoop(base::Bind(&WebFolderManager::OnCoverDone, base::Unretained(this)),
                          base::MessageLoop::current());
  if (!client_->Send(task)) {
    delete task;
    return {};
  }
  // The record is added only after the send was accepted; a refused send leaves nothing, so a
  // later call tries again.
  downloads_[address] = {local, fileId, std::move(callback)};
  return {};
}

void WebFolderManager::OnCoverDone(nvane::Task* task) {
  const std::unique_ptr<nvane::Task> owned(task);
  auto* file = dynamic_cast<nvane::ResponseAsFile*>(task->GetReader());
  const std::string part = file ? file->GetFilePath() : std::string();
  // Success needs a good transfer status, a file-backed reader and the ".part" file present on
  // disk.
  const bool downloaded =
      TransferSucceeded(task) && !part.empty() && IsRegularFile(base::UTF8ToWide(part));
  CoverCallback callback;
  std::wstring fileId;
  std::wstring local;
  {
    base::AutoLock lock(downloadLock_);
    // Looked up by the task's URL, which is the small-cover address the record was keyed by.
    const auto found = downloads_.find(task->GetUrl());
    // A failed download keeps its record: later calls get its path and start nothing.
    if (!downloaded || found == downloads_.end()) {
      if (!part.empty()) std::remove(part.c_str());
      return;
    }
    local = found->second.local;
    // A failed rename removes the part file and runs no callback, and the record stays.
    if (std::rename(part.c_str(), base::WideToUTF8(local).c_str()) != 0) {
      std::remove(part.c_str());
      return;
    }
    callback = found->second.callback;
    fileId = found->second.fileId;
  }
  // Outside the lock: the callback may ask for another cover.
  if (!callback.is_null()) callback.Run(fileId, local);
}
