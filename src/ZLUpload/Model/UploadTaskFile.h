// The task file of an upload job: where it lives, how it is named, and the
// deep merge that every change of its document goes through.
//
// Layout of the signed-in user's folder (UploadBaseDir = the application-data
// root + "/" + user id): "upload/" holds one task file per job, "uploaded/"
// the task files of completed jobs, "session.json" the upload session.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// A user id may name a folder only when it matches [0-9A-Za-z_-]{1,64}.
bool IsValidUserId(const std::string& userId);
// `root` + "/" + `userId`; empty when the id is not a valid folder name.
std::wstring GetUploadBaseDir(const std::wstring& root, const std::string& userId);

// "<uploadFolder>/<baseName shortened to 20>_<created>_<random>.json".
std::wstring MakeTaskFilePath(const std::wstring& uploadFolder, const std::wstring& baseName,
                              int32_t created, int random);
// Where a save with a sub-folder goes: the task file's folder with
// `subFolder` appended by the relative-path rule, then the task file's name.
std::wstring TaskFileInSubFolder(const std::wstring& taskFile, const std::wstring& subFolder);

// True when `path` is a task file of a user under the application-data root
// `root`: "<root>/<user id>/upload/<name>.json" or ".../uploaded/<name>.json".
bool IsTaskFilePath(const std::wstring& root, const std::wstring& path);

// Merges `source` into `target`: objects key by key, any other value
// replaces the old one. A target that is not an object where the source has
// one is replaced by a copy.
void MergeJsonInto(Json::Value& target, const Json::Value& source);
