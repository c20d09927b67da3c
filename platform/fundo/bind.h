// base::Bind: makes a Callback from a function, functor or method plus some of
// its leading arguments (partial application).
//
//   base::Bind(&Free, 1)                     -> Callback<R(remaining...)>
//   base::Bind([](int a, int b) {...}, 1)    -> Callback<void(int)>
//   base::Bind(&C::Method, receiver, args...)
//
// The receiver of a method may be a raw pointer (or base::Unretained(p)): the
// caller guarantees the object outlives the callback; a std::shared_ptr, which
// the callback keeps alive; or a base::WeakPtr: once it is invalid, running the
// callback does nothing (allowed only for callbacks returning void).
//
// Bound arguments are stored by value (moved when given as rvalues) and passed
// to the function as lvalues on every run, so the callback may run many times.
// To hand a move-only value to the function, bind base::Passed(std::move(v)):
// the value is moved out on the first run, and a second run aborts.
// Arguments given at Run() are forwarded.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/fundo/callback.h"
#include "platform/fundo/weak_ptr.h"

namespace base {

template <typename T>
class UnretainedWrapper {
 public:
  explicit UnretainedWrapper(T* ptr) : ptr_(ptr) {}
  T* get() const { return ptr_; }

 private:
  T* ptr_;
};

// Binds a raw pointer whose lifetime the caller manages.
template <typename T>
UnretainedWrapper<T> Unretained(T* ptr) {
  return UnretainedWrapper<T>(ptr);
}

namespace internal {
[[noreturn]] void PassedValueTakenTwice();
}  // namespace internal

template <typename T>
class PassedWrapper {
 public:
  explicit PassedWrapper(T&& value) : value_(std::move(value)) {}
  T Take() {
    if (!value_) internal::PassedValueTakenTwice();
    T value = std::move(*value_);
    value_.reset();
    return value;
  }

 private:
  std::optional<T> value_;
};

// Moves a value into the callback; the first run moves it on to the function.
template <typename T>
requires(!std::is_lvalue_reference_v<T>) PassedWrapper<T> Passed(T&& value) {
  return PassedWrapper<T>(std::move(value));
}

// Old form: moves from *value at bind time.
template <typename T>
PassedWrapper<T> Passed(T* value) {
  return PassedWrapper<T>(std::move(*value));
}

namespace internal {

template <typename... T>
struct TypeList {};

template <std::size_t N, typename List>
struct DropTypes;
template <typename... T>
struct DropTypes<0, TypeList<T...>> {
  using Type = TypeList<T...>;
};
template <std::size_t N, typename Head, typename... Tail>
requires(N > 0) struct DropTypes<N, TypeList<Head, Tail...>> : DropTypes<N - 1, TypeList<Tail...>> {
};

template <typename R, typename List>
struct MakeRunType;
template <typename R, typename... Args>
struct MakeRunType<R, TypeList<Args...>> {
  using Type = R(Args...);
};

template <typename R, bool IsMethod, typename... Args>
struct SignatureTraits {
  using ReturnType = R;
  using Params = TypeList<Args...>;
  static constexpr bool kIsMethod = IsMethod;
};

template <typename F>
struct CallOperatorTraits;
template <typename R, typename C, typename... A>
struct CallOperatorTraits<R (C::*)(A...)> : SignatureTraits<R, false, A...> {};
template <typename R, typename C, typename... A>
struct CallOperatorTraits<R (C::*)(A...) const> : SignatureTraits<R, false, A...> {};
template <typename R, typename C, typename... A>
struct CallOperatorTraits<R (C::*)(A...) noexcept> : SignatureTraits<R, false, A...> {};
template <typename R, typename C, typename... A>
struct CallOperatorTraits<R (C::*)(A...) const noexcept> : SignatureTraits<R, false, A...> {};

// Lambdas and functors with a single, non-template operator().
template <typename F>
struct FunctorTraits : CallOperatorTraits<decltype(&F::operator())> {};

template <typename R, typename... A>
struct FunctorTraits<R (*)(A...)> : SignatureTraits<R, false, A...> {};
template <typename R, typename... A>
struct FunctorTraits<R (*)(A...) noexcept> : SignatureTraits<R, false, A...> {};
template <typename R, typename C, typename... A>
struct FunctorTraits<R (C::*)(A...)> : SignatureTraits<R, true, A...> {};
template <typename R, typename C, typename... A>
struct FunctorTraits<R (C::*)(A...) const> : SignatureTraits<R, true, A...> {};
template <typename R, typename C, typename... A>
struct FunctorTraits<R (C::*)(A...) noexcept> : SignatureTraits<R, true, A...> {};
template <typename R, typename C, typename... A>
struct FunctorTraits<R (C::*)(A...) const noexcept> : SignatureTraits<R, true, A...> {};
template <typename R, typename... A>
struct FunctorTraits<Callback<R(A...)>> : SignatureTraits<R, false, A...> {};

template <typename T>
struct IsWeakPtr : std::false_type {};
template <typename T>
struct IsWeakPtr<WeakPtr<T>> : std::true_type {};

// How a stored argument is handed to the function.
template <typename T>
T& Unwrap(T& value) {
  return value;
}
template <typename T>
T* Unwrap(UnretainedWrapper<T>& value) {
  return value.get();
}
template <typename T>
T& Unwrap(std::reference_wrapper<T>& value) {
  return value.get();
}
template <typename T>
T Unwrap(PassedWrapper<T>& value) {
  return value.Take();
}

// The object a method is called on.
template <typename T>
T* UnwrapReceiver(T* receiver) {
  return receiver;
}
template <typename T>
T* UnwrapReceiver(const UnretainedWrapper<T>& receiver) {
  return receiver.get();
}
template <typename T>
T* UnwrapReceiver(const std::shared_ptr<T>& receiver) {
  return receiver.get();
}
template <typename T>
T* UnwrapReceiver(const WeakPtr<T>& receiver) {
  return receiver.get();
}

template <typename T>
struct IsCallback : std::false_type {};
template <typename Signature>
struct IsCallback<Callback<Signature>> : std::true_type {};

template <typename F, typename... Args>
decltype(auto) Call(F& function, Args&&... args) {
  if constexpr (IsCallback<F>::value) {
    return function.Run(std::forward<Args>(args)...);
  } else {
    return std::invoke(function, std::forward<Args>(args)...);
  }
}

template <typename F, typename... Bound>
class BindState {
 public:
  using Traits = FunctorTraits<F>;

  template <typename Functor, typename... Args>
  explicit BindState(Functor&& functor, Args&&... bound)
      : functor_(std::forward<Functor>(functor)), bound_(std::forward<Args>(bound)...) {}

  template <typename R, typename... Unbound>
  R Run(Unbound&&... unbound) {
    if constexpr (Traits::kIsMethod) {
      return RunMethod<R>(std::make_index_sequence<sizeof...(Bound) - 1>(),
                          std::forward<Unbound>(unbound)...);
    } else {
      return RunFunction<R>(std::index_sequence_for<Bound...>(), std::forward<Unbound>(unbound)...);
    }
  }

 private:
  template <typename R, std::size_t... I, typename... Unbound>
  R RunFunction(std::index_sequence<I...>, Unbound&&... unbound) {
    return Call(functor_, Unwrap(std::get<I>(bound_))..., std::forward<Unbound>(unbound)...);
  }

  template <typename R, std::size_t... I, typename... Unbound>
  R RunMethod(std::index_sequence<I...>, Unbound&&... unbound) {
    const auto& receiver = std::get<0>(bound_);
    if constexpr (IsWeakPtr<std::remove_cvref_t<decltype(receiver)>>::value) {
      static_assert(std::is_void_v<R>, "a WeakPtr receiver needs a method returning void");
      if (!receiver) return;
    }
    return std::invoke(functor_, UnwrapReceiver(receiver), Unwrap(std::get<I + 1>(bound_))...,
                       std::forward<Unbound>(unbound)...);
  }

  F functor_;
  std::tuple<Bound...> bound_;
};

template <typename R, typename State, typename... Unbound>
auto MakeInvoker(std::shared_ptr<State> state, TypeList<Unbound...>) {
  return [state = std::move(state)](Unbound... unbound) -> R {
    return state->template Run<R>(std::forward<Unbound>(unbound)...);
  };
}

}  // namespace internal

template <typename Functor, typename... Bound>
auto Bind(Functor&& functor, Bound&&... bound) {
  using F = std::decay_t<Functor>;
  using Traits = internal::FunctorTraits<F>;
  using R = typename Traits::ReturnType;
  static_assert(!Traits::kIsMethod || sizeof...(Bound) > 0, "a method needs a receiver");
  constexpr std::size_t kBoundParams = sizeof...(Bound) - (Traits::kIsMethod ? 1 : 0);
  using Unbound = typename internal::DropTypes<kBoundParams, typename Traits::Params>::Type;
  using RunType = typename internal::MakeRunType<R, Unbound>::Type;

  auto state = std::make_shared<internal::BindState<F, std::decay_t<Bound>...>>(
      std::forward<Functor>(functor), std::forward<Bound>(bound)...);
  return Callback<RunType>(internal::MakeInvoker<R>(std::move(state), Unbound()));
}

}  // namespace base
