// Graphs: the engine's players. A graph is described by JSON, loaded, and
// then run, paused, sought and stopped; its filters are reached by name and
// its events go to the listeners of its own listener set.
//
//   std::unique_ptr<trimora::Graph> graph = GetEditEngineFactory()->CreateGraph();
//   graph->listeners().AddListener(id, listener);
//   graph->SetProperty("PlayerWnd", reinterpret_cast<uintptr_t>(hwnd));
//   if (!graph->Load(json_text)) ...;                // unknown filters: false
//   auto* scene = graph->GetFilter<trimora::VideoSceneAccessor>();
//   graph->Run();
//
// Player graph JSON: {"misc": {"playerWnd"}, "filterChains": ["VideoScene"],
// "filters": {"VideoPlayer": {"vsync", "priorityMin"}, "VideoScene":
// {"script", "photos", "title": {"subtitles"}, "playerWnd": {"hwnd", "width",
// "height"}}}}. The player thread draws the scene at its fps at the window's
// current size and hands each frame to the window layer (PresentVideoFrame).
//
// Events, under the id Identity() in the graph's listener set: 0 on Run;
// 2 for each frame shown and after every Seek, Load and LoadScript; 4 when a
// playing graph pauses; 1 with -1 when the end is reached (position =
// duration); 3 on Stop; 5 after Load and each good LoadScript, always posted
// to the UI loop and followed by its 2. Operations run on the UI thread; the
// player thread never waits for it. Deleting the graph stops its thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/trimora/listener_manager.h"
#include "platform/trimora/mv_types.h"

namespace trimora {

// Base of every filter a graph hands out; owned by the graph.
class Filter {
 public:
  virtual ~Filter() = default;
};

// The scene of a player graph: its template script, photos and parameters.
class VideoSceneAccessor : public virtual Filter {
 public:
  static constexpr char kFilterName[] = "VideoSceneAccessor";

  // Runs the template script at that path (empty: the default scene) and
  // rebuilds the scene. False (logged, old scene kept) on any script error.
  virtual bool LoadScript(const std::wstring& path) = 0;
  // Scene values by key: "scene.width", "scene.height", "scene.fps",
  // "scene.photoDuration", "scene.transitionDuration", "scene.title.image",
  // "scene.title.duration". Unknown keys give 0 or "".
  virtual int GetInt(const std::string& key) const = 0;
  virtual float GetFloat(const std::string& key) const = 0;
  virtual std::string GetString(const std::string& key) const = 0;
  // The length of the video, ms.
  virtual int64_t GetDuration() const = 0;
  virtual void SetPhotos(const std::vector<MVPhoto>& photos) = 0;
  // Replaces one photo (path, rotation, crop; its subtitles are kept).
  virtual bool SetPhoto(int index, const MVPhoto& photo) = 0;
  virtual bool SetPhotoSubtitles(int index, const std::vector<MVSubtitle>& subtitles) = 0;
};

// The title's texts.
class MVPhotoCollection : public virtual Filter {
 public:
  static constexpr char kFilterName[] = "MVPhotoCollection";

  virtual std::vector<MVSubtitle> GetTitleSubtitles() const = 0;
  virtual void SetTitleSubtitles(const std::vector<MVSubtitle>& subtitles) = 0;
};

// Text commands to the player: "renderCurFrame" shows the current frame again.
class MVMessageListener : public virtual Filter {
 public:
  static constexpr char kFilterName[] = "MVMessageListener";

  virtual void Send(const std::string& message) = 0;
};

class Graph {
 public:
  // Seek modes the client passes (the player redraws for every mode).
  static constexpr int kSeekRedraw = 3;

  virtual ~Graph() = default;

  // The id the graph's events go out under: its address, as an int.
  int Identity() const { return static_cast<int>(reinterpret_cast<uintptr_t>(this)); }

  // "PlayerWnd": the window handle that shows the frames. "FastPlay": the
  // address of a bool, read at the call: true plays twice as fast.
  virtual void SetProperty(const std::string& name, uintptr_t value) = 0;
  // The filter of that name, owned by the graph; null when absent.
  virtual Filter* GetFilter(std::string_view name) = 0;
  template <typename T>
  T* GetFilter() {
    return dynamic_cast<T*>(GetFilter(T::kFilterName));
  }
  virtual bool Load(const std::string& json) = 0;
  virtual bool Prepare() = 0;
  virtual bool Run() = 0;
  virtual void Stop(int mode) = 0;
  virtual void Pause(int mode) = 0;
  virtual void Seek(int64_t ms, int mode) = 0;
  virtual bool IsPlaying() const = 0;
  // The graph's own listener set.
  virtual ListenerManager& listeners() = 0;
};

}  // namespace trimora
