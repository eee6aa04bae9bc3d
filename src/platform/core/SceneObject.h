#pragma once
// A node of the scene: name, tag, layer, active flag, ordered children, a transform and components.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

class World;

class SceneObject {
 public:
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  std::string name;
  std::string tag = "Untagged";
  // Physics layer, 0..31.
  int layer() const { return layer_; }
  void SetLayer(int layer);

  World& world() const { return *world_; }
  bool destroyed() const { return destroyed_; }

  // Activation. An object is active in the hierarchy when it and all its parents are active.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  // Drawn by the renderer, with everything below it; an object left out still takes part in
  // behaviour and physics (far stretches of a long track are not drawn, yet their volumes work).
  bool drawn() const { return drawn_; }
  void SetDrawn(bool drawn) { drawn_ = drawn; }

  // Hierarchy.
  SceneObject* parent() const { return parent_; }
  const std::vector<SceneObject*>& children() const { return children_; }
  int childCount() const { return int(children_.size()); }
  SceneObject* GetChild(int index) const;
  // Keeps the world pose when worldPositionStays, else keeps the local pose.
  void SetParent(SceneObject* newParent, bool worldPositionStays = true);
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  // A descendant by a slash-separated path of names ("Body/Eyes"), inactive ones included.
  SceneObject* Find(std::string_view path) const;
  // The first descendant of that name at any depth, depth first, inactive ones included.
  SceneObject* FindDeep(std::string_view childName) const;
  bool IsChildOf(const SceneObject* ancestor) const;

  // Transform: local pose relative to the parent.
  const Vec3& localPosition() const {
    SettlePose();
    return localPosition_;
  }
  const Quat& localRotation() const {
    SettlePose();
    return localRotation_;
  }
  const Vec3& localScale() const { return localScale_; }
  void SetLocalPosition(const Vec3& p) {
    BeforeTransformChange();
    NotePoseChange();
    localPosition_ = p;
    TouchTransform();
  }
  void SetLocalRotation(const Quat& q) {
    BeforeTransformChange();
    NotePoseChange();
    localRotation_ = q;
    TouchTransform();
  }
  void SetLocalScale(const Vec3& s) {
    BeforeTransformChange();
    localScale_ = s;
    TouchTransform();
  }
  Vec3 localEulerAngles() const { return QuatToEuler(localRotation()); }
  void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(EulerToQuat(degrees)); }

  // Grows whenever the local pose of this object or of any parent is set, or the chain of parents
  // changes; equal values mean an unchanged world pose. (Every set takes a fresh number from one
  // counter, so the largest along the chain always grows.)
  uint64_t transformChainVersion() const {
    uint64_t v = transformVersion_;
    for (const SceneObject* p = parent_; p; p = p->parent_) v = v > p->transformVersion_ ? v : p->transformVersion_;
    return v;
  }

  // Kept by the physics backend: the bodies and colliders on this object and in its subtree, so
  // that a move, a new parent or a layer change of anything holding them reaches it at once.
  struct PhysicsLinks {
    uint32_t own = 0;       // bodies and colliders on this object
    uint32_t below = 0;     // on it and on all its descendants
    bool queued = false;    // handed to the backend since its last step
    void* body = nullptr;   // the backend's record of the body on this object
    void* colliders = nullptr;  // ... and the first of its records of the colliders on it
  };
  PhysicsLinks& physicsLinks() { return physicsLinks_; }
  const PhysicsLinks& physicsLinks() const { return physicsLinks_; }
  // The local pose as the physics backend writes a moving body back: the backend hears of it
  // again only when bodies or colliders sit on descendants, whose world pose it moves.
  void SetLocalPoseFromPhysics(const Vec3& p, const Quat& q);
  // The same, written after the step it belongs to (a body that flies on its own is written only
  // when read): before is its local pose as physics step `step` began, so it is drawn between the
  // two as if it had been written in that step.
  void SetSteppedPoseFromPhysics(const Vec3& beforePosition, const Quat& beforeRotation, const Vec3& p, const Quat& q,
                                 uint64_t step);
  // Set by the physics backend while it keeps this object's pose and writes it only when read
  // (a body flying on its own; see PhysicsWorld::SettlePose).
  void SetPoseDeferred(bool on) { poseDeferred_ = on; }
  bool poseDeferred() const { return poseDeferred_; }

  // The pose as drawn. Physics steps every 0.02 s while frames come at their own pace, so an
  // object moved inside the steps is drawn between its pose before the last step and its pose
  // now, by the part of a step the frame has run past it (World::renderAlpha). A pose set between
  // steps, an object just made active or given a new parent is drawn where it stands: a teleport
  // is never smeared across the screen. The simulation never reads these.
  void DrawnLocalPose(Vec3& position, Quat& rotation) const;
  Mat4 DrawnLocalMatrix() const;
  // The same for a frame whose last physics step and interpolation are given (a renderer walking
  // thousands of objects reads them once).
  Mat4 DrawnLocalMatrix(uint64_t lastStep, float alpha) const {
    SettlePose();
    if (movedStep_ != lastStep || placedStep_ >= lastStep)
      return LocalMatrix(localPosition_ + drawnOffset_, localRotation_);
    Vec3 p;
    Quat q;
    Interpolate(alpha, p, q);
    return LocalMatrix(p + drawnOffset_, q);
  }
  // A nudge of the drawn pose, in the parent's space, that the simulation never sees: set by a
  // component that keeps a drawn body out of what it is pressing into.
  void SetDrawnOffset(const Vec3& offset) { drawnOffset_ = offset; }
  const Vec3& drawnOffset() const { return drawnOffset_; }
  Mat4 DrawnLocalToWorld() const;
  // Farther than this in one step is a jump, not motion (the fastest run moves 0.37).
  static constexpr float TELEPORT_DISTANCE = 2.0f;

  // World pose.
  Mat4 localToWorld() const;
  Mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
  Vec3 position() const;
  Quat rotation() const;
  Vec3 eulerAngles() const { return QuatToEuler(rotation()); }
  Vec3 lossyScale() const;
  void SetPosition(const Vec3& worldPosition);
  void SetRotation(const Quat& worldRotation);
  void SetEulerAngles(const Vec3& degrees) { SetRotation(EulerToQuat(degrees)); }
  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  Vec3 TransformDirection(const Vec3& local) const { return rotation() * local; }

  // Components.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    Attach(std::move(owned));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (T* t = As<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (T* t = As<T>(c.get())) out.push_back(t);
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (SceneObject* c : children_)
      if (T* t = c->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return;
    GetComponents(out);
    for (SceneObject* c : children_) c->GetComponentsInChildren(out, includeInactive);
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // c as a T, or nullptr. A final type is known by its exact type, without the search of a cast
  // through the hierarchy: bodies, colliders and renderers are looked up thousands of times a second.
  template <class T>
  static T* As(Component* c) {
    if constexpr (std::is_final_v<T>)
      return *c->type_ == typeid(T) ? static_cast<T*>(c) : nullptr;
    else
      return dynamic_cast<T*>(c);
  }

  // Calls OnTriggerEnter / OnCollisionEnter of every enabled component (the physics backend does).
  void SendTriggerEnter(const Contact& contact);
  void SendCollisionEnter(const Contact& contact);

 private:
  friend class World;

  explicit SceneObject(World& world) : world_(&world) {}
  void Attach(std::unique_ptr<Component> component);
  void RefreshActive(bool parentActive);
  void TouchTransform() {
    transformVersion_ = ++transformCounter_;
    if (physicsLinks_.below && !physicsLinks_.queued) NotifyPhysics();
  }
  void NotifyPhysics();
  // Keeps the pose before the first change in a physics step; a change between steps is a jump.
  void NotePoseChange();
  void MarkPlaced();
  // Between the pose before the last step and now; the pose now across a jump.
  void Interpolate(float alpha, Vec3& position, Quat& rotation) const;
  Mat4 LocalMatrix(const Vec3& p, const Quat& q) const {
    return glm::translate(Mat4(1.0f), p) * glm::mat4_cast(q) * glm::scale(Mat4(1.0f), localScale_);
  }
  // The pose the physics still owes this object is written before it is read.
  void SettlePose() const {
    if (poseDeferred_) [[unlikely]]
      SettleDeferredPose();
  }
  void SettleDeferredPose() const;
  // ... and before this object's pose or place changes, so is what it owes the objects below.
  void BeforeTransformChange() {
    if (physicsLinks_.below) [[unlikely]]
      SettleBeforeChange();
  }
  void SettleBeforeChange();
  static inline uint64_t transformCounter_ = 0;

  World* world_;
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 localScale_{1.0f};
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyed_ = false;
  bool destroyQueued_ = false;
  bool poseDeferred_ = false;
  bool drawn_ = true;
  size_t index_ = 0;  // place in the world's object table
  uint64_t transformVersion_ = 0;
  // The world matrix as last worked out, and the chain version it belongs to: most objects stand
  // still, and a chain of parents costs a matrix product per level.
  mutable Mat4 worldMatrix_{1.0f};
  mutable uint64_t worldMatrixVersion_ = UINT64_MAX;
  int layer_ = 0;
  PhysicsLinks physicsLinks_;
  // The local pose before the physics step movedStep_ first changed it; placedStep_ is the step
  // count when the object was last placed outside the steps.
  Vec3 stepStartPosition_{0.0f};
  Quat stepStartRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  uint64_t movedStep_ = 0;
  uint64_t placedStep_ = 0;
  Vec3 drawnOffset_{0.0f};
};
