// The body of a file upload: a byte range of the file, read on a thread of
// its own into a small ring that libcurl's read callback drains on the
// thread driving the transfer. That thread never touches the file, so a
// read that hangs (a dead network mount) holds up only its own transfer,
// whose stall timeout or cancel then ends it. Ending the transfer abandons
// the reader: it holds only this shared state and ends once its call returns.
// The file is closed as soon as the whole range was read (a rewind opens it
// again).
#pragma once

#include <curl/curl.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nvane::internal {

class FileFeed {
 public:
  enum class State {
    kOpening,  // the reader has not opened the file yet
    kOpen,     // the range lies inside the file; bytes come
    kFailed,   // no such file, the range is not in it, or a read failed
  };

  // Starts a reader of `length` bytes at `offset` of `path`.
  static std::shared_ptr<FileFeed> Start(const std::string& path, int64_t offset, int64_t length);

  FileFeed(int64_t offset, int64_t length);
  FileFeed(const FileFeed&) = delete;
  FileFeed& operator=(const FileFeed&) = delete;

  // The driving thread's side.
  State state() const;
  // Copies up to `size` buffered bytes to `buffer`: their count; 0 when none
  // is buffered (the next bytes then wake the waker); -1 once failed.
  int64_t Take(char* buffer, std::size_t size);
  // A Take would not come back empty: bytes are buffered, or the feed failed.
  bool Readable() const;
  // The next byte taken is the one at `position` of the range.
  void Rewind(int64_t position);
  // What the reader has to tell (the file opened or failed, bytes after an
  // empty Take) ends a wait of `multi`; null: nothing is woken.
  void SetWaker(CURLM* multi);
  // Lets the reader go: it stops at its next step and wakes nothing more.
  void Abandon();

 private:
  void Read(const std::string& path);  // the reader thread
  // Opens the file and checks the range: its descriptor, or -1.
  int Open(const std::string& path) const;
  void WakeLocked();

  const int64_t offset_;
  const int64_t length_;

  mutable std::mutex mutex_;       // guards everything below
  std::condition_variable space_;  // the ring has room, a rewind, or the end
  State state_ = State::kOpening;
  bool abandoned_ = false;
  bool taker_waiting_ = false;   // the last Take found nothing
  bool reader_waiting_ = false;  // the reader waits for room
  CURLM* waker_ = nullptr;
  // Filled by the reader outside the lock, in the part no Take reads.
  std::vector<char> ring_;
  std::size_t head_ = 0;      // where the next Take starts
  std::size_t buffered_ = 0;  // bytes from head_ on
  int64_t read_at_ = 0;       // position in the range of the byte after the buffered ones
  uint64_t rewinds_ = 0;      // a read begun before a rewind is dropped
};

}  // namespace nvane::internal
