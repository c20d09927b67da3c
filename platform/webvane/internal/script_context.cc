/*
 * Gives one page's scripts a JavaScriptCore context. A single variadic native function, host(op,
 * text), is built over the ScriptHost. The bootstrap script wraps it into window, document.body,
 * location and window.external. Each op is sent at once to the host, and HostFunction returns the
 * host's answer as the call's string result. Run evaluates page scripts in the same context.
 * TakeException clears each pending exception so that it is reported to only one caller.
 */
#include "platform/webvane/internal/script_context.h"

#include <glib.h>
#include <jsc/jsc.h>

#include "platform/fundo/logging.h"

namespace kavowebvane::internal {
namespace {

// The page's objects, made over one native function `host(op, text)`.
constexpr char kBootstrap[] = R"JS((function(host, calls) {
  var g = globalThis;
  g.window = g;
  g.self = g;
  var body = {};
  Object.defineProperty(body, 'innerHTML', {
    get: function() { return host('getHtml', ''); },
    set: function(v) { host('setHtml', String(v)); }
  });
  Object.defineProperty(body, 'textContent', {
    get: function() { return host('getText', ''); },
    set: function(v) { host('setText', String(v)); }
  });
  g.document = {body: body};
  var loc = {reload: function() { host('go', host('getUrl', '')); }};
  Object.defineProperty(loc, 'href', {
    get: function() { return host('getUrl', ''); },
    set: function(v) { host('go', String(v)); }
  });
  g.location = loc;
  var ext = {};
  Object.keys(calls).forEach(function(name) {
    ext[name] = function() {
      var params = [];
      for (var i = 0; i < arguments.length; ++i) params.push({value: arguments[i]});
      return Promise.resolve(host('call', JSON.stringify({name: name, params: params})));
    };
  });
  g.external = ext;
}))JS";

std::string ArgText(GPtrArray* args, guint index) {
  // A missing or non-string argument reads as an empty string, so host('setHtml') with no text
  // sets an empty body.
  if (!args || index >= args->len) return {};
  auto* value = static_cast<JSCValue*>(g_ptr_array_index(args, index));
  if (!jsc_value_is_string(value)) return {};
  char* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

char* HostFunction(GPtrArray* args, gpointer data) {
  auto* host = static_cast<ScriptHost*>(data);
  const std::string op = ArgText(args, 0);
  const std::string text = ArgText(args, 1);
  std::string answer;
  // Setters and unknown ops answer an empty string. "call" receives the JSON {name, params} that
  // the bootstrap builds for each window.external function.
  if (op == "getHtml")
    answer = host->GetBodyMarkup();
  else if (op == "setHtml")
    host->SetBodyMarkup(text);
  else if (op == "getText")
    answer = host->GetBodyText();
  else if (op == "setText")
    host->SetBodyText(text);
  else if (op == "getUrl")
    answer = host->GetUrl();
  else if (op == "go")
    host->Go(text);
  else if (op == "call")
    answer = host->Call(text);
  // The answer is returned as a newly allocated copy, matching the G_TYPE_STRING return type given
  // when the function was made.
  return g_strdup(answer.c_str());
}

std::string TakeException(JSCContext* context) {
  JSCException* exception = jsc_context_get_exception(context);
  if (!exception) return {};
  const char* message = jsc_exception_get_message(exception);
  // An exception without a message is still reported, as "exception".
  std::string text = message ? message : "exception";
  // Clearing is needed; otherwise a later evaluation would see the old exception and report it as
  // its own failure.
  jsc_context_clear_exception(context);
  return text;
}

}  // namespace

ScriptContext::ScriptContext(ScriptHost* host, const std::string& call_list)
    : host_(host), context_(jsc_context_new()) {
  JSCValue* host_function = jsc_value_new_function_variadic(
      context_, "host", G_CALLBACK(HostFunction), host_, nullptr, G_TYPE_STRING);
  // An empty call list is read as "{}", so no window.external functions are offered.
  JSCValue* calls = jsc_value_new_from_json(context_, call_list.empty() ? "{}" : call_list.c_str());
  // Malformed JSON, or JSON that is not an object such as "[1]", is replaced by "{}" after its
  // parse exception is cleared, so it is not charged to the bootstrap.
  if (!calls || !jsc_value_is_object(calls)) {
    if (calls) g_object_unref(calls);
    TakeException(context_);
    calls = jsc_value_new_from_json(context_, "{}");
  }
  // The bootstrap text is one parenthesised function expression, so evaluating it yields the
  // function, which is called once with the host function and the call list.
  JSCValue* bootstrap = jsc_context_evaluate(context_, kBootstrap, -1);
  JSCValue* done = jsc_value_function_call(bootstrap, JSC_TYPE_VALUE, host_function, JSC_TYPE_VALUE,
                                           calls, G_TYPE_NONE);
  const std::string error = TakeException(context_);
  // A failed bootstrap is only logged; the context is still built, and page scripts may then lack
  // the page objects.
  if (!error.empty()) LOG(ERROR) << "page objects failed: " << error;
  g_object_unref(done);
  g_object_unref(bootstrap);
  g_object_unref(calls);
  g_object_unref(host_function);
}

ScriptContext::~ScriptContext() { g_object_unref(context_); }

// The length is passed, so the script need not end where a NUL byte would cut a C string.
bool ScriptContext::Run(const std::string& script, std::string* result, std::string* error) {
  JSCValue* value =
      jsc_context_evaluate(context_, script.c_str(), static_cast<gssize>(script.size()));
  // The exception is taken right after evaluation, before the result is converted.
  const std::string message = TakeException(context_);
  if (result && value && !jsc_value_is_undefined(value)) {
    char* text = jsc_value_to_string(value);
    *result = text ? text : "";
    g_free(text);
    // Turning the value into text can itself throw (a throwing toString); that exception is
    // cleared and not reported.
    TakeException(context_);
  }
  if (value) g_object_unref(value);
  // error is always written, and it is empty on success.
  if (error) *error = message;
  return message.empty();
}

}  // namespace kavowebvane::internal
