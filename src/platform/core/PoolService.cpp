/*
 * Creates pools by name and routes calls to them, while a destroy observer on the world keeps them
 * from holding dead objects. CreatePool builds the shared root and staging objects on demand, then
 * a container for the pool, and fills it. Pooled objects are entered in members_ as they are made,
 * and OnDestroyed uses that map to reach the owning pool directly.
 */
#include "platform/core/PoolService.h"

#include "platform/core/World.h"

// The observer captures only a weak pointer to self_, so a notification arriving after this
// service is destroyed finds nothing to call.
PoolService::PoolService(World& world) : world_(world), self_(std::make_shared<PoolService*>(this)) {
  std::weak_ptr<PoolService*> weak = self_;
  world_.AddDestroyObserver([weak](SceneObject* o) {
    if (auto p = weak.lock())
      if (*p) (*p)->OnDestroyed(o);
  });
}

// The observer stays in the world's list (the world may already be gone); it goes quiet instead.
// The pools' objects belong to the scene and go with it.
PoolService::~PoolService() { *self_ = nullptr; }

ObjectPool* PoolService::CreatePool(const PoolConfig& config) {
  auto fail = [&](const std::string& why) -> ObjectPool* {
    world_.log().Error("PoolService.CreatePool: pool \"" + config.name + "\": " + why);
    return nullptr;
  };
  // Everything is checked before any object is created, so a rejected config leaves the scene
  // unchanged.
  if (config.name.empty()) return fail("the name is empty");
  if (pools_.count(config.name)) return fail("a pool of that name exists already");
  if (config.initialSize < 0) return fail("initial size " + std::to_string(config.initialSize) + " is negative");
  if (!world_.HasTemplate(config.templateName)) return fail("no template named \"" + config.templateName + "\"");
  if (config.parent && config.parent->destroyed()) return fail("its parent object is destroyed");

  // OnDestroyed nulls root_ and staging_ when they die, so the next pool gets fresh ones.
  if (!root_) root_ = world_.CreateObject("Pools");
  if (!staging_) {
    staging_ = world_.CreateObject("Pool staging", root_);
    staging_->SetActive(false);
  }
  SceneObject* container = world_.CreateObject("Pool " + config.name, config.parent ? config.parent : root_);
  auto pool = std::make_unique<ObjectPool>(world_, members_, config.name, config.templateName, config.canGrow, container,
                                           staging_);
  ObjectPool* raw = pool.get();
  pools_.emplace(config.name, std::move(pool));
  // A failed fill is logged, but the pool stays registered and is returned, possibly short of
  // objects.
  if (!raw->Fill(config.initialSize))
    world_.log().Error("PoolService.CreatePool: pool \"" + config.name + "\": could not make its objects from \"" +
                       config.templateName + "\"");
  return raw;
}

ObjectPool* PoolService::Find(std::string_view name) const {
  auto it = pools_.find(name);
  return it == pools_.end() ? nullptr : it->second.get();
}

ObjectPool* PoolService::FindOrComplain(std::string_view name, const char* call) {
  if (ObjectPool* p = Find(name)) return p;
  if (!unknownReported_.count(name)) {
    // The name is remembered across Take and ReturnAll, so a call repeated every frame logs one
    // error.
    unknownReported_.emplace(name);
    world_.log().Error(std::string("PoolService.") + call + ": no pool named \"" + std::string(name) + "\"");
  }
  return nullptr;
}

SceneObject* PoolService::Take(std::string_view name) {
  ObjectPool* p = FindOrComplain(name, "Take");
  return p ? p->Take() : nullptr;
}

void PoolService::ReturnAll(std::string_view name) {
  if (ObjectPool* p = FindOrComplain(name, "ReturnAll")) p->ReturnAll();
}

void PoolService::ReturnAll() {
  for (auto& [name, pool] : pools_) pool->ReturnAll();
}

void PoolService::OnDestroyed(SceneObject* object) {
  // Forget erases the entry from members_, which invalidates the iterator, so nothing may use it
  // afterwards.
  if (auto it = members_.find(object); it != members_.end()) {
    it->second->Forget(object);
    return;
  }
  // The root, the staging object or a container: the pools stop using it (children went first).
  bool shared = object == root_ || object == staging_;
  if (object == root_) root_ = nullptr;
  if (object == staging_) staging_ = nullptr;
  for (auto& [name, pool] : pools_)
    if (shared || pool->container() == object) pool->Forget(object);
}
