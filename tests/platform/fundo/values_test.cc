/*
 * Tests the value tree of booleans, integers, doubles, strings, binary data, nulls, dictionaries
 * and lists. Typed getters succeed only for their own type, except that an integer can be read as
 * a double; strings can be set and read either as UTF-8 or as wide strings. Dictionary setters and
 * getters split keys at dots and create or follow nested dictionaries, unless the
 * WithoutPathExpansion forms are used; HasKey does not split. Values are handed in as unique_ptrs
 * and handed out by Remove, while CreateDeepCopy and MergeDictionary copy, so later edits on one
 * side do not show on the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/fundo/values.h"

namespace base {
namespace {

TEST(ValuesTest, TypedAccessorsAcceptOnlyTheirType) {
  const FundamentalValue boolean(true);
  const FundamentalValue integer(42);
  const FundamentalValue real(2.5);
  // A wide string with a character outside ASCII and one outside the Basic Multilingual Plane, to
  // check both conversions.
  const StringValue text(std::wstring(L"caf\u00e9 \U0001F600"));
  const std::unique_ptr<Value> null = Value::CreateNullValue();

  bool b = false;
  int i = 0;
  double d = 0;
  std::string s;
  std::wstring w;
  EXPECT_TRUE(boolean.GetAsBoolean(&b) && b);
  EXPECT_FALSE(boolean.GetAsInteger(&i));
  EXPECT_TRUE(integer.GetAsInteger(&i));
  EXPECT_EQ(i, 42);
  EXPECT_TRUE(integer.GetAsDouble(&d));  // an integer converts
  EXPECT_EQ(d, 42.0);
  EXPECT_FALSE(real.GetAsInteger(&i));
  EXPECT_TRUE(real.GetAsDouble(&d));
  EXPECT_EQ(d, 2.5);
  EXPECT_TRUE(text.GetAsString(&s));
  // The UTF-8 form: two bytes for U+00E9 and four for U+1F600.
  EXPECT_EQ(s, "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_TRUE(text.GetAsString(&w));
  EXPECT_EQ(w, L"caf\u00e9 \U0001F600");
  EXPECT_FALSE(integer.GetAsString(&s));
  EXPECT_FALSE(text.GetAsBoolean(&b));
  EXPECT_TRUE(null->IsType(Value::Type::NONE));
  // The null value refuses every typed getter, here with a null out-pointer.
  EXPECT_FALSE(null->GetAsBoolean(nullptr));
  EXPECT_EQ(real.GetType(), Value::TYPE_DOUBLE);

  // JSON has no NaN or infinity.
  EXPECT_TRUE(FundamentalValue(std::numeric_limits<double>::quiet_NaN()).GetAsDouble(&d));
  // The NaN comes back as 0.0, and the getter still reports success.
  EXPECT_EQ(d, 0.0);
}

TEST(DictionaryValueTest, DottedPathsCreateAndFollowNestedDictionaries) {
  DictionaryValue dict;
  // Setting "a.b.c" creates the dictionaries "a" and "a.b" as they are needed.
  dict.SetInteger("a.b.c", 1);
  dict.SetString("a.b.name", std::wstring(L"\u00e9"));
  dict.SetBoolean("flag", true);

  int value = 0;
  EXPECT_TRUE(dict.GetInteger("a.b.c", &value));
  EXPECT_EQ(value, 1);
  const DictionaryValue* inner = nullptr;
  ASSERT_TRUE(dict.GetDictionary("a.b", &inner));
  // "a.b" holds "c" and "name".
  EXPECT_EQ(inner->size(), 2u);
  std::string name;
  EXPECT_TRUE(inner->GetString("name", &name));
  EXPECT_EQ(name, "\xC3\xA9");

  // HasKey looks at one level and does not split.
  EXPECT_TRUE(dict.HasKey("a"));
  EXPECT_FALSE(dict.HasKey("a.b"));
  // Wrong types and missing levels.
  EXPECT_FALSE(dict.GetString("a.b.c", &name));
  EXPECT_FALSE(dict.GetInteger("a.x.c", &value));
  EXPECT_FALSE(dict.GetInteger("flag.c", &value));

  // A path through a non-dictionary replaces it.
  dict.SetInteger("flag.inner", 5);
  EXPECT_TRUE(dict.GetInteger("flag.inner", &value));
  EXPECT_EQ(value, 5);
}

TEST(DictionaryValueTest, WithoutPathExpansionTakesDotsLiterally) {
  DictionaryValue dict;
  // The whole dotted string is a single key at the top level.
  dict.SetIntegerWithoutPathExpansion("www.example.com", 7);
  dict.SetWithoutPathExpansion("x.y", std::make_unique<StringValue>("v"));
  EXPECT_TRUE(dict.HasKey("www.example.com"));
  EXPECT_EQ(dict.size(), 2u);
  int value = 0;
  // A path lookup splits the key into "www", "example", "com", which do not exist.
  EXPECT_FALSE(dict.GetInteger("www.example.com", &value));
  EXPECT_TRUE(dict.GetIntegerWithoutPathExpansion("www.example.com", &value));
  EXPECT_EQ(value, 7);
  std::wstring text;
  EXPECT_TRUE(dict.GetStringWithoutPathExpansion("x.y", &text));
  EXPECT_EQ(text, L"v");
  // With a null out-pointer the removed value is discarded.
  EXPECT_TRUE(dict.RemoveWithoutPathExpansion("x.y", nullptr));
  EXPECT_FALSE(dict.HasKey("x.y"));
}

TEST(DictionaryValueTest, RemoveHandsOverOwnership) {
  DictionaryValue dict;
  dict.SetDouble("a.b", 1.5);
  dict.SetInteger("a.c", 2);
  std::unique_ptr<Value> removed;
  // The removed value is moved into `removed`, and the caller now owns it.
  ASSERT_TRUE(dict.Remove("a.b", &removed));
  double d = 0;
  EXPECT_TRUE(removed->GetAsDouble(&d));
  EXPECT_EQ(d, 1.5);
  // The entry is gone, so a second removal fails.
  EXPECT_FALSE(dict.Remove("a.b", &removed));
  EXPECT_FALSE(dict.Remove("missing.path", nullptr));
  // Removing "a.b" leaves "a" in place, since it still holds "c".
  EXPECT_TRUE(dict.HasKey("a"));
  dict.Clear();
  EXPECT_TRUE(dict.empty());
}

TEST(DictionaryValueTest, IteratesInKeyOrder) {
  DictionaryValue dict;
  dict.SetInteger("b", 2);
  dict.SetInteger("a", 1);
  dict.SetInteger("c", 3);
  std::vector<std::string> keys;
  // Iteration follows key order, not insertion order (b, a, c were inserted).
  for (DictionaryValue::Iterator it(dict); !it.IsAtEnd(); it.Advance()) {
    int value = 0;
    ASSERT_TRUE(it.value().GetAsInteger(&value));
    keys.push_back(it.key() + std::to_string(value));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a1", "b2", "c3"}));
  keys.clear();
  // Range-for yields each key together with a reference to its value.
  for (const auto& [key, value] : dict) {
    EXPECT_TRUE(value.IsType(Value::Type::INTEGER));
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(DictionaryValueTest, MergeDictionaryMergesNestedDictionariesAndReplacesTheRest) {
  DictionaryValue base;
  base.SetString("name", "old");
  base.SetInteger("nested.keep", 1);
  base.SetInteger("nested.change", 1);
  base.SetInteger("replaced.x", 1);
  DictionaryValue update;
  update.SetString("name", "new");
  update.SetInteger("nested.change", 2);
  update.SetInteger("nested.added", 3);
  update.SetInteger("replaced", 9);
  // Merging replaces leaves ("name"), merges dictionary into dictionary key by key ("nested" keeps
  // "keep"), and lets a non-dictionary overwrite a dictionary ("replaced").
  base.MergeDictionary(&update);

  std::string name;
  int value = 0;
  EXPECT_TRUE(base.GetString("name", &name));
  EXPECT_EQ(name, "new");
  EXPECT_TRUE(base.GetInteger("nested.keep", &value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(base.GetInteger("nested.change", &value));
  EXPECT_EQ(value, 2);
  EXPECT_TRUE(base.GetInteger("nested.added", &value));
  EXPECT_EQ(value, 3);
  EXPECT_TRUE(base.GetInteger("replaced", &value));
  EXPECT_EQ(value, 9);
  // The merged-in values are copies.
  update.SetInteger("nested.added", 4);
  EXPECT_TRUE(base.GetInteger("nested.added", &value));
  EXPECT_EQ(value, 3);
}

TEST(ValuesTest, DeepCopyIsIndependentAndEqual) {
  DictionaryValue original;
  original.SetInteger("n", 1);
  auto list = std::make_unique<ListValue>();
  list->AppendString("x");
  // The buffer holds a NUL byte, so its length is passed explicitly and the bytes are copied.
  list->Append(BinaryValue::CreateWithCopiedBuffer("\0\1", 2));
  list->Append(Value::CreateNullValue());
  // The path creates the dictionary "deep" to hold the list.
  original.Set("deep.list", std::move(list));

  // The copy recurses into the nested list and its binary and null entries, so it compares equal.
  const std::unique_ptr<DictionaryValue> copy = original.CreateDeepCopy();
  EXPECT_TRUE(copy->Equals(&original));
  EXPECT_TRUE(Value::Equals(copy.get(), &original));

  ListValue* copied_list = nullptr;
  ASSERT_TRUE(copy->GetList("deep.list", &copied_list));
  // Growing the copy's list changes only the copy; the original list keeps its 3 entries.
  copied_list->AppendInteger(5);
  EXPECT_FALSE(copy->Equals(&original));
  const ListValue* original_list = nullptr;
  ASSERT_TRUE(original.GetList("deep.list", &original_list));
  EXPECT_EQ(original_list->GetSize(), 3u);

  // Same number, different type.
  EXPECT_FALSE(FundamentalValue(1).Equals(std::make_unique<FundamentalValue>(1.0).get()));
  // Two null pointers are equal; a value and a null pointer are not.
  EXPECT_TRUE(Value::Equals(nullptr, nullptr));
  EXPECT_FALSE(Value::Equals(&original, nullptr));
}

TEST(ListValueTest, IndexedAccessSetPadsAndRemoveShifts) {
  ListValue list;
  list.AppendInteger(1);
  list.AppendString(std::wstring(L"two"));
  list.AppendBoolean(true);
  list.AppendDouble(4.5);
  auto dict = std::make_unique<DictionaryValue>();
  dict->SetInteger("k", 5);
  list.Append(std::move(dict));
  // One entry of each kind: integer, string, boolean, double, dictionary.
  ASSERT_EQ(list.GetSize(), 5u);

  int i = 0;
  std::string s;
  bool b = false;
  double d = 0;
  const DictionaryValue* entry = nullptr;
  EXPECT_TRUE(list.GetInteger(0, &i));
  EXPECT_TRUE(list.GetString(1, &s));
  EXPECT_EQ(s, "two");
  EXPECT_TRUE(list.GetBoolean(2, &b));
  EXPECT_TRUE(list.GetDouble(3, &d));
  EXPECT_EQ(d, 4.5);
  EXPECT_TRUE(list.GetDictionary(4, &entry));
  // Index 1 holds a string, so the integer getter refuses it.
  EXPECT_FALSE(list.GetInteger(1, &i));
  // Index 5 is past the end; the cast chooses the const overload.
  EXPECT_FALSE(list.Get(5, static_cast<const Value**>(nullptr)));

  // Setting past the end pads with nulls: indices 5 and 6 become null, 7 holds 8, and the size is
  // 8.
  EXPECT_TRUE(list.Set(7, std::make_unique<FundamentalValue>(8)));
  ASSERT_EQ(list.GetSize(), 8u);
  const Value* padding = nullptr;
  ASSERT_TRUE(list.Get(5, &padding));
  EXPECT_TRUE(padding->IsType(Value::Type::NONE));

  std::unique_ptr<Value> removed;
  // Removing shifts later entries down, so "two" moves from index 1 to 0 and the size becomes 7.
  EXPECT_TRUE(list.Remove(0, &removed));
  EXPECT_TRUE(removed->GetAsInteger(&i));
  EXPECT_EQ(i, 1);
  EXPECT_TRUE(list.GetString(0, &s));
  EXPECT_EQ(s, "two");
  EXPECT_FALSE(list.Remove(100, nullptr));

  // Inserting at 0 brings the size back to 8; an index past the end is refused rather than padded.
  EXPECT_TRUE(list.Insert(0, std::make_unique<StringValue>("zero")));
  EXPECT_FALSE(list.Insert(100, std::make_unique<StringValue>("far")));
  std::vector<Value::Type> types;
  // The front is the inserted string "zero" and the back is the integer 8 set at index 7.
  for (const auto& value : list) types.push_back(value->GetType());
  EXPECT_EQ(types.front(), Value::Type::STRING);
  EXPECT_EQ(types.back(), Value::Type::INTEGER);
  EXPECT_EQ(types.size(), 8u);
}

}  // namespace
}  // namespace base
