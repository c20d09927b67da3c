// Serialises a Value tree as JSON (UTF-8).
//
// Compact by default. OPTIONS_PRETTY_PRINT puts each object member and array
// element on its own line, indented three spaces per level, "key": value, and
// ends the text with a newline; empty containers stay "{}" and "[]".
// Doubles are written in the shortest form that reads back to the same value;
// an integral double gets ".0" so it reads back as a double, unless
// OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION is given. Strings are escaped: quote,
// backslash, control characters, U+2028 and U+2029; invalid UTF-8 becomes
// U+FFFD. Object keys come out in key order.
#pragma once

#include <string>

#include "platform/fundo/values.h"

namespace base {

class JSONWriter {
 public:
  enum Options {
    // Skips binary values (an object member or array element) instead of failing.
    OPTIONS_OMIT_BINARY_VALUES = 1 << 0,
    OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION = 1 << 1,
    OPTIONS_PRETTY_PRINT = 1 << 2,
  };

  JSONWriter() = delete;

  // False (with `json` cleared) when the root is a binary value, or the tree
  // holds one and OPTIONS_OMIT_BINARY_VALUES is not given.
  static bool Write(const Value& node, std::string* json);
  static bool WriteWithOptions(const Value& node, int options, std::string* json);
};

}  // namespace base
