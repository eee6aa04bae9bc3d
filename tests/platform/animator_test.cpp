/*
 * Drives an animator through small state machines and checks which state it is in, which callbacks
 * ran and what was logged. Two helpers build the controllers; an Animator component takes one, and
 * stepping the World advances time and evaluates the transitions. Setting a parameter only stores
 * it, so a test sets it, steps a frame and then looks, while Play switches state at once. The
 * fixture collects enter and exit calls in a journal whose order the tests compare. The definition
 * tests hand over broken controllers and check that these are refused with a message.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/World.h"
#include "platform/render/Animator.h"

namespace {

// The bait's kind of set-up: a raised flag starts the jump, the jump runs into the run at its end,
// a trigger from any state plays the finish, which hands over to a closing state.
AnimatorControllerPtr MakeBaitController() {
  auto c = std::make_shared<AnimatorController>();
  c->name = "Bait";
  c->AddBool("Game Start");
  c->AddTrigger("Finish");
  // No default state is named here; the tests find the animator starting in Idle, the state added
  // first.
  c->AddState("Idle", 1.0f, true);
  c->AddState("Bait Start Jump", 0.5f);
  c->AddState("Run", 0.4f, true);
  c->AddState("BaitFinish", 0.5f);
  c->AddState("Transition", 0.25f);
  // A condition without an exit time: the next frame after the flag goes up takes it, however far
  // Idle has run.
  c->AddTransition("Idle", "Bait Start Jump").When("Game Start");
  // Exit time counts in lengths of the state, so 1.0 of a 0.5 s jump is 30 frames at 60 a second.
  // The cross-fade duration is in seconds.
  c->AddTransition("Bait Start Jump", "Run").ExitTime(1.0f).Duration(0.1f);
  c->AddAnyStateTransition("BaitFinish").When("Finish");
  c->AddTransition("BaitFinish", "Transition").ExitTime(1.0f);
  // Needs both: the flag down and the 0.25 s state played to its end.
  c->AddTransition("Transition", "Idle").When("Game Start", false).ExitTime(1.0f);
  return c;
}

// The character's: the trigger "Start" leaves the idle state.
AnimatorControllerPtr MakeCharacterController() {
  // Nothing leads out of Run, so a trigger set there finds no transition to use it up.
  auto c = std::make_shared<AnimatorController>();
  c->name = "Character";
  c->AddTrigger("Start");
  c->AddState("Idle", 1.0f, true);
  c->AddState("Run", 1.0f, true);
  c->AddTransition("Idle", "Run").When("Start");
  return c;
}

struct AnimatorFixture : ::testing::Test {
  World w;
  SceneObject* object = nullptr;
  Animator* anim = nullptr;
  std::vector<std::string> journal;

  void SetUp() override {
    // Warnings go into the capture buffer instead of the console, so a test can search them with
    // Contains.
    w.log().SetStderr(false);
    w.log().SetCapture(true);
    object = w.CreateObject("BaitAnim");
    anim = object->AddComponent<Animator>(MakeBaitController());
    // Registered before the first frame, so the journal also holds the entry into the default
    // state.
    anim->AddStateEnterCallback("", [this](Animator&, const std::string& s) { journal.push_back("enter " + s); });
    anim->AddStateExitCallback("", [this](Animator&, const std::string& s) { journal.push_back("exit " + s); });
  }
  // Steps until the animator is in `state`, at most `limit` frames; the frames taken.
  int FramesUntil(const std::string& state, int limit = 600) {
    // Steps before it looks, so the smallest answer is 1 even when the state is already current.
    // The default limit of 600 frames is ten seconds.
    for (int i = 1; i <= limit; ++i) {
      w.StepFrames(1);
      if (anim->IsInState(state)) return i;
    }
    // Cannot be mistaken for a frame count, since those start at 1.
    return -1;
  }
};

TEST_F(AnimatorFixture, EntersTheDefaultStateOnTheFirstFrame) {
  // Attaching the controller enters no state yet: the name stays blank and no callback runs until
  // a frame is stepped.
  EXPECT_EQ(anim->currentStateName(), "");
  EXPECT_TRUE(journal.empty());
  w.StepFrames(1);
  EXPECT_TRUE(anim->IsInState("Idle"));
  EXPECT_EQ(journal, (std::vector<std::string>{"enter Idle"}));
  w.StepFrames(10);
  EXPECT_EQ(journal.size(), 1u) << "nothing holds, so nothing changes";
}

TEST_F(AnimatorFixture, BoolsDriveTransitionsAndCallbacksRunExitThenEnter) {
  w.StepFrames(1);
  anim->SetBool("Game Start", true);
  EXPECT_TRUE(anim->GetBool("Game Start"));
  EXPECT_TRUE(anim->IsInState("Idle")) << "evaluation waits for the frame";
  w.StepFrames(1);
  EXPECT_TRUE(anim->IsInState("Bait Start Jump"));
  // The old state's exit is reported before the new state's entry, within the same frame.
  EXPECT_EQ(journal, (std::vector<std::string>{"enter Idle", "exit Idle", "enter Bait Start Jump"}));
  EXPECT_TRUE(anim->GetBool("Game Start")) << "a bool is not used up";

  // The identifier and the name reach the same parameter.
  anim->SetBool(Animator::StringToHash("Game Start"), false);
  EXPECT_FALSE(anim->GetBool("Game Start"));
}

TEST_F(AnimatorFixture, ExitTimeWaitsForTheStatesEndAndStartsACrossFade) {
  w.StepFrames(1);
  anim->SetBool("Game Start", true);
  w.StepFrames(1);
  ASSERT_TRUE(anim->IsInState("Bait Start Jump"));
  w.StepFrames(15);
  // 15 frames of 1/60 s are 0.25 s, half of the state's 0.5 s length.
  EXPECT_NEAR(anim->normalizedTime(), 0.5f, 1e-3f) << "a quarter second into a half-second state";
  EXPECT_TRUE(anim->IsInState("Bait Start Jump"));

  int frames = FramesUntil("Run");
  // The 15 frames already stepped leave 15 more; one either way is allowed for rounding in the
  // summed frame times.
  EXPECT_GE(frames, 14);
  EXPECT_LE(frames, 16) << "the jump lasts 0.5 s: 30 frames in all";
  // The target counts as current as soon as the fade begins, and the state being left is then the
  // previous one. The weight climbs towards 1, so just after the start it is still below half.
  EXPECT_TRUE(anim->isInTransition());
  EXPECT_EQ(anim->previousStateName(), "Bait Start Jump");
  EXPECT_LT(anim->transitionWeight(), 0.5f);
  w.StepSeconds(0.12f);
  EXPECT_FALSE(anim->isInTransition()) << "the 0.1 s cross-fade is over";
  EXPECT_EQ(anim->transitionWeight(), 1.0f);
  EXPECT_EQ(journal.back(), "enter Run");
}

TEST_F(AnimatorFixture, ATriggerIsUsedOnceAndClearedByTheTransitionThatTestsIt) {
  w.StepFrames(1);
  // Run has no transition of its own, so only the one from any state can react to the trigger.
  anim->Play("Run");
  anim->SetTrigger("Finish");
  // A trigger is a flag, not a counter: setting it again before a frame adds nothing.
  anim->SetTrigger("Finish");
  EXPECT_TRUE(anim->IsTriggerSet("Finish"));
  w.StepFrames(1);
  EXPECT_TRUE(anim->IsInState("BaitFinish"));
  EXPECT_FALSE(anim->IsTriggerSet("Finish")) << "taken and cleared";
  // 10 frames are about 0.17 s, well inside the 0.5 s finish, so it cannot have handed over to the
  // closing state yet.
  w.StepFrames(10);
  EXPECT_TRUE(anim->IsInState("BaitFinish")) << "setting it twice still plays the finish once";
  int entered = 0;
  // The comparison is worked out first and adds 1 or 0.
  for (const std::string& line : journal) entered += line == "enter BaitFinish";
  EXPECT_EQ(entered, 1);
}

TEST_F(AnimatorFixture, ExitCallbacksOfANamedStateRunWhenItIsLeft) {
  int hidden = 0;
  anim->AddStateExitCallback("BaitFinish", [&](Animator& a, const std::string& s) {
    EXPECT_EQ(&a, anim);
    EXPECT_EQ(s, "BaitFinish");
    ++hidden;
  });
  w.StepFrames(1);
  anim->SetTrigger("Finish");
  w.StepFrames(1);
  // Entering the finish must not run its exit callback; that waits until its 0.5 s have passed.
  EXPECT_EQ(hidden, 0);
  EXPECT_NE(FramesUntil("Transition"), -1);
  EXPECT_EQ(hidden, 1);
  // The general callbacks registered first run first.
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(journal[journal.size() - 2], "exit BaitFinish");
  EXPECT_EQ(journal.back(), "enter Transition");
  EXPECT_NE(FramesUntil("Idle"), -1) << "the flag is down, so the closing state ends in idle";
}

TEST(AnimatorTriggers, AnUnusedTriggerWaitsUntilATransitionTestsItOrItIsReset) {
  World w;
  Animator* anim = w.CreateObject("PlayerAnim")->AddComponent<Animator>(MakeCharacterController());
  w.StepFrames(1);
  anim->SetTrigger("Start");
  w.StepFrames(1);
  ASSERT_TRUE(anim->IsInState("Run"));

  anim->SetTrigger("Start");  // nothing leaves Run on it
  w.StepFrames(5);
  EXPECT_TRUE(anim->IsTriggerSet("Start"));
  // The trigger is still up when Idle, whose transition tests it, becomes current again, so one
  // frame is enough.
  anim->Play("Idle");
  w.StepFrames(1);
  EXPECT_TRUE(anim->IsInState("Run")) << "the waiting trigger fires as soon as it applies";

  anim->Play("Idle");
  anim->SetTrigger("Start");
  // The reset comes before the next frame evaluates anything, so the transition out of Idle never
  // sees the trigger.
  anim->ResetTrigger("Start");
  w.StepFrames(3);
  EXPECT_TRUE(anim->IsInState("Idle"));
}

TEST(AnimatorTriggers, AnyStateReentersItsTargetOnlyWhenAllowed) {
  for (bool allowed : {false, true}) {
    World w;
    auto c = std::make_shared<AnimatorController>();
    c->name = "Hit";
    c->AddTrigger("Hit");
    c->AddState("Idle");
    // Ten seconds long, so Flinch cannot run out during the three frames of the test.
    c->AddState("Flinch", 10.0f);
    // When hands back the stored transition, so the field can be set in the same chain, before the
    // animator gets the definition.
    c->AddAnyStateTransition("Flinch").When("Hit").canTransitionToSelf = allowed;
    Animator* anim = w.CreateObject("a")->AddComponent<Animator>(c);
    int entered = 0;
    anim->AddStateEnterCallback("Flinch", [&](Animator&, const std::string&) { ++entered; });
    w.StepFrames(1);
    anim->SetTrigger("Hit");
    w.StepFrames(1);
    anim->SetTrigger("Hit");
    w.StepFrames(1);
    // The first trigger enters Flinch from Idle in both rounds. The second finds Flinch already
    // current: if allowed it enters again and the count is 2; if not, the count stays 1 and the
    // trigger stays set.
    EXPECT_EQ(entered, allowed ? 2 : 1) << "canTransitionToSelf " << allowed;
    EXPECT_EQ(anim->IsTriggerSet("Hit"), !allowed) << "unused, the trigger waits";
  }
}

TEST_F(AnimatorFixture, ScaledTimeDrivesTheStates) {
  w.StepFrames(1);
  anim->Play("Bait Start Jump");
  w.time().timeScale = 0.0f;
  // 120 frames are two seconds of real time, four times the jump's length. At scale zero they add
  // nothing at all, hence the exact comparison below.
  w.StepFrames(120);
  EXPECT_TRUE(anim->IsInState("Bait Start Jump"));
  EXPECT_EQ(anim->normalizedTime(), 0.0f);
  w.time().timeScale = 2.0f;
  // The limit of 20 lies between the 15 frames needed at double speed and the 30 at normal speed,
  // so ignoring the scale would fail.
  EXPECT_NE(FramesUntil("Run", 20), -1) << "twice as fast, the jump ends in 15 frames";
}

TEST_F(AnimatorFixture, WrongParametersWarnAndChangeNothing) {
  w.StepFrames(1);
  anim->SetBool("Game Strat", true);
  EXPECT_TRUE(w.log().Contains("BaitAnim"));
  // Cleared so that the next search sees only what SetTrigger logs.
  w.log().ClearCaptured();
  anim->SetTrigger("Game Start");  // a bool, not a trigger
  EXPECT_TRUE(w.log().Contains("Game Start"));
  EXPECT_FALSE(anim->GetBool("Game Start"));
  EXPECT_FALSE(anim->GetBool("nothing"));
  w.StepFrames(5);
  EXPECT_TRUE(anim->IsInState("Idle"));
  EXPECT_FALSE(anim->Play("Nowhere"));
}

TEST(AnimatorDefinition, FaultyControllersAreRefusedWithTheirProblemNamed) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*spoil)(AnimatorController&);
    const char* expected;
  };
  // Each entry breaks one rule of an otherwise valid controller. Names are shared between the
  // kinds of parameter, so a bool called Finish clashes with the trigger. An exit time alone is
  // not enough for a transition from any state.
  const Case cases[] = {
      {"no states", [](AnimatorController& c) { c.states.clear(); c.transitions.clear(); }, "has no states"},
      {"twice the same state", [](AnimatorController& c) { c.AddState("Run"); }, "state \"Run\" is defined twice"},
      {"unknown target", [](AnimatorController& c) { c.AddTransition("Run", "Jump").When("Finish"); }, "unknown state \"Jump\""},
      {"unknown source", [](AnimatorController& c) { c.AddTransition("Walk", "Run").When("Finish"); }, "unknown state \"Walk\""},
      {"unknown parameter", [](AnimatorController& c) { c.AddTransition("Run", "Idle").When("Stop"); }, "unknown parameter \"Stop\""},
      {"fires every frame", [](AnimatorController& c) { c.AddTransition("Run", "Idle"); }, "every frame"},
      {"any state without condition", [](AnimatorController& c) { c.AddAnyStateTransition("Idle").ExitTime(0.5f); }, "every frame"},
      {"trigger tested for false", [](AnimatorController& c) { c.AddTransition("Run", "Idle").When("Finish", false); }, "trigger \"Finish\""},
      {"zero length", [](AnimatorController& c) { c.states[0].length = 0.0f; }, "length"},
      {"unknown default", [](AnimatorController& c) { c.defaultState = "Sleep"; }, "default state \"Sleep\""},
      {"twice the same parameter", [](AnimatorController& c) { c.AddBool("Finish"); }, "parameter \"Finish\" is defined twice"},
  };
  for (const Case& c : cases) {
    // Copies a freshly made definition, so the damage of one case cannot reach the next.
    auto def = std::make_shared<AnimatorController>(*MakeBaitController());
    c.spoil(*def);
    std::string problem = def->Validate();
    EXPECT_NE(problem.find("\"Bait\""), std::string::npos) << c.what << ": " << problem;
    EXPECT_NE(problem.find(c.expected), std::string::npos) << c.what << ": " << problem;

    World w;
    w.log().SetStderr(false);
    w.log().SetCapture(true);
    Animator* anim = w.CreateObject("BaitAnim")->AddComponent<Animator>();
    EXPECT_FALSE(anim->SetController(def)) << c.what;
    EXPECT_TRUE(w.log().Contains(c.expected)) << c.what;
    // With the definition refused there are no parameters or states; setting a trigger and
    // stepping must leave the animator without a state.
    anim->SetTrigger("Finish");
    w.StepFrames(2);
    EXPECT_EQ(anim->currentStateName(), "") << c.what;

    // Given to the constructor, the refusal is logged once the animator is attached and wakes.
    w.log().ClearCaptured();
    Animator* early = w.CreateObject("PlayerAnim")->AddComponent<Animator>(def);
    EXPECT_TRUE(w.log().Contains("PlayerAnim")) << c.what;
    EXPECT_TRUE(w.log().Contains(c.expected)) << c.what;
    EXPECT_EQ(early->controller(), nullptr) << c.what;
  }
  // The untouched definition passes, so each refusal above comes from its one change.
  EXPECT_EQ(MakeBaitController()->Validate(), "");
}

TEST(AnimatorDefinition, OneDefinitionServesManyAnimatorsIndependently) {
  World w;
  AnimatorControllerPtr shared = MakeCharacterController();
  Animator* a = w.CreateObject("a")->AddComponent<Animator>(shared);
  Animator* b = w.CreateObject("b")->AddComponent<Animator>(shared);
  w.StepFrames(1);
  // Current state and raised triggers belong to the animator, not to the definition, so this moves
  // only the first of the two.
  a->SetTrigger("Start");
  w.StepFrames(1);
  EXPECT_TRUE(a->IsInState("Run"));
  EXPECT_TRUE(b->IsInState("Idle"));
  EXPECT_FALSE(b->IsTriggerSet("Start"));
}

TEST_F(AnimatorFixture, CallbacksMayAddAndRemoveCallbacksWhileTheyRun) {
  int once = 0, late = 0;
  // Declared ahead of the callback, which holds it by reference: the identifier is assigned after
  // the lambda is built but before a frame calls it.
  int onceId = 0;
  onceId = anim->AddStateEnterCallback("", [&](Animator& a, const std::string&) {
    ++once;
    a.RemoveCallback(onceId);
    a.AddStateEnterCallback("", [&](Animator&, const std::string&) { ++late; });
  });
  w.StepFrames(1);  // enters Idle
  EXPECT_EQ(once, 1);
  EXPECT_EQ(late, 0) << "one added while the callbacks run waits for the next state";
  // Play runs the enter callbacks at once, so the counts can be read without stepping. By now the
  // first callback is gone and the one it added is in the list.
  anim->Play("Run");
  EXPECT_EQ(once, 1) << "it removed itself";
  EXPECT_EQ(late, 1);
}

TEST_F(AnimatorFixture, RebindReturnsToTheDefaultStateAndParameterDefaults) {
  w.StepFrames(1);
  anim->SetBool("Game Start", true);
  anim->SetTrigger("Finish");
  w.StepFrames(1);
  // Afterwards there is no current state until the next frame, as with a newly attached animator.
  // Registered callbacks survive, which the refilled journal shows.
  anim->Rebind();
  EXPECT_EQ(anim->currentStateName(), "");
  EXPECT_FALSE(anim->GetBool("Game Start"));
  EXPECT_FALSE(anim->IsTriggerSet("Finish"));
  journal.clear();
  w.StepFrames(1);
  EXPECT_TRUE(anim->IsInState("Idle"));
  EXPECT_EQ(journal, (std::vector<std::string>{"enter Idle"}));
}

}  // namespace
