#pragma once
// How a body or a collider is tied to the physics backend while it takes part. The backend sets
// it; the component hands every change over as it is made, so that a step reads only what changed.
class Physics;

struct PhysicsLink {
  Physics* physics = nullptr;
  void* entry = nullptr;  // the backend's record
  bool queued = false;    // handed over since the last step
  bool deferred = false;  // the backend keeps the body's motion and pose until they are read

  // True for the first change since the last step, which is to be handed over now.
  bool TakeChange() {
    if (!physics || queued) return false;
    queued = true;
    return true;
  }
};
