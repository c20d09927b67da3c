/*
 * Exercises the JSON writer and reader over the value-tree types. On output it checks exact
 * compact and pretty text, string escaping and UTF-8 repair, and round trips of whole trees and of
 * doubles down to their bits. On input it checks the choice between integer and double, and the
 * strict RFC rejection of malformed numbers, strings, nesting and structure, each with a specific
 * error code. It also covers the options that allow trailing commas and replace invalid
 * characters. The helpers Write and ErrorOf wrap the two entry points and check their own contract
 * on every call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "platform/fundo/json_reader.h"
#include "platform/fundo/json_writer.h"
#include "platform/fundo/values.h"

namespace base {
namespace {

// Writes value with the given JSONWriter options, records a test failure if writing fails, and
// returns the text.
std::string Write(const Value& value, int options = 0) {
  std::string json;
  EXPECT_TRUE(JSONWriter::WriteWithOptions(value, options, &json));
  return json;
}

// Parses with JSON_PARSE_RFC unless other options are given and returns the error code. It also
// checks that a null root and a non-zero error always come together, so every caller tests that
// rule as well.
int ErrorOf(std::string_view json, int options = JSON_PARSE_RFC) {
  int error = JSONReader::JSON_NO_ERROR;
  const std::unique_ptr<Value> root =
      JSONReader::ReadAndReturnError(json, options, &error, nullptr);
  EXPECT_EQ(root == nullptr, error != JSONReader::JSON_NO_ERROR) << json;
  return error;
}

// Builds a tree with every value kind the round-trip test needs: escaped and non-ASCII text
// including a character outside the Basic Multilingual Plane, a negative integer, a fraction and a
// whole-valued double, a boolean, null, a key holding a literal dot, and empty nested containers.
// Set with "nested.list" creates an intermediate dictionary named nested, while
// SetWithoutPathExpansion keeps the dot inside the key.
std::unique_ptr<DictionaryValue> SampleTree() {
  auto root = std::make_unique<DictionaryValue>();
  root->SetString("text", std::wstring(L"quote\" backslash\\ tab\t nl\n \u00e9 \U0001F600"));
  root->SetInteger("int", -7);
  root->SetDouble("double", 0.1);
  root->SetDouble("whole", 3.0);
  root->SetBoolean("yes", true);
  root->Set("none", Value::CreateNullValue());
  root->SetWithoutPathExpansion("dotted.key", std::make_unique<FundamentalValue>(1));
  auto list = std::make_unique<ListValue>();
  list->AppendInteger(1);
  list->Append(std::make_unique<DictionaryValue>());
  list->Append(std::make_unique<ListValue>());
  root->Set("nested.list", std::move(list));
  return root;
}

TEST(JSONWriterTest, CompactOutput) {
  DictionaryValue root;
  auto list = std::make_unique<ListValue>();
  list->AppendInteger(1);
  list->AppendDouble(2.5);
  // By default the whole double 3 is written as 3.0, so a reader gets a double back.
  // OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION drops the .0, and the text then reads as an integer.
  list->AppendDouble(3);
  list->AppendString("x\n\x01");
  root.Set("a", std::move(list));
  root.Set("b", Value::CreateNullValue());
  root.SetBoolean("c", false);
  root.Set("d", std::make_unique<DictionaryValue>());
  EXPECT_EQ(Write(root), R"({"a":[1,2.5,3.0,"x\n\u0001"],"b":null,"c":false,"d":{}})");
  EXPECT_EQ(Write(root, JSONWriter::OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION),
            R"({"a":[1,2.5,3,"x\n\u0001"],"b":null,"c":false,"d":{}})");
}

TEST(JSONWriterTest, PrettyOutputIndentsThreeSpaces) {
  DictionaryValue root;
  // A dotted path makes dictionary a hold key b, which the expected text shows as two levels.
  root.SetInteger("a.b", 1);
  auto list = std::make_unique<ListValue>();
  list->AppendBoolean(true);
  list->Append(std::make_unique<ListValue>());
  root.Set("list", std::move(list));
  // Each level is indented by three spaces, each colon is followed by a space, an empty list stays
  // [] on one line, and a newline follows the root.
  EXPECT_EQ(Write(root, JSONWriter::OPTIONS_PRETTY_PRINT),
            "{\n"
            "   \"a\": {\n"
            "      \"b\": 1\n"
            "   },\n"
            "   \"list\": [\n"
            "      true,\n"
            "      []\n"
            "   ]\n"
            "}\n");
}

TEST(JSONWriterTest, EscapesAndRepairsStrings) {
  EXPECT_EQ(Write(StringValue("a\"b\\c\b\f\r\t\x1F")), R"("a\"b\\c\b\f\r\t\u001F")");
  EXPECT_EQ(Write(StringValue("line\u2028para\u2029")), R"("line\u2028para\u2029")");
  // Non-ASCII text is written as UTF-8; invalid UTF-8 becomes U+FFFD.
  EXPECT_EQ(Write(StringValue("\xC3\xA9")), "\"\xC3\xA9\"");
  // The lone 0xFF byte is invalid UTF-8, so the replacement character's three bytes appear between
  // a and b.
  EXPECT_EQ(Write(StringValue("a\xFF"
                              "b")),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST(JSONWriterTest, BinaryValuesFailUnlessOmitted) {
  DictionaryValue root;
  root.Set("blob", BinaryValue::CreateWithCopiedBuffer("ab", 2));
  root.SetInteger("n", 1);
  std::string json = "stale";
  // Without the omit option, a binary value anywhere fails the whole write, and the output is
  // emptied rather than left as "stale".
  EXPECT_FALSE(JSONWriter::Write(root, &json));
  EXPECT_TRUE(json.empty());
  EXPECT_EQ(Write(root, JSONWriter::OPTIONS_OMIT_BINARY_VALUES), R"({"n":1})");
  // The option skips binary values inside containers, but a binary root still makes the write
  // fail.
  EXPECT_FALSE(
      JSONWriter::WriteWithOptions(BinaryValue(), JSONWriter::OPTIONS_OMIT_BINARY_VALUES, &json));
}

TEST(JSONRoundTripTest, TreesSurviveCompactAndPrettyForms) {
  const std::unique_ptr<DictionaryValue> tree = SampleTree();
  // The cast gives both entries type int, so the braced list deduces one element type.
  for (const int options : {0, static_cast<int>(JSONWriter::OPTIONS_PRETTY_PRINT)}) {
    const std::unique_ptr<Value> back = JSONReader::Read(Write(*tree, options));
    ASSERT_TRUE(back) << Write(*tree, options);
    // Equals compares whole trees, so each value's type, double versus integer included, must
    // survive the trip.
    EXPECT_TRUE(back->Equals(tree.get())) << Write(*tree, options);
  }
}

TEST(JSONRoundTripTest, DoublesComeBackBitForBit) {
  const double values[] = {0.1,
                           -0.0,
                           1.0 / 3.0,
                           1e300,
                           -2.5e-300,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(),
                           9007199254740993.0,
                           123456789.125,
                           4294967296.0};
  // memcmp compares bits, not values, because == would pass a -0.0 that came back as 0.0. Entries
  // include the largest and smallest doubles and values with many significant digits, all of which
  // must print with enough digits to read back exactly.
  for (const double value : values) {
    const std::string json = Write(FundamentalValue(value));
    const std::unique_ptr<Value> back = JSONReader::Read(json);
    ASSERT_TRUE(back) << json;
    // Whole-valued doubles such as 4294967296.0 must come back as DOUBLE, not as integers.
    ASSERT_TRUE(back->IsType(Value::Type::DOUBLE)) << json;
    double read = 0;
    back->GetAsDouble(&read);
    EXPECT_EQ(std::memcmp(&read, &value, sizeof(double)), 0) << json;
  }
}

// One input text, the type the reader must choose for it, and the value GetAsDouble must then
// report.
struct NumberCase {
  const char* json;
  Value::Type type;
  double value;
};

TEST(JSONReaderTest, NumbersBecomeIntegersWhenTheyFit) {
  // Only plain digits that fit a 32-bit signed int become INTEGER: 2147483647 does, 2147483648
  // becomes DOUBLE. "1.0" and "1e3" stay DOUBLE although they are whole, "-0" becomes the integer
  // 0, and 1e-400 underflows to 0 without an error.
  const NumberCase cases[] = {
      {"0", Value::Type::INTEGER, 0},
      {"-0", Value::Type::INTEGER, 0},
      {"2147483647", Value::Type::INTEGER, 2147483647.0},
      {"-2147483648", Value::Type::INTEGER, -2147483648.0},
      {"2147483648", Value::Type::DOUBLE, 2147483648.0},
      {"-2147483649", Value::Type::DOUBLE, -2147483649.0},
      {"99999999999999999999", Value::Type::DOUBLE, 1e20},
      {"1.5", Value::Type::DOUBLE, 1.5},
      {"1.0", Value::Type::DOUBLE, 1.0},
      {"1e3", Value::Type::DOUBLE, 1000},
      {"-1E-2", Value::Type::DOUBLE, -0.01},
      {"2e+2", Value::Type::DOUBLE, 200},
      {"1e-400", Value::Type::DOUBLE, 0},
  };
  for (const NumberCase& test : cases) {
    const std::unique_ptr<Value> value = JSONReader::Read(test.json);
    ASSERT_TRUE(value) << test.json;
    EXPECT_EQ(value->GetType(), test.type) << test.json;
    double read = -1;
    // GetAsDouble also succeeds for INTEGER values, giving the int as a double.
    EXPECT_TRUE(value->GetAsDouble(&read));
    EXPECT_EQ(read, test.value) << test.json;
  }
}

TEST(JSONReaderTest, MalformedNumbersAreRejected) {
  for (const char* json :
       {"01", "1.", ".5", "-", "+1", "1e", "1e+", "0x10", "1.5.2", "--1", "Infinity", "NaN"}) {
    EXPECT_NE(ErrorOf(json), JSONReader::JSON_NO_ERROR) << json;
  }
  // Overflow past the double range has its own error code, unlike the silent underflow of 1e-400
  // above.
  EXPECT_EQ(ErrorOf("1e400"), JSONReader::JSON_NUMBER_OUT_OF_RANGE);
}

TEST(JSONReaderTest, StringEscapesAndUnicode) {
  std::string text;
  const std::unique_ptr<Value> value =
      JSONReader::Read(R"("a\"\\\/\b\f\n\r\t\u00e9\u20AC\ud83d\ude00\u0000z")");
  ASSERT_TRUE(value);
  ASSERT_TRUE(value->GetAsString(&text));
  std::string expected = "a\"\\/\b\f\n\r\t\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  // Appended separately because a NUL inside the literal would cut off the std::string built from
  // it.
  expected += '\0';
  expected += 'z';
  EXPECT_EQ(text, expected);

  // Raw UTF-8 passes through.
  ASSERT_TRUE(JSONReader::Read("\"\xF0\x9F\x98\x80\"")->GetAsString(&text));
  EXPECT_EQ(text, "\xF0\x9F\x98\x80");
}

// An input text and the exact reader error code it must produce.
struct ErrorCase {
  const char* json;
  int error;
};

TEST(JSONReaderTest, HostileStringsAreRejected) {
  const ErrorCase cases[] = {
      {R"("\ud83d")", JSONReader::JSON_INVALID_ESCAPE},        // lone high surrogate
      {R"("\ude00")", JSONReader::JSON_INVALID_ESCAPE},        // lone low surrogate
      {R"("\ud83d\u0041")", JSONReader::JSON_INVALID_ESCAPE},  // high + non-surrogate
      {R"("\ud83d\ud83d")", JSONReader::JSON_INVALID_ESCAPE},  // two highs
      {R"("\u12")", JSONReader::JSON_INVALID_ESCAPE},
      {R"("\u12G4")", JSONReader::JSON_INVALID_ESCAPE},
      {R"("\x41")", JSONReader::JSON_INVALID_ESCAPE},
      {"\"\xC3\x28\"", JSONReader::JSON_UNSUPPORTED_ENCODING},          // bad continuation
      {"\"\xC0\xAF\"", JSONReader::JSON_UNSUPPORTED_ENCODING},          // overlong
      {"\"\xED\xA0\x80\"", JSONReader::JSON_UNSUPPORTED_ENCODING},      // encoded surrogate
      {"\"\xF4\x90\x80\x80\"", JSONReader::JSON_UNSUPPORTED_ENCODING},  // above U+10FFFF
      {"\"\xFF\"", JSONReader::JSON_UNSUPPORTED_ENCODING},
      {"\"tab\there\"", JSONReader::JSON_SYNTAX_ERROR},  // raw control character
      {"\"unterminated", JSONReader::JSON_SYNTAX_ERROR},
      {"\"ends with backslash\\", JSONReader::JSON_INVALID_ESCAPE},
  };
  for (const ErrorCase& test : cases) EXPECT_EQ(ErrorOf(test.json), test.error) << test.json;
}

TEST(JSONReaderTest, ReplaceOptionRepairsBadText) {
  std::string text;
  const int options = JSON_REPLACE_INVALID_CHARACTERS;
  // With JSON_REPLACE_INVALID_CHARACTERS, a lone high surrogate escape and an invalid raw byte
  // each become the replacement character instead of failing the parse.
  ASSERT_TRUE(JSONReader::Read(R"("\ud83dA")", options)->GetAsString(&text));
  EXPECT_EQ(text,
            "\xEF\xBF\xBD"
            "A");
  ASSERT_TRUE(JSONReader::Read("\"a\xFF"
                               "b\"",
                               options)
                  ->GetAsString(&text));
  EXPECT_EQ(text,
            "a\xEF\xBF\xBD"
            "b");
}

// Wraps "1" in depth copies of open and close, so Nested(2, "[", "]") is "[[1]]".
std::string Nested(int depth, const std::string& open, const std::string& close) {
  std::string json;
  for (int i = 0; i < depth; ++i) json += open;
  json += "1";
  for (int i = 0; i < depth; ++i) json += close;
  return json;
}

TEST(JSONReaderTest, NestingIsLimited) {
  // Exactly kStackMaxDepth levels of nesting are accepted and one more is refused, for lists and
  // dictionaries alike.
  const int limit = JSONReader::kStackMaxDepth;
  EXPECT_EQ(ErrorOf(Nested(limit, "[", "]")), JSONReader::JSON_NO_ERROR);
  EXPECT_EQ(ErrorOf(Nested(limit + 1, "[", "]")), JSONReader::JSON_TOO_MUCH_NESTING);
  EXPECT_EQ(ErrorOf(Nested(limit, "{\"a\":", "}")), JSONReader::JSON_NO_ERROR);
  EXPECT_EQ(ErrorOf(Nested(limit + 1, "{\"a\":", "}")), JSONReader::JSON_TOO_MUCH_NESTING);
  // Far too deep, unterminated: fails fast without exhausting the stack.
  EXPECT_EQ(ErrorOf(std::string(1000000, '[')), JSONReader::JSON_TOO_MUCH_NESTING);
}

TEST(JSONReaderTest, StructureErrors) {
  // Blank input is a syntax error. Anything but whitespace after the root, even letters straight
  // after true, counts as data after the root. An empty element is an unexpected token, while a
  // comma before a closer has its own code. Comments and single quotes are not accepted.
  const ErrorCase cases[] = {
      {"", JSONReader::JSON_SYNTAX_ERROR},
      {"   ", JSONReader::JSON_SYNTAX_ERROR},
      {"[1] x", JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT},
      {"{} {}", JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT},
      {"1 2", JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT},
      {"truex", JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT},
      {"[1,]", JSONReader::JSON_TRAILING_COMMA},
      {R"({"a":1,})", JSONReader::JSON_TRAILING_COMMA},
      {"[,]", JSONReader::JSON_UNEXPECTED_TOKEN},
      {"[1,,2]", JSONReader::JSON_UNEXPECTED_TOKEN},
      {"[1 2]", JSONReader::JSON_SYNTAX_ERROR},
      {"{a:1}", JSONReader::JSON_UNQUOTED_DICTIONARY_KEY},
      {R"({"a" 1})", JSONReader::JSON_SYNTAX_ERROR},
      {R"({"a":})", JSONReader::JSON_UNEXPECTED_TOKEN},
      {"[1", JSONReader::JSON_SYNTAX_ERROR},
      {"{", JSONReader::JSON_SYNTAX_ERROR},
      {"nul", JSONReader::JSON_UNEXPECTED_TOKEN},
      {"'single'", JSONReader::JSON_UNEXPECTED_TOKEN},
      {"// comment\n1", JSONReader::JSON_UNEXPECTED_TOKEN},
  };
  for (const ErrorCase& test : cases) EXPECT_EQ(ErrorOf(test.json), test.error) << test.json;
  // An embedded NUL after the root is data after the root.
  EXPECT_EQ(ErrorOf(std::string_view("[1]\0", 4)), JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT);
}

TEST(JSONReaderTest, TrailingCommasWithTheOption) {
  // The option accepts one comma before ] or } at any depth but still rejects empty elements such
  // as [,] and [1,,]. {,} fails as an unquoted key because a comma stands where a key should be.
  const int options = JSON_ALLOW_TRAILING_COMMAS;
  const std::unique_ptr<Value> list = JSONReader::Read("[1, 2, ]", options);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->Equals(JSONReader::Read("[1,2]").get()));
  EXPECT_TRUE(JSONReader::Read(R"({"a": {"b": 1,},})", options));
  EXPECT_EQ(ErrorOf("[,]", options), JSONReader::JSON_UNEXPECTED_TOKEN);
  EXPECT_EQ(ErrorOf("[1,,]", options), JSONReader::JSON_UNEXPECTED_TOKEN);
  EXPECT_EQ(ErrorOf("{,}", options), JSONReader::JSON_UNQUOTED_DICTIONARY_KEY);
}

TEST(JSONReaderTest, ErrorMessageGivesLineAndColumn) {
  int error = 0;
  std::string message;
  EXPECT_FALSE(JSONReader::ReadAndReturnError("{\n  \"a\": x\n}", 0, &error, &message));
  EXPECT_EQ(error, JSONReader::JSON_UNEXPECTED_TOKEN);
  EXPECT_EQ(message, "Line: 2, column: 8, Unexpected token.");
  // A successful read resets both the error code and the message left by the failed one.
  EXPECT_TRUE(JSONReader::ReadAndReturnError("[]", 0, &error, &message));
  EXPECT_EQ(error, JSONReader::JSON_NO_ERROR);
  EXPECT_TRUE(message.empty());
}

TEST(JSONReaderTest, ObjectsKeepLastDuplicateAndLiteralDottedKeys) {
  // The UTF-8 byte-order mark and the whitespace before the object are both accepted.
  const std::unique_ptr<Value> root =
      JSONReader::Read("\xEF\xBB\xBF \t\r\n{\"a.b\": 1, \"k\": 1, \"k\": 2}\n");
  ASSERT_TRUE(root);
  const DictionaryValue* dict = nullptr;
  ASSERT_TRUE(root->GetAsDictionary(&dict));
  int value = 0;
  // Parsed keys are stored literally, so "a.b" must be read without path expansion. The duplicate
  // k keeps the later value 2, and size 2 shows it replaced the first entry rather than adding
  // one.
  EXPECT_TRUE(dict->GetIntegerWithoutPathExpansion("a.b", &value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(dict->GetInteger("k", &value));
  EXPECT_EQ(value, 2);
  EXPECT_EQ(dict->size(), 2u);
}

}  // namespace
}  // namespace base
