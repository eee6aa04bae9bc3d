#pragma once
// The world: owns the scene, runs the loop, keeps time, random numbers, the log and the services.
//
// One frame (Tick(dt)):
//   pending Start calls
//   fixed steps of 0.02 s accumulated from scaled frame time, each: FixedUpdate of every active
//   component, the physics step with its contact callbacks, routines waiting for a physics step
//   Update, routines waiting for a frame or for seconds, tweens, LateUpdate, deferred destroys.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Services.h"
#include "platform/core/Time.h"

// The physics backend as the loop sees it; the full interface is in platform/physics/Physics.h.
class Physics;

class PhysicsWorld {
 public:
  virtual ~PhysicsWorld() = default;
  // The components' side of the physics (platform/physics), when this is one: asked for by every
  // body and collider that is enabled, so without a cast.
  virtual Physics* AsPhysics() { return nullptr; }
  // Advances the simulation by dt and reports the contacts that began.
  virtual void Step(float dt) = 0;
  // An object holding bodies or colliders (on it or below it) moved, changed parent or layer.
  virtual void ObjectChanged(SceneObject&) {}
  // An object handed over by ObjectChanged since the last step is being destroyed.
  virtual void ObjectGone(SceneObject&) {}
  // A backend may keep the poses of bodies that fly on their own and write them to their objects
  // only when something reads them: the object (or its body) is read now; every such pose is
  // wanted now (the renderer, a snapshot); the pose of o or of something below it is about to be
  // set, so what is owed below it is written first.
  virtual void SettlePose(SceneObject&) {}
  virtual void SettlePoses() {}
  virtual void SettleBelow(SceneObject&) {}
};

class World {
 public:
  using TemplateFactory = std::function<SceneObject*(World&)>;

  explicit World(uint64_t seed = 1);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Objects.
  SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
  // Removes the object and its children at the end of the frame.
  void Destroy(SceneObject* object);
  void Destroy(Component* component);
  void DestroyImmediate(SceneObject* object);
  void DestroyImmediate(Component* component);
  // The first object with that name that is active in the hierarchy, depth first over the roots.
  SceneObject* Find(std::string_view name) const;
  const std::vector<SceneObject*>& roots() const { return roots_; }
  size_t objectCount() const { return objects_.size(); }

  // Templates are functions that build an object; instances are made through them.
  void RegisterTemplate(const std::string& name, TemplateFactory factory);
  bool HasTemplate(std::string_view name) const;
  // Builds an instance (its Awake calls run once it is complete); nullptr for an unknown name.
  SceneObject* Instantiate(std::string_view templateName, SceneObject* parent = nullptr);
  uint64_t instantiateCount() const { return instantiateCount_; }

  // Inside a load scope, Awake and OnEnable wait until the outermost scope closes, so that
  // references between the new objects can be wired first.
  class LoadScope {
   public:
    explicit LoadScope(World& w) : world_(w) { ++world_.loadDepth_; }
    ~LoadScope() { world_.EndLoad(); }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

   private:
    World& world_;
  };

  // The loop.
  void Tick(float dt);
  // Headless frames of exactly 1/60 s.
  void StepFrames(int frames = 1);
  void StepSeconds(float seconds);

  // How far the frame has run past the last physics step, in steps (0..1): what the drawn poses
  // interpolate by.
  float renderAlpha() const;

  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Random& random() { return random_; }
  Log& log() { return log_; }
  Services& services() { return services_; }
  void SetPhysics(std::unique_ptr<PhysicsWorld> physics) { physics_ = std::move(physics); }
  PhysicsWorld* physics() const { return physics_.get(); }
  // Wall-clock seconds spent inside the physics steps so far: what the simulation costs, for
  // profiling and the benchmarks.
  double physicsStepSeconds() const { return physicsStepSeconds_; }

  // Told about every object just before it is deleted (tweens and pools forget it).
  using DestroyObserver = std::function<void(SceneObject*)>;
  int AddDestroyObserver(DestroyObserver observer);
  void RemoveDestroyObserver(int id);
  // Told once a frame after the routines waiting for a frame or for seconds: tweens run here.
  using FrameObserver = std::function<void(float scaledDt, float unscaledDt)>;
  void AddFrameObserver(FrameObserver observer);
  // Told when a component that a service may point at is deleted (the UI pieces tweens drive call
  // ComponentGone from their destructors), so the service lets go of it.
  using ComponentObserver = std::function<void(const Component*)>;
  void AddComponentObserver(ComponentObserver observer);
  void ComponentGone(const Component* component);

  // Routines (through Component::StartRoutine).
  RoutineId StartRoutine(Component* owner, Routine routine);
  void StopRoutine(Component* owner, RoutineId id);
  void StopRoutinesOf(Component* owner);
  int runningRoutineCount() const { return runningRoutines_; }

 private:
  friend class SceneObject;
  friend class Component;
  friend struct NextFrame;
  friend struct NextPhysicsStep;
  friend struct Seconds;
  friend struct SecondsRealtime;

  void FixedStep();
  void RunPendingStarts();
  void ResumeRoutines(bool physicsPass);
  void Resume(RoutineSlot& slot);
  void FreeSlot(RoutineSlot& slot);
  void FlushDestroys();
  void EndLoad();
  void ActivateComponent(Component* c);    // Awake / OnEnable / queue Start as needed
  void DeactivateComponent(Component* c);  // OnDisable, stop routines
  void DisableComponent(Component* c);     // OnDisable only (a disabled component keeps its routines)
  // A component paused or resumed its frame callbacks (Component::PauseFrameCallbacks).
  void FrameCallbacksPaused(Component* c);
  void AddActive(Component* c);
  static bool Runs(const Component* c);
  void RemoveActive(Component* c);
  void CompactActive();
  void DestroyObjectNow(SceneObject* object);
  void DestroyComponentNow(Component* c);

  Time time_;
  Random random_;
  Log log_;
  Services services_;
  // Before the objects, so that components deleted with the world can still report.
  std::vector<FrameObserver> frameObservers_;
  std::vector<ComponentObserver> componentObservers_;
  std::unique_ptr<PhysicsWorld> physics_;
  double physicsStepSeconds_ = 0.0;

  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<SceneObject*> roots_;
  // The components whose OnEnable has run and OnDisable has not, in the order they were enabled;
  // the loop walks only these, so thousands of pooled, inactive objects cost nothing per frame.
  // The components with frame callbacks, in the order they were enabled, each with the callbacks
  // it names, so a pass skips the others without reaching into them. nullptr marks one that left.
  struct ActiveEntry {
    Component* component;
    uint8_t callbacks;
  };
  std::vector<ActiveEntry> active_;
  size_t activeHoles_ = 0;
  std::vector<Component*> pendingStart_;
  std::vector<Component*> pendingAwake_;
  std::vector<SceneObject*> destroyQueue_;
  std::vector<Component*> componentDestroyQueue_;
  std::unordered_map<std::string, TemplateFactory> templates_;
  uint64_t instantiateCount_ = 0;
  int loadDepth_ = 0;

  std::vector<std::unique_ptr<RoutineSlot>> slots_;
  std::vector<int32_t> freeSlots_;
  int runningRoutines_ = 0;
  uint64_t routineEpoch_ = 0;  // counts routine passes of frames
  uint64_t stepEpoch_ = 0;     // counts routine passes of physics steps

  std::vector<std::pair<int, DestroyObserver>> destroyObservers_;
  int nextObserverId_ = 1;
  double fixedAccumulator_ = 0.0;
  bool destroyingWorld_ = false;
};
