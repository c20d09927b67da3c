// The records of a music-video project that the engine's scenes read: photos
// and the texts placed on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trimora {

// One text placed on a photo or on the title.
struct MVSubtitle {
  // The sizes a scene draws; others are brought into this range.
  static constexpr int32_t kMinFontSize = 4;
  static constexpr int32_t kMaxFontSize = 400;

  uint32_t color = 0xFFFFFFFF;  // ARGB
  int32_t fontSize = 48;        // points of the produced video
  std::string text;             // UTF-8
  std::wstring fontName;
  int32_t reserved = 0;  // carried unchanged
  // 0 centre, 1 top left, 2 top right, 3 bottom left, 4 bottom right, 5 left,
  // 6 top, 7 right, 8 bottom, 9 free position (relX, relY).
  int32_t anchor = 0;
  // The text's top-left corner as a fraction of the picture's width and height.
  float relX = 0;
  float relY = 0;

  bool operator==(const MVSubtitle&) const = default;
};

// One photo of the project.
struct MVPhoto {
  std::string path;      // UTF-8, full path
  int32_t rotation = 0;  // degrees clockwise
  // Crop rectangle in pixels of the turned picture; all 0 means no crop.
  int32_t cropX = 0;
  int32_t cropY = 0;
  int32_t cropWidth = 0;
  int32_t cropHeight = 0;
  std::vector<MVSubtitle> subtitles;

  bool operator==(const MVPhoto&) const = default;
};

}  // namespace trimora
