// The JSON state and cache files of the upload plug-in: read whole through the
// guarded reader (regular files under a cap), written whole through the atomic
// writer, and a damaged file set aside.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <functional>
#include <string>

#include "platform/os/atomic_file.h"
#include "platform/os/json_util.h"

using os::JsonFileResult;
using os::JsonMember;
using os::JsonString;
using os::SetAsideDamagedFile;

// Task files, session, caches and form history are far smaller.
inline constexpr std::size_t kMaxUploadStateFileSize = 8u << 20;

// Reads and parses the file (`root` is null unless kOk).
JsonFileResult ReadJsonFile(const std::wstring& path, Json::Value* root);
// Parses a text; false when it is not JSON.
bool ParseJsonText(const std::string& text, Json::Value* root);
// Writes `root` indented with tabs, UTF-8 unescaped; the old file stays whole
// on failure (logged). `mode` applies to the new file.
bool WriteJsonFile(const std::wstring& path, const Json::Value& root, unsigned mode = 0600);
// Told the outcome of every WriteJsonFile: the path and 0, or why the write
// failed (os::LastWriteError()). It runs on the writing thread (a job's
// upload thread too); an empty function tells nothing. A write under way may
// still call the observer that was replaced.
using JsonWriteObserver = std::function<void(const std::wstring& path, int error)>;
void SetJsonWriteObserver(JsonWriteObserver observer);
// Compact text, as request bodies are written.
std::string CompactJsonText(const Json::Value& root);
