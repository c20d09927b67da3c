#include "ZLUpload/Model/UploadFileReads.h"

#include <sys/stat.h>

#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/PathUtils.h"
#include "platform/fundo/location.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/platform_thread.h"
#include "platform/fundo/single_thread_task_runner.h"
#include "platform/fundo/strings.h"

namespace {

// Runs `read` on a detached thread and posts its result to `reply`. Without
// a thread the read is not made: `fallback` is the answer.
template <typename T>
void ReadDetached(std::function<T()> read, T fallback,
                  const std::shared_ptr<base::SingleThreadTaskRunner>& runner,
                  base::Callback<void(T)> reply) {
  auto deliver = [runner, reply](T result) {
    runner->PostTask(base::Location("UploadFileRead", __FILE__, __LINE__),
                     base::Closure([reply, result = std::move(result)] { reply.Run(result); }));
  };
  try {
    std::thread([read = std::move(read), deliver] {
      base::PlatformThread::SetName("upload-read");
      deliver(read());
    }).detach();
  } catch (const std::system_error& error) {
    LOG(ERROR) << "no thread to read the video file (" << error.what() << ")";
    deliver(std::move(fallback));
  }
}

}  // namespace

void ReadVideoFileFacts(const std::string& path,
                        const std::shared_ptr<base::SingleThreadTaskRunner>& runner,
                        base::Callback<void(VideoFileFacts)> reply) {
  ReadDetached<VideoFileFacts>(
      [path] {
        VideoFileFacts facts;
        struct stat info {};
        if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
          return facts;
        facts.size = info.st_size;
        FileHandle file;
        facts.opens = file.Open(base::UTF8ToWide(path), FileHandle::kRead);
        return facts;
      },
      VideoFileFacts{}, runner, std::move(reply));
}

void HashVideoFileRange(const std::string& path, int64_t offset, int64_t size,
                        const std::shared_ptr<base::SingleThreadTaskRunner>& runner,
                        base::Callback<void(std::string)> reply) {
  ReadDetached<std::string>(
      [path, offset, size] {
        return md5_from_file(base::UTF8ToWide(path), static_cast<uint64_t>(offset),
                             static_cast<uint64_t>(size));
      },
      std::string(), runner, std::move(reply));
}
