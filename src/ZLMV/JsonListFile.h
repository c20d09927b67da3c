// The maker's list files ("musics.json", "mv_output.json"): a JSON array of
// objects read through the guarded reader and written tab-indented through
// the atomic writer.
#pragma once

#include <json/value.h>

#include <string>

// The array in the file. A missing or unreadable file gives an empty array;
// a damaged one (not JSON, no array, too big) is set aside as ".bad" first.
Json::Value ReadJsonListFile(const std::wstring& path);
// Replaces the file's content with `list`, indented with tabs; false (and
// logged, the old file kept) when it cannot be written.
bool WriteJsonListFile(const std::wstring& path, const Json::Value& list);
