/*
 * Parses JSON text into a Value tree by recursive descent, one Parser per Read or
 * ReadAndReturnError call. Parse skips a UTF-8 byte order mark, parses one root value and then
 * allows only whitespace after it. ParseValue picks the kind of value from its first character and
 * recurses into objects and arrays with depth raised by one, which caps nesting. Every failure
 * goes through Fail, which records the first error code and its byte offset and returns null, and
 * each caller then returns null too, unwinding the whole parse. Option bits allow trailing commas
 * and replace invalid characters instead of failing.
 */
#include "platform/fundo/json_reader.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

#include "platform/fundo/strings.h"

namespace base {
namespace {

using Error = JSONReader::JsonParseError;

// Substituted for an unpaired surrogate under JSON_REPLACE_INVALID_CHARACTERS.
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A single wchar_t carries the whole code point into WideToUTF8.
void AppendCodePoint(char32_t code_point, std::string* out) {
  const wchar_t wide = static_cast<wchar_t>(code_point);
  *out += WideToUTF8(std::wstring_view(&wide, 1));
}

// Converts decimal text that matched the JSON number grammar, whatever the
// process locale says about decimal points.
bool TextToDouble(const std::string& text, double* out) {
  // Created once and kept for the process, so strtod_l reads '.' as the decimal point whatever the
  // global locale says.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* end = nullptr;
  const double value = strtod_l(text.c_str(), &end, c_locale);
  // The whole text must be consumed, and an infinite result, as from 1e400, is refused;
  // ParseNumber reports that as JSON_NUMBER_OUT_OF_RANGE.
  if (end != text.c_str() + text.size() || std::isinf(value)) return false;
  *out = value;
  return true;
}

class Parser {
 public:
  Parser(std::string_view input, int options) : input_(input), options_(options) {}

  std::unique_ptr<Value> Parse() {
    if (input_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    std::unique_ptr<Value> root = ParseValue(0);
    if (!root) return nullptr;
    SkipWhitespace();
    // For example, input 01 parses the 0 as the root and then fails here at the 1.
    if (pos_ != input_.size()) return Fail(Error::JSON_UNEXPECTED_DATA_AFTER_ROOT);
    return root;
  }

  Error error() const { return error_; }

  // 1-based line and column of the error.
  void ErrorPosition(int* line, int* column) const {
    *line = 1;
    *column = 1;
    for (std::size_t i = 0; i < error_pos_ && i < input_.size(); ++i) {
      if (input_[i] == '\n') {
        ++*line;
        *column = 1;
      } else {
        ++*column;
      }
    }
  }

 private:
  std::nullptr_t Fail(Error error) { return Fail(error, pos_); }
  // Only the first error is kept, so the innermost failure's code and position survive if a caller
  // reports another on the way out.
  std::nullptr_t Fail(Error error, std::size_t at) {
    if (error_ == Error::JSON_NO_ERROR) {
      error_ = error;
      error_pos_ = at;
    }
    return nullptr;
  }

  bool Failed(Error error) { return Failed(error, pos_); }
  bool Failed(Error error, std::size_t at) {
    Fail(error, at);
    return false;
  }

  bool AtEnd() const { return pos_ >= input_.size(); }
  // Valid only when AtEnd() is false; callers test AtEnd() before calling it.
  char Peek() const { return input_[pos_]; }

  // Only the four JSON whitespace characters are skipped; no comments are accepted.
  void SkipWhitespace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
      ++pos_;
    }
  }

  // depth counts the containers enclosing this value; ParseObject and ParseArray refuse to open
  // another once it reaches kStackMaxDepth.
  std::unique_ptr<Value> ParseValue(int depth) {
    SkipWhitespace();
    if (AtEnd()) return Fail(Error::JSON_SYNTAX_ERROR);
    const char c = Peek();
    if (c == '{') return ParseObject(depth);
    if (c == '[') return ParseArray(depth);
    if (c == '"') {
      std::string text;
      if (!ParseString(&text)) return nullptr;
      return std::make_unique<StringValue>(std::move(text));
    }
    if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber();
    return ParseLiteral();
  }

  // Shared by objects and arrays: after an element, a comma or the closing
  // bracket. Gives false (error set) otherwise.
  bool AfterElement(char close, bool* done) {
    SkipWhitespace();
    if (AtEnd()) return Failed(Error::JSON_SYNTAX_ERROR);
    if (Peek() == close) {
      ++pos_;
      *done = true;
      return true;
    }
    if (Peek() != ',') return Failed(Error::JSON_SYNTAX_ERROR);
    ++pos_;
    SkipWhitespace();
    // A close bracket right after a comma is a trailing comma: [1,] ends the array only under
    // JSON_ALLOW_TRAILING_COMMAS.
    if (!AtEnd() && Peek() == close) {
      if (!(options_ & JSON_ALLOW_TRAILING_COMMAS)) return Failed(Error::JSON_TRAILING_COMMA);
      ++pos_;
      *done = true;
    }
    // Otherwise the caller parses the next element, so [1,,2] fails in ParseLiteral with
    // JSON_UNEXPECTED_TOKEN at the second comma.
    return true;
  }

  std::unique_ptr<Value> ParseObject(int depth) {
    // Checked before consuming the bracket, so the error position points at it.
    if (depth >= JSONReader::kStackMaxDepth) return Fail(Error::JSON_TOO_MUCH_NESTING);
    ++pos_;
    auto dictionary = std::make_unique<DictionaryValue>();
    SkipWhitespace();
    if (!AtEnd() && Peek() == '}') {
      ++pos_;
      return dictionary;
    }
    for (bool done = false; !done;) {
      SkipWhitespace();
      if (AtEnd()) return Fail(Error::JSON_SYNTAX_ERROR);
      // A bare word or number in key position gives JSON_UNQUOTED_DICTIONARY_KEY rather than a
      // syntax error.
      if (Peek() != '"') return Fail(Error::JSON_UNQUOTED_DICTIONARY_KEY);
      std::string key;
      if (!ParseString(&key)) return nullptr;
      SkipWhitespace();
      if (AtEnd() || Peek() != ':') return Fail(Error::JSON_SYNTAX_ERROR);
      ++pos_;
      std::unique_ptr<Value> value = ParseValue(depth + 1);
      if (!value) return nullptr;
      dictionary->SetWithoutPathExpansion(key, std::move(value));
      if (!AfterElement('}', &done)) return nullptr;
    }
    return dictionary;
  }

  std::unique_ptr<Value> ParseArray(int depth) {
    if (depth >= JSONReader::kStackMaxDepth) return Fail(Error::JSON_TOO_MUCH_NESTING);
    ++pos_;
    auto list = std::make_unique<ListValue>();
    SkipWhitespace();
    if (!AtEnd() && Peek() == ']') {
      ++pos_;
      return list;
    }
    for (bool done = false; !done;) {
      std::unique_ptr<Value> value = ParseValue(depth + 1);
      if (!value) return nullptr;
      list->Append(std::move(value));
      if (!AfterElement(']', &done)) return nullptr;
    }
    return list;
  }

  bool ReadHex4(char32_t* out) {
    if (input_.size() - pos_ < 4) return false;
    unsigned value = 0;
    const char* begin = input_.data() + pos_;
    const auto [end, error] = std::from_chars(begin, begin + 4, value, 16);
    if (error != std::errc() || end != begin + 4) return false;
    pos_ += 4;
    *out = value;
    return true;
  }

  // After "\u": one code point, joining a surrogate pair.
  bool ParseUnicodeEscape(std::string* out) {
    // start is the backslash two bytes back, so escape errors point at the start of the escape.
    const std::size_t start = pos_ - 2;
    char32_t unit = 0;
    if (!ReadHex4(&unit)) return Failed(Error::JSON_INVALID_ESCAPE, start);
    char32_t code_point = unit;
    if (IsHighSurrogate(unit) && input_.substr(pos_).starts_with("\\u")) {
      const std::size_t saved = pos_;
      pos_ += 2;
      char32_t low = 0;
      if (!ReadHex4(&low)) return Failed(Error::JSON_INVALID_ESCAPE, saved);
      if (IsLowSurrogate(low)) {
        code_point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      } else {
        pos_ = saved;  // the next escape stands on its own
      }
    }
    // A surrogate still unpaired here, high or low, fails unless JSON_REPLACE_INVALID_CHARACTERS
    // is set.
    if (IsHighSurrogate(code_point) || IsLowSurrogate(code_point)) {
      if (!(options_ & JSON_REPLACE_INVALID_CHARACTERS)) {
        return Failed(Error::JSON_INVALID_ESCAPE, start);
      }
      code_point = kReplacementCharacter;
    }
    AppendCodePoint(code_point, out);
    return true;
  }

  bool ParseEscape(std::string* out) {
    // Entered with pos_ on the backslash; on success pos_ ends past the whole escape.
    ++pos_;  // the backslash
    if (AtEnd()) return Failed(Error::JSON_INVALID_ESCAPE);
    const char c = input_[pos_++];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        *out += c;
        return true;
      case 'b':
        *out += '\b';
        return true;
      case 'f':
        *out += '\f';
        return true;
      case 'n':
        *out += '\n';
        return true;
      case 'r':
        *out += '\r';
        return true;
      case 't':
        *out += '\t';
        return true;
      case 'u':
        return ParseUnicodeEscape(out);
      default:
        // pos_ has passed both the backslash and the unknown letter, so pos_ - 2 is the backslash.
        return Failed(Error::JSON_INVALID_ESCAPE, pos_ - 2);
    }
  }

  // Appends a run of unescaped characters, checking its UTF-8.
  bool AppendRun(std::size_t start, std::string* out) {
    const std::string_view run = input_.substr(start, pos_ - start);
    // The run is the raw bytes since run_start; valid UTF-8 is copied unchanged.
    if (IsStringUTF8(run)) {
      *out += run;
      return true;
    }
    if (!(options_ & JSON_REPLACE_INVALID_CHARACTERS)) {
      return Failed(Error::JSON_UNSUPPORTED_ENCODING, start);
    }
    *out += WideToUTF8(UTF8ToWide(run));
    return true;
  }

  bool ParseString(std::string* out) {
    ++pos_;  // the opening quote
    // Unescaped bytes are gathered as one run, flushed at each backslash and at the closing quote
    // and restarted after each escape.
    std::size_t run_start = pos_;
    while (true) {
      if (AtEnd()) return Failed(Error::JSON_SYNTAX_ERROR);
      const auto c = static_cast<unsigned char>(Peek());
      if (c == '"' || c == '\\') {
        if (!AppendRun(run_start, out)) return false;
        if (c == '"') {
          ++pos_;
          return true;
        }
        if (!ParseEscape(out)) return false;
        run_start = pos_;
      } else if (c < 0x20) {
        return Failed(Error::JSON_SYNTAX_ERROR);
      } else {
        ++pos_;
      }
    }
  }

  void SkipDigits() {
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++pos_;
  }

  bool ExpectDigits() {
    const std::size_t start = pos_;
    SkipDigits();
    return pos_ > start;
  }

  std::unique_ptr<Value> ParseNumber() {
    // The grammar is scanned before anything is converted; after a leading 0 no more digits are
    // taken, and "-" alone or "-a" fails at start.
    const std::size_t start = pos_;
    if (Peek() == '-') ++pos_;
    if (AtEnd()) return Fail(Error::JSON_SYNTAX_ERROR, start);
    if (Peek() == '0') {
      ++pos_;
    } else if (!ExpectDigits()) {
      return Fail(Error::JSON_SYNTAX_ERROR, start);
    }
    bool integral = true;
    if (!AtEnd() && Peek() == '.') {
      ++pos_;
      integral = false;
      if (!ExpectDigits()) return Fail(Error::JSON_SYNTAX_ERROR, start);
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      ++pos_;
      integral = false;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++pos_;
      if (!ExpectDigits()) return Fail(Error::JSON_SYNTAX_ERROR, start);
    }
    const std::string_view text = input_.substr(start, pos_ - start);
    // Without fraction or exponent the number becomes an int when it fits; 3000000000 lies outside
    // int, and a value too big for int64 fails from_chars, so both fall through to a double.
    if (integral) {
      int64_t value = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (error == std::errc() && value >= INT_MIN && value <= INT_MAX) {
        return std::make_unique<FundamentalValue>(static_cast<int>(value));
      }
    }
    // A fraction or exponent always gives a double, so 1.0 is stored as a double.
    double value = 0;
    if (!TextToDouble(std::string(text), &value)) {
      return Fail(Error::JSON_NUMBER_OUT_OF_RANGE, start);
    }
    return std::make_unique<FundamentalValue>(value);
  }

  std::unique_ptr<Value> ParseLiteral() {
    // Matching is by prefix only, so in truex the x is refused afterwards by the caller, as data
    // after the root or as a syntax error inside a container.
    const std::string_view rest = input_.substr(pos_);
    if (rest.starts_with("true")) {
      pos_ += 4;
      return std::make_unique<FundamentalValue>(true);
    }
    if (rest.starts_with("false")) {
      pos_ += 5;
      return std::make_unique<FundamentalValue>(false);
    }
    if (rest.starts_with("null")) {
      pos_ += 4;
      return Value::CreateNullValue();
    }
    // Any other first character, such as a single quote, gives JSON_UNEXPECTED_TOKEN.
    return Fail(Error::JSON_UNEXPECTED_TOKEN);
  }

  const std::string_view input_;
  const int options_;
  std::size_t pos_ = 0;
  Error error_ = Error::JSON_NO_ERROR;
  std::size_t error_pos_ = 0;
};

}  // namespace

std::unique_ptr<Value> JSONReader::Read(std::string_view json, int options) {
  return ReadAndReturnError(json, options, nullptr, nullptr);
}

std::unique_ptr<Value> JSONReader::ReadAndReturnError(std::string_view json, int options,
                                                      int* error_code_out,
                                                      std::string* error_message_out) {
  Parser parser(json, options);
  std::unique_ptr<Value> root = parser.Parse();
  // On success the code is JSON_NO_ERROR; the message is cleared and filled only on failure, as
  // "Line: L, column: C, " followed by the code's text.
  if (error_code_out) *error_code_out = parser.error();
  if (error_message_out) {
    error_message_out->clear();
    if (!root) {
      int line = 0;
      int column = 0;
      parser.ErrorPosition(&line, &column);
      *error_message_out = "Line: " + std::to_string(line) + ", column: " + std::to_string(column) +
                           ", " + ErrorCodeToString(parser.error());
    }
  }
  return root;
}

std::string JSONReader::ErrorCodeToString(JsonParseError error_code) {
  // JSON_PARSE_ERROR_COUNT and any value outside the enum end in "Unknown error.".
  switch (error_code) {
    case JSON_NO_ERROR:
      return std::string();
    case JSON_INVALID_ESCAPE:
      return "Invalid escape sequence.";
    case JSON_SYNTAX_ERROR:
      return "Syntax error.";
    case JSON_UNEXPECTED_TOKEN:
      return "Unexpected token.";
    case JSON_TRAILING_COMMA:
      return "Trailing comma not allowed.";
    case JSON_TOO_MUCH_NESTING:
      return "Too much nesting.";
    case JSON_UNEXPECTED_DATA_AFTER_ROOT:
      return "Unexpected data after root element.";
    case JSON_UNSUPPORTED_ENCODING:
      return "Unsupported encoding. JSON must be UTF-8.";
    case JSON_UNQUOTED_DICTIONARY_KEY:
      return "Dictionary keys must be quoted.";
    case JSON_NUMBER_OUT_OF_RANGE:
      return "Number out of range.";
    case JSON_PARSE_ERROR_COUNT:
      break;
  }
  return "Unknown error.";
}

}  // namespace base
