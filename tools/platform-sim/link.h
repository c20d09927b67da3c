// The shared link: one byte rate per direction and one round-trip latency
// that every connection through the listeners shares, as a slow uplink does.
// Connections take turns in small pieces, so parallel requests split the rate
// between them. While shaped, a listener keeps a small receive buffer on each
// connection, so that bytes still queued for the link stay unacknowledged in
// the client's send queue, as they would in front of a real bottleneck.
//
// Latency: a connection's request head passes after one and a half round
// trips (the handshake and the way there), the first bytes of its answer
// after half a round trip; what follows streams at the rate.
//
// With "fifo", the link serves one connection at a time, as a single queue in
// front of a slow link lets the flow that fills it starve the others: the
// connection that holds a direction passes everything it has, and the one
// that has waited longest takes it over once the holder has passed nothing
// for kHandOverMs. A connection is the thread that serves it.
//
// Control requests (/__sim/...) are never shaped.
#pragma once

#include <json/json.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace sim {

struct LinkSettings {
  int64_t rate = 0;    // bytes per second in each direction; 0: not shaped
  int latency_ms = 0;  // round trip
  bool fifo = false;   // one connection at a time, not in turns

  // From {"rate": N, "latency": MS, "fifo": 0 | 1}; false with `error` set
  // on a bad value.
  static bool FromJson(const Json::Value& json, LinkSettings* settings, std::string* error);
  // From "rate=N,latency=MS,fifo=1".
  static bool FromText(const std::string& text, LinkSettings* settings, std::string* error);
};

class SharedLink {
 public:
  static constexpr int kHandOverMs = 100;

  enum Direction { kUp = 0, kDown = 1 };  // client to simulator, and back

  // New settings; the byte counts start again from 0.
  void Set(const LinkSettings& settings);
  bool shaped() const;
  // {"rate", "latency", "fifo", "up", "down"}: the settings and the bytes
  // that passed each way since they were set.
  Json::Value State() const;

  // The most a connection should read at once while shaped (at most `wanted`).
  std::size_t PieceSize(std::size_t wanted) const;
  // Waits for the turn of `size` bytes in `direction` (with "fifo", first for
  // the calling thread's hold on it) and counts them as passed; returns at
  // once when the link is not shaped.
  void Pass(Direction direction, std::size_t size);
  // Sleeps `round_trips` times the latency.
  void Delay(double round_trips) const;

 private:
  // With "fifo": waits until the calling thread holds `direction`.
  void TakeHold(Direction direction, std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable released_;
  LinkSettings settings_;
  int64_t next_free_us_[2] = {0, 0};  // when each direction is free again
  int64_t passed_[2] = {0, 0};
  uint64_t holder_[2] = {0, 0};      // with "fifo": who holds each direction
  std::deque<uint64_t> waiting_[2];  // and who waits for it, in order
  int64_t holder_busy_until_us_[2] = {0, 0};
};

}  // namespace sim
