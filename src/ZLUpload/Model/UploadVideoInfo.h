// The information of one video as the user enters it, and its JSON form (a
// job's "meta" object, a template's "info" object).
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

struct UploadVideoInfo {
  std::wstring src;
  std::wstring title;
  std::wstring cover;
  std::wstring tags;
  std::wstring desc;
  std::wstring pwd;
  int type = 0;
  int behaviour = -1;
  int policy = -1;
  int acgnTag = 0;
};

// Gives the text of a sub-category id ("parent name" + " " + "name").
using CategoryPathFunction = std::function<std::wstring(int id)>;

// Fills `info` from the keys present in `meta`; keys of another type are skipped.
// A protected "pwd" is opened; a clear one is read as it is.
void ReadMetaIntoInfo(const Json::Value& meta, UploadVideoInfo& info);

// Writes every form field (not "src") into `meta`. For category 4 the tag text
// is the sub-category's path. The viewing password is stored protected.
void WriteInfoIntoMeta(const UploadVideoInfo& info, const CategoryPathFunction& categoryPath,
                       Json::Value& meta);
