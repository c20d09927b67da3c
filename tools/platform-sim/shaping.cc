/*
 * Applies body faults to bytes moving in either direction. A Pacer counts the bytes of one body,
 * caps each piece so that a stall or cut lands exactly at the body's midpoint, and sleeps after
 * each piece to hold the rate cap. ShapeResponse routes an answer's writes through PacedWrite,
 * wrapping an existing content provider or turning a plain body into one. PacedBodyReader sends a
 * streaming request body through the same Pacer while counting and hashing it. For each piece the
 * calls go BeforePiece, Allowed, pass the bytes, AfterPiece. Every sleep goes through
 * SleepUnlessStopping, which g_stopping ends early.
 */
#include "shaping.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "http_util.h"

namespace sim {

std::atomic<bool> g_stopping{false};

namespace {

constexpr std::size_t kShapingPiece = 64 * 1024;

int64_t ShapingNowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void SleepUnlessStopping(int64_t microseconds) {
  const int64_t end = ShapingNowUs() + microseconds;
  // Sleeps in steps of at most 50 ms so that g_stopping is seen within that time; a 120 ms pause
  // becomes 50 + 50 + 20 ms.
  for (int64_t now = ShapingNowUs(); now < end && !g_stopping; now = ShapingNowUs())
    std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(end - now, 50000)));
}

// A negative total is clamped to 0, and a total of 0 puts the midpoint at 0, so a cut or stall
// comes before the first byte.
Pacer::Pacer(const FaultDecision& fault, int64_t total)
    : fault_(fault), middle_(std::max<int64_t>(total, 0) / 2), started_us_(ShapingNowUs()) {}

std::size_t Pacer::Allowed(std::size_t wanted) const {
  std::size_t allowed = wanted;
  // The rate is in bytes per second, and a piece is at most a twentieth of it (about 50 ms worth):
  // at 10000 bytes/s a piece is at most 500 bytes.
  if (fault_.rate > 0)
    allowed = std::min<std::size_t>(allowed, std::max<int64_t>(1, fault_.rate / 20));
  // While a drop or an unfinished stall is pending, a piece stops at the midpoint: with middle_
  // 1000 and passed_ 900, at most 100 bytes pass.
  if ((fault_.drop || (fault_.stall_seconds > 0 && !stalled_)) && passed_ < middle_)
    allowed = std::min<std::size_t>(allowed, middle_ - passed_);
  return std::max<std::size_t>(allowed, 1);
}

bool Pacer::BeforePiece() {
  // Before the midpoint nothing happens. From there a drop cuts the body, and a stall sleeps once,
  // since stalled_ stays set.
  if (passed_ < middle_) return true;
  if (fault_.drop) {
    cut_ = true;
    return false;
  }
  if (fault_.stall_seconds > 0 && !stalled_) {
    stalled_ = true;
    SleepUnlessStopping(static_cast<int64_t>(fault_.stall_seconds * 1e6));
  }
  return true;
}

void Pacer::AfterPiece(std::size_t size) {
  passed_ += static_cast<int64_t>(size);
  if (fault_.rate <= 0) return;
  // The due time is when passed_ bytes would have gone out at the cap: 50000 bytes at 100000
  // bytes/s are due 500000 µs after started_us_, so a piece that arrives early waits until then.
  const int64_t due = started_us_ + passed_ * 1000000 / fault_.rate;
  const int64_t now = ShapingNowUs();
  if (due > now) SleepUnlessStopping(due - now);
}

namespace {

// Writes through the pacer; false once the body is cut or the peer is gone.
bool PacedWrite(Pacer& pacer, httplib::DataSink& sink, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (!pacer.BeforePiece()) return false;
    const std::size_t piece = pacer.Allowed(size - done);
    // A failed sink write means the peer is gone, and that piece is not counted in the Pacer.
    if (!sink.write(data + done, piece)) return false;
    pacer.AfterPiece(piece);
    done += piece;
  }
  return true;
}

}  // namespace

void ShapeResponse(httplib::Response& response, const FaultDecision& fault) {
  // A streaming answer keeps its own provider. Each call gets a sink whose writes are paced into
  // the real one. One shared Pacer spans every call, so the midpoint is counted over the whole
  // body.
  if (response.content_provider_) {
    auto inner = response.content_provider_;
    auto pacer = std::make_shared<Pacer>(fault, static_cast<int64_t>(response.content_length_));
    response.content_provider_ = [inner, pacer](std::size_t offset, std::size_t length,
                                                httplib::DataSink& sink) {
      httplib::DataSink paced;
      paced.write = [&](const char* data, std::size_t size) {
        return PacedWrite(*pacer, sink, data, size);
      };
      paced.is_writable = [&] { return sink.is_writable(); };
      paced.done = [&] { sink.done(); };
      // The call also fails when the pacer cut the body, even if the inner provider returned true.
      return inner(offset, length, paced) && !pacer->cut();
    };
    return;
  }
  // A plain body is moved into shared storage and served by a provider of the same length.
  // Content-Type is erased first because set_content_provider sets it again, so it appears only
  // once.
  auto body = std::make_shared<std::string>(std::move(response.body));
  response.body.clear();
  const std::string type = response.get_header_value("Content-Type");
  response.headers.erase("Content-Type");
  auto pacer = std::make_shared<Pacer>(fault, static_cast<int64_t>(body->size()));
  response.set_content_provider(
      body->size(), type.empty() ? "text/plain" : type,
      [body, pacer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        // Each call passes at most 64 KiB starting at offset; the library calls again for the
        // rest.
        return PacedWrite(*pacer, sink, body->data() + offset, std::min(length, kShapingPiece));
      });
}

void CutResponse(httplib::Response& response) {
  response.body.clear();
  // The provider returns false at once, so the headers go out and the body ends with no data.
  response.set_chunked_content_provider("text/plain",
                                        [](std::size_t, httplib::DataSink&) { return false; });
}

PacedBodyReader::PacedBodyReader(const httplib::ContentReader& reader, const FaultDecision& fault,
                                 int64_t total)
    : reader_(reader), pacer_(fault, total) {}

bool PacedBodyReader::Read(const Sink& sink) {
  // Only the first call reads from the connection. A later call, such as the drain in Dispatch,
  // only reports whether the body arrived whole.
  if (read_) return !cut();
  read_ = true;
  const bool complete = reader_([&](const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      if (!pacer_.BeforePiece()) return false;
      const std::size_t piece = pacer_.Allowed(size - done);
      // The piece is hashed and counted before it reaches the sink, so size_ includes a piece that
      // the sink rejects.
      if (hashing_) md5_.Update(data + done, piece);
      size_ += static_cast<int64_t>(piece);
      if (!sink(data + done, piece)) return false;
      pacer_.AfterPiece(piece);
      done += piece;
    }
    return true;
  });
  // A reader that stopped early, because of the pacer's cut or a refusing sink, is recorded so
  // that cut() reports it.
  failed_ = !complete;
  return complete;
}

}  // namespace sim
