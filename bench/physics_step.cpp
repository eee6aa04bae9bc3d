// One physics step of a level in play: the track's colliders (40 blocks), about 300 triggers (gems,
// wall volumes, fall-off volumes) and a smashed wall of 225 cubes flying apart and falling. The
// same scene is stepped through our layer and by bare Bullet, so the difference is what the layer
// costs (reading the scene, writing poses back, finding and reporting new contacts).
//
// Each iteration is one whole smash cycle of 100 steps (2 s): the wall is put back and smashed
// again outside the timing, then flies for the whole cycle, so every run measures the same flight
// and the figure (per step) and the contact counts do not depend on where a run happens to stop.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Random.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/bullet/BulletPhysics.h"

namespace {

constexpr int BLOCKS = 40;
constexpr float BLOCK_LENGTH = 10.0f;
constexpr int GEMS_PER_BLOCK = 6;
constexpr int WALL_BLOCKS = 20;  // blocks that carry a wall's trigger volume
constexpr int GRID = 15;
constexpr float CELL = 0.2f;
constexpr int CYCLE = 100;
constexpr float DT = 0.02f;
constexpr float SMASH_Z = 5 * BLOCK_LENGTH;
constexpr uint64_t SMASH_SEED = 1;

struct Box {
  Vec3 center, size;
  bool trigger;
};

// The static part of the scene, shared by both versions.
std::vector<Box> StaticBoxes() {
  std::vector<Box> boxes;
  for (int b = 0; b < BLOCKS; ++b) {
    float z = b * BLOCK_LENGTH;
    boxes.push_back({{0, -0.5f, z}, {4, 1, BLOCK_LENGTH}, false});  // the track
    boxes.push_back({{0, -6, z}, {8, 1, BLOCK_LENGTH}, true});      // fall-off volume
    for (int g = 0; g < GEMS_PER_BLOCK; ++g)
      boxes.push_back({{float(g % 3) - 1.0f, 0.8f, z - 4 + 1.5f * float(g)}, {0.5f, 0.5f, 0.5f}, true});
    if (b % 2 == 1) boxes.push_back({{0, 1.5f, z}, {4, 3, 0.3f}, true});  // a wall's pass volume
  }
  return boxes;
}

// The time of one step (the iteration is a whole cycle) and the mean count of pairs per step.
void PerStepCounters(benchmark::State& state, double pairs, const char* name) {
  const double steps = double(state.iterations()) * CYCLE;
  // Seconds per step, printed with a unit prefix (8.4us).
  state.counters["per_step"] = benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters[name] = pairs / steps;
}

Vec3 CellPosition(int i, int j) { return {CELL * float(i) - 1.4f, 2.9f - CELL * float(j), 0.0f}; }

// The pushes of a turbo smash for a cell at local (x, y).
void SmashPush(Random& r, const Vec3& local, Vec3& force, Vec3& torque) {
  float r1 = r.Value(), r2 = r.Value(), r3 = r.Value(), r4 = r.Value(), r5 = r.Value();
  force = {(r1 + 1) * 50 * local.x, std::clamp((r2 + 1) * 400 * local.y, 200.0f, 400.0f), 0};
  torque = {(r3 - 0.5f) * 5, (r4 - 0.5f) * 5, (r5 - 0.5f) * 5};
}

// ---- through our layer --------------------------------------------------------------------------

struct LayerScene {
  World world{1};
  std::vector<SceneObject*> cells;
  SceneObject* wall = nullptr;

  // debrisTouchesNothing: layer 9 collides with no layer, as the game's debris does.
  explicit LayerScene(bool debrisTouchesNothing = false) {
    world.log().SetStderr(false);
    world.SetPhysics(CreateBulletPhysics(world));
    if (debrisTouchesNothing)
      for (int layer = 0; layer < PhysicsLayers::COUNT; ++layer) Physics::Of(world)->layers().IgnoreLayerCollision(9, layer);
    int n = 0;
    std::vector<SceneObject*> blocks;
    for (int b = 0; b < BLOCKS; ++b) {
      SceneObject* block = world.CreateObject("Block");
      block->SetLocalPosition({0, 0, b * BLOCK_LENGTH});
      blocks.push_back(block);
    }
    for (const Box& box : StaticBoxes()) {
      int b = std::clamp(int((box.center.z + BLOCK_LENGTH / 2) / BLOCK_LENGTH), 0, BLOCKS - 1);
      SceneObject* o = world.CreateObject("Part" + std::to_string(n++), blocks[size_t(b)]);
      o->SetLocalPosition(box.center - Vec3(0, 0, b * BLOCK_LENGTH));
      auto* c = o->AddComponent<BoxCollider>();
      c->SetSize(box.size);
      c->SetTrigger(box.trigger);
    }
    wall = world.CreateObject("Wall", blocks[5]);
    for (int i = 0; i < GRID; ++i)
      for (int j = 0; j < GRID; ++j) {
        SceneObject* cell = world.CreateObject("Cell", wall);
        cell->SetLocalPosition(CellPosition(i, j));
        cell->AddComponent<BoxCollider>()->SetSize(Vec3(CELL));
        cell->AddComponent<Rigidbody>();
        cell->SetLayer(9);
        cells.push_back(cell);
      }
    Smash();
  }

  void Smash() {
    Random r(SMASH_SEED);  // every smash the same, so every cycle is the same flight
    for (int k = 0; k < GRID * GRID; ++k) {
      SceneObject* cell = cells[size_t(k)];
      Vec3 local = CellPosition(k / GRID, k % GRID);
      cell->SetLocalPosition(local);
      cell->SetLocalRotation(QuatIdentity());
      auto* rb = cell->GetComponent<Rigidbody>();
      rb->SetVelocity(Vec3(0.0f));
      rb->SetAngularVelocity(Vec3(0.0f));
      Vec3 force, torque;
      SmashPush(r, local, force, torque);
      rb->AddForce(force);
      rb->AddTorque(torque);
    }
  }
};

void BM_LayerStep(benchmark::State& state) {
  LayerScene scene(state.range(0) != 0);
  PhysicsWorld* physics = scene.world.physics();
  for (int i = 0; i < 3 * CYCLE; ++i) {  // warm up: every pool and vector at its working size
    if (i % CYCLE == 0) scene.Smash();
    physics->Step(DT);
  }
  long contacts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Smash();
    state.ResumeTiming();
    for (int step = 0; step < CYCLE; ++step) {
      physics->Step(DT);
      contacts += static_cast<BulletPhysics*>(physics)->touchingPairCount();
    }
  }
  PerStepCounters(state, double(contacts), "contacts");
}
// 0: the debris collides with the track and with itself; 1: it touches nothing, as in the game.
BENCHMARK(BM_LayerStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same track with the wall standing (its cells asleep) and one runner moved every step: the
// fixed cost of a step in which little moves.
void BM_LayerStepRunnerOnly(benchmark::State& state) {
  LayerScene scene;
  for (SceneObject* cell : scene.cells) {
    auto* rb = cell->GetComponent<Rigidbody>();
    rb->state().ClearPushes();
    rb->SetConstraints(RigidbodyConstraints::FREEZE_ALL);
    rb->SetUseGravity(false);
    cell->GetComponent<BoxCollider>()->SetTrigger(true);
  }
  SceneObject* runner = scene.world.CreateObject("Runner");
  runner->SetLocalPosition({0, 0.5f, 0});
  runner->AddComponent<BoxCollider>()->SetSize({0.8f, 1, 0.8f});
  auto* rb = runner->AddComponent<Rigidbody>();
  rb->SetConstraints(RigidbodyConstraints::FREEZE_ROTATION);
  PhysicsWorld* physics = scene.world.physics();
  for (int i = 0; i < 200; ++i) physics->Step(DT);
  for (auto _ : state) {
    if (runner->position().z > (BLOCKS - 1) * BLOCK_LENGTH) rb->SetPosition({0, 0.5f, 0});
    rb->MovePosition(rb->position() + Vec3(0, 0, 10 * DT));
    physics->Step(DT);
  }
}
BENCHMARK(BM_LayerStepRunnerOnly)->Unit(benchmark::kMicrosecond);

// ---- bare Bullet ----------------------------------------------------------------------------------

void SetHalfExtents(btBoxShape& shape, const Vec3& half) {
  float margin = std::min(0.04f, 0.25f * std::min(half.x, std::min(half.y, half.z)));
  shape.setMargin(margin);
  shape.setImplicitShapeDimensions(btVector3(half.x - margin, half.y - margin, half.z - margin));
}

struct BareScene {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btBoxShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> statics;
  std::vector<std::unique_ptr<btRigidBody>> cells;
  btVector3 wallOrigin{0, 0, SMASH_Z};

  BareScene() {
    dyn.setGravity(btVector3(0, -9.81f, 0));
    dyn.setForceUpdateAllAabbs(false);
    for (const Box& box : StaticBoxes()) {
      shapes.push_back(std::make_unique<btBoxShape>(btVector3(1, 1, 1)));
      SetHalfExtents(*shapes.back(), box.size * 0.5f);
      auto co = std::make_unique<btCollisionObject>();
      co->setCollisionShape(shapes.back().get());
      co->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(box.center.x, box.center.y, box.center.z)));
      co->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | (box.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
      dyn.addCollisionObject(co.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
      co->forceActivationState(ISLAND_SLEEPING);
      statics.push_back(std::move(co));
    }
    for (int k = 0; k < GRID * GRID; ++k) {
      shapes.push_back(std::make_unique<btBoxShape>(btVector3(1, 1, 1)));
      SetHalfExtents(*shapes.back(), Vec3(CELL * 0.5f));
      btVector3 inertia;
      shapes.back()->calculateLocalInertia(1, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shapes.back().get(), inertia);
      info.m_linearSleepingThreshold = 0.2f;
      info.m_angularSleepingThreshold = 0.2f;
      cells.push_back(std::make_unique<btRigidBody>(info));
      dyn.addRigidBody(cells.back().get());
    }
    Smash();
  }

  ~BareScene() {
    for (auto& c : cells) dyn.removeRigidBody(c.get());
    for (auto& s : statics) dyn.removeCollisionObject(s.get());
  }

  void Smash() {
    Random random(SMASH_SEED);
    for (int k = 0; k < GRID * GRID; ++k) {
      btRigidBody* rb = cells[size_t(k)].get();
      Vec3 local = CellPosition(k / GRID, k % GRID);
      btTransform t(btQuaternion::getIdentity(), wallOrigin + btVector3(local.x, local.y, local.z));
      rb->setWorldTransform(t);
      rb->setInterpolationWorldTransform(t);
      rb->setLinearVelocity(btVector3(0, 0, 0));
      rb->setAngularVelocity(btVector3(0, 0, 0));
      rb->updateInertiaTensor();
      Vec3 force, torque;
      SmashPush(random, local, force, torque);
      rb->applyCentralImpulse(btVector3(force.x, force.y, force.z) * DT);
      rb->applyTorqueImpulse(btVector3(torque.x, torque.y, torque.z) * DT);
      rb->activate(true);
    }
  }
};

void BM_BareBulletStep(benchmark::State& state) {
  BareScene scene;
  for (int i = 0; i < 3 * CYCLE; ++i) {
    if (i % CYCLE == 0) scene.Smash();
    scene.dyn.stepSimulation(DT, 0);
  }
  long manifolds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Smash();
    state.ResumeTiming();
    for (int step = 0; step < CYCLE; ++step) {
      scene.dyn.stepSimulation(DT, 0);
      manifolds += scene.dispatcher.getNumManifolds();
    }
  }
  PerStepCounters(state, double(manifolds), "manifolds");
}
BENCHMARK(BM_BareBulletStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
