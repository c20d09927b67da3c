// One native function that page script may call by name (DelegateBase): it
// takes up to three parameters, set one by one, and runs on Invoke.
#pragma once

#include <string>
#include <variant>

// A parameter or result of a script call; monostate is "none".
using ScriptValue = std::variant<std::monostate, std::string, std::wstring, int, double, bool>;

class Delegate {
 public:
  Delegate() = default;
  virtual ~Delegate() = default;
  Delegate(const Delegate&) = delete;
  Delegate& operator=(const Delegate&) = delete;

  // Runs the call with the parameters set since the last call and forgets
  // them; the result, or monostate when there is none.
  virtual ScriptValue Invoke() = 0;
  virtual void SetFirstParam(const ScriptValue& value) = 0;
  virtual void SetSecondParam(const ScriptValue& value) = 0;
  virtual void SetThirdParam(const ScriptValue& value) = 0;
};
