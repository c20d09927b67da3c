/*
 * Tracks the ranges of one upload that the service has not confirmed, in four places. queue_ holds
 * ranges still to send, and prepared_ holds blocks cut ahead of sending, where an MD5 can be
 * attached. inFlight_ holds blocks tied to a request handle, and waiting_ holds blocks parked
 * under a ticket. TakeNext hands out a prepared block first, else cuts from the queue's front.
 * DropPrepared and ReturnAllToQueue put blocks back at the front in offset order. Unconfirmed and
 * ToJson give the ranges to save, Rebuild reads them back, and Uploaded counts progress as the
 * file size minus all that is still held.
 */
#include "ZLUpload/Model/UploadBlockQueue.h"

#include <algorithm>
#include <optional>

#include "platform/os/json_util.h"

namespace {

// Rejects a missing or non-integer member, a negative offset, a non-positive size, or a range past
// the file's end. Size is compared with fileSize - offset, so no sum can overflow. Example:
// fileSize 1000, offset 900, size 200 fails because 200 > 100.
bool ReadRange(const Json::Value& entry, int64_t fileSize, FileBlock* block) {
  const std::optional<int64_t> offset = os::JsonInt64(os::JsonMember(entry, "offset"));
  const std::optional<int64_t> size = os::JsonInt64(os::JsonMember(entry, "size"));
  if (!offset || !size) return false;
  if (*offset < 0 || *size <= 0 || *offset > fileSize || *size > fileSize - *offset) return false;
  block->offset = *offset;
  block->size = *size;
  return true;
}

}  // namespace

void UploadBlockQueue::Rebuild(const Json::Value& incompleteBlocks, int64_t fileSize) {
  Clear();
  // A non-array leaves the queue empty, and each invalid entry is dropped on its own.
  if (!incompleteBlocks.isArray()) return;
  std::vector<FileBlock> blocks;
  for (const Json::Value& entry : incompleteBlocks) {
    FileBlock block;
    if (ReadRange(entry, fileSize, &block)) blocks.push_back(block);
  }
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const FileBlock& a, const FileBlock& b) { return a.offset < b.offset; });
  queue_.assign(blocks.begin(), blocks.end());
}

void UploadBlockQueue::Reset(int64_t fileSize) {
  Clear();
  // An empty file gives an empty queue.
  if (fileSize > 0) queue_.push_back({0, fileSize, 0, {}});
}

void UploadBlockQueue::Clear() {
  prepared_.clear();
  queue_.clear();
  inFlight_.clear();
  waiting_.clear();
}

BlockCut UploadBlockQueue::TakeNext(int64_t blockSize, FileBlock* block) {
  if (prepared_.empty()) return Cut(blockSize, block);
  *block = std::move(prepared_.front());
  prepared_.pop_front();
  block->sent = 0;
  return block->size <= kMinBlockSize ? BlockCut::kSmall : BlockCut::kWhole;
}

BlockCut UploadBlockQueue::Cut(int64_t blockSize, FileBlock* block) {
  if (queue_.empty()) return BlockCut::kNone;
  FileBlock& front = queue_.front();
  // Example with blockSize 4 MiB: a 3 MiB front goes out whole with its MD5. A 10 MiB front at
  // offset 0 gives the block 0..4 MiB and leaves a 6 MiB front at 4 MiB, whose MD5 is cleared
  // because it no longer covers the range.
  if (front.size <= blockSize) {
    *block = std::move(front);
    queue_.pop_front();
    block->sent = 0;
    return block->size <= kMinBlockSize ? BlockCut::kSmall : BlockCut::kWhole;
  }
  *block = FileBlock{front.offset, blockSize, 0, {}};
  front.offset += blockSize;
  front.size -= blockSize;
  front.md5.clear();
  return BlockCut::kLarge;
}

BlockCut UploadBlockQueue::PrepareNext(int64_t blockSize, FileBlock* block) {
  const BlockCut cut = Cut(blockSize, block);
  // A copy stays in prepared_, so TakeNext later returns blocks in cut order and SetPreparedMd5
  // can attach the hash computed for the caller's copy.
  if (cut != BlockCut::kNone) prepared_.push_back(*block);
  return cut;
}

bool UploadBlockQueue::SetPreparedMd5(int64_t offset, int64_t size, const std::string& md5) {
  for (FileBlock& block : prepared_) {
    if (block.offset != offset || block.size != size) continue;
    block.md5 = md5;
    return true;
  }
  return false;
}

void UploadBlockQueue::DropPrepared() {
  // Walking from the last prepared block backwards keeps offsets ascending as each goes to the
  // front. Example: prepared 0+4 and 4+4 with queue front 8+2 merge into one range 0+10.
  for (auto it = prepared_.rbegin(); it != prepared_.rend(); ++it) {
    // Joined with the range it was cut from, so that it is cut anew.
    if (!queue_.empty() && it->offset + it->size == queue_.front().offset) {
      queue_.front().offset = it->offset;
      queue_.front().size += it->size;
      queue_.front().md5.clear();
      continue;
    }
    it->md5.clear();
    PushFront(std::move(*it));
  }
  prepared_.clear();
}

void UploadBlockQueue::PushFront(FileBlock block) {
  // Every move into the queue, flight or waiting zeroes sent, so a block's progress starts over.
  block.sent = 0;
  queue_.push_front(std::move(block));
}

void UploadBlockQueue::AddInFlight(Handle request, FileBlock block) {
  block.sent = 0;
  inFlight_.emplace_back(request, std::move(block));
}

std::optional<FileBlock> UploadBlockQueue::TakeInFlight(Handle request) {
  const auto found = std::find_if(inFlight_.begin(), inFlight_.end(),
                                  [request](const auto& entry) { return entry.first == request; });
  // An unknown handle, or one already taken, gives nothing.
  if (found == inFlight_.end()) return std::nullopt;
  FileBlock block = std::move(found->second);
  inFlight_.erase(found);
  return block;
}

FileBlock* UploadBlockQueue::FindInFlight(Handle request) {
  const auto found = std::find_if(inFlight_.begin(), inFlight_.end(),
                                  [request](const auto& entry) { return entry.first == request; });
  return found == inFlight_.end() ? nullptr : &found->second;
}

std::vector<UploadBlockQueue::Handle> UploadBlockQueue::InFlightRequests() const {
  std::vector<Handle> requests;
  for (const auto& entry : inFlight_) requests.push_back(entry.first);
  return requests;
}

uint64_t UploadBlockQueue::AddWaiting(FileBlock block) {
  block.sent = 0;
  // Tickets count up from nextTicket_ and are not reused.
  waiting_.emplace_back(nextTicket_, std::move(block));
  return nextTicket_++;
}

std::optional<FileBlock> UploadBlockQueue::TakeWaiting(uint64_t ticket) {
  const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                  [ticket](const auto& entry) { return entry.first == ticket; });
  if (found == waiting_.end()) return std::nullopt;
  FileBlock block = std::move(found->second);
  waiting_.erase(found);
  return block;
}

void UploadBlockQueue::ReturnAllToQueue() {
  std::vector<FileBlock> returned(std::make_move_iterator(prepared_.begin()),
                                  std::make_move_iterator(prepared_.end()));
  prepared_.clear();
  for (auto& entry : inFlight_) returned.push_back(std::move(entry.second));
  for (auto& entry : waiting_) returned.push_back(std::move(entry.second));
  inFlight_.clear();
  waiting_.clear();
  std::stable_sort(returned.begin(), returned.end(),
                   [](const FileBlock& a, const FileBlock& b) { return a.offset < b.offset; });
  // Pushed to the front from the highest offset down, so the returned blocks precede the queue in
  // ascending order. Unlike DropPrepared, adjacent ranges stay separate.
  for (auto it = returned.rbegin(); it != returned.rend(); ++it) PushFront(std::move(*it));
}

std::vector<FileBlock> UploadBlockQueue::Unconfirmed() const {
  // The order is prepared, queue, in flight, waiting, and is not sorted; Rebuild sorts on reading.
  std::vector<FileBlock> blocks(prepared_.begin(), prepared_.end());
  blocks.insert(blocks.end(), queue_.begin(), queue_.end());
  for (const auto& entry : inFlight_) blocks.push_back(entry.second);
  for (const auto& entry : waiting_) blocks.push_back(entry.second);
  return blocks;
}

int64_t UploadBlockQueue::Uploaded(int64_t fileSize, int64_t stalledBeforeMs) const {
  int64_t uploaded = fileSize;
  for (const FileBlock& block : prepared_) uploaded -= block.size;
  for (const FileBlock& block : queue_) uploaded -= block.size;
  for (const auto& entry : inFlight_) {
    const FileBlock& block = entry.second;
    // Never whole before the service confirms it.
    const int64_t counted = block.movedMs >= stalledBeforeMs ? block.sent : 0;
    // Example: file 100, queue 40, and one in-flight block of 30 with sent 30 that moved recently.
    // counted clamps to 29, so the result is 59; had it stalled before stalledBeforeMs, the result
    // would be 30.
    uploaded -= block.size - std::clamp<int64_t>(counted, 0, block.size - 1);
  }
  for (const auto& entry : waiting_) uploaded -= entry.second.size;
  return uploaded;
}

Json::Value UploadBlockQueue::ToJson(const std::vector<FileBlock>& blocks) {
  // Only offset and size are saved. MD5 and sent are dropped, so ranges read back by Rebuild carry
  // neither.
  Json::Value list(Json::arrayValue);
  for (const FileBlock& block : blocks) {
    Json::Value entry(Json::objectValue);
    entry["offset"] = static_cast<Json::Int64>(block.offset);
    entry["size"] = static_cast<Json::Int64>(block.size);
    list.append(entry);
  }
  return list;
}
