/*
 * Keeps the process-wide engine: a mutex-guarded count of Init calls, the UI task runner captured
 * by the first Init, and the list of named services. The first Init creates the services and the
 * last Release destroys them. GetService looks them up by exact name. The graph factories hand out
 * new graphs sharing the captured runner, but only while the count is above zero.
 */
#include "platform/trimora/edit_engine.h"

#include <algorithm>

#include "platform/fundo/logging.h"
#include "platform/fundo/thread_task_runner_handle.h"
#include "platform/trimora/audio_engine.h"
#include "platform/trimora/config_engine.h"
#include "platform/trimora/engine_utils.h"
#include "platform/trimora/ffmpeg_service.h"
#include "platform/trimora/graph.h"
#include "platform/trimora/image_cache.h"
#include "platform/trimora/internal/output_graph.h"
#include "platform/trimora/internal/player_graph.h"
#include "platform/trimora/listener_manager.h"
#include "platform/trimora/mv_serialize.h"

namespace trimora {

namespace {

constexpr int kDefaultImageCacheMegabytes = 256;

}  // namespace

Service::~Service() = default;

EditEngineFactory::EditEngineFactory() = default;

// Destroys any services still alive when the static factory goes away at process exit, even
// without a matching Release.
EditEngineFactory::~EditEngineFactory() {
  const std::lock_guard lock(mutex_);
  StopServicesLocked();
}

bool EditEngineFactory::Init(int flags) {
  const std::lock_guard lock(mutex_);
  // Post-increment: only the call that finds the count at 0 starts the services; later calls just
  // count.
  if (init_count_++ > 0) return true;
  ui_task_runner_ = base::ThreadTaskRunnerHandle::Get();
  LOG_IF(WARNING, !ui_task_runner_) << "edit engine started on a thread without a loop";
  StartServicesLocked();
  LOG(INFO) << "edit engine started, flags " << flags;
  return true;
}

void EditEngineFactory::Release() {
  const std::lock_guard lock(mutex_);
  // Keeps the count from going negative, which would make the next Init skip starting the
  // services.
  if (init_count_ == 0) {
    LOG(WARNING) << "edit engine released more often than started";
    return;
  }
  if (--init_count_ > 0) return;
  StopServicesLocked();
  ui_task_runner_.reset();
  LOG(INFO) << "edit engine stopped";
}

bool EditEngineFactory::IsInitialized() const {
  const std::lock_guard lock(mutex_);
  return init_count_ > 0;
}

Service* EditEngineFactory::GetService(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const auto found = std::find_if(services_.begin(), services_.end(),
                                  [name](const auto& service) { return service.first == name; });
  return found == services_.end() ? nullptr : found->second.get();
}

std::unique_ptr<Graph> EditEngineFactory::CreateGraph() const {
  std::shared_ptr<base::SingleThreadTaskRunner> runner;
  {
    const std::lock_guard lock(mutex_);
    if (init_count_ == 0) return nullptr;
    runner = ui_task_runner_;
  }
  return std::make_unique<PlayerGraph>(std::move(runner));
}

std::unique_ptr<Graph> EditEngineFactory::CreateOutputGraph() const {
  std::shared_ptr<base::SingleThreadTaskRunner> runner;
  {
    const std::lock_guard lock(mutex_);
    if (init_count_ == 0) return nullptr;
    runner = ui_task_runner_;
  }
  return std::make_unique<OutputGraph>(std::move(runner));
}

std::shared_ptr<base::SingleThreadTaskRunner> EditEngineFactory::ui_task_runner() const {
  const std::lock_guard lock(mutex_);
  return ui_task_runner_;
}

void EditEngineFactory::StartServicesLocked() {
  auto config = ConfigEngine::LoadFromFile(ConfigEngine::DefaultPath());
  // The configuration loads first because the cache budget comes from it. For example, 256
  // megabytes becomes 256 << 20 = 268435456 bytes, and 0 or a negative value is raised to 1.
  const int cache_megabytes =
      std::max(1, config->GetInt("imageCache", "maxMegabytes", kDefaultImageCacheMegabytes));
  // The configuration is added first, so it is destroyed last.
  services_.emplace_back(ConfigEngine::kServiceName, std::move(config));
  services_.emplace_back(ListenerManager::kServiceName,
                         std::make_unique<ListenerManager>(ui_task_runner_));
  services_.emplace_back(ImageCache::kServiceName,
                         std::make_unique<ImageCache>(std::size_t(cache_megabytes) << 20));
  services_.emplace_back(FFmpegService::kServiceName, std::make_unique<FFmpegService>());
  services_.emplace_back(EngineUtils::kServiceName, std::make_unique<EngineUtils>());
  services_.emplace_back(MVSerialize::kServiceName, std::make_unique<MVSerialize>());
  services_.emplace_back(AudioEngine::kServiceName, std::make_unique<AudioEngine>());
}

void EditEngineFactory::StopServicesLocked() {
  while (!services_.empty()) services_.pop_back();
}

}  // namespace trimora

trimora::EditEngineFactory* GetEditEngineFactory() {
  static trimora::EditEngineFactory factory;
  return &factory;
}
