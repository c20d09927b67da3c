// Captures the lines of the process's log for tests that check what was
// logged. Any thread may log while a test reads what was captured.
#pragma once

#include <string>
#include <vector>

namespace zl::test {

class LogCapture {
 public:
  // What is kept of each line: all of it, or the message without the prefix
  // (time, severity, place).
  enum class Keep { kWholeLine, kMessage };

  // Routes the log's lines here (they are still written to the log).
  static void Start(Keep keep);
  // Routes the log's lines nowhere but the log.
  static void Stop();
  // Forgets the lines captured so far.
  static void Clear();
  // The lines captured so far, oldest first.
  static std::vector<std::string> Lines();
  // Whether a captured line contains `text`.
  static bool Has(const std::string& text);
};

}  // namespace zl::test
