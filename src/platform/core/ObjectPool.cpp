#include "platform/core/ObjectPool.h"

#include <algorithm>

#include "platform/core/World.h"

ObjectPool::ObjectPool(World& world, Members& members, std::string name, std::string templateName, bool canGrow,
                       SceneObject* container, SceneObject* staging)
    : world_(world), members_(members), name_(std::move(name)), templateName_(std::move(templateName)), canGrow_(canGrow),
      container_(container), staging_(staging) {}

SceneObject* ObjectPool::Make() {
  if (!container_ || !staging_) return nullptr;
  // Made under the inactive staging object, its components wait for their Awake until the object
  // is first taken; it then joins the container inactive.
  SceneObject* o = world_.Instantiate(templateName_, staging_);
  if (!o) return nullptr;
  o->SetActive(false);
  o->SetParent(container_, false);
  members_[o] = this;
  return o;
}

bool ObjectPool::Fill(int count) {
  int missing = count - size();
  if (missing <= 0) return true;
  std::vector<SceneObject*> made;
  made.reserve(size_t(missing));
  for (int i = 0; i < missing; ++i) {
    SceneObject* o = Make();
    if (!o) return false;
    made.push_back(o);
  }
  // Taken in the order they were made.
  free_.insert(free_.begin(), made.rbegin(), made.rend());
  return true;
}

SceneObject* ObjectPool::Take() {
  SceneObject* o = nullptr;
  if (!free_.empty()) {
    o = free_.back();
    free_.pop_back();
  } else if (canGrow_) {
    o = Make();
    if (!o) return nullptr;
  } else {
    if (!warnedDry_) {
      world_.log().Warning("pool " + name_ + " is empty (" + std::to_string(size()) +
                           " objects, not allowed to grow)");
      warnedDry_ = true;
    }
    return nullptr;
  }
  taken_.push_back(o);
  o->SetActive(true);
  return o;
}

void ObjectPool::PutAway(SceneObject* o) {
  free_.push_back(o);
  o->SetActive(false);
  // Deactivation callbacks run above; if one destroyed the object (the pool forgot it) or took it
  // again, it is no longer ours to move.
  if (free_.empty() || free_.back() != o) return;
  if (container_ && o->parent() != container_) o->SetParent(container_, false);
}

bool ObjectPool::Return(SceneObject* object) {
  auto it = std::find(taken_.begin(), taken_.end(), object);
  if (it == taken_.end()) return false;
  taken_.erase(it);
  PutAway(object);
  return true;
}

void ObjectPool::ReturnAll() {
  // The first taken is the first to be taken again, so a rebuilt level reuses objects in order.
  // Deactivation callbacks may destroy objects; each is forgotten as it goes.
  while (!taken_.empty()) {
    SceneObject* o = taken_.back();
    taken_.pop_back();
    PutAway(o);
  }
}

bool ObjectPool::IsTaken(const SceneObject* object) const {
  return std::find(taken_.begin(), taken_.end(), object) != taken_.end();
}

bool ObjectPool::Owns(const SceneObject* object) const {
  return IsTaken(object) || std::find(free_.begin(), free_.end(), object) != free_.end();
}

void ObjectPool::Forget(SceneObject* object) {
  if (object == container_) container_ = nullptr;
  if (object == staging_) staging_ = nullptr;
  std::erase(free_, object);
  std::erase(taken_, object);
  members_.erase(object);
}
