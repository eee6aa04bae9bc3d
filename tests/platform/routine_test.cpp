/*
 * Checks when coroutine routines run, by starting them on a component and stepping the world's
 * frames by hand. StartRoutine runs a routine up to its first wait on the spot, and StepFrames
 * carries it on from there, so a test can state the exact frame at which each line must appear.
 * Routines report through references passed as parameters, to the shared trace or to counters in
 * the test, and the count of running routines shows whether one has really ended. Later tests stop
 * routines through deactivation, destruction or their id, then step more frames to show that
 * nothing resumes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/World.h"

namespace {

struct Runner : Component {};

struct RoutineFixture : ::testing::Test {
  std::vector<std::string> trace;
  World world;
  // Members initialise in the order they are declared, so world must stay above runner, whose
  // initialiser already uses it.
  Runner* runner = world.CreateObject("runner")->AddComponent<Runner>();
  void SetUp() override {
    world.log().SetStderr(false);
    world.log().SetCapture(true);
  }
};

TEST_F(RoutineFixture, FrameWaitResumesNextFrameNotTheSameOne) {
  auto r = [](std::vector<std::string>& t, World& w) -> Routine {
    t.push_back("start@" + std::to_string(w.time().frameCount));
    co_await NextFrame{};
    t.push_back("after@" + std::to_string(w.time().frameCount));
  };
  runner->StartRoutine(r(trace, world));
  EXPECT_EQ(trace, (std::vector<std::string>{"start@0"})) << "runs to its first wait at once";
  world.StepFrames(1);
  // The second frame gives a finished routine the chance to run again; the trace must stay at two
  // entries.
  world.StepFrames(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"start@0", "after@1"}));
  EXPECT_EQ(world.runningRoutineCount(), 0);
}

TEST_F(RoutineFixture, SecondsWaitUsesScaledTime) {
  auto r = [](std::vector<std::string>& t, World& w) -> Routine {
    co_await Seconds{0.5f};
    t.push_back(std::to_string(w.time().frameCount));
  };
  runner->StartRoutine(r(trace, world));
  // The expected counts put 60 frames in a second: after 29 frames 29/60 = 0.483 s have passed,
  // still short of 0.5 s, and frame 30 completes it. At a timeScale of 0.5 each frame adds half as
  // much, so the same wait takes 60 frames.
  world.StepFrames(29);
  EXPECT_TRUE(trace.empty());
  world.StepFrames(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"30"}));
  trace.clear();
  world.time().timeScale = 0.5f;
  runner->StartRoutine(r(trace, world));
  world.StepFrames(59);
  EXPECT_TRUE(trace.empty()) << "at half speed half a second of game time takes a real second";
  world.StepFrames(1);
  EXPECT_EQ(trace.size(), 1u);
}

TEST_F(RoutineFixture, PhysicsStepWaitRunsOncePerStep) {
  int steps = 0;
  auto r = [](int& n) -> Routine {
    for (;;) {
      co_await NextPhysicsStep{};
      ++n;
    }
  };
  runner->StartRoutine(r(steps));
  // Sixty frames are one second of game time, and 50 steps in it mean one step per 0.02 s. Some
  // frames therefore hold no physics step, and the routine must not advance in those.
  world.StepFrames(60);
  EXPECT_EQ(steps, 50);
}

TEST_F(RoutineFixture, NestedRoutineRunsInsideItsParent) {
  auto child = [](std::vector<std::string>& t) -> Routine {
    t.push_back("child.begin");
    co_await NextFrame{};
    t.push_back("child.end");
  };
  // The captured child lives in the closure object, not in the coroutine's frame, so parent must
  // be a named local that outlives the routine. A temporary closure would be gone by the first
  // resume.
  auto parent = [child](std::vector<std::string>& t) -> Routine {
    t.push_back("parent.begin");
    co_await child(t);
    t.push_back("parent.end");
  };
  runner->StartRoutine(parent(trace));
  world.StepFrames(2);
  EXPECT_EQ(trace, (std::vector<std::string>{"parent.begin", "child.begin", "child.end", "parent.end"}));
}

// Control passes between a routine and the ones it awaits through the world's loop, not down the
// stack: a parent that awaits many children that end without waiting neither overflows the stack
// nor waits a frame for them, and a child several levels down still waits for its frame.
TEST_F(RoutineFixture, ManyNestedRoutinesRunInOnePassOnAFlatStack) {
  auto leaf = [](int& count) -> Routine {
    ++count;
    // Without a co_return or co_await in its body the lambda would not be a coroutine at all.
    co_return;
  };
  auto waiting = [](int& count) -> Routine {
    co_await NextFrame{};
    ++count;
  };
  auto middle = [waiting](int& count) -> Routine { co_await waiting(count); };
  auto parent = [leaf, middle](int& quick, int& slow, std::vector<std::string>& t, World& w) -> Routine {
    for (int i = 0; i < 200000; ++i) co_await leaf(quick);
    t.push_back("quick@" + std::to_string(w.time().frameCount));
    co_await middle(slow);
    t.push_back("slow@" + std::to_string(w.time().frameCount));
  };
  int quick = 0, slow = 0;
  // All 200000 leaves finish inside this call, which is why the trace says quick@0. The wait two
  // levels down then holds the parent until frame 1.
  runner->StartRoutine(parent(quick, slow, trace, world));
  EXPECT_EQ(quick, 200000);
  EXPECT_EQ(slow, 0);
  world.StepFrames(1);
  EXPECT_EQ(slow, 1);
  EXPECT_EQ(trace, (std::vector<std::string>{"quick@0", "slow@1"}));
  EXPECT_EQ(world.runningRoutineCount(), 0);
}

// Destroying a stopped coroutine must run its locals' destructors.
struct Canary {
  // Points at a counter outside the coroutine, so the count can still be read once the frame is
  // gone. A copied Canary would subtract one without having added one.
  int* alive;
  explicit Canary(int* a) : alive(a) { ++*alive; }
  ~Canary() { --*alive; }
};

TEST_F(RoutineFixture, DeactivationStopsForGoodAndFreesTheFrames) {
  int ticks = 0, alive = 0;
  auto inner = [](int& t, int& a) -> Routine {
    Canary c(&a);
    for (;;) {
      co_await NextFrame{};
      ++t;
    }
  };
  auto outer = [inner](int& t, int& a) -> Routine {
    Canary c(&a);
    co_await inner(t, a);
  };
  runner->StartRoutine(outer(ticks, alive));
  // Both routines have run to their first wait inside StartRoutine, so each has already built its
  // Canary.
  EXPECT_EQ(alive, 2);
  world.StepFrames(3);
  EXPECT_EQ(ticks, 3);
  // No frame is stepped before the next check: the coroutine frames must be freed within this
  // call.
  runner->object()->SetActive(false);
  EXPECT_EQ(alive, 0) << "both the routine and the one it awaited are gone";
  EXPECT_EQ(runner->runningRoutines(), 0);
  runner->object()->SetActive(true);
  world.StepFrames(3);
  EXPECT_EQ(ticks, 3) << "reactivation does not bring a stopped routine back";
}

TEST_F(RoutineFixture, ParentDeactivationAndDestroyStopChildRoutines) {
  SceneObject* parent = world.CreateObject("parent");
  runner->object()->SetParent(parent);
  int ticks = 0;
  auto r = [](int& t) -> Routine {
    for (;;) {
      co_await NextFrame{};
      ++t;
    }
  };
  runner->StartRoutine(r(ticks));
  parent->SetActive(false);
  EXPECT_EQ(world.runningRoutineCount(), 0);
  parent->SetActive(true);
  runner->StartRoutine(r(ticks));
  world.Destroy(parent);
  // The count is read only after a frame has passed, so the test makes no demand on the moment
  // between Destroy and the next step.
  world.StepFrames(1);
  EXPECT_EQ(world.runningRoutineCount(), 0);
}

TEST_F(RoutineFixture, RoutineThatDeactivatesItsOwnObjectStopsAtItsNextWait) {
  int after = 0;
  auto r = [](SceneObject* self, int& a) -> Routine {
    co_await NextFrame{};
    // The routine is running here, and C++ allows a coroutine to be destroyed only while it is
    // suspended, so its own deactivation cannot free it on the spot.
    self->SetActive(false);
    co_await NextFrame{};
    ++a;
  };
  runner->StartRoutine(r(runner->object(), after));
  world.StepFrames(5);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(world.runningRoutineCount(), 0);
}

TEST_F(RoutineFixture, StopByIdAndStartOnInactiveObject) {
  int ticks = 0;
  auto r = [](int& t) -> Routine {
    for (;;) {
      co_await NextFrame{};
      ++t;
    }
  };
  RoutineId a = runner->StartRoutine(r(ticks));
  runner->StartRoutine(r(ticks));
  world.StepFrames(1);
  // Two routines share one counter: the first frame adds 2, and after one is stopped the next adds
  // 1, giving 3.
  EXPECT_EQ(ticks, 2);
  runner->StopRoutine(a);
  runner->StopRoutine(a);  // a second stop of the same id is harmless
  world.StepFrames(1);
  EXPECT_EQ(ticks, 3);
  runner->StopAllRoutines();
  runner->object()->SetActive(false);
  // Starting on an inactive object must return an invalid id and leave a log line, rather than
  // fail silently.
  EXPECT_FALSE(runner->StartRoutine(r(ticks)).valid());
  EXPECT_TRUE(world.log().Contains("inactive"));
}

}  // namespace
