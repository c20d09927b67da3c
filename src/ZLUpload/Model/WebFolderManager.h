// What the upload pages need from the platform's services, fetched and kept on
// their behalf: the user's upload privileges (into the shared passport
// record), the category tree and the largest file size (each cached in a file
// for seven days), the user's published videos page by page, their deletion,
// change and complaint, and the small cover images of published videos,
// downloaded once and kept on disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZLUpload/Model/UploadProtocol.h"
#include "platform/fundo/callback.h"
#include "platform/fundo/lock.h"

namespace nvane {
class Client;
class Task;
}  // namespace nvane

struct ZLFixedInfo;
struct ZLPassportInfo;

struct UploadCategory {
  int id = 0;
  std::wstring name;
  std::string tagName;  // UTF-8, as received
  int parentId = 0;
  int level = 0;
};

using UploadCategoryMap = std::map<int, UploadCategory>;
// Takes the finished request, or null when none was sent (no signed-in
// passport, no client, the send refused); runs exactly once, later, on the UI
// loop current at the call. The request is deleted after the callback returns.
using WebRequestCallback = base::Callback<void(nvane::Task* task)>;
// (file id, local path) of a downloaded cover.
using CoverCallback = base::Callback<void(const std::wstring& fileId, const std::wstring& path)>;

// Callers are on the UI thread. The object is freed through its concrete
// type: the interface has no virtual destructor.
class IWebFolderManager {
 public:
  virtual bool Init() = 0;
  virtual void Uninit() = 0;
  // Bytes; -1 when there is no limit.
  virtual int64_t GetMaxUploadSize() = 0;
  virtual bool HasCategories() = 0;
  virtual UploadCategoryMap GetCategoriesByLevel(int level) = 0;
  virtual UploadCategoryMap GetChildCategories(int parentId) = 0;
  virtual std::wstring GetCategoryName(int id) = 0;
  virtual int GetParentCategory(int id) = 0;
  virtual int FindCategoryByName(const std::wstring& name) = 0;
  virtual std::wstring GetCategoryPath(int id) = 0;
  virtual int GetCategoryLevel(int id) = 0;
  virtual void QueryPrivilege() = 0;
  // `filterKey` null: no filter.
  virtual void RequestVideoList(int pageSize, int page, const char* filterKey, int filterValue,
                                WebRequestCallback callback) = 0;
  virtual void DeleteVideos(const std::vector<std::string>& fileIds,
                            WebRequestCallback callback) = 0;
  virtual void ModifyVideoInfo(const std::string& fileId, int category, int behaviour,
                               const std::string& title, const std::string& tags,
                               const std::string& description, int policy,
                               const std::string& password, WebRequestCallback callback) = 0;
  virtual void Complain(const std::string& fileId, const std::string& dornId,
                        const std::string& reason, WebRequestCallback callback) = 0;
  // The local path of the cover when it was asked for before (also while it
  // downloads or after its download failed); otherwise starts the download,
  // after which `callback` runs on the UI loop, and returns empty text.
  virtual std::wstring GetCover(const std::string& url, const std::wstring& fileId,
                                CoverCallback callback) = 0;

 protected:
  ~IWebFolderManager() = default;
};

class WebFolderManager final : public IWebFolderManager {
 public:
  static constexpr int64_t kDefaultMaxUploadSize = 10737418240;  // 10 GiB
  static constexpr int64_t kCacheLifetimeSeconds = 604800;       // seven days

  // `appDataRoot` empty: the application-data root of the common environment.
  explicit WebFolderManager(std::wstring appDataRoot = {});
  ~WebFolderManager();

  bool Init() override;
  void Uninit() override;
  int64_t GetMaxUploadSize() override { return maxUploadSize_.load(); }
  bool HasCategories() override;
  UploadCategoryMap GetCategoriesByLevel(int level) override;
  UploadCategoryMap GetChildCategories(int parentId) override;
  std::wstring GetCategoryName(int id) override;
  int GetParentCategory(int id) override;
  int FindCategoryByName(const std::wstring& name) override;
  std::wstring GetCategoryPath(int id) override;
  int GetCategoryLevel(int id) override;
  void QueryPrivilege() override;
  void RequestVideoList(int pageSize, int page, const char* filterKey, int filterValue,
                        WebRequestCallback callback) override;
  void DeleteVideos(const std::vector<std::string>& fileIds, WebRequestCallback callback) override;
  void ModifyVideoInfo(const std::string& fileId, int category, int behaviour,
                       const std::string& title, const std::string& tags,
                       const std::string& description, int policy, const std::string& password,
                       WebRequestCallback callback) override;
  void Complain(const std::string& fileId, const std::string& dornId, const std::string& reason,
                WebRequestCallback callback) override;
  std::wstring GetCover(const std::string& url, const std::wstring& fileId,
                        CoverCallback callback) override;

  // The address of a cover's small form: "_160_90" before the last '.' (at the
  // end when there is none).
  static std::string SmallCoverAddress(const std::string& url);
  // The local file name of a cover address: the MD5 of the address, plus the
  // address's extension when it has a plain one.
  static std::wstring CoverFileName(const std::string& address);

 private:
  struct CoverRecord {
    std::wstring local;
    std::wstring fileId;
    CoverCallback callback;
  };

  // HTTP library thread.
  void OnCategories(nvane::Task* task);
  void OnSizeLimit(nvane::Task* task);
  void OnUserInfo(nvane::Task* task);
  void OnPrivilege(nvane::Task* task);
  // UI loop.
  void OnCoverDone(nvane::Task* task);

  void SendToCaller(const HttpRequestSpec& spec, WebRequestCallback callback);
  // Posts `callback` with no request to the current loop.
  static void FailToCaller(WebRequestCallback callback);
  void SendOnLibraryThread(const HttpRequestSpec& spec,
                           void (WebFolderManager::*handler)(nvane::Task*));
  void ApplySizeLimit(const Json::Value& document);
  void ReadCoverList();

  const std::wstring root_;
  std::unique_ptr<nvane::Client> client_;
  ZLFixedInfo* fixed_ = nullptr;
  ZLPassportInfo* passport_ = nullptr;
  UploadSettings settings_;
  const std::wstring sizeLimitPath_;
  std::atomic<int64_t> maxUploadSize_{kDefaultMaxUploadSize};
  base::Lock categoryLock_;
  UploadCategoryMap categories_;
  const std::wstring categoryPath_;
  base::Lock downloadLock_;
  std::map<std::string, CoverRecord> downloads_;
  const std::wstring coverFolder_;
  const std::wstring coverListPath_;
};
