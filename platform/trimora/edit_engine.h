// The edit engine: one process-wide factory that starts the engine's services
// and hands them out by name.
//
//   trimora::EditEngineFactory* engine = GetEditEngineFactory();
//   engine->Init(1);                                   // on the UI thread
//   auto* media = engine->GetService<trimora::FFmpegService>();
//   trimora::Service* any = engine->GetService("ImageCache");  // by name
//   engine->Release();
//
// Services: "ImageCache" (ImageCache), "FFmpeg" (FFmpegService), "ConfigEngine"
// (ConfigEngine), "GlobalListenerManager" (ListenerManager), "EngineUtils"
// (EngineUtils), "MVSerialize" (MVSerialize), "AudioEngine" (AudioEngine).
// CreateGraph makes player graphs (graph.h). The engine owns every service;
// they live from Init until the matching Release.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {
class SingleThreadTaskRunner;
}  // namespace base

namespace trimora {

class Graph;

// Base of every object that GetService hands out.
class Service {
 public:
  virtual ~Service();

 protected:
  Service() = default;
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
};

class EditEngineFactory {
 public:
  // The value the client passes to Init.
  static constexpr int kInitDefault = 1;

  EditEngineFactory();
  ~EditEngineFactory();
  EditEngineFactory(const EditEngineFactory&) = delete;
  EditEngineFactory& operator=(const EditEngineFactory&) = delete;

  // Starts the services. The calling thread's message loop becomes the engine's
  // UI loop: events raised on other threads are delivered there. Calls nest;
  // only the first starts the engine, and each needs its own Release. `flags`
  // is reserved (the client passes kInitDefault). True when the engine runs.
  bool Init(int flags);
  // Ends one Init; the last one stops the services and frees them.
  void Release();
  bool IsInitialized() const;

  // The service of that name, owned by the engine; null when absent or when
  // the engine is not running.
  Service* GetService(std::string_view name) const;
  template <typename T>
  T* GetService() const {
    return dynamic_cast<T*>(GetService(T::kServiceName));
  }

  // A new player graph (caller owns it); null when the engine is not running.
  std::unique_ptr<Graph> CreateGraph() const;
  // A new output graph (internal/output_graph.h); null when the engine is not
  // running.
  std::unique_ptr<Graph> CreateOutputGraph() const;

  // The UI loop captured by Init; null when Init ran on a thread without a loop.
  std::shared_ptr<base::SingleThreadTaskRunner> ui_task_runner() const;

 private:
  void StartServicesLocked();
  void StopServicesLocked();

  mutable std::mutex mutex_;
  int init_count_ = 0;
  std::shared_ptr<base::SingleThreadTaskRunner> ui_task_runner_;
  // In start order; stopped in reverse.
  std::vector<std::pair<std::string, std::unique_ptr<Service>>> services_;
};

}  // namespace trimora

// The one engine factory of the process.
trimora::EditEngineFactory* GetEditEngineFactory();
