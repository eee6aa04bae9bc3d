// One headless frame of a busy scene: 2,000 objects with a component each, 500 running tweens and
// 200 routines. Reports the time per frame and the heap allocations per frame once warm.
#include <benchmark/benchmark.h>

#include "CountingMalloc.h"
#include "platform/core/World.h"
#include "platform/services/TweenService.h"

namespace {

struct Spinner : Component {
  float angle = 0;
  void Update() override {
    angle += 90.0f * time().deltaTime;
    object()->SetLocalEulerAngles({0, angle, 0});
  }
  void FixedUpdate() override { angle += 0.001f; }
};

struct Pulser : Component {};

Routine Pulse(SceneObject* o) {
  for (;;) {
    co_await NextFrame{};
    o->SetLocalScale(o->localScale() * 1.0001f);
    co_await Seconds{0.05f};
    co_await NextPhysicsStep{};
  }
}

void BM_Frame(benchmark::State& state) {
  World world;
  world.log().SetStderr(false);
  world.services().tweens = std::make_unique<TweenService>(world);
  world.services().tweens->Start();
  SceneObject* root = world.CreateObject("root");
  std::vector<SceneObject*> objects;
  for (int i = 0; i < 2000; ++i) {
    SceneObject* o = world.CreateObject("o", i % 10 == 0 ? root : objects.empty() ? root : objects[size_t(i / 10) * 10]);
    o->AddComponent<Spinner>();
    objects.push_back(o);
  }
  for (int i = 0; i < 200; ++i) objects[size_t(i)]->AddComponent<Pulser>()->StartRoutine(Pulse(objects[size_t(i)]));
  // Tweens that restart themselves when done keep 500 running at all times.
  TweenService& tweens = *world.services().tweens;
  std::function<void(SceneObject*, bool)> loop = [&](SceneObject* o, bool up) {
    tweens.Scale(o, up ? Vec3(1.2f) : Vec3(1.0f), 0.5f).SetEase(Ease::SINE_IN_OUT).OnComplete([&loop, o, up] {
      loop(o, !up);
    });
  };
  for (int i = 0; i < 500; ++i) loop(objects[size_t(1000 + i)], true);
  for (int i = 0; i < 120; ++i) world.StepFrames(1);  // warm: pools of vectors reach their size

  long allocations = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    gAllocations = 0;
    gCounting = true;
    world.Tick(Time::HEADLESS_FRAME);
    gCounting = false;
    allocations += gAllocations.load();
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(allocations) / double(frames ? frames : 1);
  state.counters["running_tweens"] = double(tweens.runningCount());
  state.counters["running_routines"] = double(world.runningRoutineCount());
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
