/*
 * Builds and recognises the paths of upload task files, and merges JSON documents into a task's
 * document. A user id is checked against a fixed character set and length before it becomes a
 * folder name, both when a user's base folder is built and when a path is matched under the root.
 * A task file's name joins a shortened base name, a creation time and a random number. The merge
 * walks an explicit work list of value pairs rather than recursing.
 */
#include "ZLUpload/Model/UploadTaskFile.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/PathUtils.h"
#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"

namespace {

constexpr unsigned kTaskNameLength = 20;
constexpr std::size_t kMaxUserIdLength = 64;

bool IsUserIdChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '-';
}

}  // namespace

bool IsValidUserId(const std::string& userId) {
  return !userId.empty() && userId.size() <= kMaxUserIdLength &&
         std::all_of(userId.begin(), userId.end(), IsUserIdChar);
}

std::wstring GetUploadBaseDir(const std::wstring& root, const std::string& userId) {
  if (root.empty() || !IsValidUserId(userId)) return {};
  // Stripping trailing separators from the root keeps exactly one "/" before the user id.
  return PathString::WithoutTrailingSeparators(root).value() + L"/" + base::UTF8ToWide(userId);
}

std::wstring MakeTaskFilePath(const std::wstring& uploadFolder, const std::wstring& baseName,
                              int32_t created, int random) {
  // For example, folder "d/upload/", base name "movie", created 5 and random 7 give
  // "d/upload/movie_5_7.json".
  return base::StringPrintf(L"%ls/%ls_%d_%d.json",
                            PathString::WithoutTrailingSeparators(uploadFolder).value().c_str(),
                            get_ellipse_name(baseName, kTaskNameLength).c_str(), created, random);
}

std::wstring TaskFileInSubFolder(const std::wstring& taskFile, const std::wstring& subFolder) {
  const std::wstring name = get_filename_by_path(taskFile.c_str());
  PathString folder(taskFile);
  // The trailing separators are removed so that the single "/" added below is the only one before
  // the name.
  folder.ParentDirectory().Append(subFolder).RemoveTrailingSeparators();
  return folder.value() + L"/" + name;
}

bool IsTaskFilePath(const std::wstring& root, const std::wstring& path) {
  // UTF-8 paths: a wide one converts through the locale, which may not take it.
  const std::filesystem::path file(base::WideToUTF8(path));
  const std::filesystem::path folder = file.parent_path();
  const std::filesystem::path userFolder = folder.parent_path();
  // The root is compared as a std::filesystem::path, which compares element by element. Its
  // trailing separators are stripped first because "a/b/" has an extra empty element and would not
  // equal "a/b".
  return file.extension() == ".json" &&
         (folder.filename() == "upload" || folder.filename() == "uploaded") &&
         IsValidUserId(userFolder.filename().string()) &&
         userFolder.parent_path() ==
             std::filesystem::path(
                 base::WideToUTF8(PathString::WithoutTrailingSeparators(root).value()));
}

void MergeJsonInto(Json::Value& target, const Json::Value& source) {
  std::vector<std::pair<const Json::Value*, Json::Value*>> work{{&source, &target}};
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    // Only when both values are objects does the merge descend into members. A null target, an
    // object over a non-object, or any non-object source replaces the target with a copy.
    if (to->isNull() || (from->isObject() && !to->isObject()) || !from->isObject()) {
      *to = *from;
      continue;
    }
    for (const std::string& key : from->getMemberNames()) {
      const Json::Value& member = (*from)[key];
      Json::Value& existing = (*to)[key];
      // An object member over an existing non-null value is queued. If that value is not an
      // object, the check above then replaces it wholesale.
      if (!member.isObject() || existing.isNull())
        existing = member;
      else
        work.emplace_back(&member, &existing);
    }
  }
}
