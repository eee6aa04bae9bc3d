#pragma once
// Timed routines: C++20 coroutines run by a component.
//
//   Routine Blink(SceneObject* o) {
//     for (;;) { o->SetActive(!o->activeSelf()); co_await Seconds{0.5f}; }
//   }
//   StartRoutine(Blink(light));
//
// A routine may await NextFrame{}, NextPhysicsStep{}, Seconds{s} (scaled time), SecondsRealtime{s}
// or another Routine (which then runs inside it). It stops for good when the object of the
// component that runs it is deactivated or destroyed, or when StopRoutine is called.
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

struct RoutineSlot;

class Routine {
 public:
  struct promise_type {
    RoutineSlot* slot = nullptr;
    std::coroutine_handle<> continuation;  // the routine that awaits this one, if any

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      void await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
    // Frames are recycled: starting a routine once the game is warm makes no heap allocation.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size);
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool valid() const { return bool(handle_); }
  Handle Release() { return std::exchange(handle_, {}); }

  // Awaiting a routine runs it inside the awaiting one, which resumes when it ends.
  struct Awaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    void await_suspend(Handle parent) noexcept;
    void await_resume() noexcept {}
  };
  Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

 private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// HANDOVER: the leaf changed (a nested routine began or ended) and runs on at once, resumed by
// the world's loop rather than by a transfer from one coroutine to the next, which would need
// tail calls that not every target has.
enum class RoutineWait : uint8_t { NONE, FRAME, PHYSICS_STEP, SECONDS, SECONDS_REALTIME, HANDOVER };

// Scheduler bookkeeping of one running routine; owned and reused by the world.
struct RoutineSlot {
  class Component* owner = nullptr;
  Routine::Handle root;              // the routine given to StartRoutine
  std::coroutine_handle<> leaf;      // the innermost routine, suspended on a wait
  RoutineWait wait = RoutineWait::NONE;
  uint64_t waitEpoch = 0;            // frame count (or step count) when the wait began
  double resumeAt = 0.0;
  uint32_t generation = 0;           // tells a reused slot from its earlier routine
  int32_t index = 0;                 // place in the world's slot table
  bool inUse = false;
  bool running = false;
  bool stopRequested = false;
  class World* world = nullptr;
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct NextPhysicsStep {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct Seconds {
  float seconds = 0.0f;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct SecondsRealtime {
  float seconds = 0.0f;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// Names one started routine, for StopRoutine.
struct RoutineId {
  int32_t index = -1;
  uint32_t generation = 0;
  bool valid() const { return index >= 0; }
};
