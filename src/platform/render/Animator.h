#pragma once
// An animation-state machine on a scene object.
//
// AnimatorController is the definition, a plain struct built in code (the scene builds the
// character's and the bait's) and shared by every animator that uses it: named states, bool and
// trigger parameters, and transitions between states. Each frame, in Update, the animator
// advances the current state's time and then takes at most one transition whose conditions all
// hold: any-state transitions first, then those leaving the current state, each list in the order
// it was defined. Taking a transition clears the triggers it tested (a trigger is used once; one
// no transition tests stays set until it is used or reset), runs the leaving callbacks of the old
// state and then the entering callbacks of the new one, and starts the new state at time 0. The
// transition's duration is only a cross-fade for whoever draws the pose (previousStateName and
// transitionWeight).
//
// The default state is entered, with its callbacks, on the first Update.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

enum class AnimatorParameterType { BOOL, TRIGGER };

struct AnimatorParameterDef {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::BOOL;
  bool defaultValue = false;
};

struct AnimatorStateDef {
  std::string name;
  float length = 1.0f;  // seconds of the state's motion; normalised time 1 is its end
  float speed = 1.0f;
  bool loop = false;
};

// A trigger holds when it is set; a bool holds when it equals value.
struct AnimatorCondition {
  std::string parameter;
  bool value = true;
};

struct AnimatorTransition {
  std::string from;  // empty: from any state
  std::string to;
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1.0f;  // the earliest normalised time of the source state at which it may fire
  float duration = 0.0f;  // seconds of cross-fade
  bool canTransitionToSelf = false;  // any-state transitions only: may restart the state it leads to

  AnimatorTransition& When(std::string parameter, bool value = true) {
    conditions.push_back({std::move(parameter), value});
    return *this;
  }
  AnimatorTransition& ExitTime(float normalizedTime) {
    hasExitTime = true;
    exitTime = normalizedTime;
    return *this;
  }
  AnimatorTransition& Duration(float seconds) {
    duration = seconds;
    return *this;
  }
};

struct AnimatorController {
  std::string name;
  std::vector<AnimatorParameterDef> parameters;
  std::vector<AnimatorStateDef> states;
  std::vector<AnimatorTransition> transitions;
  std::string defaultState;  // empty: the first state

  AnimatorStateDef& AddState(std::string stateName, float length = 1.0f, bool loop = false);
  void AddBool(std::string parameter, bool defaultValue = false);
  void AddTrigger(std::string parameter);
  // The reference is good until the next Add call: chain on it at once.
  AnimatorTransition& AddTransition(std::string from, std::string to);
  AnimatorTransition& AddAnyStateTransition(std::string to);

  // The first problem that would make the definition misbehave, naming the controller and the
  // state, parameter or transition; empty when it is sound.
  std::string Validate() const;
};

using AnimatorControllerPtr = std::shared_ptr<const AnimatorController>;

class Animator final : public Component {
 public:
  using StateCallback = std::function<void(Animator& animator, const std::string& state)>;

  Animator() = default;
  explicit Animator(AnimatorControllerPtr controller) { SetController(std::move(controller)); }

  // A controller that fails Validate is refused with an error in the log (given to the
  // constructor, the error is logged when the animator wakes); the animator then has no states
  // and every call on it is harmless.
  bool SetController(AnimatorControllerPtr controller);
  const AnimatorControllerPtr& controller() const { return controller_; }

  // A parameter's identifier, the same for the same name on every run and platform.
  static int StringToHash(std::string_view name);

  // Unknown parameters and a wrong kind (a bool set as a trigger) log a warning and do nothing.
  void SetBool(std::string_view parameter, bool value);
  void SetBool(int parameterId, bool value);
  bool GetBool(std::string_view parameter) const;
  bool GetBool(int parameterId) const;
  void SetTrigger(std::string_view parameter);
  void SetTrigger(int parameterId);
  void ResetTrigger(std::string_view parameter);
  void ResetTrigger(int parameterId);
  // Whether a trigger is set and waiting to be used.
  bool IsTriggerSet(std::string_view parameter) const;

  // Jumps to a state now, with the leaving and entering callbacks; false for an unknown state.
  bool Play(std::string_view state);
  // Back to the default state and the parameters' defaults, entered afresh on the next Update;
  // no callbacks run for the state that is dropped.
  void Rebind();

  // Empty before the first Update.
  const std::string& currentStateName() const;
  bool IsInState(std::string_view state) const;
  // Seconds in the current state times its speed, over its length; it keeps growing past 1.
  float normalizedTime() const;
  // During a cross-fade: the state being left, and how far the fade is (0 just begun, 1 done).
  bool isInTransition() const { return previous_ >= 0; }
  const std::string& previousStateName() const;
  float transitionWeight() const;

  // Callbacks on entering or leaving the named state, or every state for an empty name. They run
  // in the order they were added; parameters they set are seen at the next evaluation.
  int AddStateEnterCallback(std::string state, StateCallback callback);
  int AddStateExitCallback(std::string state, StateCallback callback);
  void RemoveCallback(int id);

  // Advances by dt seconds and takes at most one transition; Update calls it with scaled time.
  void Evaluate(float dt);
  void Awake() override;
  void Update() override;
  uint8_t FrameCallbacks() const override { return UPDATE; }

 private:
  struct Condition {
    int parameter;
    bool value;
  };
  struct Transition {
    int from;  // -1: any state
    int to;
    std::vector<Condition> conditions;
    bool hasExitTime;
    float exitTime;
    float duration;
    bool canTransitionToSelf;
  };
  struct CallbackEntry {
    int id;
    bool onEnter;
    std::string state;  // empty: every state
    StateCallback fn;
    bool removed = false;
  };

  int FindParameter(int id, AnimatorParameterType type, const char* what) const;
  int FindState(std::string_view name) const;
  bool Holds(const Transition& t) const;
  void Take(const Transition& t);
  void ChangeState(int to, float blendSeconds);
  void Dispatch(bool onEnter, int state);
  int AddCallback(bool onEnter, std::string state, StateCallback callback);

  AnimatorControllerPtr controller_;
  std::string refusal_;  // why a controller given before the animator was attached was refused
  std::vector<int> parameterIds_;  // hashes, one per controller parameter
  std::vector<uint8_t> values_;
  std::vector<Transition> transitions_;  // any-state ones first, then in definition order
  int defaultState_ = -1;

  int current_ = -1;
  int previous_ = -1;
  float stateTime_ = 0.0f;
  float blendTime_ = 0.0f;
  float blendDuration_ = 0.0f;

  std::vector<std::unique_ptr<CallbackEntry>> callbacks_;  // stable while a callback adds one
  int nextCallbackId_ = 1;
  int dispatching_ = 0;
};
