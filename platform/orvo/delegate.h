// Delegates: a handler `bool (void* param)` bound to an object's method, a
// free function or a callable, comparable so that it can be unsubscribed.
// CEventSource is a list of delegates that run in order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Orvo {

class CDelegateBase {
 public:
  virtual ~CDelegateBase() = default;

  // Runs the handler; its answer is the handler's.
  bool operator()(void* param) { return Invoke(param); }
  virtual std::unique_ptr<CDelegateBase> Clone() const = 0;
  // True when both run the same handler on the same object.
  virtual bool Equals(const CDelegateBase& other) const = 0;
  virtual void* GetObject() const { return nullptr; }

 protected:
  virtual bool Invoke(void* param) = 0;
};

// `O` is the object type, `T` the class that declares the method (O or a base).
template <class O, class T>
class CDelegate : public CDelegateBase {
 public:
  using Method = bool (T::*)(void*);

  CDelegate(O* object, Method method) : object_(object), method_(method) {}

  std::unique_ptr<CDelegateBase> Clone() const override {
    return std::make_unique<CDelegate>(*this);
  }
  bool Equals(const CDelegateBase& other) const override {
    const auto* same = dynamic_cast<const CDelegate*>(&other);
    return same && same->object_ == object_ && same->method_ == method_;
  }
  void* GetObject() const override { return object_; }

 protected:
  bool Invoke(void* param) override { return (static_cast<T*>(object_)->*method_)(param); }

 private:
  O* object_;
  Method method_;
};

class CDelegateStatic : public CDelegateBase {
 public:
  using Function = bool (*)(void*);

  explicit CDelegateStatic(Function function) : function_(function) {}

  std::unique_ptr<CDelegateBase> Clone() const override {
    return std::make_unique<CDelegateStatic>(*this);
  }
  bool Equals(const CDelegateBase& other) const override {
    const auto* same = dynamic_cast<const CDelegateStatic*>(&other);
    return same && same->function_ == function_;
  }

 protected:
  bool Invoke(void* param) override { return function_(param); }

 private:
  Function function_;
};

// A callable handler. Copies compare equal to each other and to nothing else.
class CDelegateFunction : public CDelegateBase {
 public:
  explicit CDelegateFunction(std::function<bool(void*)> function)
      : function_(std::make_shared<std::function<bool(void*)>>(std::move(function))) {}

  std::unique_ptr<CDelegateBase> Clone() const override {
    return std::make_unique<CDelegateFunction>(*this);
  }
  bool Equals(const CDelegateBase& other) const override {
    const auto* same = dynamic_cast<const CDelegateFunction*>(&other);
    return same && same->function_ == function_;
  }

 protected:
  bool Invoke(void* param) override { return (*function_)(param); }

 private:
  std::shared_ptr<std::function<bool(void*)>> function_;
};

template <class O, class T>
CDelegate<O, T> MakeDelegate(O* object, bool (T::*method)(void*)) {
  return CDelegate<O, T>(object, method);
}

inline CDelegateStatic MakeDelegate(bool (*function)(void*)) { return CDelegateStatic(function); }

inline CDelegateFunction MakeDelegate(std::function<bool(void*)> function) {
  return CDelegateFunction(std::move(function));
}

// Delegates run in the order they were added. A handler may add or remove
// delegates, or destroy the source's owner, while the source runs.
class CEventSource {
 public:
  CEventSource();
  ~CEventSource();
  CEventSource(const CEventSource&) = delete;
  CEventSource& operator=(const CEventSource&) = delete;

  explicit operator bool() const;
  size_t size() const;

  void operator+=(const CDelegateBase& delegate);
  void operator+=(bool (*function)(void*));
  void operator-=(const CDelegateBase& delegate);
  void operator-=(bool (*function)(void*));
  void Clear();

  // Runs the delegates; stops at the first that answers false and then
  // answers false, else true.
  bool operator()(void* param);

 private:
  void Compact();

  std::vector<std::unique_ptr<CDelegateBase>> delegates_;
  std::shared_ptr<bool> alive_;
  int running_ = 0;
};

}  // namespace Orvo
