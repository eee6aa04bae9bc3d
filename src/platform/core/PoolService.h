#pragma once
// Named object pools filled from world templates.
//
//   pools.CreatePool({"GEM", "gem", 200, true});
//   SceneObject* gem = pools.Take("GEM");   // activated, or nullptr when exhausted
//   pools.ReturnAll("GEM");                  // every gem back, inactive, under the pool's container
//
// Each pool has a container object of its own ("Pool GEM"), by default under one "Pools" root the
// service makes. Objects destroyed by someone else are forgotten by their pool.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/core/ObjectPool.h"

class SceneObject;
class World;

struct PoolConfig {
  std::string name;
  std::string templateName;  // a template registered with World::RegisterTemplate
  int initialSize = 0;       // objects made when the pool is created
  bool canGrow = false;      // whether Take makes a new object when none is free
  SceneObject* parent = nullptr;  // where the pool's container goes; the service's root if empty
};

class PoolService {
 public:
  explicit PoolService(World& world);
  ~PoolService();
  PoolService(const PoolService&) = delete;
  PoolService& operator=(const PoolService&) = delete;

  // Makes the pool and fills it. nullptr (and an error line naming the pool) for an empty or
  // taken name, a negative size or a template that does not exist.
  ObjectPool* CreatePool(const PoolConfig& config);
  // nullptr when there is no pool of that name.
  ObjectPool* Find(std::string_view name) const;

  // Take from the named pool; nullptr when it is exhausted and may not grow, or does not exist
  // (then with an error line, once per name).
  SceneObject* Take(std::string_view name);
  // Gives every object of the named pool back; an unknown name logs an error once and does nothing.
  void ReturnAll(std::string_view name);
  // Every object of every pool back.
  void ReturnAll();

  int poolCount() const { return int(pools_.size()); }
  // The object the containers go under by default (made with the first pool).
  SceneObject* root() const { return root_; }

 private:
  ObjectPool* FindOrComplain(std::string_view name, const char* call);
  void OnDestroyed(SceneObject* object);

  World& world_;
  std::shared_ptr<PoolService*> self_;  // the world's destroy observer reaches us through it
  SceneObject* root_ = nullptr;
  SceneObject* staging_ = nullptr;
  std::map<std::string, std::unique_ptr<ObjectPool>, std::less<>> pools_;
  std::set<std::string, std::less<>> unknownReported_;
  ObjectPool::Members members_;  // pooled object -> its pool, so a destroy is looked up at once
};
