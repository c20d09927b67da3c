/*
 * Dispatches script calls to named delegates. InvokeByJsonString parses the JSON request and
 * collects the "value" of each params entry, with null where one is missing. It finds the delegate
 * through GetDelegateMap, which asks the subclass to register delegates on first use, and hands
 * off to InvokeHelper. InvokeHelper converts the values to the registered "#"-separated parameter
 * types and passes them through the delegate's first, second and third setters in order. It then
 * calls Invoke and turns the result into text. The three maps are keyed by delegate name and are
 * filled together by RegisterDelegate.
 */
#include "ZLUtils/CommonUI/DelegateBase.h"

#include <optional>
#include <vector>

#include "platform/fundo/json_reader.h"
#include "platform/fundo/strings.h"
#include "platform/fundo/values.h"

namespace {

// Delegate has exactly three setters, so declared types past the third are neither checked nor
// passed.
constexpr size_t kMaxParams = 3;

bool IsNarrow(const std::string& type) { return type == "std::string" || type == "string"; }
bool IsWide(const std::string& type) { return type == "std::wstring" || type == "wstring"; }

// Splits on every '#' and keeps empty pieces: "int#string" gives {"int","string"} and "int#" gives
// {"int",""}. An empty list gives no types at all, not one empty type, so a delegate registered
// with "" takes no parameters.
std::vector<std::string> SplitTypes(const std::string& list) {
  std::vector<std::string> types;
  if (list.empty()) return types;
  size_t start = 0;
  while (true) {
    const size_t hash = list.find('#', start);
    // substr with npos as its count takes the rest of the string; otherwise the count is the
    // distance to the '#'.
    types.push_back(list.substr(start, hash == std::string::npos ? hash : hash - start));
    if (hash == std::string::npos) break;
    start = hash + 1;
  }
  return types;
}

// The value as the declared type takes it; nullopt when its kind is another.
std::optional<ScriptValue> Convert(const base::Value* value, const std::string& type) {
  // A missing value fails the call; that is a params entry that is not an object or has no "value"
  // key, or a position past the end of params.
  if (!value) return std::nullopt;
  switch (value->GetType()) {
    case base::Value::Type::BOOLEAN: {
      bool flag = false;
      if (type == "bool" && value->GetAsBoolean(&flag)) return flag;
      break;
    }
    // A JSON integer serves an "int" parameter or, widened, a "double" one; a DOUBLE value never
    // serves "int".
    case base::Value::Type::INTEGER: {
      int number = 0;
      if (!value->GetAsInteger(&number)) break;
      if (type == "int") return number;
      if (type == "double") return static_cast<double>(number);
      break;
    }
    case base::Value::Type::DOUBLE: {
      double number = 0;
      if (type == "double" && value->GetAsDouble(&number)) return number;
      break;
    }
    // Text arrives as UTF-8 and is widened for a wstring parameter.
    case base::Value::Type::STRING: {
      std::string text;
      if (!value->GetAsString(&text)) break;
      if (IsNarrow(type)) return text;
      if (IsWide(type)) return base::UTF8ToWide(text);
      break;
    }
    default:
      break;
  }
  return std::nullopt;
}

// The result as text; nullopt when it is not of the declared type.
std::optional<std::string> FormatResult(const ScriptValue& result, const std::string& type) {
  // The result's alternative must match the declared type exactly, so an int result under a
  // "double" return type gives no text.
  if (IsNarrow(type)) {
    if (const auto* text = std::get_if<std::string>(&result)) return *text;
  } else if (IsWide(type)) {
    if (const auto* text = std::get_if<std::wstring>(&result)) return base::WideToUTF8(*text);
  } else if (type == "int") {
    if (const auto* number = std::get_if<int>(&result)) return std::to_string(*number);
  } else if (type == "double") {
    // Truncated toward zero; values outside the 64-bit range give no text.
    if (const auto* number = std::get_if<double>(&result);
        number && *number > -9.2e18 && *number < 9.2e18)
      return std::to_string(static_cast<long long>(*number));
  } else if (type == "bool") {
    // A bool answers "1" or "0", not "true" or "false".
    if (const auto* flag = std::get_if<bool>(&result)) return *flag ? "1" : "0";
  }
  return std::nullopt;
}

// An empty type means the delegate answers nothing; any other unlisted name makes InvokeHelper
// refuse the call before anything runs.
bool IsKnownReturnType(const std::string& type) {
  return type.empty() || IsNarrow(type) || IsWide(type) || type == "int" || type == "double" ||
         type == "bool";
}

}  // namespace

DelegateBase::DelegateBase() = default;

DelegateBase::~DelegateBase() { Clear(); }

// Registration runs at most once, and only if nothing was registered before it. After Clear,
// filled_ stays true, so the map stays empty. The returned pointers are not owning and live until
// Clear or destruction.
std::map<std::string, Delegate*> DelegateBase::GetDelegateMap() {
  if (!filled_ && delegates_.empty()) {
    filled_ = true;
    FillJSCallbackDelegateMap();
  }
  std::map<std::string, Delegate*> map;
  for (const auto& [name, delegate] : delegates_) map[name] = delegate.get();
  return map;
}

void DelegateBase::Clear() {
  parameter_types_.clear();
  return_types_.clear();
  delegates_.clear();
}

// Null delegates are dropped. Registering a name again replaces its delegate and parameter types,
// but an empty return type leaves any earlier return type of that name in place.
void DelegateBase::RegisterDelegate(const std::string& name, std::unique_ptr<Delegate> delegate,
                                    const std::string& parameterTypes,
                                    const std::string& returnType) {
  if (!delegate) return;
  delegates_[name] = std::move(delegate);
  parameter_types_[name] = parameterTypes;
  if (!returnType.empty()) return_types_[name] = returnType;
}

// Any JSON that is not an object answers "". A missing or non-string "name" leaves name empty, and
// it is then looked up like any other name.
std::string DelegateBase::InvokeByJsonString(const std::string& json) {
  const std::unique_ptr<base::Value> root = base::JSONReader::Read(json);
  const base::DictionaryValue* request = nullptr;
  if (!root || !root->GetAsDictionary(&request)) return {};
  std::string name;
  request->GetStringWithoutPathExpansion("name", &name);
  std::vector<const base::Value*> values;
  const base::ListValue* params = nullptr;
  // Each entry keeps its position: one that is not an object, or that lacks "value", adds a null,
  // so later values still line up with their parameter index.
  if (request->GetListWithoutPathExpansion("params", &params)) {
    for (size_t i = 0; i < params->GetSize(); ++i) {
      const base::DictionaryValue* item = nullptr;
      const base::Value* value = nullptr;
      if (params->GetDictionary(i, &item)) item->GetWithoutPathExpansion("value", &value);
      values.push_back(value);
    }
  }
  // Going through GetDelegateMap here is what makes the first request trigger registration.
  const auto map = GetDelegateMap();
  const auto found = map.find(name);
  if (found == map.end()) return {};
  return InvokeHelper(name, found->second, values);
}

std::string DelegateBase::InvokeHelper(const std::string& name, Delegate* delegate,
                                       const std::vector<const base::Value*>& values) {
  const auto returned = return_types_.find(name);
  // A name with no return-type entry counts as an empty type: the delegate still runs, but the
  // answer is "".
  const std::string returnType = returned == return_types_.end() ? "" : returned->second;
  if (!IsKnownReturnType(returnType)) return {};
  // Every declared parameter must come with a value of its kind; a call that
  // lacks one runs nothing (no value is kept from an earlier call).
  const auto declared = parameter_types_.find(name);
  const std::vector<std::string> types =
      SplitTypes(declared == parameter_types_.end() ? "" : declared->second);
  std::vector<ScriptValue> converted;
  // Every conversion finishes before any setter runs, so a bad value leaves the delegate
  // untouched. Example: types "string#int" with values ["abc", 5] give two conversions; with
  // ["abc"] the second sees null and the call returns "".
  for (size_t i = 0; i < types.size() && i < kMaxParams; ++i) {
    std::optional<ScriptValue> value = Convert(i < values.size() ? values[i] : nullptr, types[i]);
    if (!value) return {};
    converted.push_back(std::move(*value));
  }
  using Setter = void (Delegate::*)(const ScriptValue&);
  constexpr Setter kSetters[kMaxParams] = {&Delegate::SetFirstParam, &Delegate::SetSecondParam,
                                           &Delegate::SetThirdParam};
  // converted holds at most kMaxParams entries, so kSetters[i] stays in bounds; the setters run in
  // parameter order, before Invoke.
  for (size_t i = 0; i < converted.size(); ++i) (delegate->*kSetters[i])(converted[i]);
  const ScriptValue result = delegate->Invoke();
  // A delegate with no return type runs for its effect only.
  if (returnType.empty()) return {};
  // A result of the wrong alternative, or a double outside the accepted range, answers "".
  return FormatResult(result, returnType).value_or("");
}
