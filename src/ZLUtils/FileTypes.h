// Which files are videos, media (video or audio), music and pictures, by the
// extension of their name, and the matching file-dialog filters.
//
// A filter is a description, "|", then patterns "*.ext;" one after another.
// Every returned text lives as long as the library.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

const wchar_t* GetMediaFileExtensionsFilter();
const wchar_t* GetVideoFileExtensionsFilter();
const wchar_t* GetImageExtensionsForFileDlg();
const wchar_t* GetMusicFileExtensions();
// "|jpg|jpeg|bmp|png|tif|"
const wchar_t* GetImageExtensionsForMediaCheck();

// The extension (no dot) as given, matched with its letter case.
bool IsVideoByExtensions(const wchar_t* ext);
bool IsMediaByExtensions(const wchar_t* ext);

// The text after the last "." of the path, in lower case; false without ".".
bool IsVideoFile(const wchar_t* path);
bool IsMediaFile(const wchar_t* path);
bool IsMusicFile(const wchar_t* path);
bool IsImageFile(const wchar_t* path);

// The file names of files that were refused, for a message: joined by "、";
// past `shown` of them, the first `shown` and " 等 N 个文件" (N all of them).
std::wstring NameFiles(const std::vector<std::wstring>& paths, std::size_t shown = 3);
