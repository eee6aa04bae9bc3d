#include "platform/core/Routine.h"

#include <new>

#include "platform/core/World.h"

static void HandOver(RoutineSlot* slot, std::coroutine_handle<> next) {
  if (!slot) return;
  slot->leaf = next;
  slot->wait = RoutineWait::HANDOVER;
}

void Routine::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
  // A nested routine hands control back to the one that awaited it.
  if (auto next = h.promise().continuation) HandOver(h.promise().slot, next);
}

void Routine::Awaiter::await_suspend(Handle parent) noexcept {
  child.promise().slot = parent.promise().slot;
  child.promise().continuation = parent;
  HandOver(parent.promise().slot, child);
}

// A wait that begins in frame F (or physics step S) ends in frame F + 1 (step S + 1) at the
// earliest, whether it began in an Update, a callback or the routine pass itself.
static void BeginWait(Routine::Handle h, RoutineWait wait, double resumeAt) {
  RoutineSlot* slot = h.promise().slot;
  if (!slot) return;
  slot->leaf = h;
  slot->wait = wait;
  slot->resumeAt = resumeAt;
  const Time& t = slot->world->time();
  slot->waitEpoch = wait == RoutineWait::PHYSICS_STEP ? t.fixedStepCount : t.frameCount;
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept { BeginWait(h, RoutineWait::FRAME, 0.0); }

void NextPhysicsStep::await_suspend(Routine::Handle h) const noexcept {
  BeginWait(h, RoutineWait::PHYSICS_STEP, 0.0);
}

void Seconds::await_suspend(Routine::Handle h) const noexcept {
  RoutineSlot* slot = h.promise().slot;
  if (!slot) return;
  BeginWait(h, RoutineWait::SECONDS, slot->world->time().time + double(seconds));
}

void SecondsRealtime::await_suspend(Routine::Handle h) const noexcept {
  RoutineSlot* slot = h.promise().slot;
  if (!slot) return;
  BeginWait(h, RoutineWait::SECONDS_REALTIME, slot->world->time().realtimeSinceStartup + double(seconds));
}

// ---- frames ----------------------------------------------------------------------------------
// Freed frames wait on a list per size class (64-byte steps) for the next routine of that size.
// Everything runs on the main thread, as all routines do.

namespace {

constexpr std::size_t FRAME_GRAIN = 64;
constexpr std::size_t FRAME_CLASSES = 64;  // frames up to 4 KB are recycled

struct FreeFrame {
  FreeFrame* next;
};

FreeFrame* gFreeFrames[FRAME_CLASSES] = {};

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
  std::size_t cls = (size + FRAME_GRAIN - 1) / FRAME_GRAIN;
  if (cls < FRAME_CLASSES) {
    if (FreeFrame* f = gFreeFrames[cls]) {
      gFreeFrames[cls] = f->next;
      return f;
    }
    return ::operator new(cls * FRAME_GRAIN);
  }
  return ::operator new(size);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) {
  std::size_t cls = (size + FRAME_GRAIN - 1) / FRAME_GRAIN;
  if (cls < FRAME_CLASSES) {
    auto* f = static_cast<FreeFrame*>(frame);
    f->next = gFreeFrames[cls];
    gFreeFrames[cls] = f;
    return;
  }
  ::operator delete(frame);
}
