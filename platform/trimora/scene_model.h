// One immutable state of a music video's scene: what the template's script
// declared, the photos with their edits, how each moves, and the title's
// texts. Editing makes a new model; drawing threads hold the one they took.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/trimora/mv_types.h"
#include "platform/trimora/scene_script.h"

namespace trimora {

// What a moment of the video shows.
struct SceneEntry {
  int index = -1;      // photo index, or -1 for the title
  int64_t start = 0;   // ms
  int64_t length = 0;  // ms
};

struct SceneModel {
  SceneParams params;
  std::vector<MVPhoto> photos;
  std::vector<PhotoMotion> motions;  // one per photo
  std::vector<MVSubtitle> titleSubtitles;
  // The title is shown: a duration and a title picture that exists.
  bool titleShown = false;

  int64_t TitleLength() const { return titleShown ? params.titleDuration : 0; }
  // The title and every photo; 0 without photos.
  int64_t Duration() const {
    return photos.empty() ? 0
                          : TitleLength() + int64_t(params.photoDuration) * int64_t(photos.size());
  }
  // The entry shown at `ms` (clamped into the video); index -1 with no photos
  // and no title.
  SceneEntry EntryAt(int64_t ms) const {
    if (photos.empty()) return {};
    const int64_t last = Duration() - 1;
    ms = ms < 0 ? 0 : (ms > last ? last : ms);
    if (ms < TitleLength()) return {-1, 0, TitleLength()};
    const int64_t index = (ms - TitleLength()) / params.photoDuration;
    return {static_cast<int>(index), TitleLength() + index * params.photoDuration,
            params.photoDuration};
  }
};

using SceneModelPtr = std::shared_ptr<const SceneModel>;

}  // namespace trimora
