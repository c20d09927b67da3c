// One page's script context in the stand-in: a JavaScriptCore context whose
// global object offers `window`, `document.body.innerHTML`/`textContent`,
// `location.href` (and `reload`) and one `window.external` function per
// entry of the call list. Everything the scripts ask of the page goes to the
// host given at construction, synchronously.
#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _JSCContext JSCContext;

namespace kavowebvane::internal {

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  virtual std::string GetBodyMarkup() = 0;
  virtual void SetBodyMarkup(const std::string& markup) = 0;
  virtual std::string GetBodyText() = 0;
  virtual void SetBodyText(const std::string& text) = 0;
  virtual std::string GetUrl() = 0;
  // A script asked for another address (`location.href = …`, `reload`).
  virtual void Go(const std::string& url) = 0;
  // A call of a `window.external` function: the request JSON; the answer text.
  virtual std::string Call(const std::string& json) = 0;
};

class ScriptContext {
 public:
  // `call_list` is the JSON object of the functions to offer.
  ScriptContext(ScriptHost* host, const std::string& call_list);
  ~ScriptContext();
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  // Runs a script; false when it threw (the message goes to `error`). The
  // value of the last statement, as text, goes to `result` when given.
  bool Run(const std::string& script, std::string* result = nullptr, std::string* error = nullptr);

 private:
  ScriptHost* host_;
  JSCContext* context_ = nullptr;
};

}  // namespace kavowebvane::internal
