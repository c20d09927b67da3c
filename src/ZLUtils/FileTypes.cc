/*
 * Decides whether a file is video, media, music or a picture by looking up its lower-cased
 * extension as a delimited token in pattern texts, and returns those texts as file-dialog filters.
 * The video and media pattern lists are built once from the extension tables into function-local
 * statics. The filters that wrap them are statics too, so the returned pointers stay valid.
 */
#include "ZLUtils/FileTypes.h"

#include <initializer_list>
#include <string>

#include "ZLUtils/ComDef.h"

namespace {

constexpr std::initializer_list<const wchar_t*> kVideoExtensions = {
    L"3g2",  L"3gp",  L"3gp2", L"3gpp",   L"amv",   L"asf",   L"avi", L"bik",  L"bin",  L"crf",
    L"divx", L"drc",  L"dv",   L"dvr-ms", L"evo",   L"f4v",   L"flv", L"gvi",  L"gxf",  L"iso",
    L"m1v",  L"m2v",  L"m2t",  L"m2ts",   L"m4v",   L"mkv",   L"mov", L"mp2",  L"mp2v", L"mp4",
    L"mp4v", L"mpe",  L"mpeg", L"mpeg1",  L"mpeg2", L"mpeg4", L"mpg", L"mpv2", L"mts",  L"mtv",
    L"mxf",  L"mxg",  L"nsv",  L"nuv",    L"ogg",   L"ogm",   L"ogv", L"ogx",  L"ps",   L"rec",
    L"rm",   L"rmvb", L"rpl",  L"thp",    L"tod",   L"tp",    L"ts",  L"tts",  L"txd",  L"vob",
    L"vro",  L"webm", L"wm",   L"wmv",    L"wtv",   L"xesc",
};

constexpr std::initializer_list<const wchar_t*> kAudioExtensions = {
    L"3ga", L"669", L"a52", L"aac", L"ac3",  L"adt", L"adts", L"aif", L"aifc", L"aiff",
    L"amb", L"amr", L"aob", L"ape", L"au",   L"awb", L"caf",  L"dts", L"flac", L"it",
    L"kar", L"m4a", L"m4b", L"m4p", L"m5p",  L"mid", L"mka",  L"mlp", L"mod",  L"mpa",
    L"mp1", L"mp2", L"mp3", L"mpc", L"mpga", L"mus", L"oga",  L"ogg", L"oma",  L"opus",
    L"qcp", L"ra",  L"rmi", L"s3m", L"sid",  L"spx", L"tak",  L"thd", L"tta",  L"voc",
    L"vqf", L"w64", L"wav", L"wma", L"wv",   L"xa",  L"xm",
};

constexpr wchar_t kImageFilter[] =
    L"图片格式：(*.jpg;*.jpeg;*.bmp;*.png;*.tif)|*.jpg;*.jpeg;*.bmp;*.png;*.tif;||";
constexpr wchar_t kMusicFilter[] =
    L"音频格式如：(*.wav;*.aac;*.mp3;*.mpa;*.m4a;*.wma;*.mka;*.ac3;*.voc;*.ape)|"
    L"*.wav;*.aac;*.mp2;*.mp3;*.m2a;*.mpa;*.m4a;*.wma;*.mka;*.ac3;*.voc;*.ape;";
constexpr wchar_t kImageExtensions[] = L"|jpg|jpeg|bmp|png|tif|";

// Produces "*.3g2;*.3gp;..." with a ";" after every entry, which is the form IsPattern searches
// for.
void AppendPatterns(std::wstring& list, std::initializer_list<const wchar_t*> extensions) {
  for (const wchar_t* ext : extensions) (list += L"*.") += std::wstring(ext) + L";";
}

const std::wstring& VideoPatterns() {
  static const std::wstring list = [] {
    std::wstring text;
    AppendPatterns(text, kVideoExtensions);
    return text;
  }();
  return list;
}

// The video patterns come first, then the audio ones; extensions found in both tables, such as
// ogg, simply appear twice.
const std::wstring& MediaPatterns() {
  static const std::wstring list = [] {
    std::wstring text = VideoPatterns();
    AppendPatterns(text, kAudioExtensions);
    return text;
  }();
  return list;
}

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

// The leading "*." and the trailing ";" make the match whole: "mp4" finds "*.mp4;", while "p4" or
// "mp" find nothing. Letter case is kept, so "MP4" fails here.
bool IsPattern(const std::wstring& list, const wchar_t* ext) {
  return ext && Contains(list, L"*." + std::wstring(ext) + L";");
}

// The text after the last "." of the path, ASCII letters lower-cased; false
// when there is no ".".
bool LowerExtension(const wchar_t* path, std::wstring* ext) {
  if (!path) return false;
  const std::wstring text(path);
  // The last dot wins: "a.tar.gz" gives "gz", and "clip." gives an empty extension that no list
  // holds.
  const std::size_t dot = text.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  ext->clear();
  for (wchar_t c : text.substr(dot + 1))
    ext->push_back(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
  return true;
}

}  // namespace

const wchar_t* GetMediaFileExtensionsFilter() {
  static const std::wstring filter = L"所有媒体文件(*.*)|" + MediaPatterns();
  return filter.c_str();
}

const wchar_t* GetVideoFileExtensionsFilter() {
  static const std::wstring filter = L"所有视频文件(*.*)|" + VideoPatterns();
  return filter.c_str();
}

const wchar_t* GetImageExtensionsForFileDlg() { return kImageFilter; }

const wchar_t* GetMusicFileExtensions() { return kMusicFilter; }

const wchar_t* GetImageExtensionsForMediaCheck() { return kImageExtensions; }

bool IsVideoByExtensions(const wchar_t* ext) { return IsPattern(VideoPatterns(), ext); }

bool IsMediaByExtensions(const wchar_t* ext) { return IsPattern(MediaPatterns(), ext); }

bool IsVideoFile(const wchar_t* path) {
  std::wstring ext;
  // The extension is lowered first, so "MOVIE.MKV" matches, where IsVideoByExtensions(L"MKV") does
  // not.
  return LowerExtension(path, &ext) && IsVideoByExtensions(ext.c_str());
}

bool IsMediaFile(const wchar_t* path) {
  std::wstring ext;
  return LowerExtension(path, &ext) && IsMediaByExtensions(ext.c_str());
}

bool IsMusicFile(const wchar_t* path) {
  std::wstring ext;
  // Searches the whole music filter text, so an extension counts when "*.ext;" appears either in
  // its description or in its pattern part.
  return LowerExtension(path, &ext) && Contains(kMusicFilter, L"*." + ext + L";");
}

bool IsImageFile(const wchar_t* path) {
  std::wstring ext;
  // The "|" on both sides keeps "jp" from matching "jpg".
  return LowerExtension(path, &ext) && Contains(kImageExtensions, L"|" + ext + L"|");
}

// Five paths with `shown` 3 give "a、b、c 等 5 个文件"; three or fewer give just the joined names, and
// an empty list gives an empty text.
std::wstring NameFiles(const std::vector<std::wstring>& paths, std::size_t shown) {
  std::wstring names;
  for (std::size_t i = 0; i < paths.size() && i < shown; ++i)
    names += (i ? L"、" : L"") + get_filename_by_path(paths[i].c_str());
  if (paths.size() > shown) names += L" 等 " + std::to_wstring(paths.size()) + L" 个文件";
  return names;
}
