/*
 * Provides the library's public entry points: a process-wide factory, clients that create and send
 * tasks, and the url_escape and ErrorText helpers. Each client owns a ClientCore that its tasks
 * share. Send accepts only tasks made by that same client and passes them to SubmitTask. An
 * asynchronous client stops through the Engine singleton once any running handler has finished,
 * while the blocking client has nothing to stop. MemoryReader's JSON parsing also lives here.
 */
#include "platform/netvane/netvane.h"

#include <curl/curl.h>

#include <memory>

#include "platform/netvane/internal/engine.h"
#include "platform/netvane/internal/readers.h"
#include "platform/netvane/internal/task_impl.h"

#include "platform/fundo/json_reader.h"

namespace nvane {

namespace {

using internal::ClientCore;
using internal::Engine;
using internal::TaskImpl;

// The address with the query pairs added before any fragment.
std::string AddQuery(const std::string& url, const std::map<std::string, std::string>& query) {
  if (query.empty()) return url;
  const auto hash = url.find('#');
  std::string base = url.substr(0, hash);
  const std::string fragment = hash == std::string::npos ? std::string() : url.substr(hash);
  char separator = '?';
  if (base.find('?') != std::string::npos)
    separator = (base.back() == '?' || base.back() == '&') ? '\0' : '&';
  for (const auto& [name, value] : query) {
    if (separator) base += separator;
    base += url_escape(name) + '=' + url_escape(value);
    separator = '&';
  }
  return base + fragment;
}

class ClientBase : public Client {
 public:
  ClientBase(const std::string& name, bool blocking)
      : core_(std::make_shared<ClientCore>(name, blocking)) {}

  Task* CreateTask(const std::string& url,
                   const std::map<std::string, std::string>& query) override {
    return new TaskImpl(core_, AddQuery(url, query));
  }

  bool Send(Task* task) override {
    auto* impl = dynamic_cast<TaskImpl*>(task);
    // Rejects null, tasks of another Task implementation, and tasks created by a different client
    // (compared by core).
    if (!impl || impl->core() != core_) return false;
    return internal::SubmitTask(impl);
  }

  const std::string& GetName() const override { return core_->name; }

 protected:
  const std::shared_ptr<ClientCore> core_;
};

class AsyncClient final : public ClientBase {
 public:
  explicit AsyncClient(const std::string& name) : ClientBase(name, false) {}
  ~AsyncClient() override { Stop(); }

  void Stop() override {
    // exchange makes Stop run once, so the destructor after an explicit Stop does nothing.
    if (core_->stopped.exchange(true)) return;
    // A handler of this client running on another loop finishes first.
    { std::lock_guard<std::recursive_mutex> wait(core_->callback_lock); }
    Engine::Get().StopClient(core_);
  }
};

// Each send runs on the caller's thread; there is nothing to stop between sends.
class BlockingClient final : public ClientBase {
 public:
  BlockingClient() : ClientBase("sync", true) {}
  void Stop() override {}
};

class FactoryImpl final : public Factory {
 public:
  bool Init() override { return Engine::Get().Start(); }
  void Uninit() override { Engine::Get().Stop(); }
  Client* CreateClient(const std::string& name) override { return new AsyncClient(name); }
  // The sync client is a member of a factory that is never destroyed, so this pointer stays valid
  // for the life of the process.
  Client* GetSyncClient() override { return &sync_client_; }
  void SetCaFile(const std::string& path) override { Engine::Get().SetCaFile(path); }
  std::string GetCaFile() const override { return Engine::Get().GetCaFile(); }

 private:
  BlockingClient sync_client_;
};

}  // namespace

namespace internal {

// Parses once and caches the outcome. A parse failure or a non-object result, such as an array,
// gives null on every call.
base::DictionaryValue* MemoryReader::GetJson() {
  if (!parsed_) {
    parsed_ = true;
    std::unique_ptr<base::Value> value = base::JSONReader::Read(body_);
    if (value && value->IsType(base::Value::Type::DICTIONARY))
      json_.reset(static_cast<base::DictionaryValue*>(value.release()));
  }
  return json_.get();
}

}  // namespace internal

Factory* GetNetvaneFactory() {
  // Allocated and never freed, so the factory stays usable even during static destruction.
  static FactoryImpl* const factory = new FactoryImpl;
  return factory;
}

// Keeps letters, digits and "-_.~", and writes every other byte as %XX in upper-case hex. Example:
// a space gives %20 and UTF-8 "é" gives %C3%A9. Reserving three times the input covers the worst
// case.
std::string url_escape(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size() * 3);
  for (const unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 0xF];
    }
  }
  return escaped;
}

// Any code other than kPending is read as a libcurl code.
std::string ErrorText(int error) {
  if (error == kPending) return "not finished";
  return curl_easy_strerror(static_cast<CURLcode>(error));
}

}  // namespace nvane
