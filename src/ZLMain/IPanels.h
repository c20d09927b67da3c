// The panels other plug-ins register for the main window's launch commands:
// "UploadPanel", "MakerPanel" and "TranscodePanel"; and the maker's list of
// produced videos, "MakerProductions".
#pragma once

#include <string>
#include <vector>

class IUploadPanel {
 public:
  virtual ~IUploadPanel() = default;
  // Queues the file for upload, asking for a sign-in first when needed; true
  // when a job was queued.
  virtual bool AddFile(const std::wstring& path) = 0;
};

class IMakerPanel {
 public:
  virtual ~IMakerPanel() = default;
  // Opens the music-video editor page `pageName` with these images.
  virtual void AddFiles(const std::vector<std::wstring>& images, const std::wstring& pageName) = 0;
};

class ITranscodePanel {
 public:
  virtual ~ITranscodePanel() = default;
  virtual bool AddFile(const std::wstring& path) = 0;
};

class IMakerProductions {
 public:
  virtual ~IMakerProductions() = default;
  // Lists a produced video made by `makerName`; false when the file cannot be
  // read. The same file added twice gives two entries.
  virtual bool AddProduction(const std::wstring& path, const std::wstring& makerName) = 0;
};
