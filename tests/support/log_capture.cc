/*
 * Installs a logging handler that appends each line, or only its message part, to one process-wide
 * list guarded by a mutex. The handlers return false, so logging goes on writing the line as
 * usual.
 */
#include "tests/support/log_capture.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>

#include "platform/fundo/logging.h"

namespace zl::test {
namespace {

struct Captured {
  std::mutex lock;
  std::vector<std::string> lines;
};

Captured& State() {
  static Captured captured;
  return captured;
}

void Add(std::string line) {
  const std::lock_guard<std::mutex> hold(State().lock);
  State().lines.push_back(std::move(line));
}

bool KeepWholeLine(int, const char*, int, std::size_t, const std::string& line) {
  Add(line);
  return false;
}

bool KeepMessage(int, const char*, int, std::size_t start, const std::string& line) {
  // start is the offset where the message begins after the prefix.
  Add(line.substr(start));
  return false;
}

}  // namespace

void LogCapture::Start(Keep keep) {
  logging::SetLogMessageHandler(keep == Keep::kWholeLine ? &KeepWholeLine : &KeepMessage);
}

void LogCapture::Stop() { logging::SetLogMessageHandler(nullptr); }

void LogCapture::Clear() {
  const std::lock_guard<std::mutex> hold(State().lock);
  State().lines.clear();
}

std::vector<std::string> LogCapture::Lines() {
  const std::lock_guard<std::mutex> hold(State().lock);
  // A copy made under the lock, so the caller can iterate while other threads keep logging.
  return State().lines;
}

bool LogCapture::Has(const std::string& text) {
  const std::lock_guard<std::mutex> hold(State().lock);
  return std::any_of(State().lines.begin(), State().lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

}  // namespace zl::test
