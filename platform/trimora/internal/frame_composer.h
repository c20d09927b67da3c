// Draws the frames of a scene with the shared scene renderer on a few threads
// and hands them out in order as yuv420p pictures (BT.709, limited range).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/trimora/internal/stream_writer.h"
#include "platform/trimora/scene_model.h"

namespace trimora::internal {

class FrameComposer {
 public:
  // Frames 0 .. frames-1 of `model` at `fps`, width x height (even sizes).
  FrameComposer(SceneModelPtr model, int width, int height, AVRational fps, int64_t frames,
                int threads);
  ~FrameComposer();
  FrameComposer(const FrameComposer&) = delete;
  FrameComposer& operator=(const FrameComposer&) = delete;

  // The next frame in order with its pts set to its index; null after the
  // last, or for a frame that could not be made.
  FramePtr Next();
  // The moment of frame `index`, ms.
  int64_t FrameTime(int64_t index) const;

 private:
  void Work();

  const SceneModelPtr model_;
  const int width_;
  const int height_;
  const AVRational fps_;
  const int64_t frames_;
  const int64_t window_;  // frames drawn ahead of the one handed out

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int64_t, FramePtr> done_;  // guarded by mutex_
  int64_t next_draw_ = 0;             // guarded by mutex_
  int64_t next_out_ = 0;              // guarded by mutex_
  bool quit_ = false;                 // guarded by mutex_
  std::vector<std::thread> threads_;
};

}  // namespace trimora::internal
