#include "platform/physics/bullet/BulletPhysics.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <new>
#include <vector>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/bullet/BulletMemory.h"
#include "platform/physics/bullet/FlightMath.h"

namespace flight {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The eight-lane vectors live only inside the AVX form below, never across a call.
#pragma GCC diagnostic ignored "-Wpsabi"
[[gnu::target("avx")]] static bool StepAllAvx(float* const* f, size_t n, float dt, float deactivation, uint8_t* rests) {
  return StepAllLanes<8>(f, n, dt, deactivation, rests);
}
#endif

bool StepAll(float* const* f, size_t n, float dt, float deactivation, uint8_t* rests) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) return StepAllAvx(f, n, dt, deactivation, rests);
#endif
  return StepAllLanes(f, n, dt, deactivation, rests);
}

}  // namespace flight

namespace {

// Two solid boxes count as touching while their closest points are nearer than this (Bullet keeps
// a contact a little past separation; this small band keeps a resting box from flickering).
constexpr btScalar SOLID_TOUCH = btScalar(0.01);
// A box side never goes below this, so a collider scaled to nothing stays a valid shape.
constexpr float MIN_HALF_EXTENT = 1e-4f;
constexpr float MAX_MARGIN = 0.04f;
constexpr btScalar SLEEP_LINEAR = btScalar(0.2);
constexpr btScalar SLEEP_ANGULAR = btScalar(0.2);

btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
btTransform MakeTransform(const Vec3& p, const Quat& q) { return btTransform(ToBt(q), ToBt(p)); }

// A world pose with a per-axis scale, composed the way the scene composes transforms (the shear a
// non-uniform scale gives a rotated child is dropped, as box shapes cannot carry it).
struct Trs {
  Vec3 p{0.0f};
  Quat r{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 s{1.0f};
};

uint64_t Mix(uint64_t h, const void* ptr) {
  uint64_t x = h ^ uint64_t(reinterpret_cast<uintptr_t>(ptr));
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  return x;
}

Trs ComposeLocal(const Trs& parent, const SceneObject* o) {
  Trs t;
  t.p = parent.p + parent.r * (parent.s * o->localPosition());
  t.r = parent.r * o->localRotation();
  t.s = parent.s * o->localScale();
  return t;
}

// World pose of o; hash gathers the chain of ancestors so that a re-parenting shows.
Trs WorldTrs(const SceneObject* o, uint64_t& hash) {
  if (!o->parent()) {
    hash = Mix(0x9e3779b97f4a7c15ull, o);
    return {o->localPosition(), o->localRotation(), o->localScale()};
  }
  Trs parent = WorldTrs(o->parent(), hash);
  hash = Mix(hash, o);
  return ComposeLocal(parent, o);
}

// Pose of o in the unscaled frame of its ancestor stop (identity when o is stop). False when stop
// is not an ancestor of o.
bool RelativeTrs(const SceneObject* o, const SceneObject* stop, Trs& out, uint64_t& hash) {
  if (o == stop) {
    out = Trs{};
    hash = Mix(0x9e3779b97f4a7c15ull, o);
    return true;
  }
  if (!o->parent()) return false;
  Trs parent;
  if (!RelativeTrs(o->parent(), stop, parent, hash)) return false;
  hash = Mix(hash, o);
  out = ComposeLocal(parent, o);
  return true;
}

void SetBoxHalfExtents(btBoxShape& shape, const Vec3& half) {
  Vec3 h = glm::max(half, Vec3(MIN_HALF_EXTENT));
  float margin = std::min(MAX_MARGIN, 0.25f * std::min(h.x, std::min(h.y, h.z)));
  shape.setMargin(margin);
  shape.setImplicitShapeDimensions(ToBt(h - Vec3(margin)));
}

struct BodyEntry;
struct ColliderEntry;

// A short list of pointers kept inside its owner: most bodies carry one or two colliders, so
// joining makes no heap allocation; a longer list moves to the heap and stays there.
template <class T, size_t N>
class ShortList {
 public:
  ShortList() = default;
  ShortList(const ShortList&) = delete;
  ShortList& operator=(const ShortList&) = delete;
  ~ShortList() {
    if (data_ != inline_) delete[] data_;
  }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  void clear() { size_ = 0; }
  void insert(T* at, T value) {
    size_t index = size_t(at - data_);
    if (size_ == capacity_) {
      T* grown = new T[capacity_ * 2];
      std::copy(data_, data_ + size_, grown);
      if (data_ != inline_) delete[] data_;
      data_ = grown;
      capacity_ *= 2;
    }
    std::copy_backward(data_ + index, data_ + size_, data_ + size_ + 1);
    data_[index] = value;
    ++size_;
  }
  void erase(T* at) {
    std::copy(at + 1, data_ + size_, at);
    --size_;
  }

 private:
  T inline_[N] = {};
  T* data_ = inline_;
  size_t size_ = 0;
  size_t capacity_ = N;
};

enum class Kind : uint8_t { STATIC_SOLID, STATIC_TRIGGER, BODY, BODY_TRIGGER };

// Hung on every Bullet object as its user pointer; the pair filter and the contact scan read it.
struct Tag {
  Kind kind = Kind::STATIC_SOLID;
  BodyEntry* body = nullptr;          // the body it belongs to; nullptr for a static collider
  ColliderEntry* collider = nullptr;  // nullptr for a body (its solids say which collider)
  int layer = 0;
  bool trigger() const { return kind == Kind::STATIC_TRIGGER || kind == Kind::BODY_TRIGGER; }
};

struct Geometry {
  Vec3 center{0.0f};
  Quat rot{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 half{0.0f};
  bool operator==(const Geometry& o) const { return center == o.center && rot == o.rot && half == o.half; }
};

struct ColliderEntry {
  BoxCollider* collider = nullptr;
  SceneObject* object = nullptr;
  ColliderEntry* nextOnObject = nullptr;  // the other colliders of the same object
  ColliderEntry* nextFree = nullptr;      // in the backend's list of left or free entries
  uint64_t id = 0;
  bool alive = true;
  bool dirty = false;          // waiting in the list of colliders to read again
  size_t index = 0;            // place in the list of all colliders
  bool resolved = false;
  BodyEntry* owner = nullptr;
  bool trigger = false;        // as placed in the simulation
  uint64_t chainHash = 0;
  int layer = 0;
  bool layerWarned = false;
  Geometry geometry;           // world pose when static, pose in the body's frame when owned
  uint64_t geometryVersion = ~0ull;  // transform chain version the geometry was worked out at
  Vec3 geometryCenter{0.0f}, geometrySize{0.0f};  // the collider's own box it was worked out for
  bool hasGeometry = false;
  btBoxShape shape{btVector3(0.5f, 0.5f, 0.5f)};
  btCollisionObject* co = nullptr;  // own object when static or a trigger
  bool inWorld = false;
  bool needsAdd = false;
  bool fresh = false;
  btTransform lastPose;             // a body trigger's last world pose
  Tag tag;

  bool OwnObject() const { return owner == nullptr || trigger; }

  // Back to a fresh entry for another collider; its Bullet object is kept for reuse.
  void Reset() {
    btCollisionObject* keep = co;
    this->~ColliderEntry();
    ::new (this) ColliderEntry;
    co = keep;
    if (co) {
      co->~btCollisionObject();
      new (co) btCollisionObject;
    }
  }

  static void* operator new(size_t n) { return btAlignedAlloc(n, 16); }
  static void operator delete(void* p) { btAlignedFree(p); }
};

struct BodyEntry {
  Rigidbody* body = nullptr;
  SceneObject* object = nullptr;
  uint64_t id = 0;
  bool alive = true;
  bool dirty = false;           // waiting in the list of bodies to read again
  bool waiting = false;         // a second body on an object that has one: ignored until it leaves
  bool built = false;           // placed in the simulation at least once since joining
  // Its layer collides with nothing and it carries no triggers: it stays out of Bullet's world,
  // flying freely (integrated here) or, when frozen, simply resting.
  bool detached = false;
  size_t index = 0;             // place in the list of all bodies
  size_t ghostIndex = SIZE_MAX; // place in the list of free fliers, if it is one
  size_t flightIndex = SIZE_MAX; // place in the flight arrays, if it flies there
  BodyEntry* nextFree = nullptr; // in the backend's list of left or free entries
  uint64_t stepMark = 0;        // the step that last listed it
  bool changed = false;         // it was marked since the last step (else only its own motion goes on)
  btRigidBody* rb = nullptr;
  btCompoundShape* compound = nullptr;
  bool usesCompound = false;
  ShortList<ColliderEntry*, 2> solids;    // in join order; a compound's child i is solids[i]
  ShortList<ColliderEntry*, 2> triggers;  // triggers riding on the body
  bool inWorld = false;
  bool rebuild = true;          // membership, kinematic flag or shape kind changed
  bool rbReady = false;         // rb made (or made anew) for this entry
  bool geometryChanged = false;
  uint32_t settingsVersion = ~0u;
  bool kinematic = false;
  // Frozen in every axis and not moved by the simulation: a static object in Bullet (or, without
  // solids, not in Bullet's world at all), so the cubes of standing walls cost nothing per step.
  bool frozen = false;
  bool hasSolids = false;
  Trs trs;                      // world pose and scale of the object, read this step
  uint64_t trsVersion = ~0ull;  // the object's transform chain version trs was read at
  Vec3 seenPosition{0.0f};      // the object's pose as of our last read or write
  Quat seenRotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool seen = false;
  int layer = 0;
  bool layerWarned = false;
  // This step's move and the body's own velocity before it.
  Vec3 moveVelocity{0.0f};
  Vec3 moveAngular{0.0f};
  Vec3 ownVelocity{0.0f};
  Vec3 stepVelocity{0.0f};      // what it entered the step with, for the contacts' relative speed
  bool kinematicMoved = false;
  bool triggersDirty = true;    // riding triggers need placing although the body sleeps
  bool triggersAwake = false;   // the activation state last given to them
  // A free flier's pose after this step (its Bullet body's pose is brought along only when needed).
  Vec3 flyPosition{0.0f};
  Quat flyRotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool flew = false;
  // While a free flier nothing changes is on its own pass, its motion lives here and its Bullet
  // body catches up only when something else needs it (StoreFlight).
  bool flying = false;
  Vec3 flyVelocity{0.0f}, flySpin{0.0f}, flyGravity{0.0f};
  float flyDrag = 0.0f, flyAngularDrag = 0.0f, flyRest = 0.0f;
  Tag tag;

  // Back to a fresh entry for another body; its Bullet body and compound shape are kept for reuse.
  void Reset() {
    btRigidBody* keepRb = rb;
    btCompoundShape* keepCompound = compound;
    this->~BodyEntry();
    ::new (this) BodyEntry;
    rb = keepRb;
    compound = keepCompound;
  }

  static void* operator new(size_t n) { return btAlignedAlloc(n, 16); }
  static void operator delete(void* p) { btAlignedFree(p); }
};

bool WantsPair(const Tag& a, const Tag& b, const PhysicsLayers& layers) {
  bool trigA = a.trigger(), trigB = b.trigger();
  if (trigA && trigB) return false;
  if (!a.body && !b.body) return false;
  if (a.body && a.body == b.body) return false;
  if ((a.kind == Kind::BODY && !a.body->hasSolids) || (b.kind == Kind::BODY && !b.body->hasSolids)) return false;
  if (!trigA && !trigB) {
    bool dynA = a.kind == Kind::BODY && !a.body->kinematic;
    bool dynB = b.kind == Kind::BODY && !b.body->kinematic;
    if (!dynA && !dynB) return false;
  }
  return layers.Collide(a.layer, b.layer);
}

struct PairFilter : btOverlapFilterCallback {
  const PhysicsLayers* layers = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* a = static_cast<const Tag*>(static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
    auto* b = static_cast<const Tag*>(static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
    return a && b && WantsPair(*a, *b, *layers);
  }
};

struct TouchRecord {
  ColliderEntry* lo;
  ColliderEntry* hi;
  uint64_t loId, hiId;
  bool trigger;
  Vec3 point;
  Vec3 normalToLo;  // from hi's side towards lo's
  bool SameKey(const TouchRecord& o) const { return loId == o.loId && hiId == o.hiId && trigger == o.trigger; }
  bool operator<(const TouchRecord& o) const {
    if (loId != o.loId) return loId < o.loId;
    if (hiId != o.hiId) return hiId < o.hiId;
    return trigger < o.trigger;
  }
};

}  // namespace

namespace {

// Bullet's island bookkeeping walks every object of the world each step, static ones included;
// here it walks only the bodies Bullet moves (the dynamic and kinematic ones), so the thousands
// of resting wall cubes and track pieces cost nothing per step. Static objects keep the island tag
// -1 they are given as they join.
class MovingIslands : public btSimulationIslandManager {
 public:
  explicit MovingIslands(btDiscreteDynamicsWorld& world) : world_(world) {}

  void updateActivationState(btCollisionWorld* colWorld, btDispatcher* dispatcher) override {
    btAlignedObjectArray<btRigidBody*>& moving = world_.getNonStaticRigidBodies();
    int index = 0;
    for (int i = 0; i < moving.size(); ++i) {
      btRigidBody* body = moving[i];
      if (!body->isStaticOrKinematicObject()) body->setIslandTag(index++);
      body->setCompanionId(-1);
      body->setHitFraction(btScalar(1));
    }
    initUnionFind(index);
    findUnions(dispatcher, colWorld);
  }

  void storeIslandActivationState(btCollisionWorld*) override {
    btAlignedObjectArray<btRigidBody*>& moving = world_.getNonStaticRigidBodies();
    int index = 0;
    for (int i = 0; i < moving.size(); ++i) {
      btRigidBody* body = moving[i];
      if (!body->isStaticOrKinematicObject()) {
        body->setIslandTag(getUnionFind().find(index));
        // Where the island pass finds the body in the world's array.
        getUnionFind().getElement(index).m_sz = body->getWorldArrayIndex();
        body->setCompanionId(-1);
        ++index;
      } else {
        body->setIslandTag(-1);
        body->setCompanionId(-2);
      }
    }
  }

 private:
  btDiscreteDynamicsWorld& world_;
};

// Bullet's tree broadphase with a shorter way in for triggers that stand still (a wall's cells,
// a gem): Bullet puts every new object in its tree of moving objects and moves it to the tree of
// resting ones two steps later, one removal and one insertion more per object; these go straight
// to the tree of resting ones, their overlaps found as Bullet finds them for any new object.
class RestingTriggersBroadphase : public btDbvtBroadphase {
 public:
  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                 int group, int mask, btDispatcher* dispatcher) override {
    if (!Resting(static_cast<const btCollisionObject*>(userPtr)))
      return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, group, mask, dispatcher);
    auto* proxy = new (btAlignedAlloc(sizeof(btDbvtProxy), 16)) btDbvtProxy(aabbMin, aabbMax, userPtr, group, mask);
    const btDbvtAabbMm aabb = btDbvtVolume::FromMM(aabbMin, aabbMax);
    proxy->stage = STAGECOUNT;
    proxy->m_uniqueId = ++m_gid;
    proxy->leaf = m_sets[FIXED_SET].insert(aabb, proxy);
    proxy->links[0] = nullptr;
    proxy->links[1] = m_stageRoots[STAGECOUNT];
    if (m_stageRoots[STAGECOUNT]) m_stageRoots[STAGECOUNT]->links[0] = proxy;
    m_stageRoots[STAGECOUNT] = proxy;
    m_fixedleft = m_sets[FIXED_SET].m_leaves;
    m_needcleanup = true;
    if (!m_deferedcollide) {
      NewPairs found(*this, proxy);
      m_sets[DYNAMIC_SET].collideTV(m_sets[DYNAMIC_SET].m_root, aabb, found);
      m_sets[FIXED_SET].collideTV(m_sets[FIXED_SET].m_root, aabb, found);
    }
    return proxy;
  }

 private:
  static bool Resting(const btCollisionObject* co);

  // Each overlap of the new proxy becomes a pair, as Bullet's own tree collider records it.
  struct NewPairs : btDbvt::ICollide {
    btDbvtBroadphase& broadphase;
    btDbvtProxy* proxy;
    NewPairs(btDbvtBroadphase& b, btDbvtProxy* p) : broadphase(b), proxy(p) {}
    void Process(const btDbvtNode* na, const btDbvtNode* nb) override {
      if (na == nb) return;
      broadphase.m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(na->data), static_cast<btDbvtProxy*>(nb->data));
      ++broadphase.m_newpairs;
    }
    void Process(const btDbvtNode* n) override { Process(n, proxy->leaf); }
  };
};

// A dynamics world whose per-step passes visit only what moves. Bounds are refreshed here for
// the bodies Bullet moves; every other object's bounds are refreshed by the backend whenever it
// places that object.
class MovingDynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  MovingDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                      btCollisionConfiguration* config)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
    m_islandManager->~btSimulationIslandManager();
    btAlignedFree(m_islandManager);
    void* mem = btAlignedAlloc(sizeof(MovingIslands), 16);
    m_islandManager = new (mem) MovingIslands(*this);
  }

  void updateAabbs() override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      if (body->isActive()) updateSingleAabb(body);
    }
  }

  // Bodies join through here too.
  void addCollisionObject(btCollisionObject* object, int group = btBroadphaseProxy::StaticFilter,
                          int mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter) override {
    btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
    MarkStatic(object);
  }

 protected:
  void saveKinematicState(btScalar timeStep) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject()) body->saveKinematicState(timeStep);
    }
  }

 private:
  // What the full island pass would have written into a static object every step.
  static void MarkStatic(btCollisionObject* object) {
    if (!object->isStaticObject()) return;
    object->setIslandTag(-1);
    object->setCompanionId(-2);
    object->setHitFraction(btScalar(1));
  }
};

}  // namespace

namespace {

// Free fliers that nothing changes, flown together: their motion and world pose in arrays of
// each component, four fliers a step at a time, and their poses written to their objects only when
// something reads them (pending marks a pose not written yet). The arrays are kept a whole number
// of fours long; the places past the last flier are worked on and never read.
struct FlightArrays {
  static constexpr size_t FIELDS = flight::FIELDS;
  std::vector<float> field[FIELDS];
  std::vector<BodyEntry*> entry;
  std::vector<uint8_t> pending;
  std::vector<uint8_t> rests;  // a step's rest bits, one byte per four
  size_t size() const { return entry.size(); }
  bool empty() const { return entry.empty(); }
  static size_t Fours(size_t n) { return (n + 3) / 4 * 4; }
  float* Data(int f) { return field[f].data(); }

  Vec3 position(size_t i) const { return {field[flight::PX][i], field[flight::PY][i], field[flight::PZ][i]}; }
  Quat rotation(size_t i) const {
    return {field[flight::QW][i], field[flight::QX][i], field[flight::QY][i], field[flight::QZ][i]};
  }
  Vec3 velocity(size_t i) const { return {field[flight::VX][i], field[flight::VY][i], field[flight::VZ][i]}; }
  Vec3 spin(size_t i) const { return {field[flight::WX][i], field[flight::WY][i], field[flight::WZ][i]}; }
  float rest(size_t i) const { return field[flight::REST][i]; }
  // The pose as the last step began: the renderer draws a flier between the two.
  Vec3 beforePosition(size_t i) const { return {field[flight::BPX][i], field[flight::BPY][i], field[flight::BPZ][i]}; }
  Quat beforeRotation(size_t i) const {
    return {field[flight::BQW][i], field[flight::BQX][i], field[flight::BQY][i], field[flight::BQZ][i]};
  }
  // The pose now becomes the pose the next step begins from.
  void KeepBefore() {
    const size_t n = Fours(size());
    for (int f = 0; f < 7; ++f) std::memcpy(field[flight::BPX + f].data(), field[flight::PX + f].data(), n * sizeof(float));
  }

  // Room for the debris of a few smashed walls from the start, so a run does not grow the arrays.
  void Reserve(size_t n) {
    for (auto& f : field) f.reserve(Fours(n));
    rests.reserve(Fours(n) / 4);
    entry.reserve(n);
    pending.reserve(n);
  }
  void Add(BodyEntry* b, const Vec3& p, const Quat& q, const Vec3& v, const Vec3& w, const Vec3& g, float d,
           float ad, float r) {
    const size_t i = entry.size();
    entry.push_back(b);
    pending.push_back(0);
    if (field[0].size() < Fours(i + 1)) {
      for (auto& f : field) f.resize(Fours(i + 1), 0.0f);
      rests.resize(Fours(i + 1) / 4);
    }
    const float values[FIELDS] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z, w.x, w.y, w.z, g.x, g.y,
                                  g.z, d, ad, r, p.x, p.y, p.z, q.x, q.y, q.z, q.w};
    for (size_t f = 0; f < FIELDS; ++f) field[f][i] = values[f];
  }
  // Moves the last flier into place i and drops the last place.
  void Remove(size_t i) {
    size_t last = entry.size() - 1;
    entry[i] = entry[last];
    pending[i] = pending[last];
    for (auto& f : field) f[i] = f[last];
    entry[i]->flightIndex = i;
    entry.pop_back();
    pending.pop_back();
  }
};

}  // namespace

// A trigger of its own, or on a body held still in every axis: it stays where it is put.
bool RestingTriggersBroadphase::Resting(const btCollisionObject* co) {
  if (!co || !co->isStaticObject() || co->hasContactResponse()) return false;
  const auto* tag = static_cast<const Tag*>(co->getUserPointer());
  if (!tag) return false;
  return tag->kind == Kind::STATIC_TRIGGER || (tag->kind == Kind::BODY_TRIGGER && tag->body && tag->body->frozen);
}

struct BulletPhysics::Impl {
  BulletPhysics& self;
  World& world;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  RestingTriggersBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  MovingDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};
  btEmptyShape emptyShape;
  PairFilter filter;

  std::vector<BodyEntry*> bodies;          // every body taking part, in no particular order
  std::vector<ColliderEntry*> colliders;   // every collider taking part
  std::vector<BodyEntry*> waitingBodies;   // second bodies on objects that have one
  // What changed since the last step: objects moved or re-layered (their subtrees are read again),
  // and bodies and colliders to read again.
  std::vector<SceneObject*> changedObjects;
  std::vector<BodyEntry*> dirtyBodies;
  std::vector<ColliderEntry*> dirtyColliders;
  std::vector<ColliderEntry*> pendingAdds;  // own Bullet objects waiting to join the world
  std::vector<BodyEntry*> ghosts;           // free fliers, integrated here
  std::vector<BodyEntry*> stepBodies;       // the bodies this step prepares and writes back
  std::vector<BodyEntry*> flyers;           // free fliers nothing changed, moved in one pass
  FlightArrays flight;                      // ... and those of them that fly in the arrays
  uint64_t flightStep = 0;                  // the world's step the arrays last flew in
  std::vector<BodyEntry*> landed;           // fliers that came to rest in this step's pass
  // Entries that left, linked through nextFree: reused once the step that may still report them
  // is over.
  BodyEntry* deadBodies = nullptr;
  BodyEntry* freeBodies = nullptr;
  ColliderEntry* deadColliders = nullptr;
  ColliderEntry* freeColliders = nullptr;
  uint64_t nextId = 1;
  uint64_t stepCount = 0;
  bool scanned = false;
  uint64_t layersVersion = ~0ull;
  Vec3 appliedGravity{NAN};

  std::vector<TouchRecord> touching, previous, fresh;
  std::vector<ColliderEntry*> freshStatics;
  // The parent whose world pose WritePose keeps, and the version of its chain it was read at.
  const SceneObject* writeParent = nullptr;
  uint64_t writeParentVersion = 0;
  // The parent whose world pose SyncBodyPose keeps while it reads the changed bodies.
  const SceneObject* keptParent = nullptr;
  uint64_t keptParentVersion = 0, keptParentHash = 0;
  Trs keptParentTrs;
  Trs writeParentTrs;
  Quat writeParentInverse{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 writeParentInverseScale{1.0f};

  Impl(BulletPhysics& s, World& w) : self(s), world(w) {
    filter.layers = &self.layers_;
    dyn.getPairCache()->setOverlapFilterCallback(&filter);
    // Static objects are moved by us only; we refresh their bounds when they move.
    dyn.setForceUpdateAllAabbs(false);
    dyn.setGravity(btVector3(0, 0, 0));
    // The contact lists take turns from step to step; room for a busy scene's contacts from the
    // start, so neither grows on its own later.
    touching.reserve(256);
    previous.reserve(256);
    fresh.reserve(256);
    landed.reserve(256);
    // Room for several walls' cubes changed in one step (smashed, or retired out of view together).
    flight.Reserve(2048);
    stepBodies.reserve(4096);
    dirtyBodies.reserve(4096);
    // The tree of resting objects is rebalanced one leaf per step rather than a hundredth of it:
    // with thousands of wall cubes joining as a level goes on, the full rate costs more per step
    // than everything else the tree does.
    broadphase.m_fupdates = 0;
  }

  ~Impl() {
    // The scene may outlive this backend: it gets every pose it is owed.
    while (!flight.empty()) LeaveFlight(flight.entry.back());
    for (BodyEntry* b : bodies)
      if (b->rb && b->inWorld) dyn.removeRigidBody(b->rb);
    for (ColliderEntry* c : colliders)
      if (c->co && c->inWorld) dyn.removeCollisionObject(c->co);
    // The scene may outlive this backend: its objects and components forget it.
    for (BodyEntry* b : bodies) Unlink(b);
    for (BodyEntry* b : waitingBodies) Unlink(b);
    for (ColliderEntry* c : colliders) Unlink(c);
    for (SceneObject* o : changedObjects)
      if (o) o->physicsLinks().queued = false;
    for (auto* list : {&bodies, &waitingBodies})
      for (BodyEntry* b : *list) FreeBody(b);
    for (ColliderEntry* c : colliders) FreeCollider(c);
    for (BodyEntry* list : {deadBodies, freeBodies})
      while (BodyEntry* b = list) {
        list = b->nextFree;
        FreeBody(b);
      }
    for (ColliderEntry* list : {deadColliders, freeColliders})
      while (ColliderEntry* c = list) {
        list = c->nextFree;
        FreeCollider(c);
      }
  }

  static void FreeBody(BodyEntry* b) {
    delete b->rb;
    delete b->compound;
    delete b;
  }
  static void FreeCollider(ColliderEntry* c) {
    delete c->co;
    delete c;
  }

  // ---- what changed ----------------------------------------------------------------------------

  void MarkBody(BodyEntry* b) {
    if (b->flightIndex != SIZE_MAX) LeaveFlight(b);  // the general path takes it from here
    if (b->dirty || !b->alive || b->waiting) return;
    b->dirty = true;
    dirtyBodies.push_back(b);
  }

  void MarkCollider(ColliderEntry* c) {
    if (c->dirty || !c->alive) return;
    c->dirty = true;
    dirtyColliders.push_back(c);
  }

  // Everything held by o and its descendants is read again.
  void MarkSubtree(SceneObject* o, bool resolveOwners) {
    const SceneObject::PhysicsLinks& links = o->physicsLinks();
    if (links.below == 0) return;
    if (links.own) {
      if (links.body) MarkBody(static_cast<BodyEntry*>(links.body));
      for (ColliderEntry* c = FirstCollider(o); c; c = c->nextOnObject) {
        if (resolveOwners) c->resolved = false;
        MarkCollider(c);
      }
    }
    if (links.below > links.own)
      for (SceneObject* child : o->children()) MarkSubtree(child, resolveOwners);
  }

  static ColliderEntry* FirstCollider(const SceneObject* o) {
    return static_cast<ColliderEntry*>(o->physicsLinks().colliders);
  }

  void ObjectChanged(SceneObject& o) { changedObjects.push_back(&o); }

  void ObjectGone(SceneObject& o) {
    writeParent = nullptr;  // its address may come back as another object
    for (SceneObject*& q : changedObjects)
      if (q == &o) q = nullptr;
    o.physicsLinks().queued = false;
  }

  void BodyChanged(Rigidbody& body) {
    body.backendLink().queued = false;
    if (auto* b = static_cast<BodyEntry*>(body.backendLink().entry)) MarkBody(b);
  }

  void ColliderChanged(BoxCollider& collider) {
    collider.backendLink().queued = false;
    if (auto* c = static_cast<ColliderEntry*>(collider.backendLink().entry)) MarkCollider(c);
  }

  // ---- joining and leaving --------------------------------------------------------------------

  static void Count(SceneObject* o, int delta) {
    o->physicsLinks().own += uint32_t(delta);
    for (SceneObject* p = o; p; p = p->parent()) p->physicsLinks().below += uint32_t(delta);
  }

  void Unlink(BodyEntry* b) {
    if (!b->body) return;
    b->body->backendLink() = {};
    if (b->object->physicsLinks().body == b) b->object->physicsLinks().body = nullptr;
    Count(b->object, -1);
    b->body = nullptr;
  }

  void Unlink(ColliderEntry* c) {
    if (!c->collider) return;
    c->collider->backendLink() = {};
    ColliderEntry* before = nullptr;
    for (ColliderEntry* at = FirstCollider(c->object); at && at != c; at = at->nextOnObject) before = at;
    if (before)
      before->nextOnObject = c->nextOnObject;
    else
      c->object->physicsLinks().colliders = c->nextOnObject;
    c->nextOnObject = nullptr;
    Count(c->object, -1);
    c->collider = nullptr;
  }

  BodyEntry* NewBody() {
    BodyEntry* b = freeBodies;
    if (!b) return new BodyEntry;
    freeBodies = b->nextFree;
    b->nextFree = nullptr;
    return b;
  }

  ColliderEntry* NewCollider() {
    ColliderEntry* c = freeColliders;
    if (!c) return new ColliderEntry;
    freeColliders = c->nextFree;
    c->nextFree = nullptr;
    return c;
  }

  void AddBody(Rigidbody& body) {
    if (body.backendLink().entry) return;
    BodyEntry* b = NewBody();
    b->body = &body;
    b->object = body.object();
    b->id = nextId++;
    b->tag.kind = Kind::BODY;
    b->tag.body = b;
    body.backendLink() = {&self, b, false};
    Count(b->object, +1);
    SceneObject::PhysicsLinks& links = b->object->physicsLinks();
    if (links.body) {
      world.log().Warning("Rigidbody on '" + b->object->name + "': the object already has a body; this one is ignored");
      b->waiting = true;
      waitingBodies.push_back(b);
      return;
    }
    links.body = b;
    Join(b);
  }

  // The body takes part: the colliders below it look for their body again.
  void Join(BodyEntry* b) {
    b->index = bodies.size();
    bodies.push_back(b);
    MarkBody(b);
    MarkSubtree(b->object, true);
  }

  void RemoveBody(Rigidbody& body) {
    auto* b = static_cast<BodyEntry*>(body.backendLink().entry);
    if (!b) return;
    if (b->flightIndex != SIZE_MAX) LeaveFlight(b);  // its object keeps the pose it flew to
    SceneObject* object = b->object;
    bool primary = !b->waiting;
    Unlink(b);
    b->alive = false;
    b->nextFree = deadBodies;
    deadBodies = b;
    if (!primary) {
      waitingBodies.erase(std::find(waitingBodies.begin(), waitingBodies.end(), b));
      return;
    }
    // Another body left waiting on the same object takes over.
    for (auto it = waitingBodies.begin(); it != waitingBodies.end(); ++it)
      if ((*it)->object == object) {
        BodyEntry* next = *it;
        waitingBodies.erase(it);
        next->waiting = false;
        object->physicsLinks().body = next;
        Join(next);
        break;
      }
    bodies[b->index] = bodies.back();
    bodies[b->index]->index = b->index;
    bodies.pop_back();
    DropGhost(b);
    if (b->rb && b->inWorld) {
      WakeTouching(b->rb);
      dyn.removeRigidBody(b->rb);
      b->inWorld = false;
    }
    // Its colliders are placed anew at the next step; until then they sit out.
    for (ColliderEntry* c : b->triggers) {
      RemoveFromWorld(c);
      c->owner = nullptr;
      c->resolved = false;
      MarkCollider(c);
    }
    for (ColliderEntry* c : b->solids) {
      c->owner = nullptr;
      c->resolved = false;
      MarkCollider(c);
    }
    b->solids.clear();
    b->triggers.clear();
  }

  void AddCollider(BoxCollider& collider) {
    if (collider.backendLink().entry) return;
    ColliderEntry* c = NewCollider();
    c->collider = &collider;
    c->object = collider.object();
    c->id = nextId++;
    c->tag.collider = c;
    c->index = colliders.size();
    colliders.push_back(c);
    collider.backendLink() = {&self, c, false};
    void*& head = c->object->physicsLinks().colliders;
    c->nextOnObject = static_cast<ColliderEntry*>(head);
    head = c;
    Count(c->object, +1);
    MarkCollider(c);
  }

  void RemoveCollider(BoxCollider& collider) {
    auto* c = static_cast<ColliderEntry*>(collider.backendLink().entry);
    if (!c) return;
    Unlink(c);
    RemoveFromWorld(c);
    Detach(c);
    c->alive = false;
    colliders[c->index] = colliders.back();
    colliders[c->index]->index = c->index;
    colliders.pop_back();
    c->nextFree = deadColliders;
    deadColliders = c;
  }

  void ScanScene(SceneObject* o) {
    if (!o->activeInHierarchy()) return;
    for (auto& comp : o->components()) {
      if (!comp->isActiveAndEnabled()) continue;
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get())) AddBody(*rb);
      if (auto* bc = dynamic_cast<BoxCollider*>(comp.get())) AddCollider(*bc);
    }
    for (SceneObject* child : o->children()) ScanScene(child);
  }

  // Entries that left in the last step are free for reuse.
  void Recycle() {
    while (BodyEntry* b = deadBodies) {
      deadBodies = b->nextFree;
      b->Reset();
      b->nextFree = freeBodies;
      freeBodies = b;
    }
    while (ColliderEntry* c = deadColliders) {
      deadColliders = c->nextFree;
      c->Reset();
      c->nextFree = freeColliders;
      freeColliders = c;
    }
  }

  void AddGhost(BodyEntry* b) {
    if (b->ghostIndex != SIZE_MAX) return;
    b->ghostIndex = ghosts.size();
    ghosts.push_back(b);
  }

  void DropGhost(BodyEntry* b) {
    if (b->ghostIndex == SIZE_MAX) return;
    ghosts[b->ghostIndex] = ghosts.back();
    ghosts[b->ghostIndex]->ghostIndex = b->ghostIndex;
    ghosts.pop_back();
    b->ghostIndex = SIZE_MAX;
  }

  // ---- placing colliders -----------------------------------------------------------------------

  void WakeTouching(const btCollisionObject* co) {
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      const btCollisionObject* other = nullptr;
      if (m->getBody0() == co)
        other = m->getBody1();
      else if (m->getBody1() == co)
        other = m->getBody0();
      if (other && !other->isStaticOrKinematicObject()) const_cast<btCollisionObject*>(other)->activate(true);
    }
  }

  void RemoveFromWorld(ColliderEntry* c) {
    c->needsAdd = false;
    if (!c->co || !c->inWorld) return;
    WakeTouching(c->co);
    dyn.removeCollisionObject(c->co);
    c->inWorld = false;
  }

  // Takes the collider out of its body, if it has one.
  void Detach(ColliderEntry* c) {
    BodyEntry* b = c->owner;
    if (!b) return;
    auto& list = c->trigger ? b->triggers : b->solids;
    auto it = std::find(list.begin(), list.end(), c);
    if (it != list.end()) list.erase(it);
    if (!c->trigger) b->rebuild = true;
    MarkBody(b);
    c->owner = nullptr;
  }

  BodyEntry* FindOwner(const SceneObject* o) const {
    for (; o; o = o->parent()) {
      auto* b = static_cast<BodyEntry*>(o->physicsLinks().body);
      if (b && b->alive) return b;
    }
    return nullptr;
  }

  void Place(ColliderEntry* c, BodyEntry* owner, bool trigger) {
    if (c->resolved && owner == c->owner && trigger == c->trigger) return;
    RemoveFromWorld(c);
    Detach(c);
    c->resolved = true;
    c->owner = owner;
    c->trigger = trigger;
    c->hasGeometry = false;
    c->collider->SetAttachedRigidbody(owner ? owner->body : nullptr);
    if (owner) {
      auto& list = trigger ? owner->triggers : owner->solids;
      auto at = std::lower_bound(list.begin(), list.end(), c,
                                 [](const ColliderEntry* x, const ColliderEntry* y) { return x->id < y->id; });
      list.insert(at, c);
      if (!trigger) owner->rebuild = true;
      MarkBody(owner);
    }
    if (c->OwnObject()) {
      if (!c->co) c->co = new btCollisionObject;
      c->co->setCollisionShape(&c->shape);
      c->co->setUserPointer(&c->tag);
      int flags = btCollisionObject::CF_STATIC_OBJECT;
      if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
      c->co->setCollisionFlags(flags);
      c->tag.kind = owner ? Kind::BODY_TRIGGER : (trigger ? Kind::STATIC_TRIGGER : Kind::STATIC_SOLID);
      c->tag.body = owner;
      c->needsAdd = true;
      pendingAdds.push_back(c);
    }
  }

  int CheckedLayer(const SceneObject* o, bool& warned) {
    int layer = o->layer();
    if (!PhysicsLayers::IsValid(layer)) {
      if (!warned)
        world.log().Error("physics: layer " + std::to_string(layer) + " of '" + o->name +
                          "' is outside 0..31; it collides with nothing");
      warned = true;
    } else {
      warned = false;
    }
    return layer;
  }

  Geometry ComputeGeometry(ColliderEntry* c, uint64_t& hash, bool& chainOk) {
    const BoxCollider& bc = *c->collider;
    Geometry g;
    if (c->owner) {
      Trs rel;
      chainOk = RelativeTrs(c->object, c->owner->object, rel, hash);
      if (!chainOk) return g;
      Vec3 scale = c->owner->trs.s * rel.s;
      g.center = c->owner->trs.s * rel.p + rel.r * (scale * bc.center());
      g.rot = rel.r;
      g.half = glm::abs(scale * bc.size()) * 0.5f;
    } else {
      chainOk = true;
      Trs w = WorldTrs(c->object, hash);
      g.center = w.p + w.r * (w.s * bc.center());
      g.rot = w.r;
      g.half = glm::abs(w.s * bc.size()) * 0.5f;
    }
    return g;
  }

  // A body's solids share its object's layer; an object of its own has its own.
  void SyncColliderLayer(ColliderEntry* c) {
    int layer = CheckedLayer(c->object, c->layerWarned);
    if (layer == c->tag.layer) return;
    c->tag.layer = layer;
    if (c->inWorld) {
      WakeTouching(c->co);
      dyn.refreshBroadphaseProxy(c->co);
      MarkFresh(c);
    }
  }

  void SyncCollider(ColliderEntry* c) {
    BoxCollider& bc = *c->collider;
    if (!c->resolved || bc.isTrigger() != c->trigger) Place(c, FindOwner(c->object), bc.isTrigger());
    // Nothing it depends on changed: its object's chain of transforms (its body's object is on that
    // chain), its box, its placement.
    uint64_t version = c->object->transformChainVersion();
    if (c->hasGeometry && version == c->geometryVersion && bc.center() == c->geometryCenter && bc.size() == c->geometrySize) {
      if (c->OwnObject()) SyncColliderLayer(c);
      return;
    }
    uint64_t hash = 0;
    bool chainOk = false;
    Geometry g = ComputeGeometry(c, hash, chainOk);
    if (!chainOk || hash != c->chainHash) {
      // Re-parented: the body it rides on may have changed.
      Place(c, FindOwner(c->object), bc.isTrigger());
      g = ComputeGeometry(c, hash, chainOk);
      c->chainHash = hash;
    }
    if (c->OwnObject()) SyncColliderLayer(c);
    c->geometryVersion = version;
    c->geometryCenter = bc.center();
    c->geometrySize = bc.size();
    if (c->hasGeometry && g == c->geometry) return;
    bool halfChanged = !c->hasGeometry || g.half != c->geometry.half;
    c->geometry = g;
    c->hasGeometry = true;
    if (halfChanged) SetBoxHalfExtents(c->shape, g.half);
    if (c->owner && !c->trigger) {
      c->owner->geometryChanged = true;
      MarkBody(c->owner);
    } else if (c->owner) {
      if (c->inWorld && halfChanged) dyn.updateSingleAabb(c->co);
      c->owner->triggersDirty = true;  // its pose follows the body's later in the step
      MarkBody(c->owner);
    } else if (c->co) {
      c->co->setWorldTransform(MakeTransform(g.center, g.rot));
      if (c->inWorld) {
        WakeTouching(c->co);
        dyn.updateSingleAabb(c->co);
        MarkFresh(c);
      }
    }
  }
  // ---- bodies ----------------------------------------------------------------------------------

  btVector3 LinearFactor(const RigidbodyState& s) const {
    using C = RigidbodyConstraints;
    return btVector3(HasAny(s.constraints, C::FREEZE_POSITION_X) ? 0 : 1, HasAny(s.constraints, C::FREEZE_POSITION_Y) ? 0 : 1,
                     HasAny(s.constraints, C::FREEZE_POSITION_Z) ? 0 : 1);
  }
  btVector3 AngularFactor(const RigidbodyState& s) const {
    using C = RigidbodyConstraints;
    return btVector3(HasAny(s.constraints, C::FREEZE_ROTATION_X) ? 0 : 1, HasAny(s.constraints, C::FREEZE_ROTATION_Y) ? 0 : 1,
                     HasAny(s.constraints, C::FREEZE_ROTATION_Z) ? 0 : 1);
  }

  bool WantsCompound(const BodyEntry* b) const {
    if (b->solids.size() != 1) return b->solids.size() > 1;
    const ColliderEntry* c = b->solids[0];
    return c->object != b->object || c->geometry.center != Vec3(0.0f) || c->geometry.rot != QuatIdentity();
  }

  btVector3 Inertia(BodyEntry* b, float mass) {
    btVector3 inertia(0, 0, 0);
    if (b->hasSolids) {
      b->rb->getCollisionShape()->calculateLocalInertia(mass, inertia);
    } else {
      // A body of triggers only still turns; give it the inertia of its first box, or a unit cube.
      Vec3 h = b->triggers.empty() ? Vec3(0.5f) : glm::max(b->triggers[0]->geometry.half, Vec3(MIN_HALF_EXTENT));
      btBoxShape box(ToBt(h));
      box.calculateLocalInertia(mass, inertia);
    }
    return inertia;
  }

  void FillCompound(BodyEntry* b) {
    for (int i = b->compound->getNumChildShapes(); i-- > 0;) b->compound->removeChildShapeByIndex(i);
    for (ColliderEntry* c : b->solids) b->compound->addChildShape(MakeTransform(c->geometry.center, c->geometry.rot), &c->shape);
  }

  void ApplyMass(BodyEntry* b) {
    const RigidbodyState& s = b->body->state();
    if (b->kinematic || b->frozen) {
      b->rb->setMassProps(0, btVector3(0, 0, 0));
      // No mass marks a body static; a kinematic one is moved, so it stays among the moving bodies.
      if (b->kinematic) b->rb->setCollisionFlags(b->rb->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    } else {
      b->rb->setMassProps(s.mass, Inertia(b, s.mass));
    }
    b->rb->updateInertiaTensor();
  }

  void RebuildBody(BodyEntry* b) {
    const RigidbodyState& s = b->body->state();
    if (b->inWorld) {
      dyn.removeRigidBody(b->rb);
      b->inWorld = false;
    }
    b->kinematic = s.isKinematic;
    b->frozen = WantsFrozen(s);
    bool wasDetached = b->detached;
    b->detached = WantsDetached(b);
    b->hasSolids = !b->solids.empty();
    b->usesCompound = WantsCompound(b);
    btCollisionShape* shape = &emptyShape;
    if (b->usesCompound) {
      if (!b->compound) b->compound = new btCompoundShape(false, int(b->solids.size()));
      FillCompound(b);
      shape = b->compound;
    } else if (b->hasSolids) {
      shape = &b->solids[0]->shape;
    }
    b->rb->setCollisionShape(shape);
    int flags = b->rb->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b->kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b->frozen) flags |= btCollisionObject::CF_STATIC_OBJECT;
    b->rb->setCollisionFlags(flags);
    btTransform t = MakeTransform(b->seen ? b->seenPosition : b->trs.p, b->seen ? b->seenRotation : b->trs.r);
    if (!b->seen || wasDetached) {  // a free flier's Bullet body kept no pose
      b->rb->setWorldTransform(t);
      b->rb->setInterpolationWorldTransform(t);
    }
    // On the pose it has now: the inertia in the world follows it. A body held still and out of
    // Bullet's world (a standing wall's cube, a retired one) moves under no mass: its mass and
    // settings are applied when it is let go, as every change of those rebuilds it.
    if (!Parked(b)) ApplyMass(b);
    if (!b->detached) {
      dyn.addRigidBody(b->rb);
      b->inWorld = true;
    }
    if (b->detached && !b->frozen)
      AddGhost(b);
    else
      DropGhost(b);
    if (b->frozen) {
      b->rb->setLinearVelocity(btVector3(0, 0, 0));
      b->rb->setAngularVelocity(btVector3(0, 0, 0));
      b->rb->forceActivationState(ISLAND_SLEEPING);
      if (b->inWorld) WakeTouching(b->rb);
    } else {
      b->rb->forceActivationState(b->kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
      b->rb->activate(true);
    }
    b->built = true;
    b->rebuild = false;
    b->geometryChanged = false;
    b->triggersDirty = true;
  }

  // massApplied: the body was just rebuilt, its mass and inertia applied on the pose it has.
  void ApplySettings(BodyEntry* b, bool massApplied) {
    const RigidbodyState& s = b->body->state();
    if (!massApplied) ApplyMass(b);
    btVector3 lf = LinearFactor(s), af = AngularFactor(s);
    b->rb->setLinearFactor(lf);
    b->rb->setAngularFactor(af);
    b->rb->setLinearVelocity(b->rb->getLinearVelocity() * lf);
    b->rb->setAngularVelocity(b->rb->getAngularVelocity() * af);
    Vec3 g = self.gravity_;
    b->rb->setGravity(s.useGravity && !b->kinematic ? ToBt(g) : btVector3(0, 0, 0));
    b->settingsVersion = s.settingsVersion;
  }

  static bool Parked(const BodyEntry* b) { return b->frozen && b->detached; }

  static bool WantsFrozen(const RigidbodyState& s) {
    return !s.isKinematic && s.constraints == RigidbodyConstraints::FREEZE_ALL && !s.hasMovePosition && !s.hasMoveRotation;
  }

  // A body that can touch nothing itself stays out of Bullet's world: one whose layer collides
  // with no layer and that carries no triggers (which have layers of their own), and one held
  // still in every axis without solids (its triggers are objects of their own, placed from its
  // pose), such as each cube of a standing wall.
  bool WantsDetached(const BodyEntry* b) const {
    const RigidbodyState& s = b->body->state();
    if (s.isKinematic) return false;
    if (WantsFrozen(s) && b->solids.empty()) return true;
    return b->triggers.empty() && self.layers_.CollisionMask(b->layer) == 0;
  }

  // The world pose of o from its parent's, which is kept from one call to the next while the
  // scene is read for a step (the bodies of one wall come one after another): nothing is moved or
  // destroyed meanwhile, and what writes its pose only when read never has children.
  Trs WorldTrsAfterParent(const SceneObject* o, uint64_t& hash) {
    const SceneObject* parent = o->parent();
    if (!parent) return WorldTrs(o, hash);
    const uint64_t version = parent->transformChainVersion();
    if (parent != keptParent || version != keptParentVersion) {
      keptParentTrs = WorldTrs(parent, keptParentHash);
      keptParent = parent;
      keptParentVersion = version;
    }
    hash = Mix(keptParentHash, o);
    return ComposeLocal(keptParentTrs, o);
  }

  void SyncBodyPose(BodyEntry* b) {
    // Only what moved (the object or a parent) needs its pose worked out again.
    uint64_t version = b->object->transformChainVersion();
    if (version != b->trsVersion) {
      uint64_t hash = 0;
      b->trs = WorldTrsAfterParent(b->object, hash);
      b->trsVersion = version;
    }
    b->layer = CheckedLayer(b->object, b->layerWarned);
  }

  // A body nothing changed since the last step: only its own motion goes on (drag on an awake one).
  void PrepareQuietBody(BodyEntry* b, float dt) {
    b->moveVelocity = b->moveAngular = Vec3(0.0f);
    b->kinematicMoved = false;
    if (b->frozen) {
      b->stepVelocity = Vec3(0.0f);
      return;
    }
    if (b->kinematic) return;
    btRigidBody* rb = b->rb;
    Vec3 v = FromBt(rb->getLinearVelocity());
    if (!rb->isActive()) {
      b->stepVelocity = v;
      return;
    }
    const RigidbodyState& s = b->body->state();
    if (s.drag > 0 || s.angularDrag > 0) {
      Vec3 w = FromBt(rb->getAngularVelocity());
      if (s.drag > 0) v /= 1.0f + s.drag * dt;
      if (s.angularDrag > 0) w /= 1.0f + s.angularDrag * dt;
      rb->setLinearVelocity(ToBt(v));
      rb->setAngularVelocity(ToBt(w));
    }
    b->ownVelocity = v;
    b->stepVelocity = v;
  }

  void PrepareBody(BodyEntry* b, float dt) {
    if (!b->changed && b->built && !b->rebuild && !b->geometryChanged) {
      PrepareQuietBody(b, dt);
      return;
    }
    RigidbodyState& s = b->body->state();
    if (!b->rbReady) {
      btRigidBody::btRigidBodyConstructionInfo info(s.mass, nullptr, &emptyShape, btVector3(1, 1, 1));
      info.m_linearSleepingThreshold = SLEEP_LINEAR;
      info.m_angularSleepingThreshold = SLEEP_ANGULAR;
      if (b->rb) {
        // A body left over from an earlier entry: made anew in place.
        b->rb->~btRigidBody();
        new (b->rb) btRigidBody(info);
      } else {
        b->rb = new btRigidBody(info);
      }
      b->rbReady = true;
      b->rb->setUserPointer(&b->tag);
      b->rb->setFlags(b->rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      b->rb->setLinearVelocity(ToBt(s.velocity));
      b->rb->setAngularVelocity(ToBt(s.angularVelocity));
      b->rebuild = true;
      b->settingsVersion = ~0u;
    }
    if (s.isKinematic != b->kinematic || WantsFrozen(s) != b->frozen || WantsDetached(b) != b->detached) b->rebuild = true;
    bool massApplied = false;
    if (b->rebuild || (b->geometryChanged && WantsCompound(b) != b->usesCompound)) {
      b->tag.layer = b->layer;
      RebuildBody(b);
      b->settingsVersion = ~0u;
      massApplied = true;
    } else if (b->geometryChanged) {
      if (b->usesCompound) {
        for (int i = 0; i < int(b->solids.size()); ++i) {
          const Geometry& g = b->solids[size_t(i)]->geometry;
          b->compound->updateChildTransform(i, MakeTransform(g.center, g.rot), false);
        }
        b->compound->recalculateLocalAabb();
      }
      if (!b->frozen)
        b->rb->activate(true);
      else if (b->inWorld)
        dyn.updateSingleAabb(b->rb);
      b->settingsVersion = ~0u;  // inertia follows the new shape
      b->geometryChanged = false;
    }
    if (b->layer != b->tag.layer) {
      b->tag.layer = b->layer;
      if (b->inWorld) dyn.refreshBroadphaseProxy(b->rb);
      if (!b->frozen)
        b->rb->activate(true);
      else if (b->inWorld)
        WakeTouching(b->rb);
    }
    if (b->settingsVersion != s.settingsVersion && !Parked(b)) ApplySettings(b, massApplied);

    // A free flier's Bullet body is brought to its pose for what needs it: moves, turning pushes.
    if (b->detached && (s.hasMovePosition || s.hasMoveRotation || s.hasPushes)) {
      btTransform t = MakeTransform(b->seenPosition, b->seenRotation);
      b->rb->setWorldTransform(t);
      b->rb->setInterpolationWorldTransform(t);
      b->rb->updateInertiaTensor();
    }
    // Pose: the game moved the object (or it is new) when its transform is not what we left.
    if (!b->seen || b->trs.p != b->seenPosition || b->trs.r != b->seenRotation) {
      const btTransform placed = MakeTransform(b->trs.p, glm::normalize(b->trs.r));
      b->rb->setWorldTransform(placed);
      b->rb->setInterpolationWorldTransform(placed);
      b->rb->updateInertiaTensor();
      if (!b->frozen) {
        b->rb->activate(true);
      } else if (b->inWorld) {
        // Static objects get fresh bounds only when we ask.
        dyn.updateSingleAabb(b->rb);
        WakeTouching(b->rb);
      }
      b->seenPosition = b->trs.p;
      b->seenRotation = b->trs.r;
      b->seen = true;
      b->triggersDirty = true;
    }

    const btTransform& current = b->rb->getWorldTransform();  // read only where a move needs it
    if (s.sleepRequested) {
      s.sleepRequested = false;
      s.wakeRequested = false;
      if (!b->kinematic) {
        b->rb->setLinearVelocity(btVector3(0, 0, 0));
        b->rb->setAngularVelocity(btVector3(0, 0, 0));
        b->rb->setActivationState(ISLAND_SLEEPING);
      }
    }
    if (s.wakeRequested) {
      if (!b->frozen) b->rb->activate(true);
      s.wakeRequested = false;
    }

    b->moveVelocity = b->moveAngular = Vec3(0.0f);
    b->kinematicMoved = false;
    if (b->frozen) {
      // Every axis is held: pushes and velocities have nothing to act on.
      s.ClearPushes();
      s.velocitySet = s.angularVelocitySet = false;
      s.sleepRequested = s.wakeRequested = false;
      b->stepVelocity = Vec3(0.0f);
      return;
    }
    if (b->kinematic) {
      s.ClearPushes();
      s.velocitySet = s.angularVelocitySet = false;
      if (s.hasMovePosition || s.hasMoveRotation) {
        Vec3 p = s.hasMovePosition ? s.movePosition : FromBt(current.getOrigin());
        Quat q = s.hasMoveRotation ? s.moveRotation : FromBt(current.getRotation());
        // The interpolation pose stays where it was, so the step gives the body that speed.
        b->rb->setWorldTransform(MakeTransform(p, q));
        b->kinematicMoved = true;
      }
      s.hasMovePosition = s.hasMoveRotation = false;
      return;
    }

    // A sleeping body nobody touched stays as it is.
    if (!b->rb->isActive() && !s.velocitySet && !s.angularVelocitySet && !s.hasPushes && !s.hasMovePosition &&
        !s.hasMoveRotation) {
      b->stepVelocity = FromBt(b->rb->getLinearVelocity());
      return;
    }
    btVector3 lf = b->rb->getLinearFactor(), af = b->rb->getAngularFactor();
    Vec3 v = FromBt(b->rb->getLinearVelocity());
    Vec3 w = FromBt(b->rb->getAngularVelocity());
    if (s.velocitySet) v = s.velocity * FromBt(lf);
    if (s.angularVelocitySet) w = s.angularVelocity * FromBt(af);
    s.velocitySet = s.angularVelocitySet = false;
    if (s.hasPushes) {
      Vec3 dv = (s.force * dt + s.impulse) / s.mass + s.acceleration * dt + s.velocityChange;
      v += dv * FromBt(lf);
      btVector3 angularImpulse = ToBt(s.torque * dt + s.torqueImpulse);
      Vec3 dw = FromBt(b->rb->getInvInertiaTensorWorld() * angularImpulse) + s.angularAcceleration * dt + s.angularVelocityChange;
      w += dw * FromBt(af);
      s.ClearPushes();
    }
    if (s.drag > 0) v /= 1.0f + s.drag * dt;
    if (s.angularDrag > 0) w /= 1.0f + s.angularDrag * dt;
    b->ownVelocity = v;
    if (s.hasMovePosition) b->moveVelocity = (s.movePosition - FromBt(current.getOrigin())) / dt;
    if (s.hasMoveRotation) {
      Quat q = FromBt(current.getRotation());
      Quat d = s.moveRotation * glm::inverse(q);
      if (d.w < 0) d = -d;  // the short way round
      float sinHalf = glm::length(Vec3(d.x, d.y, d.z));
      if (sinHalf > 1e-7f) {
        float angle = 2.0f * std::atan2(sinHalf, d.w);
        b->moveAngular = Vec3(d.x, d.y, d.z) / sinHalf * (angle / dt);
      }
    }
    s.hasMovePosition = s.hasMoveRotation = false;
    b->stepVelocity = v + b->moveVelocity;
    b->rb->setLinearVelocity(ToBt(b->stepVelocity));
    b->rb->setAngularVelocity(ToBt(w + b->moveAngular));
  }

  // Triggers riding on a body follow its pose at the start of the step.
  void PlaceBodyTriggers(BodyEntry* b) {
    if (!b->built) return;
    bool active = b->rb->isActive();
    // A sleeping body that nothing moved leaves its triggers where they are.
    if (!active && b->triggersAwake == active && !b->triggersDirty) return;
    b->triggersAwake = active;
    b->triggersDirty = false;
    const btTransform& bt = b->rb->getWorldTransform();
    for (ColliderEntry* c : b->triggers) {
      if (!c->inWorld) continue;
      btTransform t = bt * MakeTransform(c->geometry.center, c->geometry.rot);
      c->co->forceActivationState(active ? ACTIVE_TAG : ISLAND_SLEEPING);
      if (t == c->lastPose) continue;
      c->co->setWorldTransform(t);
      c->lastPose = t;
      dyn.updateSingleAabb(c->co);
    }
  }

  void AddPending(ColliderEntry* c) {
    if (!c->needsAdd || !c->hasGeometry) return;
    if (c->owner && !c->owner->built) return;
    c->tag.kind = c->owner ? Kind::BODY_TRIGGER : (c->trigger ? Kind::STATIC_TRIGGER : Kind::STATIC_SOLID);
    c->tag.body = c->owner;
    btTransform local = MakeTransform(c->geometry.center, c->geometry.rot);
    if (c->owner) {
      c->lastPose = c->owner->rb->getWorldTransform() * local;
      c->co->setWorldTransform(c->lastPose);
    } else {
      c->co->setWorldTransform(local);
    }
    dyn.addCollisionObject(c->co);
    c->co->forceActivationState(c->owner && c->owner->rb->isActive() ? ACTIVE_TAG : ISLAND_SLEEPING);
    if (c->owner) c->owner->triggersDirty = true;
    c->inWorld = true;
    c->needsAdd = false;
    if (!c->owner) MarkFresh(c);
  }

  // A static collider that appeared, moved or changed layer is tested against sleeping bodies for
  // one step (two sleeping sides are otherwise skipped), and a solid one wakes what it touches.
  void MarkFresh(ColliderEntry* c) {
    if (c->fresh) return;
    c->fresh = true;
    c->co->forceActivationState(ACTIVE_TAG);
    freshStatics.push_back(c);
  }

  void SettleFresh() {
    for (ColliderEntry* c : freshStatics) {
      c->fresh = false;
      if (!c->alive || !c->inWorld || c->owner) continue;
      if (!c->trigger) WakeTouching(c->co);
      c->co->forceActivationState(ISLAND_SLEEPING);
    }
    freshStatics.clear();
  }

  // The bodies this step prepares and writes back: every one that changed, every one Bullet
  // moves (sleeping ones included: a contact may wake them), every free flier that is awake.
  void ListStepBodies() {
    stepBodies.clear();
    ++stepCount;
    auto list = [&](BodyEntry* b) {
      if (!b->alive || b->stepMark == stepCount) return;
      b->stepMark = stepCount;
      b->changed = b->dirty;
      StoreFlight(b);  // the general path works on the Bullet body
      stepBodies.push_back(b);
    };
    for (BodyEntry* b : dirtyBodies) list(b);
    btAlignedObjectArray<btRigidBody*>& moving = dyn.getNonStaticRigidBodies();
    for (int i = 0; i < moving.size(); ++i) list(static_cast<const Tag*>(moving[i]->getUserPointer())->body);
    // Free fliers nothing changed take one pass of their own after the step (prepare, fly, write
    // back), so each is visited once.
    flyers.clear();
    for (BodyEntry* b : ghosts) {
      if (b->stepMark == stepCount) continue;  // changed: prepared with the others
      b->stepMark = stepCount;
      b->changed = false;
      flyers.push_back(b);
    }
  }

  void Prepare(float dt) {
    if (!scanned) {
      scanned = true;
      for (SceneObject* root : world.roots()) ScanScene(root);
    }
    if (layersVersion != self.layers_.version()) {
      layersVersion = self.layers_.version();
      for (BodyEntry* b : bodies) {
        if (b->inWorld) dyn.refreshBroadphaseProxy(b->rb);
        if (b->rb && !b->frozen) b->rb->activate(true);
        MarkBody(b);  // which bodies can touch anything may have changed
      }
      for (ColliderEntry* c : colliders)
        if (c->inWorld) dyn.refreshBroadphaseProxy(c->co);
    }
    if (appliedGravity != self.gravity_) {
      appliedGravity = self.gravity_;
      for (BodyEntry* b : bodies) {
        b->settingsVersion = ~0u;
        MarkBody(b);
      }
    }
    // Objects that moved or changed layer: all they hold is read again.
    for (size_t i = 0; i < changedObjects.size(); ++i)
      if (SceneObject* o = changedObjects[i]) {
        o->physicsLinks().queued = false;
        MarkSubtree(o, false);
      }
    changedObjects.clear();
    keptParent = nullptr;
    for (size_t i = 0; i < dirtyBodies.size(); ++i)
      if (dirtyBodies[i]->alive) SyncBodyPose(dirtyBodies[i]);
    keptParent = nullptr;
    // Colliders may mark their bodies on the way (a new box, a new owner).
    for (size_t i = 0; i < dirtyColliders.size(); ++i) {
      ColliderEntry* c = dirtyColliders[i];
      c->dirty = false;
      if (c->alive) SyncCollider(c);
    }
    dirtyColliders.clear();
    ListStepBodies();
    for (BodyEntry* b : dirtyBodies) b->dirty = false;
    dirtyBodies.clear();
    for (BodyEntry* b : stepBodies) PrepareBody(b, dt);
    size_t kept = 0;
    for (size_t i = 0; i < pendingAdds.size(); ++i) {
      ColliderEntry* c = pendingAdds[i];
      if (!c->alive || !c->needsAdd) continue;
      AddPending(c);
      if (c->needsAdd) pendingAdds[kept++] = c;  // its body is not placed yet
    }
    pendingAdds.resize(kept);
    for (BodyEntry* b : stepBodies)
      if (!b->triggers.empty()) PlaceBodyTriggers(b);
    Recycle();
  }

  // ---- after the step --------------------------------------------------------------------------

  // The friction of what a moved body stands on was given back above with everything else that
  // slowed the move; it acts on the body's own sliding instead, as on a body that only slides, so
  // a moved body that was pushed comes to rest on the floor rather than gliding on for ever.
  Vec3 SupportFriction(const BodyEntry* b, const Vec3& own) {
    Vec3 g = self.gravity_;
    float gl = glm::length(g);
    if (gl <= 0.0f) return own;
    Vec3 up = -g / gl;
    btScalar budget = 0;
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      bool first = m->getBody0() == b->rb;
      if (!first && m->getBody1() != b->rb) continue;
      for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        // m_normalWorldOnB points from body 1 towards body 0.
        Vec3 towardsBody = FromBt(pt.m_normalWorldOnB) * (first ? 1.0f : -1.0f);
        if (glm::dot(towardsBody, up) < 0.7f) continue;  // a wall, not a floor
        budget += pt.m_appliedImpulse * pt.m_combinedFriction;
      }
    }
    if (budget <= 0) return own;
    Vec3 vertical = up * glm::dot(own, up);
    Vec3 slide = own - vertical;
    float length = glm::length(slide);
    float stop = float(budget) / b->body->state().mass;
    return length <= stop ? vertical : vertical + slide * (1.0f - stop / length);
  }

  void WriteBack(BodyEntry* b) {
    if (!b->alive || !b->built) return;
    RigidbodyState& s = b->body->state();
    btRigidBody* rb = b->rb;
    if (b->frozen) {
      s.velocity = s.angularVelocity = Vec3(0.0f);
      s.sleeping = true;
      return;
    }
    if (b->kinematic) {
      b->stepVelocity = FromBt(rb->getLinearVelocity());
      s.velocity = b->stepVelocity;
      s.angularVelocity = FromBt(rb->getAngularVelocity());
      s.sleeping = false;
      if (!b->kinematicMoved) return;
    } else {
      if (!b->flew && !rb->isActive()) {
        s.sleeping = true;
        return;
      }
      s.sleeping = false;
      Vec3 w = FromBt(rb->getLinearVelocity());
      if (b->moveVelocity != Vec3(0.0f)) {
        // The move's own speed goes; what the contacts and gravity did to the body stays, except the
        // part of a contact that only stopped the move (so a body pushed into a wall does not
        // bounce back from it).
        Vec3 u = b->moveVelocity;
        float speed = glm::length(u);
        Vec3 dir = u / speed;
        float along = glm::dot(w - b->ownVelocity - u, dir);
        w -= u;
        if (along < 0) w += dir * std::min(-along, speed);
        w = SupportFriction(b, w);
        rb->setLinearVelocity(ToBt(w));
      }
      if (b->moveAngular != Vec3(0.0f)) rb->setAngularVelocity(rb->getAngularVelocity() - ToBt(b->moveAngular));
      s.velocity = w;
      s.angularVelocity = FromBt(rb->getAngularVelocity());
    }
    Vec3 p;
    Quat q;
    if (b->flew) {
      p = b->flyPosition;
      q = b->flyRotation;
      b->flew = false;
    } else {
      const btTransform& t = rb->getWorldTransform();
      p = FromBt(t.getOrigin());
      q = glm::normalize(FromBt(t.getRotation()));
    }
    WritePose(b, p, q);
  }

  // Puts the body's object at the world pose (p, q) and remembers it as what the next step reads.
  // Where a flier written after its step stood as that step began (world pose), and the step.
  struct StepStart {
    Vec3 position;
    Quat rotation;
    uint64_t step;
  };

  void WritePose(BodyEntry* b, const Vec3& p, const Quat& q, const StepStart* start = nullptr) {
    SceneObject* o = b->object;
    SceneObject* parent = o->parent();
    if (!parent) {
      if (start)
        o->SetSteppedPoseFromPhysics(start->position, start->rotation, p, q, start->step);
      else
        o->SetLocalPoseFromPhysics(p, q);
      b->seenPosition = p;
      b->seenRotation = q;
    } else {
      // Bodies of one wall share a parent; its pose is worked out once for the run of them.
      if (parent != writeParent || parent->transformChainVersion() != writeParentVersion) {
        uint64_t hash = 0;
        writeParentVersion = parent->transformChainVersion();
        writeParentTrs = WorldTrs(parent, hash);
        writeParentInverse = glm::inverse(writeParentTrs.r);
        writeParentInverseScale = Vec3(1.0f) / writeParentTrs.s;
        writeParent = parent;
      }
      const Trs& pt = writeParentTrs;
      if (pt.s.x == 0.0f || pt.s.y == 0.0f || pt.s.z == 0.0f) {
        o->SetPosition(p);
        o->SetRotation(q);
      } else {
        const Quat& inv = writeParentInverse;
        // Both turns are unit quaternions, and so is their product, to rounding.
        const Vec3 local = (inv * (p - pt.p)) * writeParentInverseScale;
        if (start)
          o->SetSteppedPoseFromPhysics((inv * (start->position - pt.p)) * writeParentInverseScale, inv * start->rotation,
                                       local, inv * q, start->step);
        else
          o->SetLocalPoseFromPhysics(local, inv * q);
      }
      if (b->detached) {
        // A free flier is read back only when something changed it; the pose it flew to is near
        // enough (a difference in the last bit only re-places it where it is).
        b->seenPosition = p;
        b->seenRotation = q;
      } else {
        // Exactly what reading the object gives, so a body Bullet moves is never taken as moved
        // by the game.
        Trs now = ComposeLocal(pt, o);
        b->seenPosition = now.p;
        b->seenRotation = now.r;
      }
    }
    // What we wrote is what the next step reads, unless the game moves the object first.
    b->trs.p = b->seenPosition;
    b->trs.r = b->seenRotation;
    // (A free flier is read again only when something changed it, so its chain is not walked.)
    b->trsVersion = b->detached ? ~0ull : o->transformChainVersion();
    if (o->childCount() > 0) writeParent = nullptr;  // a moved parent changes its children's frame
  }

  ColliderEntry* ColliderOf(const Tag& tag, int childIndex) const {
    if (tag.kind != Kind::BODY) return tag.collider;
    const BodyEntry* b = tag.body;
    if (!b->usesCompound) return b->solids.empty() ? nullptr : b->solids[0];
    if (childIndex < 0 || childIndex >= int(b->solids.size())) return nullptr;
    return b->solids[size_t(childIndex)];
  }

  void FindTouching() {
    touching.clear();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      int points = m->getNumContacts();
      if (points == 0) continue;
      auto* ta = static_cast<const Tag*>(m->getBody0()->getUserPointer());
      auto* tb = static_cast<const Tag*>(m->getBody1()->getUserPointer());
      if (!ta || !tb) continue;
      bool trigger = ta->trigger() || tb->trigger();
      btScalar limit = trigger ? btScalar(0) : SOLID_TOUCH;
      int best = -1;
      btScalar bestDistance = limit;
      for (int j = 0; j < points; ++j) {
        btScalar d = m->getContactPoint(j).getDistance();
        if (d < bestDistance) {
          bestDistance = d;
          best = j;
        }
      }
      if (best < 0) continue;
      const btManifoldPoint& pt = m->getContactPoint(best);
      ColliderEntry* a = ColliderOf(*ta, pt.m_index0);
      ColliderEntry* b = ColliderOf(*tb, pt.m_index1);
      if (!a || !b || a == b) continue;
      Vec3 normalToA = FromBt(pt.m_normalWorldOnB);
      Vec3 point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5));
      if (a->id < b->id)
        touching.push_back({a, b, a->id, b->id, trigger, point, normalToA});
      else
        touching.push_back({b, a, b->id, a->id, trigger, point, -normalToA});
    }
    std::sort(touching.begin(), touching.end());
    touching.erase(std::unique(touching.begin(), touching.end(),
                               [](const TouchRecord& x, const TouchRecord& y) { return x.SameKey(y); }),
                   touching.end());
    // The pairs that began: in this step's set and not in the last one's.
    fresh.clear();
    size_t j = 0;
    for (const TouchRecord& r : touching) {
      while (j < previous.size() && previous[j] < r) ++j;
      if (j < previous.size() && previous[j].SameKey(r)) continue;
      fresh.push_back(r);
    }
    previous.swap(touching);
  }

  Vec3 VelocityOf(const ColliderEntry* c) const { return c->owner && c->owner->alive ? c->owner->stepVelocity : Vec3(0.0f); }

  void Deliver(ColliderEntry* own, ColliderEntry* other, bool trigger, const Vec3& point, const Vec3& normal) {
    if (!own->alive || !other->alive) return;
    Contact contact;
    contact.otherObject = other->object;
    contact.otherCollider = other->collider;
    contact.ownCollider = own->collider;
    contact.point = point;
    contact.normal = normal;
    contact.relativeVelocity = VelocityOf(own) - VelocityOf(other);
    SceneObject* bodyObject = own->owner && own->owner->alive ? own->owner->object : nullptr;
    if (trigger)
      own->object->SendTriggerEnter(contact);
    else
      own->object->SendCollisionEnter(contact);
    // The callbacks may have switched things off; a side that left hears no more.
    if (!bodyObject || bodyObject == own->object || !own->alive || !other->alive) return;
    if (trigger)
      bodyObject->SendTriggerEnter(contact);
    else
      bodyObject->SendCollisionEnter(contact);
  }

  void Report() {
    // Callbacks may add or remove colliders; the records stay valid because entries are freed only
    // at the start of the next step.
    for (size_t i = 0; i < fresh.size(); ++i) {
      TouchRecord r = fresh[i];
      Deliver(r.lo, r.hi, r.trigger, r.point, r.normalToLo);
      Deliver(r.hi, r.lo, r.trigger, r.point, -r.normalToLo);
    }
    fresh.clear();
  }

  // The motion of a free flier moves from its Bullet body into the entry, and back.
  void LoadFlight(BodyEntry* b) {
    const btRigidBody* rb = b->rb;
    const RigidbodyState& s = b->body->state();
    b->flyVelocity = FromBt(rb->getLinearVelocity());
    b->flySpin = FromBt(rb->getAngularVelocity());
    b->flyGravity = FromBt(rb->getGravity() * rb->getLinearFactor());
    b->flyDrag = s.drag;
    b->flyAngularDrag = s.angularDrag;
    b->flyRest = rb->getDeactivationTime();
    b->flying = true;
  }

  void StoreFlight(BodyEntry* b) {
    if (!b->flying) return;
    b->flying = false;
    b->rb->setLinearVelocity(ToBt(b->flyVelocity));
    b->rb->setAngularVelocity(ToBt(b->flySpin));
    b->rb->setDeactivationTime(b->flyRest);
  }

  // A body outside Bullet's world flies as Bullet moves a body that touches nothing: gravity,
  // the spin limited to a quarter turn per step, the pose carried along by the exponential map
  // into (p, q), and the time at rest counted as Bullet counts it. True once it has rested long
  // enough to sleep; its motion is then stopped.
  [[gnu::always_inline]] inline bool FlightStep(BodyEntry* b, float dt, Vec3& p, Quat& q) {
    p = b->seenPosition;
    q = b->seenRotation;
    return flight::Step(b->flyVelocity, b->flySpin, b->flyRest, p, q, b->flyGravity, dt, gDeactivationTime);
  }

  // ---- fliers in the flight arrays -------------------------------------------------------------

  // A free flier nothing changed and with nothing below it moves into the arrays, its motion with it.
  bool CanFlyInArrays(const BodyEntry* b) const { return b->object->childCount() == 0; }

  void EnterFlight(BodyEntry* b) {
    if (!b->flying) LoadFlight(b);
    b->flying = false;  // the motion lives in the arrays now
    DropGhost(b);
    b->flightIndex = flight.size();
    flight.Add(b, b->seenPosition, b->seenRotation, b->flyVelocity, b->flySpin, b->flyGravity, b->flyDrag,
               b->flyAngularDrag, b->flyRest);
    b->object->SetPoseDeferred(true);
    b->body->backendLink().deferred = true;
  }

  // Writes flier i's pose and motion to its object and body, if it moved since they were last written.
  void SettleFlier(size_t i) {
    if (!flight.pending[i]) return;
    flight.pending[i] = 0;
    BodyEntry* b = flight.entry[i];
    RigidbodyState& s = b->body->state();
    if (!s.velocitySet) s.velocity = flight.velocity(i);
    if (!s.angularVelocitySet) s.angularVelocity = flight.spin(i);
    s.sleeping = false;
    if (world.services().nothingDrawn) {
      WritePose(b, flight.position(i), flight.rotation(i));  // nobody draws it between two steps
      return;
    }
    const StepStart start{flight.beforePosition(i), flight.beforeRotation(i), flightStep};
    WritePose(b, flight.position(i), flight.rotation(i), &start);
  }

  // Back to a free flier of its own: its pose written, its motion on its Bullet body again.
  void LeaveFlight(BodyEntry* b) {
    size_t i = b->flightIndex;
    SettleFlier(i);
    b->seenPosition = flight.position(i);
    b->seenRotation = flight.rotation(i);
    b->ownVelocity = b->stepVelocity = flight.velocity(i);
    b->rb->setLinearVelocity(ToBt(flight.velocity(i)));
    b->rb->setAngularVelocity(ToBt(flight.spin(i)));
    b->rb->setDeactivationTime(flight.rest(i));
    b->object->SetPoseDeferred(false);
    b->body->backendLink().deferred = false;
    flight.Remove(i);
    b->flightIndex = SIZE_MAX;
    AddGhost(b);
  }

  // One step of every flier in the arrays: drag, gravity, spin and pose, nothing else touched.
  void FlyAll(float dt) {
    const size_t n = flight.size();
    flightStep = world.time().fixedStepCount;
    landed.clear();
    if (n == 0) return;
    flight.KeepBefore();
    std::memset(flight.pending.data(), 1, n);
    float* fields[flight::FIELDS];
    for (int f = 0; f < flight::FIELDS; ++f) fields[f] = flight.Data(f);
    if (flight::StepAll(fields, n, dt, gDeactivationTime, flight.rests.data())) [[unlikely]]
      for (size_t i = 0; i < n; ++i)
        if (flight.rests[i / 4] & (1u << (i % 4))) landed.push_back(flight.entry[i]);
    // At rest long enough: asleep as Bullet would put it, and out of the arrays.
    for (BodyEntry* b : landed) {
      LeaveFlight(b);
      b->body->state().sleeping = true;
      b->rb->setActivationState(ISLAND_SLEEPING);
    }
  }

  // The parent pose kept for writing (writeParent) is checked against its chain's version, so
  // the many reads of one wall's fliers (a wall's cubes retired one by one) work it out once.
  void SettlePose(SceneObject& o) {
    auto* b = static_cast<BodyEntry*>(o.physicsLinks().body);
    if (!b || b->flightIndex == SIZE_MAX) return;
    SettleFlier(b->flightIndex);
  }

  // The fliers of one wall come one after another: its pose is worked out once.
  void SettlePoses() {
    for (size_t i = 0; i < flight.size(); ++i) SettleFlier(i);
  }

  void SettleBelow(SceneObject& o) {
    if (flight.empty()) return;
    const SceneObject::PhysicsLinks& links = o.physicsLinks();
    if (o.poseDeferred()) SettlePose(o);
    if (links.below > links.own)
      for (SceneObject* child : o.children())
        if (child->physicsLinks().below) SettleBelow(*child);
  }

  // A free flier something changed, after the general preparation: its flight on its Bullet body's
  // motion, written back by WriteBack.
  void FlyGhost(BodyEntry* b, float dt) {
    LoadFlight(b);
    bool rests = FlightStep(b, dt, b->flyPosition, b->flyRotation);
    b->flew = true;
    StoreFlight(b);
    if (rests) b->rb->setActivationState(ISLAND_SLEEPING);
  }

  // One step of a free flier nothing changed, all in one visit: its drag, its flight and the
  // write-back, on the motion kept in its entry.
  void Fly(BodyEntry* b, float dt) {
    if (!b->flying) {
      if (!b->rb->isActive()) return;  // at rest
      LoadFlight(b);
    }
    if (b->flyDrag > 0) b->flyVelocity /= 1.0f + b->flyDrag * dt;
    if (b->flyAngularDrag > 0) b->flySpin /= 1.0f + b->flyAngularDrag * dt;
    b->ownVelocity = b->stepVelocity = b->flyVelocity;
    Vec3 p;
    Quat q;
    bool rests = FlightStep(b, dt, p, q);
    RigidbodyState& s = b->body->state();
    s.velocity = b->flyVelocity;
    s.angularVelocity = b->flySpin;
    s.sleeping = rests;
    if (rests) {
      StoreFlight(b);
      b->rb->setActivationState(ISLAND_SLEEPING);
    }
    WritePose(b, p, q);
  }

  void Step(float dt) {
    if (!(dt > 0.0f)) return;
    Prepare(dt);
    dyn.stepSimulation(dt, 0);
    for (BodyEntry* b : stepBodies)
      if (b->alive && b->detached && !b->frozen && b->rb->isActive()) FlyGhost(b, dt);
    SettleFresh();
    writeParent = nullptr;
    for (BodyEntry* b : stepBodies) WriteBack(b);
    for (BodyEntry* b : flyers) {
      if (b->rb->isActive() && CanFlyInArrays(b))
        EnterFlight(b);
      else
        Fly(b, dt);
    }
    FlyAll(dt);
    FindTouching();
    Report();
  }
};

BulletPhysics::BulletPhysics(World& world) {
  InstallBulletMemoryPool();
  impl_ = std::make_unique<Impl>(*this, world);
}
BulletPhysics::~BulletPhysics() = default;

void BulletPhysics::Step(float dt) { impl_->Step(dt); }
void BulletPhysics::AddBody(Rigidbody& body) { impl_->AddBody(body); }
void BulletPhysics::RemoveBody(Rigidbody& body) { impl_->RemoveBody(body); }
void BulletPhysics::AddCollider(BoxCollider& collider) { impl_->AddCollider(collider); }
void BulletPhysics::RemoveCollider(BoxCollider& collider) { impl_->RemoveCollider(collider); }
void BulletPhysics::BodyChanged(Rigidbody& body) { impl_->BodyChanged(body); }
void BulletPhysics::ColliderChanged(BoxCollider& collider) { impl_->ColliderChanged(collider); }
void BulletPhysics::ObjectChanged(SceneObject& object) { impl_->ObjectChanged(object); }
void BulletPhysics::ObjectGone(SceneObject& object) { impl_->ObjectGone(object); }
void BulletPhysics::SettlePose(SceneObject& object) { impl_->SettlePose(object); }
void BulletPhysics::SettlePoses() { impl_->SettlePoses(); }
void BulletPhysics::SettleBelow(SceneObject& object) { impl_->SettleBelow(object); }

int BulletPhysics::bodyCount() const {
  int n = 0;
  for (const BodyEntry* b : impl_->bodies) n += b->built;
  return n;
}

int BulletPhysics::colliderCount() const {
  int n = 0;
  for (const ColliderEntry* c : impl_->colliders) n += c->inWorld || (c->owner && c->owner->built);
  return n;
}

int BulletPhysics::collisionObjectCount() const { return impl_->dyn.getNumCollisionObjects(); }
int BulletPhysics::touchingPairCount() const { return int(impl_->previous.size()); }

std::unique_ptr<PhysicsWorld> CreateBulletPhysics(World& world) { return std::make_unique<BulletPhysics>(world); }
