// A tree of JSON-like values.
//
// Value is the base; FundamentalValue holds a bool, int or double,
// StringValue UTF-8 text, BinaryValue bytes, DictionaryValue and ListValue
// own their children (std::unique_ptr). Values are not copyable; DeepCopy().
//
// DictionaryValue's path methods take dotted paths ("a.b.c"): setters create
// the intermediate dictionaries (replacing whatever else was there), getters
// follow them. The ...WithoutPathExpansion forms take the key literally.
#pragma once

#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

class DictionaryValue;
class ListValue;

class Value {
 public:
  enum class Type { NONE = 0, BOOLEAN, INTEGER, DOUBLE, STRING, BINARY, DICTIONARY, LIST };
  // The older spellings.
  static constexpr Type TYPE_NULL = Type::NONE;
  static constexpr Type TYPE_BOOLEAN = Type::BOOLEAN;
  static constexpr Type TYPE_INTEGER = Type::INTEGER;
  static constexpr Type TYPE_DOUBLE = Type::DOUBLE;
  static constexpr Type TYPE_STRING = Type::STRING;
  static constexpr Type TYPE_BINARY = Type::BINARY;
  static constexpr Type TYPE_DICTIONARY = Type::DICTIONARY;
  static constexpr Type TYPE_LIST = Type::LIST;

  virtual ~Value();
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  static std::unique_ptr<Value> CreateNullValue();
  static const char* GetTypeName(Type type);

  Type GetType() const { return type_; }
  bool IsType(Type type) const { return type_ == type; }

  // Each gives false (leaving `out` alone) when the value has another type.
  // `out` may be null to test the type only.
  virtual bool GetAsBoolean(bool* out) const;
  virtual bool GetAsInteger(int* out) const;
  // An integer converts.
  virtual bool GetAsDouble(double* out) const;
  virtual bool GetAsString(std::string* out) const;
  virtual bool GetAsString(std::wstring* out) const;
  virtual bool GetAsDictionary(DictionaryValue** out);
  virtual bool GetAsDictionary(const DictionaryValue** out) const;
  virtual bool GetAsList(ListValue** out);
  virtual bool GetAsList(const ListValue** out) const;

  virtual std::unique_ptr<Value> DeepCopy() const;
  // Same type and content (dictionaries and lists compared deeply).
  virtual bool Equals(const Value* other) const;
  // Null-safe: two nulls are equal.
  static bool Equals(const Value* a, const Value* b);

 protected:
  explicit Value(Type type) : type_(type) {}

 private:
  const Type type_;
};

class FundamentalValue : public Value {
 public:
  explicit FundamentalValue(bool value);
  explicit FundamentalValue(int value);
  // NaN and infinities, which JSON cannot hold, become 0.
  explicit FundamentalValue(double value);
  // Would silently become a bool.
  explicit FundamentalValue(const char*) = delete;
  explicit FundamentalValue(const void*) = delete;

  bool GetAsBoolean(bool* out) const override;
  bool GetAsInteger(int* out) const override;
  bool GetAsDouble(double* out) const override;
  std::unique_ptr<Value> DeepCopy() const override;
  bool Equals(const Value* other) const override;

 private:
  union {
    bool boolean_value_;
    int integer_value_;
    double double_value_;
  };
};

class StringValue : public Value {
 public:
  explicit StringValue(std::string utf8);
  explicit StringValue(const char* utf8) : StringValue(std::string(utf8)) {}
  explicit StringValue(const std::wstring& wide);

  const std::string& GetString() const { return value_; }
  bool GetAsString(std::string* out) const override;
  bool GetAsString(std::wstring* out) const override;
  std::unique_ptr<Value> DeepCopy() const override;
  bool Equals(const Value* other) const override;

 private:
  std::string value_;
};

class BinaryValue : public Value {
 public:
  BinaryValue();
  explicit BinaryValue(std::vector<char> buffer);
  static std::unique_ptr<BinaryValue> CreateWithCopiedBuffer(const char* buffer, std::size_t size);

  const char* GetBuffer() const { return buffer_.data(); }
  std::size_t GetSize() const { return buffer_.size(); }
  const std::vector<char>& buffer() const { return buffer_; }
  std::unique_ptr<Value> DeepCopy() const override;
  bool Equals(const Value* other) const override;

 private:
  std::vector<char> buffer_;
};

class DictionaryValue : public Value {
 public:
  using Storage = std::map<std::string, std::unique_ptr<Value>, std::less<>>;

  DictionaryValue();
  ~DictionaryValue() override;

  bool GetAsDictionary(DictionaryValue** out) override;
  bool GetAsDictionary(const DictionaryValue** out) const override;
  std::unique_ptr<Value> DeepCopy() const override;
  std::unique_ptr<DictionaryValue> CreateDeepCopy() const;
  bool Equals(const Value* other) const override;

  std::size_t size() const { return dictionary_.size(); }
  bool empty() const { return dictionary_.empty(); }
  void Clear() { dictionary_.clear(); }
  // Looks at this level only: the key is not split at dots.
  bool HasKey(std::string_view key) const;

  void Set(std::string_view path, std::unique_ptr<Value> value);
  void SetBoolean(std::string_view path, bool value);
  void SetInteger(std::string_view path, int value);
  void SetDouble(std::string_view path, double value);
  void SetString(std::string_view path, const std::string& value);
  void SetString(std::string_view path, const std::wstring& value);
  void SetString(std::string_view path, const char* value) { SetString(path, std::string(value)); }
  void SetWithoutPathExpansion(std::string_view key, std::unique_ptr<Value> value);
  void SetBooleanWithoutPathExpansion(std::string_view key, bool value);
  void SetIntegerWithoutPathExpansion(std::string_view key, int value);
  void SetDoubleWithoutPathExpansion(std::string_view key, double value);
  void SetStringWithoutPathExpansion(std::string_view key, const std::string& value);
  void SetStringWithoutPathExpansion(std::string_view key, const std::wstring& value);

  // Getters give false when the path is missing or holds another type; `out`
  // may be null.
  bool Get(std::string_view path, const Value** out) const;
  bool Get(std::string_view path, Value** out);
  bool GetBoolean(std::string_view path, bool* out) const;
  bool GetInteger(std::string_view path, int* out) const;
  bool GetDouble(std::string_view path, double* out) const;
  bool GetString(std::string_view path, std::string* out) const;
  bool GetString(std::string_view path, std::wstring* out) const;
  bool GetBinary(std::string_view path, const BinaryValue** out) const;
  bool GetDictionary(std::string_view path, const DictionaryValue** out) const;
  bool GetDictionary(std::string_view path, DictionaryValue** out);
  bool GetList(std::string_view path, const ListValue** out) const;
  bool GetList(std::string_view path, ListValue** out);

  bool GetWithoutPathExpansion(std::string_view key, const Value** out) const;
  bool GetWithoutPathExpansion(std::string_view key, Value** out);
  bool GetBooleanWithoutPathExpansion(std::string_view key, bool* out) const;
  bool GetIntegerWithoutPathExpansion(std::string_view key, int* out) const;
  bool GetDoubleWithoutPathExpansion(std::string_view key, double* out) const;
  bool GetStringWithoutPathExpansion(std::string_view key, std::string* out) const;
  bool GetStringWithoutPathExpansion(std::string_view key, std::wstring* out) const;
  bool GetDictionaryWithoutPathExpansion(std::string_view key, const DictionaryValue** out) const;
  bool GetDictionaryWithoutPathExpansion(std::string_view key, DictionaryValue** out);
  bool GetListWithoutPathExpansion(std::string_view key, const ListValue** out) const;
  bool GetListWithoutPathExpansion(std::string_view key, ListValue** out);

  // Takes the value out; false when missing. `out` may be null to discard it.
  bool Remove(std::string_view path, std::unique_ptr<Value>* out);
  bool RemoveWithoutPathExpansion(std::string_view key, std::unique_ptr<Value>* out);

  // Copies in every entry of `other`; dictionaries present on both sides are
  // merged recursively, anything else is replaced.
  void MergeDictionary(const DictionaryValue* other);
  void Swap(DictionaryValue* other) { dictionary_.swap(other->dictionary_); }

  // Walks the entries in key order:
  //   for (DictionaryValue::Iterator it(dict); !it.IsAtEnd(); it.Advance()) it.key(), it.value()
  class Iterator {
   public:
    explicit Iterator(const DictionaryValue& target)
        : it_(target.dictionary_.begin()), end_(target.dictionary_.end()) {}
    bool IsAtEnd() const { return it_ == end_; }
    void Advance() { ++it_; }
    const std::string& key() const { return it_->first; }
    const Value& value() const { return *it_->second; }

   private:
    Storage::const_iterator it_;
    Storage::const_iterator end_;
  };

  // Range-for gives std::pair<const std::string&, const Value&> in key order.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<const std::string&, const Value&>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    const_iterator() = default;
    explicit const_iterator(Storage::const_iterator it) : it_(it) {}
    value_type operator*() const { return {it_->first, *it_->second}; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++it_;
      return old;
    }
    bool operator==(const const_iterator& other) const = default;

   private:
    Storage::const_iterator it_;
  };
  const_iterator begin() const { return const_iterator(dictionary_.begin()); }
  const_iterator end() const { return const_iterator(dictionary_.end()); }

 private:
  // The dictionary holding the last path component (null when a level is
  // missing), and that component in `key`. WalkCreating makes missing or
  // non-dictionary levels into dictionaries.
  const DictionaryValue* Walk(std::string_view path, std::string_view* key) const;
  DictionaryValue* WalkCreating(std::string_view path, std::string_view* key);

  Storage dictionary_;
};

class ListValue : public Value {
 public:
  using Storage = std::vector<std::unique_ptr<Value>>;
  using iterator = Storage::iterator;
  using const_iterator = Storage::const_iterator;

  ListValue();
  ~ListValue() override;

  bool GetAsList(ListValue** out) override;
  bool GetAsList(const ListValue** out) const override;
  std::unique_ptr<Value> DeepCopy() const override;
  std::unique_ptr<ListValue> CreateDeepCopy() const;
  bool Equals(const Value* other) const override;

  std::size_t GetSize() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  void Clear() { list_.clear(); }

  void Append(std::unique_ptr<Value> value);
  void AppendBoolean(bool value);
  void AppendInteger(int value);
  void AppendDouble(double value);
  void AppendString(const std::string& value);
  void AppendString(const std::wstring& value);
  void AppendString(const char* value) { AppendString(std::string(value)); }
  // Puts `value` at `index`, padding with null values when the list is shorter.
  bool Set(std::size_t index, std::unique_ptr<Value> value);
  // Inserts before `index` (at most GetSize()).
  bool Insert(std::size_t index, std::unique_ptr<Value> value);

  // Getters give false when out of range or of another type; `out` may be null.
  bool Get(std::size_t index, const Value** out) const;
  bool Get(std::size_t index, Value** out);
  bool GetBoolean(std::size_t index, bool* out) const;
  bool GetInteger(std::size_t index, int* out) const;
  bool GetDouble(std::size_t index, double* out) const;
  bool GetString(std::size_t index, std::string* out) const;
  bool GetString(std::size_t index, std::wstring* out) const;
  bool GetDictionary(std::size_t index, const DictionaryValue** out) const;
  bool GetDictionary(std::size_t index, DictionaryValue** out);
  bool GetList(std::size_t index, const ListValue** out) const;
  bool GetList(std::size_t index, ListValue** out);

  // Takes the value out; false when out of range. `out` may be null.
  bool Remove(std::size_t index, std::unique_ptr<Value>* out);

  void Swap(ListValue* other) { list_.swap(other->list_); }

  iterator begin() { return list_.begin(); }
  iterator end() { return list_.end(); }
  const_iterator begin() const { return list_.begin(); }
  const_iterator end() const { return list_.end(); }

 private:
  Storage list_;
};

}  // namespace base
