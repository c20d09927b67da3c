// Remembers the tags the user typed and the user's form templates, in
// "upload_ui_history.json" in the application-data root.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZLUpload/Model/UploadVideoInfo.h"

struct UploadTemplate {
  UploadVideoInfo info;
  std::wstring caption;
  int64_t ts = 0;  // seconds since 1970: added or last used
};

class IUploadUIHistory {
 public:
  virtual ~IUploadUIHistory() = default;
  virtual void Load() = 0;
  // False when the file could not be written (os::LastWriteError says why);
  // the old file is kept whole.
  virtual bool Save() = 0;
  // Adds the space-separated tags of `text`; saved with the next Save.
  virtual void AddTags(const std::wstring& text) = 0;
  virtual std::map<int64_t, std::wstring> GetTags() = 0;
  // Lists a stamped copy and saves; a template that cannot be saved is not
  // listed, and the answer is false.
  virtual bool AddTemplate(const UploadTemplate& tmpl) = 0;
  // The template leaves the list and the file; the caller owns and frees it
  // afterwards. False when the file could not be written without it
  // (os::LastWriteError says why): it stays listed, and the history's.
  virtual bool RemoveTemplate(UploadTemplate* tmpl) = 0;
  virtual void ApplyTemplate(UploadVideoInfo& target, const UploadVideoInfo& source) = 0;
  virtual void TouchTemplate(UploadTemplate* tmpl) = 0;
  // The templates, newest first; the objects stay the history's.
  virtual std::vector<UploadTemplate*> GetTemplates() = 0;
};

class UploadUIHistory : public IUploadUIHistory {
 public:
  static constexpr std::size_t kMaxTags = 40;
  static constexpr std::size_t kMaxTemplates = 20;
  static constexpr std::size_t kMaxTagLength = 10;  // UTF-16 units

  // `path` empty: the file in the application-data root.
  explicit UploadUIHistory(std::wstring path = {});
  ~UploadUIHistory() override;

  // How a sub-category id becomes its text when a template of category 4 is
  // written; without it the typed tags are written.
  void SetCategoryPathFunction(CategoryPathFunction categoryPath);

  void Load() override;
  bool Save() override;
  void AddTags(const std::wstring& text) override;
  std::map<int64_t, std::wstring> GetTags() override;
  bool AddTemplate(const UploadTemplate& tmpl) override;
  bool RemoveTemplate(UploadTemplate* tmpl) override;
  void ApplyTemplate(UploadVideoInfo& target, const UploadVideoInfo& source) override;
  void TouchTemplate(UploadTemplate* tmpl) override;
  std::vector<UploadTemplate*> GetTemplates() override;

  // Tags were added since the file was last written.
  bool HasUnsavedTags() const { return unsavedTags_; }

 private:
  void SortTemplates();

  std::map<int64_t, std::wstring> tags_;
  std::vector<std::unique_ptr<UploadTemplate>> templates_;
  std::wstring path_;
  CategoryPathFunction categoryPath_;
  bool unsavedTags_ = false;
};
