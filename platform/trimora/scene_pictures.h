// The pictures a drawing thread needs for a scene: a few decoded photos,
// kept by path, and the title picture. Decoded pictures are scaled to fit a
// box (never enlarged); the natural size of the file is kept beside them, so
// crop rectangles keep their meaning. One thread uses one object; Prefetch
// decodes the next photo on a helper thread, within the same capacity.
#pragma once

#include <cstddef>
#include <future>
#include <list>
#include <string>

#include "platform/trimora/scene_model.h"
#include "platform/trimora/scene_renderer.h"

namespace trimora {

class ScenePictures : public ScenePictureSource {
 public:
  // Holds at most `capacity` photos, decoded to fit box_width x box_height.
  ScenePictures(std::size_t capacity, int box_width, int box_height);
  ~ScenePictures() override;

  // The model whose photos Photo() names; kept by the caller meanwhile.
  void SetModel(const SceneModel* model) { model_ = model; }

  ScenePicture Photo(int index) override;
  // Starts decoding, off the calling thread, the photo that follows the one
  // shown at `ms` of `model`, so the frame that first shows it finds it
  // decoded. Does nothing when that photo is held or being decoded.
  void Prefetch(const SceneModel& model, int64_t ms);
  ScenePicture TitleImage() override;

  // Decodes one file to fit the box; a null picture when it does not decode.
  static ScenePicture Load(const std::string& utf8_path, int box_width, int box_height);

  std::size_t size() const { return photos_.size(); }
  int box_width() const { return box_width_; }
  int box_height() const { return box_height_; }

 private:
  struct Slot {
    std::string path;
    // Ready, or decoding on a helper thread (a decode is never abandoned:
    // the slot's future waits for it when it goes).
    std::shared_future<ScenePicture> picture;
  };

  // Makes room for one slot, dropping the least recently used.
  void MakeRoom();

  const std::size_t capacity_;
  const int box_width_;
  const int box_height_;
  const SceneModel* model_ = nullptr;
  std::list<Slot> photos_;  // most recently used first
  struct Title {
    std::string path;
    ScenePicture picture;
  };
  Title title_;
};

}  // namespace trimora
