/*
 * Turns a Value tree into JSON text by recursive descent. WriteWithOptions clears the output and
 * hands it to a Writer, whose WriteRoot calls WriteValue. WriteValue dispatches on the node type:
 * containers go to WriteDictionary and WriteList, which call back into WriteValue one level
 * deeper, and leaves go to AppendEscaped or WriteDouble. Writer keeps the option flags and a
 * reference to the caller's string, and appends as it goes. Any false result unwinds at once, and
 * WriteWithOptions then clears the partial text.
 */
#include "platform/fundo/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/fundo/strings.h"

namespace base {
namespace {

// Spaces per nesting level in pretty output, so a member at depth 2 starts after 6 spaces.
constexpr int kIndentWidth = 3;

void AppendEscaped(std::string_view utf8, std::string* out) {
  // Owns the re-encoded bytes that utf8 points at afterwards, so it must outlive the loop below.
  std::string sanitized;
  if (!IsStringUTF8(utf8)) {
    sanitized = WideToUTF8(UTF8ToWide(utf8));
    utf8 = sanitized;
  }
  *out += '"';
  // Walks bytes, not characters: multi-byte sequences are copied through byte by byte, except the
  // three-byte U+2028 and U+2029, which are matched and replaced whole.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    switch (c) {
      case '"':
        *out += "\\\"";
        break;
      case '\\':
        *out += "\\\\";
        break;
      case '\b':
        *out += "\\b";
        break;
      case '\f':
        *out += "\\f";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      case '\t':
        *out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof(escape), "\\u%04X", c);
          *out += escape;
        } else if (utf8.substr(i, 3) == "\u2028" || utf8.substr(i, 3) == "\u2029") {
          // Line and paragraph separators end lines in JavaScript.
          *out += utf8.substr(i, 3) == "\u2028" ? "\\u2028" : "\\u2029";
          // Together with the loop's ++i, this steps past all three bytes of the separator.
          i += 2;
        } else {
          *out += static_cast<char>(c);
        }
    }
  }
  *out += '"';
}

class Writer {
 public:
  Writer(int options, std::string* out)
      : omit_binary_(options & JSONWriter::OPTIONS_OMIT_BINARY_VALUES),
        omit_double_type_(options & JSONWriter::OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION),
        pretty_(options & JSONWriter::OPTIONS_PRETTY_PRINT),
        out_(*out) {}

  // Only pretty output gets the final newline; compact output ends at the last bracket or value.
  bool WriteRoot(const Value& node) {
    if (!WriteValue(node, 0)) return false;
    if (pretty_) out_ += '\n';
    return true;
  }

 private:
  void NewLine(int depth) {
    if (!pretty_) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth * kIndentWidth), ' ');
  }

  void WriteDouble(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out_ += text;
    // to_chars gives the shortest text that reads back to the same value; 3.0 prints as "3" and
    // gets ".0", while "0.5" or "1e+20" already has a marker and stays as is.
    if (!omit_double_type_ && text.find_first_of(".e") == std::string_view::npos) out_ += ".0";
  }

  bool WriteValue(const Value& node, int depth) {
    switch (node.GetType()) {
      case Value::Type::NONE:
        out_ += "null";
        return true;
      case Value::Type::BOOLEAN: {
        bool value = false;
        node.GetAsBoolean(&value);
        out_ += value ? "true" : "false";
        return true;
      }
      case Value::Type::INTEGER: {
        int value = 0;
        node.GetAsInteger(&value);
        out_ += std::to_string(value);
        return true;
      }
      case Value::Type::DOUBLE: {
        double value = 0;
        node.GetAsDouble(&value);
        // NaN and infinities have no JSON form, so the whole write fails.
        if (!std::isfinite(value)) return false;
        WriteDouble(value);
        return true;
      }
      case Value::Type::STRING: {
        std::string value;
        node.GetAsString(&value);
        AppendEscaped(value, &out_);
        return true;
      }
      case Value::Type::BINARY:
        // Reached only when binary values are not omitted.
        return false;
      case Value::Type::DICTIONARY: {
        const DictionaryValue* dictionary = nullptr;
        node.GetAsDictionary(&dictionary);
        return WriteDictionary(*dictionary, depth);
      }
      case Value::Type::LIST: {
        const ListValue* list = nullptr;
        node.GetAsList(&list);
        return WriteList(*list, depth);
      }
    }
    return false;
  }

  bool Skipped(const Value& value) const {
    return omit_binary_ && value.IsType(Value::Type::BINARY);
  }

  bool WriteDictionary(const DictionaryValue& dictionary, int depth) {
    out_ += '{';
    // Skipped values never clear first, so a container holding only omitted binaries still prints
    // as "{}" or "[]" with no newline inside.
    bool first = true;
    for (const auto& [key, value] : dictionary) {
      if (Skipped(value)) continue;
      if (!first) out_ += ',';
      first = false;
      NewLine(depth + 1);
      AppendEscaped(key, &out_);
      out_ += pretty_ ? ": " : ":";
      if (!WriteValue(value, depth + 1)) return false;
    }
    if (!first) NewLine(depth);
    out_ += '}';
    return true;
  }

  bool WriteList(const ListValue& list, int depth) {
    out_ += '[';
    bool first = true;
    for (const auto& value : list) {
      if (Skipped(*value)) continue;
      if (!first) out_ += ',';
      first = false;
      NewLine(depth + 1);
      if (!WriteValue(*value, depth + 1)) return false;
    }
    if (!first) NewLine(depth);
    out_ += ']';
    return true;
  }

  const bool omit_binary_;
  const bool omit_double_type_;
  const bool pretty_;
  std::string& out_;
};

}  // namespace

bool JSONWriter::Write(const Value& node, std::string* json) {
  return WriteWithOptions(node, 0, json);
}

bool JSONWriter::WriteWithOptions(const Value& node, int options, std::string* json) {
  json->clear();
  if (Writer(options, json).WriteRoot(node)) return true;
  // A failed write leaves nothing behind, so callers never see a truncated document.
  json->clear();
  return false;
}

}  // namespace base
