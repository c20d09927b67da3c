// Where a task or message came from: function, file and line of the call site.
#pragma once

#include <string>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace base {

class Location {
 public:
  Location() = default;
  // The strings must outlive the object (string literals, as FROM_HERE gives).
  constexpr Location(const char* function_name, const char* file_name, int line)
      : function_name_(function_name), file_name_(file_name), line_(line) {}

#if defined(__cpp_lib_source_location)  // not with clang 14 and libstdc++ 12 (fuzz build)
  static constexpr Location Current(std::source_location here = std::source_location::current()) {
    return Location(here.function_name(), here.file_name(), static_cast<int>(here.line()));
  }
#endif

  const char* function_name() const { return function_name_; }
  const char* file_name() const { return file_name_; }
  int line() const { return line_; }

  // "function@file:line", or "unknown" for a default-made location.
  std::string ToString() const;

 private:
  const char* function_name_ = nullptr;
  const char* file_name_ = nullptr;
  int line_ = -1;
};

}  // namespace base

#define FROM_HERE ::base::Location(__func__, __FILE__, __LINE__)
