/*
 * Wraps the os JSON reader and atomic writer with the plug-in's size cap and text format. Each
 * write's outcome goes to one process-wide observer guarded by observerLock.
 */
#include "ZLUpload/Model/JsonFile.h"

#include <json/writer.h>

#include <memory>
#include <mutex>
#include <utility>

#include "platform/fundo/logging.h"

namespace {

std::mutex observerLock;
std::shared_ptr<const JsonWriteObserver> observer;

void Tell(const std::wstring& path, int error) {
  // Copied under the lock and called outside it, so the observer never runs with the lock held and
  // a replacement cannot free the function mid-call.
  std::shared_ptr<const JsonWriteObserver> current;
  {
    const std::lock_guard<std::mutex> lock(observerLock);
    current = observer;
  }
  if (current) (*current)(path, error);
}

}  // namespace

void SetJsonWriteObserver(JsonWriteObserver next) {
  // Built before locking. An empty function is stored as null, so Tell skips it.
  auto held = next ? std::make_shared<const JsonWriteObserver>(std::move(next)) : nullptr;
  const std::lock_guard<std::mutex> lock(observerLock);
  observer = std::move(held);
}

JsonFileResult ReadJsonFile(const std::wstring& path, Json::Value* root) {
  return os::ReadJsonFile(path, kMaxUploadStateFileSize, root);
}

bool ParseJsonText(const std::string& text, Json::Value* root) { return os::ParseJson(text, root); }

bool WriteJsonFile(const std::wstring& path, const Json::Value& root, unsigned mode) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  builder["emitUTF8"] = true;
  // The text gets a final newline. On success the observer hears 0.
  if (os::WriteFileAtomically(path, Json::writeString(builder, root) + "\n", mode)) {
    Tell(path, 0);
    return true;
  }
  const int error = os::LastWriteError();
  LOG(ERROR) << "cannot write " << path << "; the previous content is kept";
  Tell(path, error);
  return false;
}

std::string CompactJsonText(const Json::Value& root) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, root);
}
