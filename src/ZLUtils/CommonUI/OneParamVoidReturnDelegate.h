// A Delegate bound to an object and a member function taking one text
// parameter and giving nothing back. Invoke without a text set since the
// last call runs nothing.
#pragma once

#include <optional>
#include <string>

#include "ZLUtils/CommonUI/Delegate.h"
#include "platform/fundo/logging.h"

template <typename T, typename Param>
class OneParamVoidReturnDelegate;

template <typename T>
class OneParamVoidReturnDelegate<T, std::string> final : public Delegate {
 public:
  using Method = void (T::*)(std::string);

  OneParamVoidReturnDelegate(T* object, Method method) : object_(object), method_(method) {}

  ScriptValue Invoke() override {
    VLOG(6) << "OneParamVoidReturnDelegate Invoke";
    std::optional<std::string> param = std::move(param_);
    param_.reset();
    if (param && object_ && method_) (object_->*method_)(std::move(*param));
    return {};
  }
  void SetFirstParam(const ScriptValue& value) override {
    VLOG(6) << "OneParamVoidReturnDelegate set first param";
    if (const auto* text = std::get_if<std::string>(&value)) param_ = *text;
  }
  void SetSecondParam(const ScriptValue&) override {
    VLOG(6) << "OneParamVoidReturnDelegate set second param, do nothing";
  }
  void SetThirdParam(const ScriptValue&) override {
    VLOG(6) << "OneParamVoidReturnDelegate set third param, do nothing";
  }

 private:
  T* const object_;
  const Method method_;
  std::optional<std::string> param_;
};
