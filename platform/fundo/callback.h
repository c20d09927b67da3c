// A copyable handle to something callable with a fixed signature.
//
// Copies share the callable (and the arguments bound into it by base::Bind),
// which are released when the last copy goes away.
#pragma once

#include <concepts>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <utility>

namespace base {

template <typename Signature>
class Callback;

namespace internal {
// Reports a Run() on a null callback and aborts.
[[noreturn]] void RunNullCallback();
}  // namespace internal

template <typename R, typename... Args>
class Callback<R(Args...)> {
 public:
  using RunType = R(Args...);

  Callback() = default;

  // Wraps any callable with a matching signature; base::Bind is the usual way to make one.
  template <typename F>
  requires(
      !std::same_as<std::remove_cvref_t<F>, Callback> &&
      std::is_invocable_r_v<R, std::remove_cvref_t<F>&, Args...>) explicit Callback(F&& function)
      : function_(std::forward<F>(function)) {}

  bool is_null() const { return !function_; }
  explicit operator bool() const { return static_cast<bool>(function_); }
  void Reset() { function_ = nullptr; }

  // Aborts when the callback is null.
  R Run(Args... args) const {
    if (!function_) internal::RunNullCallback();
    return function_(std::forward<Args>(args)...);
  }

 private:
  std::function<R(Args...)> function_;
};

using Closure = Callback<void()>;

// A closure that does nothing, for APIs that want one.
inline Closure DoNothing() {
  return Closure([] {});
}

}  // namespace base
