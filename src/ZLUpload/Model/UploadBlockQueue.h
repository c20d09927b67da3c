// The byte ranges of a video file that the upload service has not confirmed:
// the ranges still to send (front first; blocks already cut and hashed for
// sending come before the rest), the blocks being sent and the blocks waiting
// for their retry. Not locked: its owner guards it.
#pragma once

#include <json/value.h>

#include <climits>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct FileBlock {
  int64_t offset = 0;
  int64_t size = 0;
  int64_t sent = 0;     // bytes sent in the current attempt
  std::string md5;      // lower-case hex of the range; empty until computed
  int64_t movedMs = 0;  // when the current attempt last had bytes acknowledged
};

// How TakeNext cut the front range.
enum class BlockCut {
  kNone,   // nothing queued
  kSmall,  // a range of at most the minimum and the block size, sent whole
  kLarge,  // a piece of the block size; the rest stays at the front
  kWhole,  // a longer range that fits the block size, sent whole
};

class UploadBlockQueue {
 public:
  static constexpr int64_t kMinBlockSize = 1048576;
  // What names a block in flight: its request.
  using Handle = const void*;

  // The queue becomes the entries of a task file's "incompleteBlocks" that
  // lie inside a file of `fileSize` bytes (offset >= 0, size > 0), in
  // ascending offset order (equal offsets keep their order); nothing is in
  // flight or waiting afterwards.
  void Rebuild(const Json::Value& incompleteBlocks, int64_t fileSize);
  // One range for the whole file.
  void Reset(int64_t fileSize);
  void Clear();

  // Takes the next block off the front (a prepared one first). A piece cut
  // from a range, and the rest that stays queued, start without an MD5.
  BlockCut TakeNext(int64_t blockSize, FileBlock* block);
  void PushFront(FileBlock block);

  // Cuts the next block now, to be sent later: it stays at the front, after
  // the blocks prepared before it, and gets its MD5 with SetPreparedMd5.
  BlockCut PrepareNext(int64_t blockSize, FileBlock* block);
  // False when the prepared block is gone (taken back by a pause).
  bool SetPreparedMd5(int64_t offset, int64_t size, const std::string& md5);
  std::size_t PreparedCount() const { return prepared_.size(); }
  // Prepared blocks go back into the queue without their MD5, joined with the
  // range that follows them, to be cut anew (after the block size changed).
  void DropPrepared();

  void AddInFlight(Handle request, FileBlock block);
  std::optional<FileBlock> TakeInFlight(Handle request);
  // Null when `request` carries no block.
  FileBlock* FindInFlight(Handle request);
  std::vector<Handle> InFlightRequests() const;
  std::size_t InFlightCount() const { return inFlight_.size(); }

  // A failed block that waits for its retry, and the ticket that names it.
  uint64_t AddWaiting(FileBlock block);
  std::optional<FileBlock> TakeWaiting(uint64_t ticket);
  std::size_t WaitingCount() const { return waiting_.size(); }

  // Blocks in flight and waiting go back to the front of the queue, whole
  // (their sent bytes do not count), in ascending offset order.
  void ReturnAllToQueue();

  // Every unconfirmed range: the queue in its order, then the blocks in
  // flight (whole), then the waiting ones.
  std::vector<FileBlock> Unconfirmed() const;
  // The file size less every unconfirmed byte. Bytes sent in a running
  // attempt count as uploaded while it moves (not those of a block that has
  // had nothing acknowledged since `stalledBeforeMs`), and never all of them:
  // a block counts whole once the service has confirmed it.
  int64_t Uploaded(int64_t fileSize, int64_t stalledBeforeMs = INT64_MIN) const;
  bool QueueEmpty() const { return prepared_.empty() && queue_.empty(); }
  // Nothing queued, in flight or waiting.
  bool Done() const { return QueueEmpty() && inFlight_.empty() && waiting_.empty(); }

  // The "incompleteBlocks" array of a task file.
  static Json::Value ToJson(const std::vector<FileBlock>& blocks);

 private:
  BlockCut Cut(int64_t blockSize, FileBlock* block);

  std::deque<FileBlock> prepared_;  // ahead of queue_
  std::deque<FileBlock> queue_;
  std::vector<std::pair<Handle, FileBlock>> inFlight_;
  std::vector<std::pair<uint64_t, FileBlock>> waiting_;
  uint64_t nextTicket_ = 1;
};
