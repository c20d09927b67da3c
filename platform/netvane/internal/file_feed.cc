/*
 * Streams a byte range of a file to libcurl through a ring buffer filled by a detached reader
 * thread. The two sides share one mutex. The reader sleeps on space_ until there is room, more to
 * read, or an abandon. The taker, after an empty Take, is resumed through curl_multi_wakeup on the
 * waker multi. Rewind drops what is buffered and bumps rewinds_, so a pread running at that moment
 * is thrown away. The reader thread holds its own shared_ptr, so the feed lives until both sides
 * let go.
 */
#include "platform/netvane/internal/file_feed.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/fundo/logging.h"
#include "platform/fundo/platform_thread.h"

namespace nvane::internal {

namespace {

// Enough to keep libcurl's upload buffer filled between two reads; small
// enough that many blocks in flight hold little. Pieces of a quarter of it
// keep bytes coming while libcurl drains the rest.
constexpr std::size_t kRingSize = 256 * 1024;
constexpr std::size_t kReadPiece = 64 * 1024;

}  // namespace

std::shared_ptr<FileFeed> FileFeed::Start(const std::string& path, int64_t offset, int64_t length) {
  auto feed = std::make_shared<FileFeed>(offset, length);
  try {
    // The thread holds its own copy of the feed and is detached; it ends by itself after Abandon,
    // a failure or a close.
    std::thread([feed, path] { feed->Read(path); }).detach();
  } catch (const std::system_error& error) {
    LOG(ERROR) << "http upload file: no reader thread (" << error.what() << ")";
    std::lock_guard<std::mutex> lock(feed->mutex_);
    // Without a reader, the feed is returned already failed, so the first Take returns -1.
    feed->state_ = State::kFailed;
  }
  return feed;
}

FileFeed::FileFeed(int64_t offset, int64_t length) : offset_(offset), length_(length) {}

FileFeed::State FileFeed::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

int64_t FileFeed::Take(char* buffer, std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::kFailed) return -1;
  // Copies in up to two parts when the bytes wrap. Example: ring 8, head 6, buffered 5, size 4
  // gives count 4; bytes 6 to 7 are copied, then 0 to 1; head becomes 2 and buffered 1.
  const std::size_t count = std::min(size, buffered_);
  if (count == 0) {
    taker_waiting_ = true;
    return 0;
  }
  taker_waiting_ = false;
  const std::size_t first = std::min(count, ring_.size() - head_);
  std::memcpy(buffer, ring_.data() + head_, first);
  std::memcpy(buffer + first, ring_.data(), count - first);
  head_ = (head_ + count) % ring_.size();
  buffered_ -= count;
  // Notified only when the reader sleeps for room; every Take makes some room.
  if (reader_waiting_) space_.notify_one();
  return static_cast<int64_t>(count);
}

bool FileFeed::Readable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::kFailed || buffered_ > 0;
}

void FileFeed::Rewind(int64_t position) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Buffered bytes are dropped. The notify wakes a reader that had finished the range, since
  // read_at_ may now be below length_ again.
  head_ = 0;
  buffered_ = 0;
  read_at_ = position;
  ++rewinds_;
  space_.notify_one();
}

void FileFeed::SetWaker(CURLM* multi) {
  std::lock_guard<std::mutex> lock(mutex_);
  waker_ = multi;
}

void FileFeed::Abandon() {
  std::lock_guard<std::mutex> lock(mutex_);
  abandoned_ = true;
  waker_ = nullptr;
  space_.notify_one();
}

void FileFeed::WakeLocked() {
  if (waker_) curl_multi_wakeup(waker_);
}

int FileFeed::Open(const std::string& path) const {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);  // may hang
  struct stat info {};
  // Both values must be non-negative and the range must fit in the file. Writing it as length_ <=
  // size - offset_ avoids overflowing offset_ + length_. Example: a 100-byte file with offset 90
  // and length 20 fails, because 20 > 10.
  if (fd >= 0 && fstat(fd, &info) == 0 && offset_ >= 0 && length_ >= 0 && offset_ <= info.st_size &&
      length_ <= info.st_size - offset_)
    return fd;
  if (fd >= 0) close(fd);
  const auto slash = path.find_last_of('/');
  // Only the part after the last slash is logged.
  LOG(ERROR) << "http upload range is not in the file: "
             << (slash == std::string::npos ? path : path.substr(slash + 1));
  return -1;
}

void FileFeed::Read(const std::string& path) {
  base::PlatformThread::SetName("netvane-file");
  // Opened before the lock is taken because open can hang, and a hang must not block Take.
  int fd = Open(path);
  std::unique_lock<std::mutex> lock(mutex_);
  if (abandoned_ || fd < 0) {
    state_ = State::kFailed;
    WakeLocked();
    lock.unlock();
    if (fd >= 0) close(fd);
    return;
  }
  ring_.resize(
      static_cast<std::size_t>(std::min<int64_t>(kRingSize, std::max<int64_t>(length_, 1))));
  state_ = State::kOpen;
  WakeLocked();
  for (;;) {
    if (fd >= 0 && read_at_ >= length_) {
      // All of the range is in: the file is let go while the rest is sent.
      lock.unlock();
      close(fd);
      fd = -1;
      lock.lock();
    }
    reader_waiting_ = true;
    // Sleeps until abandoned, or until part of the range is still unread and the ring has room.
    space_.wait(lock,
                [&] { return abandoned_ || (read_at_ < length_ && buffered_ < ring_.size()); });
    reader_waiting_ = false;
    if (abandoned_) break;
    if (fd < 0) {  // a rewind after the file was let go
      lock.unlock();
      fd = Open(path);
      lock.lock();
      if (abandoned_) break;
      if (fd < 0) {
        state_ = State::kFailed;
        WakeLocked();
        break;
      }
      continue;
    }
    const uint64_t rewinds = rewinds_;
    const int64_t at = read_at_;
    const std::size_t tail = (head_ + buffered_) % ring_.size();
    // The count is capped by the free space, the contiguous space up to the ring's end, kReadPiece
    // and what is left of the range. Example: ring 256 KiB, head 0, buffered 200 KiB gives tail
    // 200 KiB, so the count is 56 KiB.
    const std::size_t count = std::min({ring_.size() - buffered_, ring_.size() - tail, kReadPiece,
                                        static_cast<std::size_t>(length_ - at)});
    char* const into = ring_.data() + tail;  // no Take reads there until it is counted
    lock.unlock();
    ssize_t got;
    do {
      // offset_ is added because `at` counts from the start of the range. A read cut short by a
      // signal is retried.
      got = pread(fd, into, count, offset_ + at);
    } while (got < 0 && errno == EINTR);
    lock.lock();
    if (abandoned_) break;
    // A rewind came during the read: its bytes are not counted and the loop reads again from the
    // new position.
    if (rewinds != rewinds_) continue;
    if (got <= 0) {  // the file shrank or cannot be read
      state_ = State::kFailed;
      WakeLocked();
      break;
    }
    buffered_ += static_cast<std::size_t>(got);
    read_at_ += got;
    // Wakes the multi only when the last Take came back empty; otherwise libcurl asks again by
    // itself.
    if (taker_waiting_) {
      taker_waiting_ = false;  // one wake-up resumes it
      WakeLocked();
    }
  }
  lock.unlock();
  if (fd >= 0) close(fd);
}

}  // namespace nvane::internal
