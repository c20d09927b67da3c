/*
 * Holds the scene's state: the template script, the photos, their motions and the title texts.
 * Each change rebuilds a new SceneModel from these and hands it to the publish hook, so a model
 * already given out is never changed. A script is loaded into a fresh SceneScript, which replaces
 * the current one only on success. LoadScript also fires the script_loaded hook once its model is
 * published.
 */
#include "platform/trimora/internal/video_scene.h"

#include <sys/stat.h>

#include <utility>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"

namespace trimora {

namespace {

bool IsFile(const std::string& path) {
  struct stat info;
  // True only for a regular file; an empty path fails without calling stat.
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

VideoScene::VideoScene(Hooks hooks)
    : hooks_(std::move(hooks)), script_(std::make_unique<SceneScript>()) {
  // Publishes a model of the default script with no photos, so a model exists from construction
  // on; GetDuration relies on it.
  Publish();
}

VideoScene::~VideoScene() = default;

bool VideoScene::Init(const std::wstring& script, std::vector<MVPhoto> photos,
                      std::vector<MVSubtitle> title) {
  photos_ = std::move(photos);
  std::vector<PhotoMotion> motions;
  const bool loaded = RunScript(script, &motions);
  std::string ignored;
  // After a bad script the current default script supplies the motions, and its error is ignored.
  if (!loaded) script_->Motions(static_cast<int>(photos_.size()), &motions, &ignored);
  motions_ = std::move(motions);
  // The titles from the graph replace the script's title texts; LoadScript takes them from the
  // script instead.
  title_ = std::move(title);
  Publish();
  return loaded;
}

bool VideoScene::RunScript(const std::wstring& path, std::vector<PhotoMotion>* motions) {
  auto script = std::make_unique<SceneScript>();
  std::string error;
  const std::string utf8 = base::WideToUTF8(path);
  if (!script->Load(utf8, &error) ||
      !script->Motions(static_cast<int>(photos_.size()), motions, &error)) {
    LOG(ERROR) << "template script " << utf8 << ": " << error;
    return false;
  }
  script_ = std::move(script);
  return true;
}

bool VideoScene::LoadScript(const std::wstring& path) {
  std::vector<PhotoMotion> motions;
  if (!RunScript(path, &motions)) return false;
  motions_ = std::move(motions);
  title_ = script_->params().titleSubtitles;
  Publish();
  // Fired after Publish, so the hook's receiver already has the new model.
  if (hooks_.script_loaded) hooks_.script_loaded();
  return true;
}

int VideoScene::GetInt(const std::string& key) const {
  const SceneParams& scene = script_->params();
  if (key == "scene.width") return scene.width;
  if (key == "scene.height") return scene.height;
  // Unknown keys give 0; the fps is truncated here, and GetFloat keeps its fraction.
  if (key == "scene.fps") return static_cast<int>(scene.fps);
  if (key == "scene.photoDuration") return scene.photoDuration;
  if (key == "scene.transitionDuration") return scene.transitionDuration;
  if (key == "scene.title.duration") return scene.titleDuration;
  return 0;
}

float VideoScene::GetFloat(const std::string& key) const {
  if (key == "scene.fps") return script_->params().fps;
  return static_cast<float>(GetInt(key));
}

std::string VideoScene::GetString(const std::string& key) const {
  if (key == "scene.title.image") return script_->params().titleImage;
  return {};
}

int64_t VideoScene::GetDuration() const { return model_->Duration(); }

void VideoScene::SetPhotos(const std::vector<MVPhoto>& photos) {
  photos_ = photos;
  std::string error;
  // Motions are recomputed for the new photo count; when the script fails, each photo gets a
  // default motion.
  if (!script_->Motions(static_cast<int>(photos_.size()), &motions_, &error)) {
    LOG(ERROR) << "template photo motions: " << error;
    motions_.assign(photos_.size(), PhotoMotion{});
  }
  Publish();
}

bool VideoScene::SetPhoto(int index, const MVPhoto& photo) {
  if (index < 0 || static_cast<std::size_t>(index) >= photos_.size()) return false;
  MVPhoto& target = photos_[static_cast<std::size_t>(index)];
  // Only the photo itself is replaced; the slot keeps the subtitles it had.
  std::vector<MVSubtitle> subtitles = std::move(target.subtitles);
  target = photo;
  target.subtitles = std::move(subtitles);
  Publish();
  return true;
}

bool VideoScene::SetPhotoSubtitles(int index, const std::vector<MVSubtitle>& subtitles) {
  if (index < 0 || static_cast<std::size_t>(index) >= photos_.size()) return false;
  photos_[static_cast<std::size_t>(index)].subtitles = subtitles;
  Publish();
  return true;
}

std::vector<MVSubtitle> VideoScene::GetTitleSubtitles() const { return title_; }

void VideoScene::SetTitleSubtitles(const std::vector<MVSubtitle>& subtitles) {
  title_ = subtitles;
  Publish();
}

void VideoScene::Send(const std::string& message) {
  if (hooks_.message) hooks_.message(message);
}

void VideoScene::Publish() {
  auto model = std::make_shared<SceneModel>();
  model->params = script_->params();
  model->photos = photos_;
  model->motions = motions_;
  // Pads with default motions or drops extras, so the model has exactly one motion per photo.
  model->motions.resize(photos_.size());
  model->titleSubtitles = title_;
  // The title shows only with a positive duration and an existing regular image file.
  model->titleShown = model->params.titleDuration > 0 && IsFile(model->params.titleImage);
  model_ = model;
  if (hooks_.publish) hooks_.publish(model_);
}

}  // namespace trimora
