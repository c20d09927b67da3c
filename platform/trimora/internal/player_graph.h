// The player graph: the "VideoScene" filter on the UI thread and one player
// thread that draws frames at the scene's fps and hands them to the window.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/trimora/graph.h"
#include "platform/trimora/internal/video_scene.h"

namespace Orvo {
class Image;
}

namespace trimora {

class PlayerGraph : public Graph {
 public:
  // At most this many photos are decoded at a time.
  static constexpr std::size_t kDecodedPhotos = 3;

  explicit PlayerGraph(std::shared_ptr<base::SingleThreadTaskRunner> ui_task_runner);
  ~PlayerGraph() override;

  void SetProperty(const std::string& name, uintptr_t value) override;
  Filter* GetFilter(std::string_view name) override;
  bool Load(const std::string& json) override;
  bool Prepare() override;
  bool Run() override;
  void Stop(int mode) override;
  void Pause(int mode) override;
  void Seek(int64_t ms, int mode) override;
  bool IsPlaying() const override;
  ListenerManager& listeners() override { return *listeners_; }

 private:
  using Clock = std::chrono::steady_clock;

  void Fire(int64_t position, int64_t duration, int type, int value);
  void OnModel(SceneModelPtr model);
  void OnScriptLoaded();
  void OnMessage(const std::string& message);
  void RequestRedrawLocked(bool report);
  int64_t PositionLocked(Clock::time_point now) const;
  void ThreadMain();
  std::shared_ptr<const Orvo::Image> DrawFrame(const SceneModel& model, int64_t ms,
                                               class ScenePictures& pictures);

  const std::shared_ptr<base::SingleThreadTaskRunner> ui_task_runner_;
  const std::shared_ptr<ListenerManager> listeners_;
  std::unique_ptr<VideoScene> scene_;
  std::atomic<uintptr_t> window_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  SceneModelPtr model_;         // guarded by mutex_
  int frame_width_ = 10;        // guarded by mutex_: used until the window reports
  int frame_height_ = 10;       // guarded by mutex_
  bool playing_ = false;        // guarded by mutex_
  bool fast_ = false;           // guarded by mutex_
  int64_t position_ = 0;        // guarded by mutex_: where the clock was anchored
  Clock::time_point anchor_;    // guarded by mutex_
  bool redraw_ = false;         // guarded by mutex_
  bool report_redraw_ = false;  // guarded by mutex_
  bool repeat_frame_ = false;   // guarded by mutex_
  bool quit_ = false;           // guarded by mutex_
  std::thread thread_;
};

}  // namespace trimora
