/*
 * Each look at the video file or its cover runs through ReadDetached on a thread of its own, and
 * the answer is posted to `runner`. The lambdas capture the path and the numbers by value, so each
 * read holds its own copies. The value passed after each lambda matches that function's own answer
 * for nothing there: -1, empty facts or an empty hash. RegularFileSize is the common first check:
 * the open and the decode only run once a regular file was seen, while the hash reads its range
 * directly.
 */
#include "ZLUpload/Model/UploadFileReads.h"

#include <sys/stat.h>

#include <utility>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/OffThreadRead.h"
#include "ZLUtils/PathUtils.h"
#include "platform/fundo/single_thread_task_runner.h"
#include "platform/fundo/strings.h"
#include "platform/trimora/image_cache.h"

namespace {

// The size of a regular file; -1 when there is none at `path`.
int64_t RegularFileSize(const std::string& path) {
  struct stat info {};
  // The empty check comes first, so stat never sees an empty path. A directory or a device at
  // `path` counts as absent, just like a failed stat.
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

}  // namespace

void ReadVideoFileFacts(const std::string& path,
                        const std::shared_ptr<base::SingleThreadTaskRunner>& runner,
                        base::Callback<void(VideoFileFacts)> reply) {
  ReadDetached<VideoFileFacts>(
      "upload-read",
      [path] {
        VideoFileFacts facts;
        facts.size = RegularFileSize(path);
        // Without a regular file the open is skipped, so `opens` stays false.
        if (facts.size < 0) return facts;
        FileHandle file;
        // The handle only tests that the file opens for reading at this moment. It goes out of
        // scope when the lambda returns.
        facts.opens = file.Open(base::UTF8ToWide(path), FileHandle::kRead);
        return facts;
      },
      VideoFileFacts{}, runner, std::move(reply));
}

void ReadVideoFileSize(const std::string& path,
                       const std::shared_ptr<base::SingleThreadTaskRunner>& runner,
                       base::Callback<void(int64_t)> reply) {
  ReadDetached<int64_t>(
      "upload-read", [path] { return RegularFileSize(path); }, -1, runner, std::move(reply));
}

void ReadCoverFacts(const std::string& path, bool measure,
                    const std::shared_ptr<base::SingleThreadTaskRunner>& runner,
                    base::Callback<void(CoverFacts)> reply) {
  ReadDetached<CoverFacts>(
      "upload-read",
      [path, measure] {
        CoverFacts facts;
        facts.exists = RegularFileSize(path) >= 0;
        // A missing file, or `measure` false, skips the decode and leaves width and height at 0.
        if (!facts.exists || !measure) return facts;
        // A null picture (the decode failed) also leaves width and height at 0, while `exists`
        // stays true.
        if (trimora::PicturePtr picture = trimora::ImageCache::Decode(
                path, trimora::ImageCache::kNaturalSize, trimora::ImageCache::kNaturalSize)) {
          facts.width = picture->width();
          facts.height = picture->height();
        }
        return facts;
      },
      CoverFacts{}, runner, std::move(reply));
}

void HashVideoFileRange(const std::string& path, int64_t offset, int64_t size,
                        const std::shared_ptr<base::SingleThreadTaskRunner>& runner,
                        base::Callback<void(std::string)> reply) {
  ReadDetached<std::string>(
      "upload-read",
      [path, offset, size] {
        // Offset and size are cast to unsigned for the hash routine, and the range is read
        // straight from the file by path.
        return md5_from_file(base::UTF8ToWide(path), static_cast<uint64_t>(offset),
                             static_cast<uint64_t>(size));
      },
      std::string(), runner, std::move(reply));
}
