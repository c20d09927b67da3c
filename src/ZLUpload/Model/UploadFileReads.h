// The upload thread's looks at the video file and its cover. Each runs on a
// thread of its own, which may hang (a file on a dead network mount) and is
// then left behind: its answer is posted to the upload thread and dropped
// once that thread's loop is gone. The upload thread never stats or opens
// the files itself, so stopping a job (a pause, a sign-out, the quit) never
// waits for one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fundo/callback.h"

namespace base {
class SingleThreadTaskRunner;
}  // namespace base

// What a start needs to know of the video file.
struct VideoFileFacts {
  int64_t size = -1;   // -1: no regular file there
  bool opens = false;  // it opens for reading
};

// Looks at the file at `path` (UTF-8) and posts the facts to `reply` on `runner`.
void ReadVideoFileFacts(const std::string& path,
                        const std::shared_ptr<base::SingleThreadTaskRunner>& runner,
                        base::Callback<void(VideoFileFacts)> reply);

// Posts the size of the regular file at `path` (-1: none there) to `reply`.
void ReadVideoFileSize(const std::string& path,
                       const std::shared_ptr<base::SingleThreadTaskRunner>& runner,
                       base::Callback<void(int64_t)> reply);

// What the registration needs to know of the cover picture.
struct CoverFacts {
  bool exists = false;  // a regular file is there
  int width = 0;        // its size upright, when measured and it decodes; else 0
  int height = 0;
};

// Looks at the cover at `path` (UTF-8), decoding it when `measure`, and
// posts the facts to `reply` on `runner`.
void ReadCoverFacts(const std::string& path, bool measure,
                    const std::shared_ptr<base::SingleThreadTaskRunner>& runner,
                    base::Callback<void(CoverFacts)> reply);

// Hashes `size` bytes at `offset` of the file and posts the MD5 (lower-case
// hex; empty when the range cannot be read) to `reply` on `runner`.
void HashVideoFileRange(const std::string& path, int64_t offset, int64_t size,
                        const std::shared_ptr<base::SingleThreadTaskRunner>& runner,
                        base::Callback<void(std::string)> reply);
