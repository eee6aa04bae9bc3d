/*
 * Owns the scene objects, drives component callbacks and resumes routines, all through Tick. A
 * frame runs queued Starts, as many fixed steps as the accumulated scaled time allows, Starts
 * again, then Update, due routines, frame observers and LateUpdate, and finally the queued
 * destroys. Callbacks may create, disable or destroy things while lists are being walked, so the
 * lists are walked by index and removed entries are set to null rather than erased. Components
 * pass through Awake, OnEnable and Start, guarded by flags on the component. Routines live in
 * reusable slots whose generation number tells an old id from a current one.
 */
#include "platform/core/World.h"

#include <algorithm>
#include <chrono>
#include <cmath>


World::World(uint64_t seed) : random_(seed) {}

World::~World() {
  destroyingWorld_ = true;
  while (!roots_.empty()) DestroyObjectNow(roots_.back());
  for (auto& s : slots_)
    if (s->inUse) FreeSlot(*s);
  // Physics goes after the objects, because DestroyObjectNow may still call ObjectGone on it.
  physics_.reset();
}

// ---- objects -------------------------------------------------------------------------------

SceneObject* World::CreateObject(std::string name, SceneObject* parent) {
  // Plain new rather than make_unique: the constructor is private and World reaches it as a
  // friend.
  auto owned = std::unique_ptr<SceneObject>(new SceneObject(*this));
  SceneObject* o = owned.get();
  o->name = std::move(name);
  // index_ must match the place in objects_, since DestroyObjectNow uses it to remove the object
  // without a search.
  o->index_ = objects_.size();
  objects_.push_back(std::move(owned));
  // A null or destroyed parent makes the object a root. A child takes over the parent's active
  // state here, as its own activeSelf_ starts true.
  if (parent && !parent->destroyed_) {
    o->parent_ = parent;
    parent->children_.push_back(o);
    o->activeInHierarchy_ = parent->activeInHierarchy_;
  } else {
    roots_.push_back(o);
  }
  return o;
}

void World::Destroy(SceneObject* object) {
  if (!object || object->destroyed_ || object->destroyQueued_) return;
  object->destroyQueued_ = true;
  destroyQueue_.push_back(object);
}

void World::Destroy(Component* component) {
  if (!component || component->destroyed_) return;
  // There is no queued flag for components, so one may be listed twice; Unlist clears every entry
  // when the first is handled.
  componentDestroyQueue_.push_back(component);
}

void World::DestroyImmediate(SceneObject* object) {
  if (object && !object->destroyed_) DestroyObjectNow(object);
}

void World::DestroyImmediate(Component* component) {
  if (component && !component->destroyed_) DestroyComponentNow(component);
}

// Nulls entries instead of erasing them, so that a loop walking the list by index, such as
// RunPendingStarts or FlushDestroys, neither skips nor repeats its neighbours.
static void Unlist(std::vector<Component*>& list, Component* c) {
  for (auto& e : list)
    if (e == c) e = nullptr;
}

void World::DestroyComponentNow(Component* c) {
  SceneObject* o = c->object_;
  // A component that never awoke gets neither OnDisable nor OnDestroy. For the others OnDisable
  // comes first, while the component is still in its object's list.
  if (c->awoken_) DeactivateComponent(c);
  if (c->awoken_) c->OnDestroy();
  // Asked again after DeactivateComponent, since OnDestroy can itself start a routine.
  StopRoutinesOf(c);
  c->destroyed_ = true;
  Unlist(pendingStart_, c);
  Unlist(pendingAwake_, c);
  Unlist(componentDestroyQueue_, c);
  RemoveActive(c);
  auto& own = o->components_;
  for (size_t i = 0; i < own.size(); ++i)
    if (own[i].get() == c) {
      auto doomed = std::move(own[i]);
      own.erase(own.begin() + long(i));
      break;  // doomed is deleted here
    }
}

void World::DestroyObjectNow(SceneObject* object) {
  if (object->destroyed_) return;
  // Children first, last child first, so that every object leaves its parent's list in order.
  while (!object->children_.empty()) DestroyObjectNow(object->children_.back());
  // Last component first. An OnDestroy may remove further components: with three, if handling
  // index 2 also removes another, one is left, so index 1 is skipped and index 0 is handled next.
  for (size_t i = object->components_.size(); i-- > 0;) {
    if (i >= object->components_.size()) continue;
    DestroyComponentNow(object->components_[i].get());
  }
  // Set only now, so the components' OnDestroy still saw a live object. The destroy observers
  // below get an object without components or children that is still in its parent's list.
  object->destroyed_ = true;
  if (object->physicsLinks_.queued && physics_) physics_->ObjectGone(*object);
  for (size_t i = 0; i < destroyObservers_.size(); ++i) destroyObservers_[i].second(object);
  auto& list = object->parent_ ? object->parent_->children_ : roots_;
  auto it = std::find(list.begin(), list.end(), object);
  if (it != list.end()) list.erase(it);
  for (auto& q : destroyQueue_)
    if (q == object) q = nullptr;
  size_t idx = object->index_;
  // The last object fills the gap, so removal costs the same at any size: taking index 2 out of
  // five moves the object at 4 to 2 and corrects its index_. The order of objects_ is therefore
  // not the order of creation.
  if (idx != objects_.size() - 1) {
    std::swap(objects_[idx], objects_.back());
    objects_[idx]->index_ = idx;
  }
  objects_.pop_back();  // deletes the object
}

void World::FlushDestroys() {
  // The size is read on every turn, so components queued by an OnDisable or OnDestroy in this loop
  // go in the same flush.
  for (size_t i = 0; i < componentDestroyQueue_.size(); ++i)
    if (Component* c = componentDestroyQueue_[i]) DestroyComponentNow(c);
  componentDestroyQueue_.clear();
  for (size_t i = 0; i < destroyQueue_.size(); ++i)
    if (SceneObject* o = destroyQueue_[i]) DestroyObjectNow(o);
  destroyQueue_.clear();
}

// Depth first, a parent before its children. An inactive object hides its whole subtree from the
// search.
static SceneObject* FindActive(const std::vector<SceneObject*>& list, std::string_view name) {
  for (SceneObject* o : list) {
    if (!o->activeInHierarchy()) continue;
    if (o->name == name) return o;
    if (SceneObject* d = FindActive(o->children(), name)) return d;
  }
  return nullptr;
}

SceneObject* World::Find(std::string_view name) const { return FindActive(roots_, name); }

void World::RegisterTemplate(const std::string& name, TemplateFactory factory) {
  templates_[name] = std::move(factory);
}

bool World::HasTemplate(std::string_view name) const { return templates_.count(std::string(name)) > 0; }

SceneObject* World::Instantiate(std::string_view templateName, SceneObject* parent) {
  auto it = templates_.find(std::string(templateName));
  if (it == templates_.end()) {
    log_.Error("Instantiate: no template named " + std::string(templateName));
    return nullptr;
  }
  LoadScope scope(*this);
  SceneObject* o = it->second(*this);
  // Keeps the local pose, so the template's own position is read relative to the new parent. This
  // happens while the load scope is still open.
  if (o && parent) o->SetParent(parent, false);
  ++instantiateCount_;
  return o;
}

int World::AddDestroyObserver(DestroyObserver observer) {
  destroyObservers_.emplace_back(nextObserverId_, std::move(observer));
  return nextObserverId_++;
}

void World::AddFrameObserver(FrameObserver observer) { frameObservers_.push_back(std::move(observer)); }

void World::AddComponentObserver(ComponentObserver observer) { componentObservers_.push_back(std::move(observer)); }

void World::ComponentGone(const Component* component) {
  for (size_t i = 0; i < componentObservers_.size(); ++i) componentObservers_[i](component);
}

void World::RemoveDestroyObserver(int id) {
  for (size_t i = 0; i < destroyObservers_.size(); ++i)
    if (destroyObservers_[i].first == id) {
      destroyObservers_.erase(destroyObservers_.begin() + long(i));
      return;
    }
}

// ---- component life ------------------------------------------------------------------------

void World::AddActive(Component* c) {
  if (c->activeIndex_ >= 0) return;
  const uint8_t callbacks = c->FrameCallbacks();
  if (callbacks == 0) return;
  c->activeIndex_ = int32_t(active_.size());
  // A paused component keeps its place in the list with an empty callback mask, so
  // FrameCallbacksPaused can switch it without changing the order.
  active_.push_back({c, c->framePaused_ ? uint8_t(0) : callbacks});
}

void World::FrameCallbacksPaused(Component* c) {
  if (c->activeIndex_ >= 0) active_[size_t(c->activeIndex_)].callbacks = c->framePaused_ ? 0 : c->FrameCallbacks();
}

void World::RemoveActive(Component* c) {
  if (c->activeIndex_ < 0) return;
  // The zero mask matters as much as the null: the loops test the mask first and so never pass the
  // null component to Runs.
  active_[size_t(c->activeIndex_)] = {nullptr, 0};
  c->activeIndex_ = -1;
  ++activeHoles_;
}

void World::CompactActive() {
  // Compacts only with at least 64 holes that make up a quarter of the list: 100 holes in 400
  // entries are closed, 100 in 401 wait. Tick calls this after its loops, as moving entries would
  // upset their indices.
  if (activeHoles_ < 64 || activeHoles_ * 4 < active_.size()) return;
  size_t out = 0;
  for (const ActiveEntry& e : active_)
    if (e.component) {
      e.component->activeIndex_ = int32_t(out);
      active_[out++] = e;
    }
  active_.resize(out);
  activeHoles_ = 0;
}

void World::ActivateComponent(Component* c) {
  if (c->destroyed_ || !c->object_->activeInHierarchy()) return;
  // During a load the component only waits in pendingAwake_; EndLoad calls back here once the
  // outermost load ends, so Awake can find the rest of what was loaded.
  if (loadDepth_ > 0) {
    pendingAwake_.push_back(c);
    return;
  }
  if (!c->awoken_) {
    // The flags are set before the callbacks they guard, so a callback that leads back here does
    // not run twice.
    c->awoken_ = true;
    c->Awake();
    // Awake may have switched the object off; OnEnable then waits for the next activation, which
    // skips Awake.
    if (c->destroyed_ || !c->object_->activeInHierarchy()) return;
  }
  if (c->enabled_ && !c->enabledCalled_) {
    c->enabledCalled_ = true;
    AddActive(c);
    c->OnEnable();
    if (c->destroyed_) return;
  }
  // started_ is never cleared here, so switching a component off and on repeats OnEnable but not
  // Start.
  if (c->enabled_ && !c->started_ && !c->startQueued_) {
    c->startQueued_ = true;
    pendingStart_.push_back(c);
  }
}

void World::DeactivateComponent(Component* c) {
  // Losing an active object also ends the component's routines, while DisableComponent alone
  // leaves them running.
  DisableComponent(c);
  StopRoutinesOf(c);
}

void World::DisableComponent(Component* c) {
  // enabledCalled_ pairs the calls: OnDisable comes only after an OnEnable, and once for each.
  if (!c->enabledCalled_) return;
  c->enabledCalled_ = false;
  RemoveActive(c);
  c->OnDisable();
}

void World::EndLoad() {
  if (--loadDepth_ > 0) return;
  std::vector<Component*> batch;
  // Swapped out first, so an Awake that opens a load of its own fills a fresh list, not the one
  // being walked.
  batch.swap(pendingAwake_);
  for (Component* c : batch)
    if (c) ActivateComponent(c);
}

void World::RunPendingStarts() {
  // The size is read anew each turn, so a component queued by another's Start is started in this
  // same call.
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i];
    if (!c) continue;
    pendingStart_[i] = nullptr;
    c->startQueued_ = false;
    // One that went inactive is queued again when it comes back.
    if (c->started_ || !c->isActiveAndEnabled()) continue;
    c->started_ = true;
    c->Start();
  }
  pendingStart_.clear();
}


// ---- the loop ------------------------------------------------------------------------------

// A component the loop calls back now: started, enabled, awake and active. Inline, as the loop
// asks it of every component up to three times a frame.
inline bool World::Runs(const Component* c) {
  return c->started_ && c->enabled_ && c->awoken_ && !c->destroyed_ && c->object_ && c->object_->activeInHierarchy();
}

void World::Tick(float dt) {
  if (!(dt >= 0.0f)) dt = 0.0f;  // also catches NaN
  time_.realtimeSinceStartup += dt;
  // Real time above took the full length, the rest gets the clipped one. A frame of 0.5 s at scale
  // 1 adds 0.25 s, which from an empty accumulator gives 12 steps and leaves 0.01 s.
  dt = std::min(dt, Time::MAX_FRAME);
  time_.unscaledDeltaTime = dt;
  time_.deltaTime = dt * time_.timeScale;
  time_.time += time_.deltaTime;
  time_.unscaledTime += dt;
  ++time_.frameCount;

  RunPendingStarts();
  fixedAccumulator_ += double(time_.deltaTime);
  // The small tolerance keeps 1/60 s frames from drifting past a step boundary by rounding.
  while (fixedAccumulator_ >= double(time_.fixedDeltaTime) - 1e-9) {
    fixedAccumulator_ -= double(time_.fixedDeltaTime);
    FixedStep();
  }
  // Components made during the fixed steps get their Start before the first Update.
  RunPendingStarts();

  // The count is fixed beforehand, so components added by an Update wait for a later pass. The
  // entry is copied because such an addition can reallocate active_.
  size_t n = active_.size();
  for (size_t i = 0; i < n; ++i) {
    const ActiveEntry e = active_[i];
    if ((e.callbacks & Component::UPDATE) && Runs(e.component)) e.component->Update();
  }
  ResumeRoutines(false);
  for (size_t i = 0; i < frameObservers_.size(); ++i) frameObservers_[i](time_.deltaTime, time_.unscaledDeltaTime);
  n = active_.size();
  for (size_t i = 0; i < n; ++i) {
    const ActiveEntry e = active_[i];
    if ((e.callbacks & Component::LATE_UPDATE) && Runs(e.component)) e.component->LateUpdate();
  }
  FlushDestroys();
  CompactActive();
}

float World::renderAlpha() const {
  // With 0.01 s left of a 0.02 s step this is 0.5. The clamp is needed as the tolerance in Tick
  // can leave the accumulator slightly below zero.
  double a = fixedAccumulator_ / double(time_.fixedDeltaTime);
  return float(std::clamp(a, 0.0, 1.0));
}

void World::FixedStep() {
  float frameDelta = time_.deltaTime;
  time_.inFixedStep = true;
  // Callbacks inside the step read the step length from deltaTime; the frame's value is put back
  // at the end, for Update.
  time_.deltaTime = time_.fixedDeltaTime;
  ++time_.fixedStepCount;
  size_t n = active_.size();
  for (size_t i = 0; i < n; ++i) {
    const ActiveEntry e = active_[i];
    if ((e.callbacks & Component::FIXED_UPDATE) && Runs(e.component)) e.component->FixedUpdate();
  }
  if (physics_) {
    auto begin = std::chrono::steady_clock::now();
    physics_->Step(time_.fixedDeltaTime);
    physicsStepSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  // fixedTime moves on after physics, so FixedUpdate sees the time at which the step began, though
  // fixedStepCount already counts this step.
  time_.fixedTime += double(time_.fixedDeltaTime);
  ResumeRoutines(true);
  time_.deltaTime = frameDelta;
  time_.inFixedStep = false;
}

void World::StepFrames(int frames) {
  for (int i = 0; i < frames; ++i) Tick(Time::HEADLESS_FRAME);
}

void World::StepSeconds(float seconds) {
  // Rounds up to whole frames: 0.51 s is 30.6 frames and runs 31. The small subtraction keeps 0.5
  // s at 30 should rounding land just above it.
  StepFrames(int(std::ceil(double(seconds) / double(Time::HEADLESS_FRAME) - 1e-6)));
}

// ---- routines ------------------------------------------------------------------------------

RoutineId World::StartRoutine(Component* owner, Routine routine) {
  if (!routine.valid()) return {};
  // Only the object's activity counts; a disabled component on an active object may start
  // routines.
  if (!owner || owner->destroyed_ || !owner->object_->activeInHierarchy()) {
    log_.Warning("StartRoutine: the component's object is inactive; the routine does not run");
    return {};
  }
  RoutineSlot* slot;
  if (!freeSlots_.empty()) {
    slot = slots_[size_t(freeSlots_.back())].get();
    freeSlots_.pop_back();
  } else {
    // Slots come in batches, so that a game keeping a few more routines going than before does
    // not allocate for each; the new ones are handed out in index order.
    size_t first = slots_.size();
    // Grows by 32, 32, then by half: 32, 64, 96, 144 slots. Slots are held by pointer, so
    // references to them survive the growth.
    size_t batch = std::max<size_t>(32, first / 2);
    for (size_t i = 0; i < batch; ++i) {
      slots_.push_back(std::make_unique<RoutineSlot>());
      slots_.back()->index = int32_t(first + i);
      slots_.back()->world = this;
    }
    // Pushed in reverse because freeSlots_ is taken from the back; the first new slot is used at
    // once and stays off the list.
    for (size_t i = batch; i-- > 1;) freeSlots_.push_back(int32_t(first + i));
    slot = slots_[first].get();
  }
  slot->owner = owner;
  slot->root = routine.Release();
  slot->root.promise().slot = slot;
  slot->leaf = slot->root;
  slot->wait = RoutineWait::NONE;
  slot->inUse = true;
  slot->stopRequested = false;
  ++owner->runningRoutines_;
  ++runningRoutines_;
  // Taken before Resume: a routine that finishes at once frees its slot and raises the generation,
  // so the returned id then matches nothing.
  RoutineId id{slot->index, slot->generation};
  Resume(*slot);  // runs to its first wait, as a routine started mid-frame should
  return id;
}

void World::Resume(RoutineSlot& slot) {
  slot.running = true;
  do {
    // Cleared before resuming, so NONE afterwards means the routine set no wait, and the slot is
    // freed. HANDOVER resumes slot.leaf, read afresh, without waiting for another pass.
    slot.wait = RoutineWait::NONE;
    slot.leaf.resume();
  } while (slot.wait == RoutineWait::HANDOVER && !slot.stopRequested);
  slot.running = false;
  if (slot.stopRequested || slot.root.done() || slot.wait == RoutineWait::NONE) FreeSlot(slot);
}

void World::FreeSlot(RoutineSlot& slot) {
  if (!slot.inUse) return;
  if (slot.running) {
    slot.stopRequested = true;  // it is on the stack; freed when it suspends
    return;
  }
  Routine::Handle root = slot.root;
  // The slot is emptied and listed as free before destroy, since that runs destructors of the
  // routine's locals, which may call back into the world.
  slot.root = {};
  slot.leaf = {};
  slot.inUse = false;
  slot.wait = RoutineWait::NONE;
  ++slot.generation;
  if (slot.owner) --slot.owner->runningRoutines_;
  slot.owner = nullptr;
  --runningRoutines_;
  freeSlots_.push_back(slot.index);
  if (root) root.destroy();  // also destroys nested routines it was awaiting
}

void World::StopRoutine(Component* owner, RoutineId id) {
  if (!id.valid() || size_t(id.index) >= slots_.size()) return;
  RoutineSlot& slot = *slots_[size_t(id.index)];
  // The generation rejects an id whose slot has since been freed or reused, and the owner check
  // keeps a component from stopping another's routine.
  if (slot.inUse && slot.generation == id.generation && slot.owner == owner) FreeSlot(slot);
}

void World::StopRoutinesOf(Component* owner) {
  if (!owner || owner->runningRoutines_ == 0) return;
  for (auto& s : slots_)
    if (s->inUse && s->owner == owner) FreeSlot(*s);
}

void World::ResumeRoutines(bool physicsPass) {
  // Slots added during the pass are left for the next one.
  size_t n = slots_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineSlot& s = *slots_[i];
    if (!s.inUse || s.running || s.stopRequested) continue;
    bool due = false;
    switch (s.wait) {
      case RoutineWait::PHYSICS_STEP:
        due = physicsPass && time_.fixedStepCount > s.waitEpoch;
        break;
      case RoutineWait::FRAME:
        // The count must have passed waitEpoch, so a wait whose epoch is the current frame is not
        // resumed again within it.
        due = !physicsPass && time_.frameCount > s.waitEpoch;
        break;
      case RoutineWait::SECONDS:
        // Measured in scaled time, so at timeScale 0 this wait stands still, while the real-time
        // one below goes on, counting unclipped frame lengths.
        due = !physicsPass && time_.frameCount > s.waitEpoch && time_.time >= s.resumeAt - 1e-7;
        break;
      case RoutineWait::SECONDS_REALTIME:
        due = !physicsPass && time_.frameCount > s.waitEpoch && time_.realtimeSinceStartup >= s.resumeAt - 1e-7;
        break;
      case RoutineWait::NONE:
      case RoutineWait::HANDOVER:
        break;
    }
    if (due) Resume(s);
  }
}
