/*
 * Holds one move-only callable behind a table of three function pointers picked at construction.
 * The constructor puts the callable in storage_, or a pointer to a heap copy of it, and points
 * ops_ at the matching InlineOps or HeapOps table. Calls, moves and destruction then go through
 * ops_ without knowing the callable's type. A null ops_ means the function is empty.
 */
#pragma once
// A callable kept inside the tween (no heap) when it is small: a lambda capturing up to
// Capacity bytes, a std::function, a function pointer. Larger ones go to the heap once, when the
// tween is made. Moving one, as the tween list does every frame, never allocates.
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

template <class Signature, std::size_t Capacity = 48>
class TweenFunction;

template <class R, class... Args, std::size_t Capacity>
class TweenFunction<R(Args...), Capacity> {
 public:
  TweenFunction() = default;
  TweenFunction(std::nullptr_t) {}

  // Excluding TweenFunction itself keeps this template from taking a non-const lvalue, which must
  // reach the deleted copy constructor instead.
  template <class F, class D = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<D, TweenFunction> && std::is_invocable_r_v<R, D&, Args...>>>
  TweenFunction(F&& f) {
    if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D> || IsStdFunction<D>::value) {
      if (!f) return;  // an empty function stays empty
    }
    if constexpr (FitsInline<D>()) {
      new (storage_) D(std::forward<F>(f));
      ops_ = &InlineOps<D>::ops;
    } else {
      *reinterpret_cast<D**>(storage_) = new D(std::forward<F>(f));
      ops_ = &HeapOps<D>::ops;
    }
  }

  TweenFunction(TweenFunction&& o) noexcept { MoveFrom(o); }
  TweenFunction& operator=(TweenFunction&& o) noexcept {
    if (this != &o) {
      Reset();
      MoveFrom(o);
    }
    return *this;
  }
  TweenFunction& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }
  TweenFunction(const TweenFunction&) = delete;
  TweenFunction& operator=(const TweenFunction&) = delete;
  ~TweenFunction() { Reset(); }

  explicit operator bool() const { return ops_ != nullptr; }
  // Must not be called while empty, since ops_ is null then; test with operator bool first.
  R operator()(Args... args) { return ops_->call(storage_, std::forward<Args>(args)...); }

  void Reset() {
    if (ops_) ops_->destroy(storage_);
    ops_ = nullptr;
  }

 private:
  struct Ops {
    R (*call)(void*, Args&&...);
    void (*move)(void* dst, void* src);  // into empty dst; src is left destroyed
    void (*destroy)(void*);
  };
  template <class T>
  struct IsStdFunction : std::false_type {};
  template <class S>
  struct IsStdFunction<std::function<S>> : std::true_type {};

  template <class D>
  static constexpr bool FitsInline() {
    // The inline move runs inside a noexcept move constructor, so a type whose move may throw goes
    // to the heap, where a move only copies a pointer.
    return sizeof(D) <= Capacity && alignof(D) <= alignof(std::max_align_t) &&
           std::is_nothrow_move_constructible_v<D>;
  }
  template <class D>
  struct InlineOps {
    static R Call(void* p, Args&&... a) { return (*static_cast<D*>(p))(std::forward<Args>(a)...); }
    static void Move(void* dst, void* src) {
      new (dst) D(std::move(*static_cast<D*>(src)));
      static_cast<D*>(src)->~D();
    }
    static void Destroy(void* p) { static_cast<D*>(p)->~D(); }
    static constexpr Ops ops{&Call, &Move, &Destroy};
  };
  template <class D>
  struct HeapOps {
    static D*& Ptr(void* p) { return *static_cast<D**>(p); }
    static R Call(void* p, Args&&... a) { return (*Ptr(p))(std::forward<Args>(a)...); }
    // Ownership passes with the pointer; MoveFrom then clears the source's ops_, so the object is
    // not deleted twice.
    static void Move(void* dst, void* src) { *static_cast<D**>(dst) = Ptr(src); }
    static void Destroy(void* p) { delete Ptr(p); }
    static constexpr Ops ops{&Call, &Move, &Destroy};
  };

  void MoveFrom(TweenFunction& o) {
    if (!o.ops_) return;
    o.ops_->move(storage_, o.storage_);
    ops_ = o.ops_;
    o.ops_ = nullptr;
  }

  // At least a pointer wide for the heap case: a Capacity of 4 with 8-byte pointers still gives 8
  // bytes.
  alignas(std::max_align_t) unsigned char storage_[Capacity < sizeof(void*) ? sizeof(void*) : Capacity];
  const Ops* ops_ = nullptr;
};
