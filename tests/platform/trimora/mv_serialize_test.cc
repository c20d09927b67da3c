/*
 * Tests the JSON form of the photo list and its subtitles. Round trips go through serialized text
 * and must give back equal values, and one test pins member names and number types. Reading skips
 * entries that are not objects or lack a non-empty path, puts defaults in place of wrong-typed
 * members and clamps font size. Non-finite positions are written as 0.
 */
#include "platform/trimora/mv_serialize.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

using trimora::MVPhoto;
using trimora::MVSerialize;
using trimora::MVSubtitle;

// A parse failure is a non-fatal expectation, after which the default null value is returned.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  Json::CharReaderBuilder builder;
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
  return value;
}

// Through text, as the project file stores it.
Json::Value ThroughText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // Writing then parsing catches values that do not survive text, such as numbers beyond int range
  // or non-finite floats.
  builder["indentation"] = "\t";
  return Parse(Json::writeString(builder, value));
}

std::vector<MVPhoto> SamplePhotos() {
  MVSubtitle title;
  // The top bit is set, so 0xFFF15A24 = 4294007332 is above INT32_MAX and survives only if it is
  // written as an unsigned number.
  title.color = 0xFFF15A24;
  title.fontSize = 96;
  // Quotes, a newline and non-ASCII text check escaping in both directions.
  title.text = "我们的 \"夏天\"\n第二行";
  // A wide string that must be written as the same text in UTF-8, as the check on fontName below
  // expects.
  title.fontName = L"微软雅黑";
  title.reserved = 3;
  title.anchor = 9;
  title.relX = 0.25f;
  // 0.25 and 0.8125 are exact in float, so exact equality holds after the trip through double
  // text.
  title.relY = 0.8125f;
  MVSubtitle plain;
  plain.color = 0x80000000;
  plain.anchor = 4;

  MVPhoto first;
  first.path = "/home/u/图片/海边 1.jpg";
  first.rotation = 270;
  first.cropX = 10;
  first.cropY = 20;
  first.cropWidth = 300;
  first.cropHeight = 200;
  first.subtitles = {title, plain};
  MVPhoto second;
  // second keeps every other member at its default, which covers a photo with no subtitles.
  second.path = "/home/u/b.png";
  return {first, second};
}

TEST(MVSerializeTest, PhotosAndSubtitlesComeBackUnchanged) {
  const MVSerialize serialize;
  const std::vector<MVPhoto> photos = SamplePhotos();
  EXPECT_EQ(serialize.ReadPhotos(ThroughText(serialize.WritePhotos(photos))), photos);
  const std::vector<MVSubtitle>& subtitles = photos[0].subtitles;
  EXPECT_EQ(serialize.ReadSubtitles(ThroughText(serialize.WriteSubtitles(subtitles))), subtitles);
  // An empty list is still written as an array, not as null.
  EXPECT_TRUE(serialize.WritePhotos({}).isArray());
  EXPECT_TRUE(serialize.ReadPhotos(serialize.WritePhotos({})).empty());
}

TEST(MVSerializeTest, WritesTheDocumentedMembers) {
  const MVSerialize serialize;
  const Json::Value photos = serialize.WritePhotos(SamplePhotos());
  ASSERT_EQ(photos.size(), 2u);
  const Json::Value& photo = photos[0];
  EXPECT_EQ(photo["path"].asString(), "/home/u/图片/海边 1.jpg");
  EXPECT_EQ(photo["rotation"].asInt(), 270);
  EXPECT_EQ(photo["cropHeight"].asInt(), 200);
  const Json::Value& subtitle = photo["subtitles"][0];
  EXPECT_EQ(subtitle["fontName"].asString(), "微软雅黑");
  // The value must be stored as unsigned, not merely as a number, because it is above int range.
  EXPECT_TRUE(subtitle["color"].isUInt());
  EXPECT_EQ(subtitle["color"].asUInt(), 0xFFF15A24u);
  EXPECT_EQ(subtitle["anchor"].asInt(), 9);
  EXPECT_DOUBLE_EQ(subtitle["relX"].asDouble(), 0.25);
}

TEST(MVSerializeTest, ReadingIsLenient) {
  const MVSerialize serialize;
  // Null and a single object that is not an array both read as empty lists.
  EXPECT_TRUE(serialize.ReadPhotos(Json::Value()).empty());
  EXPECT_TRUE(serialize.ReadPhotos(Parse("{\"path\": \"/a.jpg\"}")).empty());
  EXPECT_TRUE(serialize.ReadSubtitles(Parse("\"text\"")).empty());

  // Of the seven entries only the two objects with non-empty paths survive. Wrong-typed members
  // fall back to defaults: "ninety" gives rotation 0, 1e20 is beyond int and gives cropX 0, 2.5 is
  // not an integer and gives cropWidth 0, and an object as subtitles gives none.
  const std::vector<MVPhoto> photos = serialize.ReadPhotos(Parse(R"([
    1, "x", null, {"rotation": 90}, {"path": ""},
    {"path": "/ok.jpg", "rotation": "ninety", "cropX": 1e20, "cropY": -5, "cropWidth": 2.5,
     "subtitles": {"text": "not a list"}},
    {"path": "/ok2.jpg", "subtitles": [7, {"text": 5, "fontSize": 64, "color": -1,
                                           "relX": "left", "relY": 0.5, "anchor": 3}]}
  ])"));
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(photos[0].path, "/ok.jpg");
  EXPECT_EQ(photos[0].rotation, 0);
  EXPECT_EQ(photos[0].cropX, 0);
  EXPECT_EQ(photos[0].cropY, -5);
  EXPECT_EQ(photos[0].cropWidth, 0);
  EXPECT_TRUE(photos[0].subtitles.empty());
  // In the second photo the number 7 is dropped and the object is kept: text 5 becomes empty,
  // color -1 becomes the default, and relX "left" becomes 0.
  ASSERT_EQ(photos[1].subtitles.size(), 1u);
  const MVSubtitle& subtitle = photos[1].subtitles[0];
  const MVSubtitle defaults;
  EXPECT_EQ(subtitle.text, "");
  EXPECT_EQ(subtitle.fontSize, 64);
  EXPECT_EQ(subtitle.color, defaults.color);
  EXPECT_EQ(subtitle.relX, 0);
  EXPECT_FLOAT_EQ(subtitle.relY, 0.5f);
  EXPECT_EQ(subtitle.anchor, 3);

  // Sizes out of the drawable range are brought into it.
  const struct {
    const char* size;
    int32_t read;
  } sizes[] = {{"2147483647", 400}, {"401", 400}, {"-2147483648", 4}, {"0", 4}, {"64", 64}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.size);
    const std::vector<MVSubtitle> read = serialize.ReadSubtitles(
        Parse(std::string(R"([{"text": "a", "fontSize": )") + c.size + "}]"));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].fontSize, c.read);
  }
}

TEST(MVSerializeTest, NonFinitePositionsAreWrittenAsZero) {
  const MVSerialize serialize;
  MVSubtitle subtitle;
  // NaN and infinity have no JSON number form, so writing them as 0 keeps the text parseable and
  // reads back 0.
  subtitle.relX = std::numeric_limits<float>::quiet_NaN();
  subtitle.relY = std::numeric_limits<float>::infinity();
  const std::vector<MVSubtitle> back =
      serialize.ReadSubtitles(ThroughText(serialize.WriteSubtitles({subtitle})));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].relX, 0);
  EXPECT_EQ(back[0].relY, 0);
}

}  // namespace
