// The script call dispatcher: a subclass registers named delegates with the
// type names of their parameters ("#"-separated) and result in
// FillJSCallbackDelegateMap; InvokeByJsonString runs a request
//   {"name": "returnJson", "params": [{"value": "abc"}]}
// and answers the result as text ("" for none or any failure).
//
// Type names: "std::string"/"string", "std::wstring"/"wstring", "int",
// "double", "bool". A call runs only when each declared parameter has a value
// of its kind (at most three are passed; extra values are ignored).
// UI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZLUtils/CommonUI/Delegate.h"

namespace base {
class Value;
}

class DelegateBase {
 public:
  DelegateBase();
  virtual ~DelegateBase();
  DelegateBase(const DelegateBase&) = delete;
  DelegateBase& operator=(const DelegateBase&) = delete;

  // The registered delegates (owned here); filled on first use.
  std::map<std::string, Delegate*> GetDelegateMap();
  std::map<std::string, std::string> GetParameterTypeMap() const { return parameter_types_; }
  std::map<std::string, std::string> GetReturnTypeMap() const { return return_types_; }
  // Forgets every delegate and type; the map is not filled again.
  void Clear();
  std::string InvokeByJsonString(const std::string& json);

 protected:
  // Registers the delegates; the base registers none.
  virtual void FillJSCallbackDelegateMap() {}
  void RegisterDelegate(const std::string& name, std::unique_ptr<Delegate> delegate,
                        const std::string& parameterTypes, const std::string& returnType);

 private:
  std::string InvokeHelper(const std::string& name, Delegate* delegate,
                           const std::vector<const base::Value*>& values);

  std::map<std::string, std::unique_ptr<Delegate>> delegates_;
  std::map<std::string, std::string> parameter_types_;
  std::map<std::string, std::string> return_types_;
  bool filled_ = false;
};
