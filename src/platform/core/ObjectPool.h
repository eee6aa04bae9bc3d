#pragma once
// A named pool of instances of one world template, kept under a container object of its own.
// Free objects are inactive children of the container. Take activates one and leaves it under the
// container for the caller to place; giving it back deactivates it and puts it under the container
// again. Objects are made only when the pool is filled or when it must grow.
#include <string>
#include <unordered_map>
#include <vector>

class SceneObject;
class World;

class ObjectPool {
 public:
  // Which pool each pooled object belongs to; kept by the service, written by its pools.
  using Members = std::unordered_map<const SceneObject*, ObjectPool*>;

  // Made by PoolService, which fills it.
  ObjectPool(World& world, Members& members, std::string name, std::string templateName, bool canGrow,
             SceneObject* container, SceneObject* staging);
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  const std::string& name() const { return name_; }
  const std::string& templateName() const { return templateName_; }
  SceneObject* container() const { return container_; }
  bool canGrow() const { return canGrow_; }
  void SetCanGrow(bool canGrow) { canGrow_ = canGrow; }

  // An activated free object; when none is free a new one if the pool may grow, else nullptr.
  SceneObject* Take();
  // Gives one taken object back; false when it is not one of ours or is not taken.
  bool Return(SceneObject* object);
  // Gives every taken object back.
  void ReturnAll();
  // Makes objects until the pool holds count of them (free ones, inactive). False when the
  // template cannot be instantiated.
  bool Fill(int count);

  int size() const { return int(free_.size() + taken_.size()); }
  int takenCount() const { return int(taken_.size()); }
  int freeCount() const { return int(free_.size()); }
  bool IsTaken(const SceneObject* object) const;
  bool Owns(const SceneObject* object) const;

  // The world tells the service, the service tells every pool.
  void Forget(SceneObject* object);

 private:
  SceneObject* Make();
  void PutAway(SceneObject* object);

  World& world_;
  Members& members_;
  std::string name_;
  std::string templateName_;
  bool canGrow_;
  bool warnedDry_ = false;
  SceneObject* container_;
  SceneObject* staging_;  // an inactive object new instances are made under, so nothing awakes early
  std::vector<SceneObject*> free_;   // the next one to take is at the back
  std::vector<SceneObject*> taken_;  // in the order they were taken
};
