/*
 * Passes a component's requests on to its world and keeps the enabled and paused flags, telling
 * the world only when a flag really changes.
 */
#include "platform/core/Component.h"

#include "platform/core/World.h"

Time& Component::time() const { return world_->time(); }
Random& Component::random() const { return world_->random(); }
Log& Component::log() const { return world_->log(); }
Services& Component::services() const { return world_->services(); }

bool Component::isActiveAndEnabled() const {
  return enabled_ && awoken_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Component::PauseFrameCallbacks(bool paused) {
  if (paused == framePaused_) return;
  framePaused_ = paused;
  // Without a world only the flag is kept.
  if (world_) world_->FrameCallbacksPaused(this);
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled || destroyed_) return;
  enabled_ = enabled;
  // On an inactive object only the flag changes, and no activation or disabling is passed on.
  if (!object_ || !object_->activeInHierarchy()) return;
  if (enabled)
    world_->ActivateComponent(this);
  else
    world_->DisableComponent(this);
}

RoutineId Component::StartRoutine(Routine routine) { return world_->StartRoutine(this, std::move(routine)); }
void Component::StopRoutine(RoutineId id) { world_->StopRoutine(this, id); }
void Component::StopAllRoutines() { world_->StopRoutinesOf(this); }

const std::string& Contact::otherTag() const {
  // Static, so the returned reference stays valid when there is no other object.
  static const std::string none;
  return otherObject ? otherObject->tag : none;
}
