#pragma once
// Behaviour attached to a scene object. Callbacks run on the world's single thread:
//   Awake      once, when the object is first active in the hierarchy (after a load scope closes)
//   OnEnable   after Awake and whenever the component becomes enabled and active again
//   Start      once, before the component's first FixedUpdate or Update
//   FixedUpdate every physics step, Update every frame, LateUpdate after tweens (camera placement)
//   OnDisable  when it is disabled, its object deactivated, or before OnDestroy
//   OnTriggerEnter / OnCollisionEnter after the physics step that began the contact
#include <cstdint>
#include <string>
#include <typeinfo>

#include "platform/core/Contact.h"
#include "platform/core/Routine.h"

class SceneObject;
class World;
struct Time;
class Random;
class Log;
struct Services;

class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  SceneObject* object() const { return object_; }
  World& world() const { return *world_; }
  Time& time() const;
  Random& random() const;
  Log& log() const;
  Services& services() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, awake and on an object that is active in the hierarchy.
  bool isActiveAndEnabled() const;
  bool destroyed() const { return destroyed_; }

  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();
  int runningRoutines() const { return runningRoutines_; }

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Which of FixedUpdate, Update and LateUpdate the loop calls. Components that only hold data
  // (bodies, colliders, renderers, UI elements) answer 0, so the loop does not visit thousands of
  // them for nothing, and one that uses only some of them names those. The loop calls none that
  // is not named, even if a subclass defines it. The answer is read when the component is enabled.
  static constexpr uint8_t FIXED_UPDATE = 1, UPDATE = 2, LATE_UPDATE = 4;
  static constexpr uint8_t EVERY_FRAME_CALLBACK = FIXED_UPDATE | UPDATE | LATE_UPDATE;
  virtual uint8_t FrameCallbacks() const { return EVERY_FRAME_CALLBACK; }
  // While paused the loop passes the component by without a call, in its place among the others
  // (an effect with nothing to do pauses itself until it is played again).
  void PauseFrameCallbacks(bool paused);
  virtual void OnTriggerEnter(const Contact& contact) {}
  virtual void OnCollisionEnter(const Contact& contact) {}

 private:
  friend class SceneObject;
  friend class World;
  SceneObject* object_ = nullptr;
  World* world_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not
  bool destroyed_ = false;
  int runningRoutines_ = 0;
  int32_t activeIndex_ = -1;  // place in the world's list of enabled components, -1 when not in it
  bool framePaused_ = false;
  const std::type_info* type_ = nullptr;  // its own type, set when it is attached
};
