/*
 * Converts MVPhoto and MVSubtitle lists to JSON arrays of objects and back, one object per
 * element, with each photo's subtitles nested through WriteSubtitles and ReadSubtitles. The read
 * helpers overwrite a field only when the member has the expected JSON type, so a default-built
 * struct supplies every missing value. Reading also clamps font sizes and drops photos that have
 * no path.
 */
#include "platform/trimora/mv_serialize.h"

#include <algorithm>
#include <cmath>

#include "platform/fundo/strings.h"

namespace trimora {

namespace {

// Only a member that jsoncpp reports as an int is taken; a string such as "12" or a missing key
// leaves *out as it was.
void ReadInt(const Json::Value& object, const char* key, int32_t* out) {
  const Json::Value& value = object[key];
  if (value.isInt()) *out = value.asInt();
}

void ReadFloat(const Json::Value& object, const char* key, float* out) {
  const Json::Value& value = object[key];
  // Integers are accepted as well, so "relX": 1 reads as 1.0f. NaN or infinity leaves *out
  // unchanged.
  if (!value.isDouble() && !value.isInt()) return;
  const double number = value.asDouble();
  if (std::isfinite(number)) *out = static_cast<float>(number);
}

void ReadString(const Json::Value& object, const char* key, std::string* out) {
  const Json::Value& value = object[key];
  if (value.isString()) *out = value.asString();
}

// JSON has no NaN or infinity; they are written as 0.
double Finite(float value) { return std::isfinite(value) ? value : 0.0; }

}  // namespace

MVSerialize::MVSerialize() = default;

MVSerialize::~MVSerialize() = default;

Json::Value MVSerialize::WriteSubtitles(const std::vector<MVSubtitle>& subtitles) const {
  Json::Value array(Json::arrayValue);
  for (const MVSubtitle& subtitle : subtitles) {
    Json::Value item(Json::objectValue);
    item["text"] = subtitle.text;
    item["fontName"] = base::WideToUTF8(subtitle.fontName);
    item["fontSize"] = subtitle.fontSize;
    // Written as unsigned so that 0xFFFFFFFF (opaque white) stays 4294967295 instead of turning
    // negative. ReadSubtitles accepts the colour only through isUInt, so it reads back unchanged.
    item["color"] = Json::UInt(subtitle.color);
    item["anchor"] = subtitle.anchor;
    item["relX"] = Finite(subtitle.relX);
    item["relY"] = Finite(subtitle.relY);
    item["reserved"] = subtitle.reserved;
    array.append(std::move(item));
  }
  return array;
}

std::vector<MVSubtitle> MVSerialize::ReadSubtitles(const Json::Value& array) const {
  std::vector<MVSubtitle> subtitles;
  if (!array.isArray()) return subtitles;
  for (const Json::Value& item : array) {
    if (!item.isObject()) continue;
    MVSubtitle subtitle;
    ReadString(item, "text", &subtitle.text);
    std::string font_name;
    ReadString(item, "fontName", &font_name);
    subtitle.fontName = base::UTF8ToWide(font_name);
    // Example: a fontSize of 0 becomes 4 and 1000 becomes 400; a missing one keeps the default 48,
    // which is already in range.
    ReadInt(item, "fontSize", &subtitle.fontSize);
    // Every reader of the size (scenes, the subtitle editor) gets a drawable one.
    subtitle.fontSize =
        std::clamp(subtitle.fontSize, MVSubtitle::kMinFontSize, MVSubtitle::kMaxFontSize);
    // A colour that is negative or not a number keeps the default 0xFFFFFFFF.
    if (const Json::Value& color = item["color"]; color.isUInt()) subtitle.color = color.asUInt();
    ReadInt(item, "anchor", &subtitle.anchor);
    ReadFloat(item, "relX", &subtitle.relX);
    ReadFloat(item, "relY", &subtitle.relY);
    ReadInt(item, "reserved", &subtitle.reserved);
    subtitles.push_back(std::move(subtitle));
  }
  return subtitles;
}

Json::Value MVSerialize::WritePhotos(const std::vector<MVPhoto>& photos) const {
  Json::Value array(Json::arrayValue);
  for (const MVPhoto& photo : photos) {
    Json::Value item(Json::objectValue);
    item["path"] = photo.path;
    item["rotation"] = photo.rotation;
    item["cropX"] = photo.cropX;
    item["cropY"] = photo.cropY;
    item["cropWidth"] = photo.cropWidth;
    item["cropHeight"] = photo.cropHeight;
    item["subtitles"] = WriteSubtitles(photo.subtitles);
    array.append(std::move(item));
  }
  return array;
}

std::vector<MVPhoto> MVSerialize::ReadPhotos(const Json::Value& array) const {
  std::vector<MVPhoto> photos;
  if (!array.isArray()) return photos;
  for (const Json::Value& item : array) {
    if (!item.isObject()) continue;
    MVPhoto photo;
    ReadString(item, "path", &photo.path);
    // A missing path, or one of another type, reads as empty, so such a photo is skipped before
    // its other members are read.
    if (photo.path.empty()) continue;
    ReadInt(item, "rotation", &photo.rotation);
    ReadInt(item, "cropX", &photo.cropX);
    ReadInt(item, "cropY", &photo.cropY);
    ReadInt(item, "cropWidth", &photo.cropWidth);
    ReadInt(item, "cropHeight", &photo.cropHeight);
    // A missing "subtitles" member reads as a null value, which ReadSubtitles turns into an empty
    // list.
    photo.subtitles = ReadSubtitles(item["subtitles"]);
    photos.push_back(std::move(photo));
  }
  return photos;
}

}  // namespace trimora
