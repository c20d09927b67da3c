// The upload thread's reads of the video file. Each runs on a thread of its
// own, which may hang (a file on a dead network mount) and is then left
// behind: its answer is posted to the upload thread and dropped once that
// thread's loop is gone. The upload thread never opens the file itself, so
// stopping a job (a pause, a sign-out, the quit) never waits for a read.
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

// Hashes `size` bytes at `offset` of the file and posts the MD5 (lower-case
// hex; empty when the range cannot be read) to `reply` on `runner`.
void HashVideoFileRange(const std::string& path, int64_t offset, int64_t size,
                        const std::shared_ptr<base::SingleThreadTaskRunner>& runner,
                        base::Callback<void(std::string)> reply);
