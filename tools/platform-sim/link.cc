/*
 * Implements the shared link. Settings parse from JSON or from "key=value" text. SharedLink books
 * each piece of traffic on a per-direction schedule at the configured rate, so connections calling
 * Pass take turns and share the bandwidth. Every field lives under one mutex: Pass books a piece
 * under it, sleeps outside it until the piece is due, then counts the bytes. With fifo, TakeHold
 * first queues the calling thread until it holds the direction, and the condition variable wakes
 * waiters whenever the holder or the settings change.
 */
#include "link.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>

#include "shaping.h"

namespace sim {

namespace {

// A piece holds this share of a second's bytes, so that connections take
// turns often.
constexpr int64_t kPiecesPerSecond = 50;
// PieceSize clamps rate/50 into this range. At 100000 B/s a piece is 2000 bytes; at 10000 B/s it
// is raised to 512.
constexpr std::size_t kMinPiece = 512;
constexpr std::size_t kMaxPiece = 16 * 1024;
// What the link may send at once after it was idle (a token bucket's burst).
constexpr int64_t kBurstUs = 20000;
// Upper bounds that FromJson accepts for rate and latency.
constexpr int64_t kMaxRate = int64_t(1) << 40;
constexpr int kMaxLatencyMs = 60000;

// Names the calling thread, and so the connection it serves; unlike a thread
// id, never given again to a later thread.
uint64_t ConnectionId() {
  static std::atomic<uint64_t> next{1};
  // The thread_local is set once per thread from the shared counter, so each serving thread keeps
  // one id for its whole life.
  thread_local const uint64_t id = next++;
  return id;
}

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Accepts a JSON number, or a string that parses whole as one, within [low, high], and truncates
// any fraction. "1.5" gives 1 and "12ms" fails. NaN fails the range test.
bool ReadWhole(const Json::Value& value, int64_t low, int64_t high, int64_t* out) {
  double number = 0;
  if (value.isNumeric()) {
    number = value.asDouble();
  } else if (value.isString()) {
    try {
      std::size_t used = 0;
      number = std::stod(value.asString(), &used);
      if (used != value.asString().size()) return false;
    } catch (const std::exception&) {
      return false;
    }
  } else {
    return false;
  }
  if (!(number >= static_cast<double>(low) && number <= static_cast<double>(high))) return false;
  *out = static_cast<int64_t>(number);
  return true;
}

}  // namespace

bool LinkSettings::FromJson(const Json::Value& json, LinkSettings* settings, std::string* error) {
  if (!json.isObject()) {
    *error = "the link is a JSON object";
    return false;
  }
  // Starts from the defaults, so keys left out reset to 0 or false. `settings` is written only
  // when every key is valid.
  LinkSettings result;
  for (const std::string& key : json.getMemberNames()) {
    int64_t number = 0;
    if (key == "rate" && ReadWhole(json[key], 0, kMaxRate, &number)) {
      result.rate = number;
    } else if (key == "latency" && ReadWhole(json[key], 0, kMaxLatencyMs, &number)) {
      result.latency_ms = static_cast<int>(number);
    } else if (key == "fifo" && json[key].isBool()) {
      result.fifo = json[key].asBool();
    } else if (key == "fifo" && ReadWhole(json[key], 0, 1, &number)) {
      result.fifo = number == 1;
    } else {
      *error = "unknown key or bad value: " + key;
      return false;
    }
  }
  *settings = result;
  return true;
}

bool LinkSettings::FromText(const std::string& text, LinkSettings* settings, std::string* error) {
  Json::Value json(Json::objectValue);
  std::istringstream fields(text);
  std::string field;
  while (std::getline(fields, field, ',')) {
    const auto equals = field.find('=');
    if (equals == std::string::npos) {
      *error = "a link setting reads key=value: " + field;
      return false;
    }
    // Values stay strings here and FromJson checks them. "rate=1000,latency=50" becomes {"rate":
    // "1000", "latency": "50"}. An empty text gives all defaults, and a repeated key keeps its
    // last value.
    json[field.substr(0, equals)] = field.substr(equals + 1);
  }
  return FromJson(json, settings, error);
}

void SharedLink::Set(const LinkSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_ = settings;
  next_free_us_[kUp] = next_free_us_[kDown] = 0;
  passed_[kUp] = passed_[kDown] = 0;
  holder_[kUp] = holder_[kDown] = 0;
  waiting_[kUp].clear();
  waiting_[kDown].clear();
  // Wakes the threads waiting in TakeHold so they recheck against the new settings; for example,
  // they leave at once when fifo is now off.
  released_.notify_all();
}

bool SharedLink::shaped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_.rate > 0 || settings_.latency_ms > 0;
}

Json::Value SharedLink::State() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json::Value state(Json::objectValue);
  state["rate"] = static_cast<Json::Int64>(settings_.rate);
  state["latency"] = settings_.latency_ms;
  state["fifo"] = settings_.fifo;
  state["up"] = static_cast<Json::Int64>(passed_[kUp]);
  state["down"] = static_cast<Json::Int64>(passed_[kDown]);
  return state;
}

std::size_t SharedLink::PieceSize(std::size_t wanted) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (settings_.rate <= 0) return wanted;
  const auto piece = static_cast<std::size_t>(settings_.rate / kPiecesPerSecond);
  return std::min(wanted, std::clamp(piece, kMinPiece, kMaxPiece));
}

void SharedLink::TakeHold(Direction direction, std::unique_lock<std::mutex>& lock) {
  const uint64_t self = ConnectionId();
  std::deque<uint64_t>& waiting = waiting_[direction];
  // Only fifo together with a rate makes a connection hold a direction. g_stopping ends the wait
  // so that shutdown is not held up.
  while (settings_.fifo && settings_.rate > 0 && holder_[direction] != self && !g_stopping) {
    if (std::find(waiting.begin(), waiting.end(), self) == waiting.end()) waiting.push_back(self);
    // The holder is released once it has booked nothing for kHandOverMs past its last due time. A
    // holder busy until 1,000,000 us frees the direction from 1,100,000 us on.
    const int64_t free_at = holder_busy_until_us_[direction] + kHandOverMs * 1000;
    const int64_t now = NowUs();
    const bool free = holder_[direction] == 0 || now >= free_at;
    // Only the longest waiter may take the direction, which keeps the queue's order.
    if (free && waiting.front() == self) {
      waiting.pop_front();
      holder_[direction] = self;
      break;
    }
    // Woken when the holder changes; checks again when it may have gone idle.
    released_.wait_for(lock, std::chrono::microseconds(std::max<int64_t>(free_at - now, 1000)));
  }
  // Wakes the other waiters so the new head of the queue checks again.
  released_.notify_all();
}

void SharedLink::Pass(Direction direction, std::size_t size) {
  int64_t due = 0;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    TakeHold(direction, lock);
    if (settings_.rate > 0) {
      // The piece goes out after those booked before it, and has passed once
      // its last byte is through.
      const int64_t now = NowUs();
      int64_t& next_free = next_free_us_[direction];
      // An idle schedule is pulled up to at most kBurstUs ago, so up to 20 ms of bytes can go out
      // at once. At 100000 B/s a 2000-byte piece adds 20000 us. After a long idle spell that piece
      // is due now; behind a busy queue it is due 20 ms after the last booked piece.
      next_free = std::max(next_free, now - kBurstUs) +
                  static_cast<int64_t>(size) * 1000000 / settings_.rate;
      due = next_free;
      holder_busy_until_us_[direction] = due;
    }
  }
  const int64_t wait = due - NowUs();
  // Sleeps outside the lock so other connections can book behind this piece in the meantime. When
  // the link is unshaped, due stays 0 and there is no wait.
  if (wait > 0) SleepUnlessStopping(wait);
  std::lock_guard<std::mutex> lock(mutex_);
  passed_[direction] += static_cast<int64_t>(size);
  // Extends the holder's busy time to the end of its sleep, so the hand-over wait counts from when
  // it last passed bytes.
  if (holder_[direction] == ConnectionId())
    holder_busy_until_us_[direction] = std::max(holder_busy_until_us_[direction], NowUs());
}

void SharedLink::Delay(double round_trips) const {
  int latency_ms = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    latency_ms = settings_.latency_ms;
  }
  // The latency is read under the lock and the sleep happens outside it. For example, 1.5 round
  // trips at 80 ms sleeps 120000 us.
  if (latency_ms > 0) SleepUnlessStopping(static_cast<int64_t>(round_trips * latency_ms * 1000));
}

}  // namespace sim
