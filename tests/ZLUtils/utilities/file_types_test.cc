/*
 * Checks the file-dialog filter texts and the extension and path tests for video, media, music and
 * image files. Bare-extension checks compare case-sensitively. Path checks take the text after the
 * last dot of the file name and compare it without case. The filter getters return the same
 * pointer on every call.
 */
#include "ZLUtils/FileTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Counts the non-overlapping "*." patterns in a filter, resuming the search two characters past
// each hit. For example, "(*.*)|*.mp4;" counts 2: one for the all-files entry and one for mp4.
std::size_t CountPatterns(const std::wstring& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find(L"*."); at != std::wstring::npos; at = text.find(L"*.", at + 2))
    ++count;
  return count;
}

}  // namespace

TEST(FileTypesTest, FilterTexts) {
  const std::wstring video = GetVideoFileExtensionsFilter();
  EXPECT_TRUE(video.starts_with(L"所有视频文件(*.*)|*.3g2;*.3gp;*.3gp2;"));
  EXPECT_TRUE(video.ends_with(L";*.wtv;*.xesc;"));
  EXPECT_EQ(CountPatterns(video), 1u + 66u);  // "(*.*)" and the list

  const std::wstring media = GetMediaFileExtensionsFilter();
  EXPECT_TRUE(media.starts_with(L"所有媒体文件(*.*)|*.3g2;*.3gp;"));
  // The video entries end with xesc, and further entries such as 3ga follow it in the media list.
  EXPECT_NE(media.find(L";*.xesc;*.3ga;*.669;"), std::wstring::npos);
  EXPECT_TRUE(media.ends_with(L";*.xa;*.xm;"));
  // 123 patterns follow the all-files entry, against 66 in the video list.
  EXPECT_EQ(CountPatterns(media), 1u + 123u);

  EXPECT_STREQ(GetImageExtensionsForFileDlg(),
               L"图片格式：(*.jpg;*.jpeg;*.bmp;*.png;*.tif)|*.jpg;*.jpeg;*.bmp;*.png;*.tif;||");
  EXPECT_STREQ(GetMusicFileExtensions(),
               L"音频格式如：(*.wav;*.aac;*.mp3;*.mpa;*.m4a;*.wma;*.mka;*.ac3;*.voc;*.ape)|"
               L"*.wav;*.aac;*.mp2;*.mp3;*.m2a;*.mpa;*.m4a;*.wma;*.mka;*.ac3;*.voc;*.ape;");
  // This list uses bare extensions between bars, with no "*." and a bar at both ends.
  EXPECT_STREQ(GetImageExtensionsForMediaCheck(), L"|jpg|jpeg|bmp|png|tif|");
  // The same text every time, alive as long as the library.
  EXPECT_EQ(GetVideoFileExtensionsFilter(), GetVideoFileExtensionsFilter());
}

// A bare extension without its dot must match a listed entry exactly: "MP4" and the prefix "mp"
// fail, and empty or null input gives false for both checks.
TEST(FileTypesTest, ExtensionsMatchWithTheirCase) {
  const struct {
    const wchar_t* ext;
    bool video;
    bool media;
  } cases[] = {
      {L"mp4", true, true},    {L"MP4", false, false},  {L"mp", false, false},
      {L"dvr-ms", true, true}, {L"xesc", true, true},   {L"3g2", true, true},
      {L"flac", false, true},  {L"xm", false, true},    {L"ogg", true, true},
      {L"", false, false},     {nullptr, false, false},
  };
  // The extension goes into the failure message, with "null" shown for the null case.
  for (const auto& c : cases) {
    EXPECT_EQ(IsVideoByExtensions(c.ext), c.video) << (c.ext ? c.ext : L"null");
    EXPECT_EQ(IsMediaByExtensions(c.ext), c.media) << (c.ext ? c.ext : L"null");
  }
}

// Only the file-name part counts, so "dir.old/clip" has no extension. A trailing dot gives an
// empty extension, and "a.mp4.txt" is judged by "txt". The lists differ: m2a is music but not
// media, flac is media but not music, and "tiff" is no image while "tif" is.
TEST(FileTypesTest, PathsMatchWithoutCase) {
  const struct {
    const wchar_t* path;
    bool video, media, music, image;
  } cases[] = {
      {L"/v/clip.MP4", true, true, false, false},
      {L"D:\\clip.MP4", true, true, false, false},
      {L"/v/dir.old/clip", false, false, false, false},
      {L"/v/song.flac", false, true, false, false},
      {L"/v/song.m2a", false, false, true, false},
      {L"/v/song.APE", false, true, true, false},
      {L"/v/song.mp3", false, true, true, false},
      {L"/v/song.ogg", true, true, false, false},
      {L"/v/pic.gif", false, false, false, false},
      {L"/v/pic.JPEG", false, false, false, true},
      {L"/v/pic.tif", false, false, false, true},
      {L"/v/pic.tiff", false, false, false, false},
      {L"/v/noext", false, false, false, false},
      {L"/v/clip.", false, false, false, false},
      {L"/v/a.mp4.txt", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsVideoFile(c.path), c.video) << c.path;
    EXPECT_EQ(IsMediaFile(c.path), c.media) << c.path;
    EXPECT_EQ(IsMusicFile(c.path), c.music) << c.path;
    EXPECT_EQ(IsImageFile(c.path), c.image) << c.path;
  }
  // Null paths give false rather than being read.
  EXPECT_FALSE(IsVideoFile(nullptr));
  EXPECT_FALSE(IsImageFile(nullptr));
}
