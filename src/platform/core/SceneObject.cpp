/*
 * Keeps a tree of objects with local poses, active flags and components, and derives world poses,
 * active states and drawn poses from it. Activation runs down the tree through RefreshActive,
 * while localToWorld combines the chain of parents and caches the result by version. SetPosition
 * and SetRotation call BeforeTransformChange, then NotePoseChange, and only then write the local
 * pose and touch the version. Physics writes poses back through two setters of its own, and the
 * drawn pose blends between the start and end of the last fixed step.
 */
#include "platform/core/SceneObject.h"

#include <algorithm>

#include "platform/core/World.h"

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::GetChild(int index) const {
  if (index < 0 || index >= int(children_.size())) return nullptr;
  return children_[size_t(index)];
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active || destroyed_) return;
  activeSelf_ = active;
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void SceneObject::RefreshActive(bool parentActive) {
  bool now = parentActive && activeSelf_;
  // An unchanged result ends the walk: a child switched off itself stays inactive when its parent
  // wakes, so its whole subtree is skipped.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (now) MarkPlaced();  // taken from a pool: wherever it was before is no path to draw
  // Callbacks may add components or children; walk by index and re-check the state.
  for (size_t i = 0; i < components_.size(); ++i) {
    // A callback that flipped this object has already run a full pass of its own, so the older
    // pass stops rather than undo it.
    if (activeInHierarchy_ != now) return;
    Component* c = components_[i].get();
    if (c->destroyed_) continue;
    if (now)
      world_->ActivateComponent(c);
    else
      world_->DeactivateComponent(c);
  }
  for (size_t i = 0; i < children_.size(); ++i) {
    if (activeInHierarchy_ != now) return;
    children_[i]->RefreshActive(now);
  }
}

bool SceneObject::IsChildOf(const SceneObject* ancestor) const {
  for (const SceneObject* p = this; p; p = p->parent_)
    if (p == ancestor) return true;
  return false;
}

// Splits a matrix into translation, rotation and scale; shear has no place in that form and is
// lost.
static void DecomposeInto(const Mat4& m, Vec3& pos, Quat& rot, Vec3& scale) {
  pos = Vec3(m[3]);
  Vec3 c0(m[0]), c1(m[1]), c2(m[2]);
  scale = {glm::length(c0), glm::length(c1), glm::length(c2)};
  // A mirrored matrix is no pure rotation, so the flip goes into x: scale (1, -1, 1) comes out as
  // (-1, 1, 1) with a half turn about z.
  if (glm::dot(glm::cross(c0, c1), c2) < 0) scale.x = -scale.x;
  // A column scaled to zero has no direction left, so a unit axis stands in and avoids dividing by
  // zero.
  glm::mat3 r(scale.x != 0 ? c0 / scale.x : Vec3(1, 0, 0), scale.y != 0 ? c1 / scale.y : Vec3(0, 1, 0),
              scale.z != 0 ? c2 / scale.z : Vec3(0, 0, 1));
  rot = glm::normalize(glm::quat_cast(r));
}

void SceneObject::SetLayer(int layer) {
  if (layer == layer_) return;
  layer_ = layer;
  if (physicsLinks_.below && !physicsLinks_.queued) NotifyPhysics();
}

void SceneObject::NotifyPhysics() {
  if (PhysicsWorld* physics = world_->physics()) {
    // Callers skip the notification while this is set, so several changes queue the object once.
    physicsLinks_.queued = true;
    physics->ObjectChanged(*this);
  }
}

// Must run before the local pose is overwritten. Outside a fixed step it marks the object as
// placed; inside one, the first change saves the current pose as the start for blending, and later
// changes in that step keep it.
void SceneObject::NotePoseChange() {
  const Time& t = world_->time_;
  if (!t.inFixedStep) {
    placedStep_ = t.fixedStepCount;
  } else if (movedStep_ != t.fixedStepCount) {
    movedStep_ = t.fixedStepCount;
    stepStartPosition_ = localPosition_;
    stepStartRotation_ = localRotation_;
  }
}

void SceneObject::MarkPlaced() { placedStep_ = world_->time_.fixedStepCount; }

void SceneObject::Interpolate(float alpha, Vec3& position, Quat& rotation) const {
  position = localPosition_;
  rotation = localRotation_;
  const Vec3 d = localPosition_ - stepStartPosition_;
  // A jump beyond the teleport distance is drawn at its end pose, already assigned above, instead
  // of sweeping across the gap.
  if (glm::dot(d, d) > TELEPORT_DISTANCE * TELEPORT_DISTANCE) return;
  position = stepStartPosition_ + d * alpha;
  rotation = glm::slerp(stepStartRotation_, localRotation_, alpha);
}

void SceneObject::DrawnLocalPose(Vec3& position, Quat& rotation) const {
  SettlePose();
  position = localPosition_;
  rotation = localRotation_;
  const uint64_t last = world_->time_.fixedStepCount;
  // With the count at 11, a move in step 11 after a placement at 10 is blended; a placement at 11
  // draws the exact pose.
  if (movedStep_ == last && placedStep_ < last) Interpolate(world_->renderAlpha(), position, rotation);
  // Shifts only what is drawn; position() and localToWorld() leave this offset out.
  position += drawnOffset_;
}

Mat4 SceneObject::DrawnLocalMatrix() const {
  return DrawnLocalMatrix(world_->time_.fixedStepCount, world_->renderAlpha());
}

Mat4 SceneObject::DrawnLocalToWorld() const {
  return parent_ ? parent_->DrawnLocalToWorld() * DrawnLocalMatrix() : DrawnLocalMatrix();
}

void SceneObject::SettleDeferredPose() const {
  if (PhysicsWorld* physics = world_->physics()) physics->SettlePose(const_cast<SceneObject&>(*this));
}

void SceneObject::SettleBeforeChange() {
  if (PhysicsWorld* physics = world_->physics()) physics->SettleBelow(*this);
}

void SceneObject::SetLocalPoseFromPhysics(const Vec3& p, const Quat& q) {
  NotePoseChange();
  localPosition_ = p;
  localRotation_ = q;
  transformVersion_ = ++transformCounter_;
  // More links below than its own means a descendant has some too and moved along with this
  // object, so physics must hear of it.
  if (physicsLinks_.below > physicsLinks_.own && !physicsLinks_.queued) NotifyPhysics();
}

// The caller supplies the step and the pose before it, because NotePoseChange would take the
// stored pose and the current step instead.
void SceneObject::SetSteppedPoseFromPhysics(const Vec3& beforePosition, const Quat& beforeRotation, const Vec3& p,
                                            const Quat& q, uint64_t step) {
  movedStep_ = step;
  stepStartPosition_ = beforePosition;
  stepStartRotation_ = beforeRotation;
  localPosition_ = p;
  localRotation_ = q;
  transformVersion_ = ++transformCounter_;
  if (physicsLinks_.below > physicsLinks_.own && !physicsLinks_.queued) NotifyPhysics();
}

void SceneObject::SetParent(SceneObject* newParent, bool worldPositionStays) {
  if (newParent == parent_ || destroyed_) return;
  // IsChildOf counts the object itself, so this also refuses making an object its own parent.
  if (newParent && newParent->IsChildOf(this)) {
    world_->log().Error("SetParent: " + name + " cannot become a child of its own descendant " + newParent->name);
    return;
  }
  BeforeTransformChange();
  if (newParent && newParent->poseDeferred_) {
    // A flying body that gains a child has its pose written at every step again.
    newParent->SettleDeferredPose();
    if (newParent->physicsLinks_.below && !newParent->physicsLinks_.queued) newParent->NotifyPhysics();
  }
  // Taken while the old parent is still linked; after the switch the old world pose could no
  // longer be computed.
  Mat4 world = worldPositionStays ? localToWorld() : Mat4(1.0f);
  auto& from = parent_ ? parent_->children_ : world_->roots_;
  from.erase(std::find(from.begin(), from.end(), this));
  // The physics counts of the subtree move from the old chain of parents to the new one.
  const uint32_t links = physicsLinks_.below;
  // Moving a subtree with 3 links takes 3 from each old ancestor and adds 3 to each new one, so a
  // shared ancestor ends unchanged.
  for (SceneObject* p = parent_; p && links; p = p->parent_) p->physicsLinks_.below -= links;
  parent_ = newParent;
  for (SceneObject* p = parent_; p && links; p = p->parent_) p->physicsLinks_.below += links;
  (parent_ ? parent_->children_ : world_->roots_).push_back(this);
  // The saved start pose is relative to the old parent, so blending from it under the new one
  // would be wrong.
  MarkPlaced();
  TouchTransform();
  if (worldPositionStays) {
    // With an unrotated, unscaled parent at x = 10, a world x of 12 becomes a local x of 2.
    Mat4 local = parent_ ? glm::inverse(parent_->localToWorld()) * world : world;
    DecomposeInto(local, localPosition_, localRotation_, localScale_);
    // The local pose changed after TouchTransform, so the cache gets a version no chain reaches,
    // forcing a rebuild.
    worldMatrixVersion_ = UINT64_MAX;
  }
  // Comes last, so activation callbacks see the new parent and the final pose.
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

int SceneObject::GetSiblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : world_->roots_;
  return int(std::find(list.begin(), list.end(), this) - list.begin());
}

void SceneObject::SetSiblingIndex(int index) {
  auto& list = parent_ ? parent_->children_ : world_->roots_;
  list.erase(std::find(list.begin(), list.end(), this));
  // Clamped after the removal: of 4 siblings 3 remain, so index 9 becomes 3, the end of the list.
  index = std::clamp(index, 0, int(list.size()));
  list.insert(list.begin() + index, this);
}

// Follows the first child of each name without backtracking. An empty path gives this object, and
// a trailing slash is ignored.
SceneObject* SceneObject::Find(std::string_view path) const {
  const SceneObject* at = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const SceneObject* next = nullptr;
    for (SceneObject* c : at->children_)
      if (c->name == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<SceneObject*>(at);
}

// Depth first: a match inside an earlier child wins over a direct child later in the list.
SceneObject* SceneObject::FindDeep(std::string_view childName) const {
  for (SceneObject* c : children_) {
    if (c->name == childName) return c;
    if (SceneObject* d = c->FindDeep(childName)) return d;
  }
  return nullptr;
}

Mat4 SceneObject::localToWorld() const {
  // Poses the physics still owes are written first, up the chain, as the product would read them.
  uint64_t version = 0;
  for (const SceneObject* o = this; o; o = o->parent_) {
    o->SettlePose();
    version = std::max(version, o->transformVersion_);
  }
  // The highest version in the chain is the cache key, so each change must take a number above
  // those already there. Cached at 9, a parent change to 10 makes the child rebuild as well.
  if (version == worldMatrixVersion_) return worldMatrix_;
  Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
               glm::scale(Mat4(1.0f), localScale_);
  worldMatrix_ = parent_ ? parent_->localToWorld() * local : local;
  worldMatrixVersion_ = version;
  return worldMatrix_;
}

Vec3 SceneObject::position() const {
  SettlePose();
  // Goes through the parent's matrix alone, so this object's own cached matrix need not be
  // rebuilt.
  return parent_ ? Vec3(parent_->localToWorld() * Vec4(localPosition_, 1.0f)) : localPosition_;
}

Quat SceneObject::rotation() const {
  SettlePose();
  return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

// Multiplies per axis and ignores rotations, so it is exact only while no rotation mixes unevenly
// scaled axes.
Vec3 SceneObject::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void SceneObject::SetPosition(const Vec3& p) {
  BeforeTransformChange();
  NotePoseChange();
  localPosition_ = parent_ ? Vec3(glm::inverse(parent_->localToWorld()) * Vec4(p, 1.0f)) : p;
  TouchTransform();
}

void SceneObject::SetRotation(const Quat& q) {
  BeforeTransformChange();
  NotePoseChange();
  // Removes the parent's rotation from the world one; normalizing keeps rounding errors from
  // building up.
  localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : q;
  TouchTransform();
}

Vec3 SceneObject::TransformPoint(const Vec3& local) const { return Vec3(localToWorld() * Vec4(local, 1.0f)); }

Vec3 SceneObject::InverseTransformPoint(const Vec3& world) const {
  return Vec3(glm::inverse(localToWorld()) * Vec4(world, 1.0f));
}

// Takes ownership. The back pointers and concrete type are set before activation, whose callbacks
// may use them; on an inactive object, RefreshActive activates the component later.
void SceneObject::Attach(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->object_ = this;
  c->world_ = world_;
  c->type_ = &typeid(*c);
  components_.push_back(std::move(component));
  if (activeInHierarchy_) world_->ActivateComponent(c);
}

void SceneObject::SendTriggerEnter(const Contact& contact) {
  // The size is read again each round because a handler may add components, and one disabled by an
  // earlier handler is skipped.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->isActiveAndEnabled()) c->OnTriggerEnter(contact);
  }
}

void SceneObject::SendCollisionEnter(const Contact& contact) {
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->isActiveAndEnabled()) c->OnCollisionEnter(contact);
  }
}
