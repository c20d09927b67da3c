// The output graph: draws the scene of its JSON frame by frame into an H.264
// intermediate, writes the music into an AAC intermediate, copies both into
// "<out>.part" with the index first and renames that to the output path
// (never over an existing file). The work runs on one thread of its own.
//
// Events under Identity(): 0 on Run; 2 at most ten times a second; 1 with -1
// and position = duration once the file is at its path; 7 with 2 on failure,
// after 9 with the errno when the music cannot be read (checked first;
// ENODATA when it holds no sound that decodes) or 8
// with the errno of the failed write of a file when it names one;
// 3 with 0 from Stop when the output had not finished. Every partial file is
// deleted on failure, on Stop and when the graph is deleted unfinished.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/trimora/graph.h"
#include "platform/trimora/internal/video_scene.h"

namespace trimora {

class OutputGraph : public Graph {
 public:
  explicit OutputGraph(std::shared_ptr<base::SingleThreadTaskRunner> ui_task_runner);
  ~OutputGraph() override;

  void SetProperty(const std::string&, uintptr_t) override {}
  Filter* GetFilter(std::string_view name) override;
  bool Load(const std::string& json) override;
  bool Prepare() override;
  bool Run() override;
  void Stop(int mode) override;
  void Pause(int) override {}
  void Seek(int64_t, int) override {}
  bool IsPlaying() const override { return running_ && !finished_; }
  ListenerManager& listeners() override { return *listeners_; }

  // How many threads draw frames: min(4, cores / 2), at least one.
  static int DrawingThreads();

 private:
  void Fire(int64_t position, int64_t duration, int type, int value);
  void ThreadMain();
  bool Produce();
  bool WriteVideo();
  void DeletePartialFiles() const;

  const std::shared_ptr<ListenerManager> listeners_;
  std::unique_ptr<VideoScene> scene_;
  SceneModelPtr model_;
  int width_ = 0;
  int height_ = 0;
  std::string video_path_;
  std::string audio_path_;  // empty without music
  std::string music_path_;
  std::string out_path_;

  std::thread thread_;
  bool running_ = false;
  std::atomic<bool> cancel_ = false;
  std::atomic<bool> ended_ = false;     // finished or failed
  std::atomic<bool> finished_ = false;  // the file is at its path
  std::atomic<int64_t> position_ = 0;
  int music_error_ = 0;  // the output's thread only
};

}  // namespace trimora
