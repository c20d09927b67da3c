/*
 * Checks that Bind fixes the leading arguments and returns a Callback that takes the rest at Run.
 * It also checks how bound values are stored: copied once from lvalues, moved from rvalues, and
 * moved out once through Passed. Receivers are covered as raw or Unretained pointers, as a
 * shared_ptr the callback keeps alive, and as a WeakPtr that turns the call into a no-op once
 * invalid. Further tests cover running a null Callback, and WeakPtrFactory invalidation,
 * HasWeakPtrs and conversion to a base-class WeakPtr.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "platform/fundo/bind.h"
#include "platform/fundo/callback.h"
#include "platform/fundo/weak_ptr.h"

namespace base {
namespace {

// Puts each argument in its own decimal digit, so the order shows in the result: Sum3(1, 2, 3) is
// 123.
int Sum3(int a, int b, int c) { return a * 100 + b * 10 + c; }

class Counter {
 public:
  void Add(int amount) { total_ += amount; }
  int AddAndGet(int amount) {
    total_ += amount;
    return total_;
  }
  int total() const { return total_; }
  WeakPtr<Counter> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }
  void InvalidateWeakPtrs() { weak_factory_.InvalidateWeakPtrs(); }

 private:
  int total_ = 0;
  // The factory lives inside Counter, so destroying a Counter also ends every WeakPtr it handed
  // out.
  WeakPtrFactory<Counter> weak_factory_{this};
};

// Counts how often a bound argument is copied.
struct CopyCounter {
  explicit CopyCounter(int* copies) : copies(copies) {}
  // Only copies raise the count; the move is defaulted and not counted.
  CopyCounter(const CopyCounter& other) : copies(other.copies) { ++*copies; }
  CopyCounter(CopyCounter&& other) noexcept = default;
  int* copies;
};

TEST(BindTest, LeadingArgumentsAreBoundAndTheRestPassedAtRun) {
  static_assert(std::is_same_v<decltype(Bind(&Sum3, 1)), Callback<int(int, int)>>);
  static_assert(std::is_same_v<decltype(Bind(&Sum3, 1, 2, 3)), Callback<int()>>);
  EXPECT_EQ(Bind(&Sum3, 1).Run(2, 3), 123);
  EXPECT_EQ(Bind(&Sum3, 4, 5).Run(6), 456);
  EXPECT_EQ(Bind(&Sum3, 7, 8, 9).Run(), 789);

  // A callback can itself be bound further.
  const Callback<int(int, int)> first_bound = Bind(&Sum3, 1);
  // Binding 2 onto a callback that already holds 1 leaves one argument, so Run(3) gives 123.
  EXPECT_EQ(Bind(first_bound, 2).Run(3), 123);
}

TEST(BindTest, LambdasAndFunctors) {
  const Callback<std::string(const std::string&)> greet =
      Bind([](const std::string& greeting, const std::string& name) { return greeting + name; },
           std::string("hello "));
  EXPECT_EQ(greet.Run("you"), "hello you");

  // Copies share the callable, so a stateful lambda keeps one state.
  const Callback<int()> next = Bind([n = 0]() mutable { return ++n; });
  const Callback<int()> copy = next;
  // next and copy run the same lambda, so the shared n goes 1, 2, 3.
  EXPECT_EQ(next.Run(), 1);
  EXPECT_EQ(copy.Run(), 2);
  EXPECT_EQ(next.Run(), 3);
}

TEST(BindTest, BoundArgumentsAreStoredCopiesAndMovedWhenPossible) {
  int copies = 0;
  const auto takes_ref = [](const CopyCounter&) {};

  const Closure from_rvalue = Bind(takes_ref, CopyCounter(&copies));
  const Closure copy = from_rvalue;
  from_rvalue.Run();
  copy.Run();
  // The rvalue is moved into storage, and copying the Closure shares that storage, so nothing is
  // copied.
  EXPECT_EQ(copies, 0);

  const CopyCounter lvalue(&copies);
  const Closure from_lvalue = Bind(takes_ref, lvalue);
  from_lvalue.Run();
  // The lvalue is copied once into storage; running passes it by const reference, so the count
  // stays at 1.
  EXPECT_EQ(copies, 1);

  // The bound value is a snapshot taken at Bind time.
  std::string text = "before";
  const Callback<std::string()> snapshot = Bind([](const std::string& s) { return s; }, text);
  text = "after";
  EXPECT_EQ(snapshot.Run(), "before");
}

TEST(BindTest, PassedMovesAMoveOnlyValueIntoTheFunction) {
  const Callback<int()> take =
      Bind([](std::unique_ptr<int> value) { return *value; }, Passed(std::make_unique<int>(7)));
  EXPECT_EQ(take.Run(), 7);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Passed moves the value out on the first Run, so a second Run dies with "ran twice".
  EXPECT_DEATH(take.Run(), "ran twice");
}

TEST(BindTest, MethodOnRawOrUnretainedPointer) {
  Counter counter;
  Bind(&Counter::Add, &counter, 2).Run();
  Bind(&Counter::Add, Unretained(&counter)).Run(3);
  // 2 from the first bind plus 3 plus 10 gives 15.
  EXPECT_EQ(Bind(&Counter::AddAndGet, &counter).Run(10), 15);
  const Counter* const_counter = &counter;
  EXPECT_EQ(Bind(&Counter::total, const_counter).Run(), 15);
}

TEST(BindTest, SharedPtrReceiverIsKeptAliveByTheCallback) {
  auto counter = std::make_shared<Counter>();
  const std::weak_ptr<Counter> watch = counter;
  Closure add = Bind(&Counter::Add, counter, 4);
  // The callback holds its own shared_ptr, so dropping the local one leaves the Counter alive
  // until add.Reset().
  counter.reset();
  ASSERT_FALSE(watch.expired());
  add.Run();
  EXPECT_EQ(watch.lock()->total(), 4);
  add.Reset();
  EXPECT_TRUE(watch.expired());
}

TEST(BindTest, WeakReceiverMakesTheCallANoOpOnceInvalid) {
  auto counter = std::make_unique<Counter>();
  const Closure add = Bind(&Counter::Add, counter->GetWeakPtr(), 1);
  add.Run();
  EXPECT_EQ(counter->total(), 1);

  counter->InvalidateWeakPtrs();
  add.Run();
  // After invalidation Run does nothing, so the total stays 1.
  EXPECT_EQ(counter->total(), 1);

  // Weak pointers made after invalidation work again; after the object (and
  // its factory) is gone the call is dropped (AddressSanitizer would catch a
  // use after free).
  const Callback<void(int)> add_later = Bind(&Counter::Add, counter->GetWeakPtr());
  add_later.Run(5);
  // A fresh weak pointer works again, so 1 + 5 gives 6.
  EXPECT_EQ(counter->total(), 6);
  counter.reset();
  add_later.Run(5);
}

TEST(CallbackTest, NullStateAndReset) {
  Closure closure;
  EXPECT_TRUE(closure.is_null());
  EXPECT_FALSE(closure);
  closure = DoNothing();
  EXPECT_FALSE(closure.is_null());
  closure.Run();
  closure.Reset();
  EXPECT_TRUE(closure.is_null());
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Running a null callback dies with "null callback" instead of doing nothing.
  EXPECT_DEATH(closure.Run(), "null callback");
}

class Base {
 public:
  virtual ~Base() = default;
  virtual int Id() const { return 1; }
};

// SupportsWeakPtr provides AsWeakPtr without a factory member.
class Derived : public Base, public SupportsWeakPtr<Derived> {
 public:
  int Id() const override { return 2; }
};

TEST(WeakPtrTest, InvalidationAndFactoryLifetime) {
  WeakPtr<Counter> weak;
  {
    Counter counter;
    weak = counter.GetWeakPtr();
    ASSERT_EQ(weak.get(), &counter);
    EXPECT_TRUE(weak);
    weak->Add(3);
    EXPECT_EQ(counter.total(), 3);

    counter.InvalidateWeakPtrs();
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_TRUE(weak == nullptr);
    weak = counter.GetWeakPtr();
    EXPECT_TRUE(weak);
  }
  // The factory died with its owner.
  EXPECT_FALSE(weak);
  weak.reset();
  EXPECT_EQ(weak.get(), nullptr);
}

TEST(WeakPtrTest, HasWeakPtrsFollowsOutstandingPointers) {
  int value = 0;
  WeakPtrFactory<int> factory(&value);
  EXPECT_FALSE(factory.HasWeakPtrs());
  WeakPtr<int> first = factory.GetWeakPtr();
  WeakPtr<int> second = first;
  EXPECT_TRUE(factory.HasWeakPtrs());
  first.reset();
  // HasWeakPtrs stays true while any copy remains and turns false once the last one is reset or
  // after InvalidateWeakPtrs.
  EXPECT_TRUE(factory.HasWeakPtrs());
  second.reset();
  EXPECT_FALSE(factory.HasWeakPtrs());
  WeakPtr<int> third = factory.GetWeakPtr();
  factory.InvalidateWeakPtrs();
  EXPECT_FALSE(factory.HasWeakPtrs());
  EXPECT_FALSE(third);
}

TEST(WeakPtrTest, SupportsWeakPtrAndConversionToBase) {
  WeakPtr<Base> as_base;
  {
    Derived derived;
    const WeakPtr<Derived> weak = derived.AsWeakPtr();
    as_base = weak;
    ASSERT_TRUE(as_base);
    // The call goes through the base-class WeakPtr and still reaches Derived's override, giving 2.
    EXPECT_EQ(as_base->Id(), 2);
  }
  EXPECT_FALSE(as_base);
}

}  // namespace
}  // namespace base
