// Which files are videos, media (video or audio), music and pictures, by the
// extension of their name, and the matching file-dialog filters.
//
// A filter is a description, "|", then patterns "*.ext;" one after another.
// Every returned text lives as long as the library.
#pragma once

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
