// The "VideoScene" filter of a player graph: the template script, the photos
// and the title texts, published to the drawing thread as immutable models.
// One object answers as "VideoSceneAccessor", "MVPhotoCollection" and
// "MVMessageListener". Every operation runs on the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/trimora/graph.h"
#include "platform/trimora/scene_model.h"
#include "platform/trimora/scene_script.h"

namespace trimora {

class VideoScene : public VideoSceneAccessor, public MVPhotoCollection, public MVMessageListener {
 public:
  struct Hooks {
    // A new model to draw from now on.
    std::function<void(SceneModelPtr)> publish;
    // A script was loaded.
    std::function<void()> script_loaded;
    // A message for the player ("renderCurFrame").
    std::function<void(const std::string&)> message;
  };

  explicit VideoScene(Hooks hooks);
  ~VideoScene() override;

  // The state a graph's JSON gives (the script's title texts are replaced by
  // `title`). A bad script leaves the default scene (logged); false then.
  bool Init(const std::wstring& script, std::vector<MVPhoto> photos, std::vector<MVSubtitle> title);

  // VideoSceneAccessor:
  bool LoadScript(const std::wstring& path) override;
  int GetInt(const std::string& key) const override;
  float GetFloat(const std::string& key) const override;
  std::string GetString(const std::string& key) const override;
  int64_t GetDuration() const override;
  void SetPhotos(const std::vector<MVPhoto>& photos) override;
  bool SetPhoto(int index, const MVPhoto& photo) override;
  bool SetPhotoSubtitles(int index, const std::vector<MVSubtitle>& subtitles) override;
  // MVPhotoCollection:
  std::vector<MVSubtitle> GetTitleSubtitles() const override;
  void SetTitleSubtitles(const std::vector<MVSubtitle>& subtitles) override;
  // MVMessageListener:
  void Send(const std::string& message) override;

  SceneModelPtr model() const { return model_; }

 private:
  // Loads into a new script; on success it replaces the current one.
  bool RunScript(const std::wstring& path, std::vector<PhotoMotion>* motions);
  void Publish();

  const Hooks hooks_;
  std::unique_ptr<SceneScript> script_;
  std::vector<MVPhoto> photos_;
  std::vector<PhotoMotion> motions_;
  std::vector<MVSubtitle> title_;
  SceneModelPtr model_;
};

}  // namespace trimora
