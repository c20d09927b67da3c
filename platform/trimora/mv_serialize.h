// Writes photo and subtitle lists into JSON values and reads them back: the
// layout of the "photos" and "subtitles" arrays of project files and graphs.
//
// A photo is {"path", "rotation", "cropX", "cropY", "cropWidth", "cropHeight",
// "subtitles"}; a subtitle is {"text", "fontName", "fontSize", "color",
// "anchor", "relX", "relY", "reserved"} (texts in UTF-8, the colour an
// unsigned ARGB number). Reading is lenient: a member that is missing or of
// the wrong type keeps its default, an element that is no object (or a photo
// without a path) is skipped, and anything but an array reads as empty.
#pragma once

#include <json/value.h>

#include <vector>

#include "platform/trimora/edit_engine.h"
#include "platform/trimora/mv_types.h"

namespace trimora {

class MVSerialize : public Service {
 public:
  static constexpr char kServiceName[] = "MVSerialize";

  MVSerialize();
  ~MVSerialize() override;

  Json::Value WritePhotos(const std::vector<MVPhoto>& photos) const;
  std::vector<MVPhoto> ReadPhotos(const Json::Value& array) const;

  Json::Value WriteSubtitles(const std::vector<MVSubtitle>& subtitles) const;
  std::vector<MVSubtitle> ReadSubtitles(const Json::Value& array) const;
};

}  // namespace trimora
