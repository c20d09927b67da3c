/*
 * Implements a tree of typed values: null, boolean, integer, double, string, binary, dictionary
 * and list nodes, each child owned by its container through unique_ptr. The base Value answers
 * every GetAs* query with false, and each subclass overrides only the queries that match its type,
 * so every typed getter on a dictionary or list is one lookup joined by && to one GetAs* call.
 * Dictionary paths split on dots: reads walk existing dictionaries and fail at a missing step,
 * while writes create or replace the intermediate dictionaries. Null pointers given to setters
 * become null Values, and DeepCopy and Equals recurse through containers.
 */
#include "platform/fundo/values.h"

#include <cmath>

#include "platform/fundo/strings.h"

namespace base {
namespace {

template <typename T>
bool Assign(T* out, const T& value) {
  // Writes only when out is non-null and always returns true. Callers can therefore join a type
  // test and the store with &&, and pass a null out just to test.
  if (out) *out = value;
  return true;
}

// Splits "a.b.c" into its first component and the rest.
std::string_view FirstComponent(std::string_view path, std::string_view* rest) {
  // For "a.b.c" this returns "a" with rest "b.c". With no dot, rest becomes a default string_view
  // whose data() is null, which the walkers use as their stop signal. An empty but non-null rest,
  // as after "a.", still runs one more step with the empty key.
  const std::size_t dot = path.find('.');
  if (dot == std::string_view::npos) {
    *rest = std::string_view();
    return path;
  }
  *rest = path.substr(dot + 1);
  return path.substr(0, dot);
}

}  // namespace

// Value

Value::~Value() = default;

std::unique_ptr<Value> Value::CreateNullValue() {
  // Value's constructor is protected; the null value is a plain Value.
  struct NullValue : Value {
    // The local subclass reaches the protected constructor and adds nothing, so the result behaves
    // as a Value of type NONE.
    NullValue() : Value(Type::NONE) {}
  };
  return std::make_unique<NullValue>();
}

const char* Value::GetTypeName(Type type) {
  switch (type) {
    case Type::NONE:
      return "null";
    case Type::BOOLEAN:
      return "boolean";
    case Type::INTEGER:
      return "integer";
    case Type::DOUBLE:
      return "double";
    case Type::STRING:
      return "string";
    case Type::BINARY:
      return "binary";
    case Type::DICTIONARY:
      return "dictionary";
    case Type::LIST:
      return "list";
  }
  // Reached only for values outside the enumerators.
  return "unknown";
}

// Every base getter fails; each subclass overrides only the getters that match its type.
bool Value::GetAsBoolean(bool*) const { return false; }
bool Value::GetAsInteger(int*) const { return false; }
bool Value::GetAsDouble(double*) const { return false; }
bool Value::GetAsString(std::string*) const { return false; }
bool Value::GetAsString(std::wstring*) const { return false; }
bool Value::GetAsDictionary(DictionaryValue**) { return false; }
bool Value::GetAsDictionary(const DictionaryValue**) const { return false; }
bool Value::GetAsList(ListValue**) { return false; }
bool Value::GetAsList(const ListValue**) const { return false; }

std::unique_ptr<Value> Value::DeepCopy() const {
  // Only the null value is a plain Value; every subclass overrides this.
  return CreateNullValue();
}

// The base compares types only, so any two null values are equal.
bool Value::Equals(const Value* other) const { return other && other->IsType(GetType()); }

bool Value::Equals(const Value* a, const Value* b) {
  // Two null pointers are equal; a null pointer never equals a value.
  if (!a || !b) return a == b;
  return a->Equals(b);
}

// FundamentalValue

FundamentalValue::FundamentalValue(bool value) : Value(Type::BOOLEAN), boolean_value_(value) {}

FundamentalValue::FundamentalValue(int value) : Value(Type::INTEGER), integer_value_(value) {}

// NaN and infinities are stored as 0.0.
FundamentalValue::FundamentalValue(double value)
    : Value(Type::DOUBLE), double_value_(std::isfinite(value) ? value : 0.0) {}

bool FundamentalValue::GetAsBoolean(bool* out) const {
  return IsType(Type::BOOLEAN) && Assign(out, boolean_value_);
}

bool FundamentalValue::GetAsInteger(int* out) const {
  return IsType(Type::INTEGER) && Assign(out, integer_value_);
}

bool FundamentalValue::GetAsDouble(double* out) const {
  if (IsType(Type::DOUBLE)) return Assign(out, double_value_);
  // Integers widen to double, so GetDouble succeeds on an integer entry; GetAsInteger on a double
  // still fails.
  if (IsType(Type::INTEGER)) return Assign(out, static_cast<double>(integer_value_));
  return false;
}

std::unique_ptr<Value> FundamentalValue::DeepCopy() const {
  switch (GetType()) {
    case Type::BOOLEAN:
      return std::make_unique<FundamentalValue>(boolean_value_);
    case Type::INTEGER:
      return std::make_unique<FundamentalValue>(integer_value_);
    default:
      // The three constructors create only BOOLEAN, INTEGER or DOUBLE, so the default case copies
      // a double.
      return std::make_unique<FundamentalValue>(double_value_);
  }
}

bool FundamentalValue::Equals(const Value* other) const {
  // The types must match first, so integer 1 and double 1.0 are not equal, even though both read
  // as 1.0 through GetAsDouble.
  if (!other || !other->IsType(GetType())) return false;
  switch (GetType()) {
    case Type::BOOLEAN: {
      bool value = false;
      return other->GetAsBoolean(&value) && value == boolean_value_;
    }
    case Type::INTEGER: {
      int value = 0;
      return other->GetAsInteger(&value) && value == integer_value_;
    }
    default: {
      double value = 0;
      return other->GetAsDouble(&value) && value == double_value_;
    }
  }
}

// StringValue

StringValue::StringValue(std::string utf8) : Value(Type::STRING), value_(std::move(utf8)) {}

// Wide text is converted to UTF-8 once, here; invalid input becomes U+FFFD instead of failing.
StringValue::StringValue(const std::wstring& wide)
    : Value(Type::STRING), value_(WideToUTF8(wide)) {}

bool StringValue::GetAsString(std::string* out) const { return Assign(out, value_); }

bool StringValue::GetAsString(std::wstring* out) const {
  // Converted back to wide text on every call.
  if (out) *out = UTF8ToWide(value_);
  return true;
}

std::unique_ptr<Value> StringValue::DeepCopy() const {
  return std::make_unique<StringValue>(value_);
}

bool StringValue::Equals(const Value* other) const {
  std::string text;
  // Both sides hold UTF-8, so the comparison is byte by byte.
  return other && other->IsType(Type::STRING) && other->GetAsString(&text) && text == value_;
}

// BinaryValue

BinaryValue::BinaryValue() : Value(Type::BINARY) {}

BinaryValue::BinaryValue(std::vector<char> buffer)
    : Value(Type::BINARY), buffer_(std::move(buffer)) {}

std::unique_ptr<BinaryValue> BinaryValue::CreateWithCopiedBuffer(const char* buffer,
                                                                 std::size_t size) {
  // buffer must point to at least size readable bytes; they are copied.
  return std::make_unique<BinaryValue>(std::vector<char>(buffer, buffer + size));
}

std::unique_ptr<Value> BinaryValue::DeepCopy() const {
  return std::make_unique<BinaryValue>(buffer_);
}

bool BinaryValue::Equals(const Value* other) const {
  if (!other || !other->IsType(Type::BINARY)) return false;
  // The downcast relies on the BINARY type tag. Equality is byte for byte, length included.
  return static_cast<const BinaryValue*>(other)->buffer_ == buffer_;
}

// DictionaryValue

DictionaryValue::DictionaryValue() : Value(Type::DICTIONARY) {}

DictionaryValue::~DictionaryValue() = default;

// Hands out this object itself, a pointer into the tree, not a copy.
bool DictionaryValue::GetAsDictionary(DictionaryValue** out) { return Assign(out, this); }

bool DictionaryValue::GetAsDictionary(const DictionaryValue** out) const {
  return Assign<const DictionaryValue*>(out, this);
}

std::unique_ptr<Value> DictionaryValue::DeepCopy() const { return CreateDeepCopy(); }

std::unique_ptr<DictionaryValue> DictionaryValue::CreateDeepCopy() const {
  auto copy = std::make_unique<DictionaryValue>();
  // Each child is copied through its own DeepCopy, so the copy shares no nodes with the original.
  for (const auto& [key, value] : dictionary_) copy->dictionary_.emplace(key, value->DeepCopy());
  return copy;
}

bool DictionaryValue::Equals(const Value* other) const {
  const DictionaryValue* dictionary = nullptr;
  if (!other || !other->GetAsDictionary(&dictionary)) return false;
  // With equal sizes, the loop walks both maps in iteration order and compares keys and values
  // pair by pair. It relies on equal key sets iterating in the same order.
  if (dictionary->size() != size()) return false;
  auto theirs = dictionary->dictionary_.begin();
  for (const auto& [key, value] : dictionary_) {
    if (theirs->first != key || !value->Equals(theirs->second.get())) return false;
    ++theirs;
  }
  return true;
}

bool DictionaryValue::HasKey(std::string_view key) const { return dictionary_.contains(key); }

const DictionaryValue* DictionaryValue::Walk(std::string_view path, std::string_view* key) const {
  const DictionaryValue* current = this;
  std::string_view rest;
  std::string_view component = FirstComponent(path, &rest);
  // Loops while another component follows. For "a.b.c" it enters "a" and then "b", each of which
  // must exist and be a dictionary, and returns "b" with key "c". The final key itself need not
  // exist.
  while (rest.data()) {
    const auto found = current->dictionary_.find(component);
    // GetAsDictionary moves current to the child only when the child is a dictionary; otherwise
    // the walk returns null.
    if (found == current->dictionary_.end() || !found->second->GetAsDictionary(&current)) {
      return nullptr;
    }
    component = FirstComponent(rest, &rest);
  }
  *key = component;
  return current;
}

DictionaryValue* DictionaryValue::WalkCreating(std::string_view path, std::string_view* key) {
  DictionaryValue* current = this;
  std::string_view rest;
  std::string_view component = FirstComponent(path, &rest);
  while (rest.data()) {
    auto found = current->dictionary_.find(component);
    if (found == current->dictionary_.end()) {
      // A missing step is inserted with a null placeholder, which the next lines fill.
      found = current->dictionary_.emplace(std::string(component), nullptr).first;
    }
    DictionaryValue* next = nullptr;
    // A missing step, or one holding a non-dictionary, is replaced by an empty dictionary and the
    // old value is discarded: Set("a.b", v) when "a" holds an integer leaves "a" as {b: v}.
    if (!found->second || !found->second->GetAsDictionary(&next)) {
      auto created = std::make_unique<DictionaryValue>();
      next = created.get();
      found->second = std::move(created);
    }
    current = next;
    component = FirstComponent(rest, &rest);
  }
  *key = component;
  return current;
}

void DictionaryValue::Set(std::string_view path, std::unique_ptr<Value> value) {
  std::string_view key;
  // WalkCreating returns this or a dictionary it reached or created, never null, so the write
  // always lands.
  WalkCreating(path, &key)->SetWithoutPathExpansion(key, std::move(value));
}

void DictionaryValue::SetBoolean(std::string_view path, bool value) {
  Set(path, std::make_unique<FundamentalValue>(value));
}

void DictionaryValue::SetInteger(std::string_view path, int value) {
  Set(path, std::make_unique<FundamentalValue>(value));
}

void DictionaryValue::SetDouble(std::string_view path, double value) {
  Set(path, std::make_unique<FundamentalValue>(value));
}

void DictionaryValue::SetString(std::string_view path, const std::string& value) {
  Set(path, std::make_unique<StringValue>(value));
}

void DictionaryValue::SetString(std::string_view path, const std::wstring& value) {
  Set(path, std::make_unique<StringValue>(value));
}

void DictionaryValue::SetWithoutPathExpansion(std::string_view key, std::unique_ptr<Value> value) {
  // A null pointer is stored as a null Value, so later lookups still find the key.
  if (!value) value = CreateNullValue();
  const auto found = dictionary_.find(key);
  if (found != dictionary_.end()) {
    // An existing entry is replaced, and its old value is destroyed.
    found->second = std::move(value);
  } else {
    dictionary_.emplace(std::string(key), std::move(value));
  }
}

void DictionaryValue::SetBooleanWithoutPathExpansion(std::string_view key, bool value) {
  SetWithoutPathExpansion(key, std::make_unique<FundamentalValue>(value));
}

void DictionaryValue::SetIntegerWithoutPathExpansion(std::string_view key, int value) {
  SetWithoutPathExpansion(key, std::make_unique<FundamentalValue>(value));
}

void DictionaryValue::SetDoubleWithoutPathExpansion(std::string_view key, double value) {
  SetWithoutPathExpansion(key, std::make_unique<FundamentalValue>(value));
}

void DictionaryValue::SetStringWithoutPathExpansion(std::string_view key,
                                                    const std::string& value) {
  SetWithoutPathExpansion(key, std::make_unique<StringValue>(value));
}

void DictionaryValue::SetStringWithoutPathExpansion(std::string_view key,
                                                    const std::wstring& value) {
  SetWithoutPathExpansion(key, std::make_unique<StringValue>(value));
}

bool DictionaryValue::Get(std::string_view path, const Value** out) const {
  std::string_view key;
  // Walk fails at a missing or non-dictionary step; otherwise the final key is looked up in the
  // dictionary it returns.
  const DictionaryValue* holder = Walk(path, &key);
  return holder && holder->GetWithoutPathExpansion(key, out);
}

bool DictionaryValue::Get(std::string_view path, Value** out) {
  const Value* value = nullptr;
  // Reuses the const lookup and casts the result back; the value belongs to this non-const tree.
  if (!static_cast<const DictionaryValue*>(this)->Get(path, &value)) return false;
  return Assign(out, const_cast<Value*>(value));
}

bool DictionaryValue::GetBoolean(std::string_view path, bool* out) const {
  const Value* value = nullptr;
  // A missing path and a value of the wrong type both return false, and out is then left
  // untouched.
  return Get(path, &value) && value->GetAsBoolean(out);
}

bool DictionaryValue::GetInteger(std::string_view path, int* out) const {
  const Value* value = nullptr;
  return Get(path, &value) && value->GetAsInteger(out);
}

bool DictionaryValue::GetDouble(std::string_view path, double* out) const {
  const Value* value = nullptr;
  return Get(path, &value) && value->GetAsDouble(out);
}

bool DictionaryValue::GetString(std::string_view path, std::string* out) const {
  const Value* value = nullptr;
  return Get(path, &value) && value->GetAsString(out);
}

bool DictionaryValue::GetString(std::string_view path, std::wstring* out) const {
  const Value* value = nullptr;
  return Get(path, &value) && value->GetAsString(out);
}

bool DictionaryValue::GetBinary(std::string_view path, const BinaryValue** out) const {
  const Value* value = nullptr;
  // There is no GetAsBinary, so the type tag is tested before the downcast.
  if (!Get(path, &value) || !value->IsType(Type::BINARY)) return false;
  return Assign(out, static_cast<const BinaryValue*>(value));
}

bool DictionaryValue::GetDictionary(std::string_view path, const DictionaryValue** out) const {
  const Value* value = nullptr;
  return Get(path, &value) && value->GetAsDictionary(out);
}

bool DictionaryValue::GetDictionary(std::string_view path, DictionaryValue** out) {
  Value* value = nullptr;
  return Get(path, &value) && value->GetAsDictionary(out);
}

bool DictionaryValue::GetList(std::string_view path, const ListValue** out) const {
  const Value* value = nullptr;
  return Get(path, &value) && value->GetAsList(out);
}

bool DictionaryValue::GetList(std::string_view path, ListValue** out) {
  Value* value = nullptr;
  return Get(path, &value) && value->GetAsList(out);
}

bool DictionaryValue::GetWithoutPathExpansion(std::string_view key, const Value** out) const {
  const auto found = dictionary_.find(key);
  if (found == dictionary_.end()) return false;
  // The explicit template argument is needed because the stored pointer is non-const while out
  // expects a const Value*.
  return Assign<const Value*>(out, found->second.get());
}

bool DictionaryValue::GetWithoutPathExpansion(std::string_view key, Value** out) {
  const auto found = dictionary_.find(key);
  if (found == dictionary_.end()) return false;
  return Assign(out, found->second.get());
}

bool DictionaryValue::GetBooleanWithoutPathExpansion(std::string_view key, bool* out) const {
  const Value* value = nullptr;
  return GetWithoutPathExpansion(key, &value) && value->GetAsBoolean(out);
}

bool DictionaryValue::GetIntegerWithoutPathExpansion(std::string_view key, int* out) const {
  const Value* value = nullptr;
  return GetWithoutPathExpansion(key, &value) && value->GetAsInteger(out);
}

bool DictionaryValue::GetDoubleWithoutPathExpansion(std::string_view key, double* out) const {
  const Value* value = nullptr;
  return GetWithoutPathExpansion(key, &value) && value->GetAsDouble(out);
}

bool DictionaryValue::GetStringWithoutPathExpansion(std::string_view key, std::string* out) const {
  const Value* value = nullptr;
  return GetWithoutPathExpansion(key, &value) && value->GetAsString(out);
}

bool DictionaryValue::GetStringWithoutPathExpansion(std::string_view key, std::wstring* out) const {
  const Value* value = nullptr;
  return GetWithoutPathExpansion(key, &value) && value->GetAsString(out);
}

bool DictionaryValue::GetDictionaryWithoutPathExpansion(std::string_view key,
                                                        const DictionaryValue** out) const {
  const Value* value = nullptr;
  return GetWithoutPathExpansion(key, &value) && value->GetAsDictionary(out);
}

bool DictionaryValue::GetDictionaryWithoutPathExpansion(std::string_view key,
                                                        DictionaryValue** out) {
  Value* value = nullptr;
  return GetWithoutPathExpansion(key, &value) && value->GetAsDictionary(out);
}

bool DictionaryValue::GetListWithoutPathExpansion(std::string_view key,
                                                  const ListValue** out) const {
  const Value* value = nullptr;
  return GetWithoutPathExpansion(key, &value) && value->GetAsList(out);
}

bool DictionaryValue::GetListWithoutPathExpansion(std::string_view key, ListValue** out) {
  Value* value = nullptr;
  return GetWithoutPathExpansion(key, &value) && value->GetAsList(out);
}

bool DictionaryValue::Remove(std::string_view path, std::unique_ptr<Value>* out) {
  std::string_view key;
  const DictionaryValue* holder = Walk(path, &key);
  // Walk only reads; the holder is one of our own (non-const) children.
  return holder && const_cast<DictionaryValue*>(holder)->RemoveWithoutPathExpansion(key, out);
}

bool DictionaryValue::RemoveWithoutPathExpansion(std::string_view key,
                                                 std::unique_ptr<Value>* out) {
  const auto found = dictionary_.find(key);
  if (found == dictionary_.end()) return false;
  // The value is moved out before the erase, so it survives when out is given; otherwise it is
  // destroyed here.
  std::unique_ptr<Value> removed = std::move(found->second);
  dictionary_.erase(found);
  if (out) *out = std::move(removed);
  return true;
}

void DictionaryValue::MergeDictionary(const DictionaryValue* other) {
  if (!other || other == this) return;
  for (const auto& [key, value] : other->dictionary_) {
    const DictionaryValue* source = nullptr;
    DictionaryValue* target = nullptr;
    // Both sides must hold a dictionary under the key for a recursive merge; anything else, lists
    // included, replaces the target with a deep copy. Example: {a:{x:1}} merged with {a:{y:2},
    // b:3} gives {a:{x:1,y:2}, b:3}.
    if (value->GetAsDictionary(&source) && GetDictionaryWithoutPathExpansion(key, &target)) {
      target->MergeDictionary(source);
    } else {
      SetWithoutPathExpansion(key, value->DeepCopy());
    }
  }
}

// ListValue

ListValue::ListValue() : Value(Type::LIST) {}

ListValue::~ListValue() = default;

bool ListValue::GetAsList(ListValue** out) { return Assign(out, this); }

bool ListValue::GetAsList(const ListValue** out) const {
  return Assign<const ListValue*>(out, this);
}

std::unique_ptr<Value> ListValue::DeepCopy() const { return CreateDeepCopy(); }

std::unique_ptr<ListValue> ListValue::CreateDeepCopy() const {
  auto copy = std::make_unique<ListValue>();
  // Space is reserved once, and the elements are deep-copied in order.
  copy->list_.reserve(list_.size());
  for (const auto& value : list_) copy->list_.push_back(value->DeepCopy());
  return copy;
}

bool ListValue::Equals(const Value* other) const {
  const ListValue* list = nullptr;
  // The lengths must match, and then the elements are compared in index order.
  if (!other || !other->GetAsList(&list) || list->list_.size() != list_.size()) return false;
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (!list_[i]->Equals(list->list_[i].get())) return false;
  }
  return true;
}

void ListValue::Append(std::unique_ptr<Value> value) {
  // A null pointer appends a null Value, so no slot ever holds a null pointer.
  list_.push_back(value ? std::move(value) : CreateNullValue());
}

void ListValue::AppendBoolean(bool value) { Append(std::make_unique<FundamentalValue>(value)); }

void ListValue::AppendInteger(int value) { Append(std::make_unique<FundamentalValue>(value)); }

void ListValue::AppendDouble(double value) { Append(std::make_unique<FundamentalValue>(value)); }

void ListValue::AppendString(const std::string& value) {
  Append(std::make_unique<StringValue>(value));
}

void ListValue::AppendString(const std::wstring& value) {
  Append(std::make_unique<StringValue>(value));
}

bool ListValue::Set(std::size_t index, std::unique_ptr<Value> value) {
  // A null pointer becomes a null Value. A short list is padded with null values first: Set(3, v)
  // on a one-element list gives [old, null, null, v]. An existing element is replaced, and the
  // call always returns true.
  if (!value) value = CreateNullValue();
  while (list_.size() <= index) list_.push_back(CreateNullValue());
  list_[index] = std::move(value);
  return true;
}

bool ListValue::Insert(std::size_t index, std::unique_ptr<Value> value) {
  // An index equal to the size appends; a larger one fails, and the value is destroyed when the
  // call returns.
  if (index > list_.size()) return false;
  list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(index),
               value ? std::move(value) : CreateNullValue());
  return true;
}

bool ListValue::Get(std::size_t index, const Value** out) const {
  // An out-of-range index fails without writing out.
  if (index >= list_.size()) return false;
  return Assign<const Value*>(out, list_[index].get());
}

bool ListValue::Get(std::size_t index, Value** out) {
  if (index >= list_.size()) return false;
  return Assign(out, list_[index].get());
}

bool ListValue::GetBoolean(std::size_t index, bool* out) const {
  const Value* value = nullptr;
  // As with the dictionary getters, a missing index and a wrong type both return false.
  return Get(index, &value) && value->GetAsBoolean(out);
}

bool ListValue::GetInteger(std::size_t index, int* out) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsInteger(out);
}

bool ListValue::GetDouble(std::size_t index, double* out) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsDouble(out);
}

bool ListValue::GetString(std::size_t index, std::string* out) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsString(out);
}

bool ListValue::GetString(std::size_t index, std::wstring* out) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsString(out);
}

bool ListValue::GetDictionary(std::size_t index, const DictionaryValue** out) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsDictionary(out);
}

bool ListValue::GetDictionary(std::size_t index, DictionaryValue** out) {
  Value* value = nullptr;
  return Get(index, &value) && value->GetAsDictionary(out);
}

bool ListValue::GetList(std::size_t index, const ListValue** out) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsList(out);
}

bool ListValue::GetList(std::size_t index, ListValue** out) {
  Value* value = nullptr;
  return Get(index, &value) && value->GetAsList(out);
}

bool ListValue::Remove(std::size_t index, std::unique_ptr<Value>* out) {
  if (index >= list_.size()) return false;
  std::unique_ptr<Value> removed = std::move(list_[index]);
  // Later elements shift down by one, so their indices change.
  list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(index));
  if (out) *out = std::move(removed);
  return true;
}

}  // namespace base
