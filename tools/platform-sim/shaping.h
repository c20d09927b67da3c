// Applies the body faults (rate cap, stall, cut) to what flows through a
// connection: answers written by the simulator and request bodies it reads.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "faults.h"
#include "http_util.h"
#include "service.h"

namespace sim {

// Set when the simulator shuts down: every pause ends early.
extern std::atomic<bool> g_stopping;

// Paces bytes through; the midpoint of `total` is where stalls and cuts happen.
class Pacer {
 public:
  Pacer(const FaultDecision& fault, int64_t total);
  // How much of `wanted` bytes may pass now (a stall or cut point splits pieces).
  std::size_t Allowed(std::size_t wanted) const;
  // Before passing bytes: false once the body is to be cut here. Sleeps for a
  // stall that is due.
  bool BeforePiece();
  // After passing `size` bytes: sleeps as long as the rate cap needs.
  void AfterPiece(std::size_t size);
  bool cut() const { return cut_; }

 private:
  const FaultDecision fault_;
  const int64_t middle_;
  int64_t passed_ = 0;
  bool stalled_ = false;
  bool cut_ = false;
  int64_t started_us_;
};

// Rewrites an answer so that its body is written through a Pacer.
void ShapeResponse(httplib::Response& response, const FaultDecision& fault);
// An answer whose headers go out and whose body is cut at once.
void CutResponse(httplib::Response& response);

// The body of a streaming request, read through a Pacer, counted and hashed.
class PacedBodyReader final : public BodyReader {
 public:
  PacedBodyReader(const httplib::ContentReader& reader, const FaultDecision& fault, int64_t total);
  bool Read(const Sink& sink) override;
  void SetHashing(bool on) override { hashing_ = on; }

  int64_t size() const { return size_; }
  std::string md5() { return hashing_ ? md5_.HexDigest() : std::string(); }
  bool cut() const { return pacer_.cut() || failed_; }

 private:
  const httplib::ContentReader& reader_;
  Pacer pacer_;
  Md5 md5_;
  bool hashing_ = true;
  bool read_ = false;
  bool failed_ = false;
  int64_t size_ = 0;
};

void SleepUnlessStopping(int64_t microseconds);

}  // namespace sim
