// Parses JSON text (RFC 8259, UTF-8) into a Value tree.
//
// Numbers without fraction or exponent that fit an int become INTEGER values,
// all others DOUBLE. Objects nest at most kStackMaxDepth deep, so hostile input
// cannot exhaust the stack. Text must be valid UTF-8 and \u escapes must pair
// their surrogates; a leading byte-order mark is skipped. A repeated object key
// keeps its last value.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/fundo/values.h"

namespace base {

enum JSONParserOptions {
  JSON_PARSE_RFC = 0,
  // Accepts a comma after the last element of an array or object.
  JSON_ALLOW_TRAILING_COMMAS = 1 << 0,
  // Puts U+FFFD in place of invalid UTF-8 and lone surrogate escapes instead
  // of failing.
  JSON_REPLACE_INVALID_CHARACTERS = 1 << 1,
};

class JSONReader {
 public:
  static constexpr int kStackMaxDepth = 200;

  enum JsonParseError {
    JSON_NO_ERROR = 0,
    JSON_INVALID_ESCAPE,
    JSON_SYNTAX_ERROR,
    JSON_UNEXPECTED_TOKEN,
    JSON_TRAILING_COMMA,
    JSON_TOO_MUCH_NESTING,
    JSON_UNEXPECTED_DATA_AFTER_ROOT,
    JSON_UNSUPPORTED_ENCODING,
    JSON_UNQUOTED_DICTIONARY_KEY,
    JSON_NUMBER_OUT_OF_RANGE,
    JSON_PARSE_ERROR_COUNT
  };

  JSONReader() = delete;

  // Null on any error.
  static std::unique_ptr<Value> Read(std::string_view json, int options = JSON_PARSE_RFC);
  // As Read; on error also gives the code and a message with line and column
  // ("Line: 1, column: 5, Syntax error."). Either out pointer may be null.
  static std::unique_ptr<Value> ReadAndReturnError(std::string_view json, int options,
                                                   int* error_code_out,
                                                   std::string* error_message_out);
  static std::string ErrorCodeToString(JsonParseError error_code);
};

}  // namespace base
