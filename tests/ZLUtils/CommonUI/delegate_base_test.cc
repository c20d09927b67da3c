// The script call dispatcher: requests in, typed calls and text answers out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZLUtils/CommonUI/BrowserControlWnd.h"
#include "ZLUtils/CommonUI/DelegateBase.h"
#include "ZLUtils/CommonUI/OneParamVoidReturnDelegate.h"

namespace {

// Records the parameters it is given and answers a fixed result.
class RecordingDelegate final : public Delegate {
 public:
  // Every instance appends to the vector it is given, so one list records the calls of all
  // delegates in the order they run.
  RecordingDelegate(std::vector<std::string>* calls, std::string name, ScriptValue result)
      : calls_(calls), name_(std::move(name)), result_(std::move(result)) {}

  // Records the call as name(params) and then clears the parameters, so the next call starts
  // empty.
  ScriptValue Invoke() override {
    calls_->push_back(name_ + "(" + params_ + ")");
    params_.clear();
    return result_;
  }
  void SetFirstParam(const ScriptValue& value) override { Add(value); }
  void SetSecondParam(const ScriptValue& value) override { Add(value); }
  void SetThirdParam(const ScriptValue& value) override { Add(value); }

 private:
  // Appends the value's text after a comma. A double goes through std::to_string, so 2 becomes
  // "2.000000", and a wide string is written only as "wide".
  void Add(const ScriptValue& value) {
    if (!params_.empty()) params_ += ",";
    if (const auto* text = std::get_if<std::string>(&value)) params_ += *text;
    if (const auto* number = std::get_if<int>(&value)) params_ += std::to_string(*number);
    if (const auto* real = std::get_if<double>(&value)) params_ += std::to_string(*real);
    if (const auto* flag = std::get_if<bool>(&value)) params_ += *flag ? "true" : "false";
    if (std::holds_alternative<std::wstring>(value)) params_ += "wide";
  }

  std::vector<std::string>* calls_;
  std::string name_;
  std::string params_;
  ScriptValue result_;
};

// Registers its delegates when the map is filled, and counts how often that happens in `fills`.
class TestDispatcher final : public DelegateBase {
 public:
  std::vector<std::string> calls;
  int fills = 0;

 protected:
  // Each entry gives a name, its parameter types joined by '#', and a return type; an empty type
  // string means no parameters or no answer.
  void FillJSCallbackDelegateMap() override {
    ++fills;
    // returnJson takes one std::string and has an empty return type, so its answer is always
    // empty.
    RegisterDelegate("returnJson",
                     std::make_unique<OneParamVoidReturnDelegate<TestDispatcher, std::string>>(
                         this, &TestDispatcher::ReturnJson),
                     "std::string", "");
    // The table expects the answers 2 and -2 for these values: a double is answered without its
    // fraction, in both directions.
    Add("half", "", "double", 2.75);
    Add("negative", "", "double", -2.75);
    Add("flag", "", "bool", false);
    Add("count", "", "int", 42);
    Add("wide", "", "wstring", std::wstring(L"\u00e9"));
    Add("text", "string", "std::string", std::string("a&b"));
    // "float" is not a return type the dispatcher accepts, so this delegate is registered but
    // never invoked.
    Add("odd", "", "float", 1);
    // Takes an int, a double and a bool in that order; the table shows that a fourth value is
    // ignored and that a string in the double's place stops the call.
    Add("three", "int#double#bool", "", {});
    Add("widearg", "std::wstring", "", {});
  }

 private:
  void Add(const std::string& name, const std::string& params, const std::string& result,
           ScriptValue value) {
    RegisterDelegate(name, std::make_unique<RecordingDelegate>(&calls, name, std::move(value)),
                     params, result);
  }
  void ReturnJson(std::string json) { calls.push_back("returnJson(" + json + ")"); }
};

TEST(DelegateBaseTest, RequestsRunTheirDelegateOnlyWithEveryParameterOfItsKind) {
  struct Row {
    const char* request;
    const char* answer;
    const char* call;  // nullptr: nothing runs
  };
  const Row rows[] = {
      {R"({"name":"returnJson","params":[{"value":"abc"}]})", "", "returnJson(abc)"},
      // Parameters do not outlive a call: no replay of "abc".
      {R"({"name":"returnJson"})", "", nullptr},
      {R"({"name":"returnJson","params":[{"value":5}]})", "", nullptr},
      {R"({"name":"returnJson","params":[{}]})", "", nullptr},
      {R"({"name":"returnJson","params":[{"value":null}]})", "", nullptr},
      {R"({"name":"returnJson","params":[{"value":"{\"k\":\"a&b<c>\"}"}]})", "",
       R"(returnJson({"k":"a&b<c>"}))"},
      {R"({"name":"missing","params":[{"value":"abc"}]})", "", nullptr},
      {"not json", "", nullptr},
      {R"(["returnJson"])", "", nullptr},
      {R"({"params":[{"value":"abc"}]})", "", nullptr},
      {R"({"name":"half"})", "2", "half()"},
      {R"({"name":"negative"})", "-2", "negative()"},
      {R"({"name":"flag"})", "0", "flag()"},
      {R"({"name":"count"})", "42", "count()"},
      {R"({"name":"wide"})", "\xc3\xa9", "wide()"},
      {R"({"name":"text","params":[{"value":"q"}]})", "a&b", "text(q)"},
      // A return type outside the list: not invoked.
      {R"({"name":"odd"})", "", nullptr},
      // A fourth value is ignored; an integer serves a double.
      {R"({"name":"three","params":[{"value":1},{"value":2},{"value":true},{"value":"x"}]})", "",
       "three(1,2.000000,true)"},
      {R"({"name":"three","params":[{"value":1},{"value":"2"},{"value":true}]})", "", nullptr},
      {R"({"name":"widearg","params":[{"value":"w"}]})", "", "widearg(wide)"},
  };
  // One dispatcher serves every row, so the final check on `fills` shows the map is filled only
  // once across all requests.
  TestDispatcher dispatcher;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    dispatcher.calls.clear();
    EXPECT_EQ(dispatcher.InvokeByJsonString(row.request), row.answer);
    if (row.call) {
      EXPECT_EQ(dispatcher.calls, std::vector<std::string>{row.call});
    } else {
      // gtest builds the failure message only when the check fails, so front() is called only when
      // calls is not empty.
      EXPECT_TRUE(dispatcher.calls.empty()) << dispatcher.calls.front();
    }
  }
  EXPECT_EQ(dispatcher.fills, 1);
}

TEST(DelegateBaseTest, ClearEmptiesTheMapForGood) {
  TestDispatcher dispatcher;
  // Ten entries: returnJson plus the nine added through Add.
  EXPECT_EQ(dispatcher.GetDelegateMap().size(), 10u);
  EXPECT_EQ(dispatcher.GetParameterTypeMap().at("three"), "int#double#bool");
  // returnJson has an empty return type and so no entry in the return map.
  EXPECT_EQ(dispatcher.GetReturnTypeMap().count("returnJson"), 0u);
  // Clear empties the maps for good: later requests find nothing and do not refill them, so
  // `fills` stays at 1.
  dispatcher.Clear();
  EXPECT_TRUE(dispatcher.GetDelegateMap().empty());
  EXPECT_TRUE(dispatcher.GetParameterTypeMap().empty());
  EXPECT_EQ(dispatcher.InvokeByJsonString(R"({"name":"returnJson","params":[{"value":"a"}]})"), "");
  EXPECT_EQ(dispatcher.fills, 1);
}

TEST(DelegateBaseTest, TheBrowserWindowOffersOnlyReturnJson) {
  BrowserControlWnd window(nullptr);
  bool cancel = true;
  // Without a control, the navigation answer is the JSON that maps each offered name to its
  // parameter type and return type, and returnJson is the only name offered.
  EXPECT_STREQ(window.OnBeforeNavigate("https://127.0.0.1/", &cancel),
               R"({"returnJson":["std::string",""]})");
  EXPECT_TRUE(cancel);  // without a control nobody answers
}

}  // namespace
