// Weak pointers: references that become null once their owner invalidates them.
//
// Threading: the validity flag is atomic, so any thread may test a WeakPtr
// (operator bool, get() != nullptr). Dereferencing is only meaningful on the
// thread that owns the object and destroys or invalidates it; anywhere else the
// object may die right after the test. The usual pattern is to bind a WeakPtr
// into a task posted to the owner's thread, where the check and the call are
// not separated by the object's destruction.
#pragma once

#include <atomic>
#include <memory>
#include <type_traits>

namespace base {

namespace internal {

class WeakReferenceFlag {
 public:
  bool IsValid() const { return valid_.load(std::memory_order_acquire); }
  void Invalidate() { valid_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> valid_{true};
};

// Hands out flags for one object; invalidation drops the current flag so later
// weak pointers get a fresh one.
class WeakReferenceOwner {
 public:
  WeakReferenceOwner() = default;
  ~WeakReferenceOwner() { Invalidate(); }
  WeakReferenceOwner(const WeakReferenceOwner&) = delete;
  WeakReferenceOwner& operator=(const WeakReferenceOwner&) = delete;

  std::shared_ptr<const WeakReferenceFlag> GetFlag() {
    if (!flag_) flag_ = std::make_shared<WeakReferenceFlag>();
    return flag_;
  }
  bool HasReferences() const { return flag_ && flag_.use_count() > 1; }
  void Invalidate() {
    if (!flag_) return;
    flag_->Invalidate();
    flag_.reset();
  }

 private:
  std::shared_ptr<WeakReferenceFlag> flag_;
};

}  // namespace internal

template <typename T>
class WeakPtr {
 public:
  WeakPtr() = default;
  WeakPtr(std::nullptr_t) {}  // NOLINT: implicit like a raw pointer

  // Converts from a weak pointer to a derived class.
  template <typename U>
  requires std::is_convertible_v<U*, T*> WeakPtr(
      const WeakPtr<U>& other)  // NOLINT: implicit like a raw pointer
      : flag_(other.flag_), ptr_(other.ptr_) {}

  // The object, or null once invalidated.
  T* get() const { return flag_ && flag_->IsValid() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    flag_.reset();
    ptr_ = nullptr;
  }

 private:
  template <typename U>
  friend class WeakPtr;
  template <typename U>
  friend class WeakPtrFactory;
  template <typename U>
  friend class SupportsWeakPtr;

  WeakPtr(std::shared_ptr<const internal::WeakReferenceFlag> flag, T* ptr)
      : flag_(std::move(flag)), ptr_(ptr) {}

  std::shared_ptr<const internal::WeakReferenceFlag> flag_;
  T* ptr_ = nullptr;
};

template <typename T>
bool operator==(const WeakPtr<T>& weak, std::nullptr_t) {
  return weak.get() == nullptr;
}

// Make it the last member of the owning class, so weak pointers are
// invalidated before the other members are destroyed.
template <typename T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* ptr) : ptr_(ptr) {}
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

  WeakPtr<T> GetWeakPtr() { return WeakPtr<T>(owner_.GetFlag(), ptr_); }
  // Nulls every weak pointer handed out so far; new ones may be made afterwards.
  void InvalidateWeakPtrs() { owner_.Invalidate(); }
  bool HasWeakPtrs() const { return owner_.HasReferences(); }

 private:
  internal::WeakReferenceOwner owner_;
  T* const ptr_;
};

// A base class for objects that hand out weak pointers to themselves. The
// pointers are invalidated when this base is destroyed, i.e. after the derived
// destructor ran; prefer a WeakPtrFactory member when that matters.
template <typename T>
class SupportsWeakPtr {
 public:
  SupportsWeakPtr() = default;
  SupportsWeakPtr(const SupportsWeakPtr&) = delete;
  SupportsWeakPtr& operator=(const SupportsWeakPtr&) = delete;

  WeakPtr<T> AsWeakPtr() { return WeakPtr<T>(owner_.GetFlag(), static_cast<T*>(this)); }

 protected:
  ~SupportsWeakPtr() = default;
  bool HasWeakPtrs() const { return owner_.HasReferences(); }
  void InvalidateWeakPtrs() { owner_.Invalidate(); }

 private:
  internal::WeakReferenceOwner owner_;
};

}  // namespace base
