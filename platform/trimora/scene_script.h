// A theme template's script: a Lua 5.4 text chunk that declares the scene of a
// music video and, optionally, how each photo moves.
//
//   scene = { width = 1280, height = 720, fps = 25, photoDuration = 5000,
//             transitionDuration = 1000, tint = 0x20FF8000,
//             title = { image = "title.png", duration = 3000,
//                       subtitles = { { text = "...", fontSize = 64, color = 0xFFFFFFFF,
//                                       anchor = 0, fontName = "微软雅黑" } } } }
//   function photo(i, count, w, h)   -- i from 1; w, h: the scene's size
//     return { transition = "fade", from = { zoom = 1, x = 0, y = 0 },
//              to = { zoom = 1.1, x = 0.02, y = 0 } }
//   end
//
// The script runs in a sandbox: text chunks only, the base, string, table and
// math libraries without load, loadfile, dofile, require, setmetatable and
// getmetatable; memory is capped at 8 MiB and every call is stopped after a
// bounded number of instructions or half a second. Every value read back is
// range-checked; anything wrong fails the whole load. Not thread-safe: one
// thread uses one object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/trimora/mv_types.h"

namespace trimora {

enum class Transition { kNone, kFade, kSlide, kZoom };

// Where a photo's picture sits: scaled by `zoom` around the scene's centre,
// moved by x and y (fractions of the scene's width and height).
struct PhotoPose {
  float zoom = 1;
  float x = 0;
  float y = 0;
  bool operator==(const PhotoPose&) const = default;
};

// How one photo enters and moves over its time.
struct PhotoMotion {
  Transition transition = Transition::kFade;
  PhotoPose from;
  PhotoPose to;
  bool operator==(const PhotoMotion&) const = default;
};

struct SceneParams {
  int width = 1280;
  int height = 720;
  float fps = 25;
  int photoDuration = 5000;
  int transitionDuration = 1000;
  std::string titleImage;  // UTF-8 path inside the template's folder; empty: none
  int titleDuration = 0;
  std::vector<MVSubtitle> titleSubtitles;
  uint32_t tint = 0;  // ARGB laid over every photo; alpha 0: none
};

class SceneScript {
 public:
  static constexpr std::size_t kMemoryLimit = 8u << 20;
  static constexpr std::size_t kMaxScriptBytes = 256u << 10;

  SceneScript();
  ~SceneScript();
  SceneScript(const SceneScript&) = delete;
  SceneScript& operator=(const SceneScript&) = delete;

  // Runs the script at `utf8_path` and reads its scene. An empty path gives
  // the defaults (SceneParams{}, no photo function). On failure returns false
  // with the reason in `error`, and the object keeps its previous script.
  bool Load(const std::string& utf8_path, std::string* error);

  const SceneParams& params() const { return params_; }

  // The motion of each of `count` photos: the script's photo function when it
  // has one, else the default motion. False with `error` when the function
  // fails or answers out of range.
  bool Motions(int count, std::vector<PhotoMotion>* out, std::string* error);

 private:
  struct State;

  std::unique_ptr<State> state_;
  SceneParams params_;
};

}  // namespace trimora
