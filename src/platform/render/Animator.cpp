/*
 * Turns a controller's named definition into index-based tables and steps them once per Evaluate.
 * SetController validates the definition first, then replaces state and parameter names with
 * indices. parameterIds_, values_ and the controller's parameter list run in parallel, so one
 * index serves all three. Each evaluation advances time, tests the compiled transitions with
 * Holds, and passes the first match through Take, ChangeState and Dispatch. Callbacks run in the
 * middle of a change and may alter parameters, callbacks or the controller, which is why the order
 * of steps in those methods matters.
 */
#include "platform/render/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"

namespace {

// The name getters return a reference, so the empty answer needs an object that outlives the call.
const std::string NO_STATE;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

// ---- the definition ------------------------------------------------------------------------

AnimatorStateDef& AnimatorController::AddState(std::string stateName, float length, bool loop) {
  // Speed starts at 1 and is changed through the returned reference, which a later AddState can
  // invalidate when the vector grows.
  states.push_back({std::move(stateName), length, 1.0f, loop});
  return states.back();
}

void AnimatorController::AddBool(std::string parameter, bool defaultValue) {
  parameters.push_back({std::move(parameter), AnimatorParameterType::BOOL, defaultValue});
}

void AnimatorController::AddTrigger(std::string parameter) {
  parameters.push_back({std::move(parameter), AnimatorParameterType::TRIGGER, false});
}

AnimatorTransition& AnimatorController::AddTransition(std::string from, std::string to) {
  AnimatorTransition t;
  t.from = std::move(from);
  t.to = std::move(to);
  transitions.push_back(std::move(t));
  return transitions.back();
}

// The empty source name is the any-state marker that Validate and SetController test for.
AnimatorTransition& AnimatorController::AddAnyStateTransition(std::string to) { return AddTransition("", std::move(to)); }

// Checks run in dependency order: states, then parameters, then the transitions that refer to
// both. SetController relies on a pass here, since it resolves names without checking that the
// lookups succeeded.
std::string AnimatorController::Validate() const {
  std::string where = "animator controller " + Quoted(name) + ": ";
  if (states.empty()) return where + "has no states";
  auto hasState = [&](const std::string& s) {
    return std::any_of(states.begin(), states.end(), [&](const AnimatorStateDef& d) { return d.name == s; });
  };
  for (size_t i = 0; i < states.size(); ++i) {
    const AnimatorStateDef& s = states[i];
    if (s.name.empty()) return where + "states[" + std::to_string(i) + "] has no name";
    for (size_t j = 0; j < i; ++j)
      if (states[j].name == s.name) return where + "state " + Quoted(s.name) + " is defined twice";
    // The comparison is negated so that NaN fails as well. normalizedTime divides by this length,
    // so zero must not get through.
    if (!(s.length > 0.0f) || !std::isfinite(s.length))
      return where + "state " + Quoted(s.name) + " has length " + std::to_string(s.length) + ", which must be above 0";
    // Zero and negative speeds pass; they hold the state's time still or run it backwards.
    if (!std::isfinite(s.speed)) return where + "state " + Quoted(s.name) + " has a speed that is not a number";
  }
  if (!defaultState.empty() && !hasState(defaultState))
    return where + "default state " + Quoted(defaultState) + " is not a state";
  for (size_t i = 0; i < parameters.size(); ++i) {
    const AnimatorParameterDef& p = parameters[i];
    if (p.name.empty()) return where + "parameters[" + std::to_string(i) + "] has no name";
    for (size_t j = 0; j < i; ++j) {
      if (parameters[j].name == p.name) return where + "parameter " + Quoted(p.name) + " is defined twice";
      // Parameters are looked up by hash alone at run time, so of two different names with equal
      // hashes the second could not be reached.
      if (Animator::StringToHash(parameters[j].name) == Animator::StringToHash(p.name))
        return where + "parameters " + Quoted(parameters[j].name) + " and " + Quoted(p.name) + " share an identifier";
    }
  }
  for (size_t i = 0; i < transitions.size(); ++i) {
    const AnimatorTransition& t = transitions[i];
    std::string which = where + "transitions[" + std::to_string(i) + "] (" + (t.from.empty() ? "any state" : t.from) +
                        " -> " + t.to + ") ";
    if (!t.from.empty() && !hasState(t.from)) return which + "leaves unknown state " + Quoted(t.from);
    if (!hasState(t.to)) return which + "goes to unknown state " + Quoted(t.to);
    if (t.conditions.empty() && !t.hasExitTime) return which + "has neither a condition nor an exit time, so it would fire every frame";
    // This catches what the check above lets through: an any-state transition with an exit time
    // but no condition.
    if (t.from.empty() && t.conditions.empty())
      return which + "is an any-state transition without a condition, so it would fire every frame";
    if (!(t.duration >= 0.0f) || !std::isfinite(t.duration)) return which + "has a negative duration";
    if (t.hasExitTime && !std::isfinite(t.exitTime)) return which + "has an exit time that is not a number";
    for (const AnimatorCondition& c : t.conditions) {
      auto p = std::find_if(parameters.begin(), parameters.end(),
                            [&](const AnimatorParameterDef& d) { return d.name == c.parameter; });
      if (p == parameters.end()) return which + "tests unknown parameter " + Quoted(c.parameter);
      if (p->type == AnimatorParameterType::TRIGGER && !c.value)
        return which + "tests trigger " + Quoted(c.parameter) + " for false; a trigger can only be tested as set";
    }
  }
  return {};
}

// ---- the animator --------------------------------------------------------------------------

int Animator::StringToHash(std::string_view name) {
  uint32_t h = 2166136261u;  // FNV-1a
  // Reading bytes as unsigned gives the same hash whether or not the platform's char is signed.
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  // Hashes with the top bit set become negative, so a negative identifier is an ordinary one and
  // not an error value.
  return int(h);
}

// Everything derived from the old controller is dropped before the new one is looked at, so a null
// or refused controller leaves the animator empty instead of half configured. Registered callbacks
// are kept. Null counts as success.
bool Animator::SetController(AnimatorControllerPtr controller) {
  controller_.reset();
  refusal_.clear();
  parameterIds_.clear();
  values_.clear();
  transitions_.clear();
  defaultState_ = -1;
  current_ = previous_ = -1;
  stateTime_ = blendTime_ = blendDuration_ = 0.0f;
  if (!controller) return true;
  if (std::string problem = controller->Validate(); !problem.empty()) {
    // Until the animator is attached there is no object to name in the log, so the message is kept
    // for Awake.
    if (object())
      log().Error("Animator on " + Quoted(object()->name) + ": " + problem);
    else
      refusal_ = std::move(problem);
    return false;
  }
  // This must be set before the lookups below, because FindState returns -1 without a controller.
  controller_ = std::move(controller);
  const AnimatorController& c = *controller_;
  for (const AnimatorParameterDef& p : c.parameters) {
    parameterIds_.push_back(StringToHash(p.name));
    values_.push_back(p.type == AnimatorParameterType::BOOL && p.defaultValue ? 1 : 0);
  }
  // Index 0 exists because Validate rejects a controller with no states.
  defaultState_ = c.defaultState.empty() ? 0 : FindState(c.defaultState);
  auto compile = [&](const AnimatorTransition& t) {
    Transition out{t.from.empty() ? -1 : FindState(t.from), FindState(t.to), {}, t.hasExitTime, t.exitTime,
                   t.duration, t.canTransitionToSelf};
    for (const AnimatorCondition& cond : t.conditions) {
      int id = StringToHash(cond.parameter);
      // The search finds an entry because Validate rejected unknown parameters. With parameters
      // Run and Jump, a condition on Jump gets index 1, which also selects its slot in values_.
      int index = int(std::find(parameterIds_.begin(), parameterIds_.end(), id) - parameterIds_.begin());
      out.conditions.push_back({index, cond.value});
    }
    transitions_.push_back(std::move(out));
  };
  // Two passes put any-state transitions in front, and Evaluate takes the first that holds.
  // Definitions A to B, any to C, B to A are compiled as any to C, A to B, B to A.
  for (const AnimatorTransition& t : c.transitions)
    if (t.from.empty()) compile(t);
  for (const AnimatorTransition& t : c.transitions)
    if (!t.from.empty()) compile(t);
  return true;
}

int Animator::FindState(std::string_view name) const {
  if (!controller_) return -1;
  const auto& states = controller_->states;
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return int(i);
  return -1;
}

// Returns the index shared by the parameter arrays, or -1 for an unknown identifier or the wrong
// type. Callers must test for -1 before indexing values_. The warnings need an attached object;
// without one the call fails silently.
int Animator::FindParameter(int id, AnimatorParameterType type, const char* what) const {
  for (size_t i = 0; i < parameterIds_.size(); ++i) {
    if (parameterIds_[i] != id) continue;
    const AnimatorParameterDef& p = controller_->parameters[i];
    if (p.type == type) return int(i);
    if (object())
      log().Warning("Animator on " + Quoted(object()->name) + ": " + what + " on parameter " + Quoted(p.name) +
                    ", which is a " + (p.type == AnimatorParameterType::BOOL ? "bool" : "trigger"));
    return -1;
  }
  if (object())
    log().Warning("Animator on " + Quoted(object()->name) + ": " + what + " on an unknown parameter (identifier " +
                  std::to_string(id) + ")");
  return -1;
}

void Animator::SetBool(std::string_view parameter, bool value) { SetBool(StringToHash(parameter), value); }

void Animator::SetBool(int parameterId, bool value) {
  int i = FindParameter(parameterId, AnimatorParameterType::BOOL, "SetBool");
  if (i >= 0) values_[size_t(i)] = value ? 1 : 0;
}

bool Animator::GetBool(std::string_view parameter) const { return GetBool(StringToHash(parameter)); }

bool Animator::GetBool(int parameterId) const {
  int i = FindParameter(parameterId, AnimatorParameterType::BOOL, "GetBool");
  // A failed lookup reads as false.
  return i >= 0 && values_[size_t(i)] != 0;
}

void Animator::SetTrigger(std::string_view parameter) { SetTrigger(StringToHash(parameter)); }

void Animator::SetTrigger(int parameterId) {
  int i = FindParameter(parameterId, AnimatorParameterType::TRIGGER, "SetTrigger");
  // A trigger is a flag and not a counter: setting it twice before it is used still allows only
  // one use.
  if (i >= 0) values_[size_t(i)] = 1;
}

void Animator::ResetTrigger(std::string_view parameter) { ResetTrigger(StringToHash(parameter)); }

void Animator::ResetTrigger(int parameterId) {
  int i = FindParameter(parameterId, AnimatorParameterType::TRIGGER, "ResetTrigger");
  if (i >= 0) values_[size_t(i)] = 0;
}

bool Animator::IsTriggerSet(std::string_view parameter) const {
  int i = FindParameter(StringToHash(parameter), AnimatorParameterType::TRIGGER, "IsTriggerSet");
  return i >= 0 && values_[size_t(i)] != 0;
}

const std::string& Animator::currentStateName() const {
  // The reference points into the controller's own state list, so it is good only while that
  // controller is alive.
  return current_ >= 0 ? controller_->states[size_t(current_)].name : NO_STATE;
}

// The index test stops an empty query from matching NO_STATE when no state has been entered.
bool Animator::IsInState(std::string_view state) const { return current_ >= 0 && currentStateName() == state; }

float Animator::normalizedTime() const {
  if (current_ < 0) return 0.0f;
  return stateTime_ / controller_->states[size_t(current_)].length;
}

const std::string& Animator::previousStateName() const {
  return previous_ >= 0 ? controller_->states[size_t(previous_)].name : NO_STATE;
}

float Animator::transitionWeight() const {
  if (previous_ < 0) return 1.0f;
  // With 0.1 s elapsed of a 0.4 s fade the weight is 0.25.
  return blendDuration_ > 0.0f ? std::min(blendTime_ / blendDuration_, 1.0f) : 1.0f;
}

// Goes straight to ChangeState, so triggers stay set and there is no cross-fade. Playing the
// current state restarts it, with both kinds of callback. Before the first evaluation it takes the
// place of the default state, which is then not entered.
bool Animator::Play(std::string_view state) {
  int to = FindState(state);
  if (to < 0) {
    if (object() && controller_)
      log().Warning("Animator on " + Quoted(object()->name) + ": Play of unknown state " + Quoted(state));
    return false;
  }
  ChangeState(to, 0.0f);
  return true;
}

// Keeps the controller, compiled transitions and callbacks. Setting current_ to -1 is what makes
// the next Evaluate enter the default state.
void Animator::Rebind() {
  if (!controller_) return;
  for (size_t i = 0; i < values_.size(); ++i) {
    const AnimatorParameterDef& p = controller_->parameters[i];
    values_[i] = p.type == AnimatorParameterType::BOOL && p.defaultValue ? 1 : 0;
  }
  current_ = previous_ = -1;
  stateTime_ = blendTime_ = blendDuration_ = 0.0f;
}

bool Animator::Holds(const Transition& t) const {
  // A transition with a source needs that source to be current. An any-state one is skipped when
  // it leads to the current state, unless it allows that; otherwise a bool left true would restart
  // its state on every evaluation.
  if (t.from >= 0 ? t.from != current_ : (t.to == current_ && !t.canTransitionToSelf)) return false;
  // Exit time is a fraction of the state's length: at 0.75 in a 2 s state, the transition waits
  // until stateTime_ reaches 1.5.
  if (t.hasExitTime && normalizedTime() < t.exitTime) return false;
  // All conditions must match; an empty list passes and leaves the decision to the exit time.
  for (const Condition& c : t.conditions)
    if ((values_[size_t(c.parameter)] != 0) != c.value) return false;
  return true;
}

// Triggers are cleared before ChangeState, so one that a callback sets again survives for the next
// evaluation. The transition lives in transitions_, which a callback can clear by swapping the
// controller, so it must not be read after that call.
void Animator::Take(const Transition& t) {
  for (const Condition& c : t.conditions)
    if (controller_->parameters[size_t(c.parameter)].type == AnimatorParameterType::TRIGGER)
      values_[size_t(c.parameter)] = 0;
  ChangeState(t.to, t.duration);
}

void Animator::ChangeState(int to, float blendSeconds) {
  int from = current_;
  AnimatorControllerPtr keep = controller_;  // a callback may swap the controller
  // Leaving callbacks run while current_ still names the old state.
  if (from >= 0) Dispatch(false, from);
  // After a swap, the target index belongs to the old controller's state list, so the change is
  // abandoned. Holding the old pointer keeps its address from being reused, which makes the
  // comparison reliable.
  if (controller_ != keep) return;
  current_ = to;
  stateTime_ = 0.0f;
  // A fade needs both a state to leave and a positive duration, so the first state entered appears
  // at full weight.
  previous_ = from >= 0 && blendSeconds > 0.0f ? from : -1;
  blendTime_ = 0.0f;
  blendDuration_ = blendSeconds;
  // Entering callbacks come last so that they see the new state, its zero time and the fade
  // already in place.
  Dispatch(true, to);
}

void Animator::Evaluate(float dt) {
  if (!controller_) return;
  // The default state can be entered and left within one call, since the transitions are still
  // tested below.
  if (current_ < 0) ChangeState(defaultState_, 0.0f);
  // A zero step freezes time and fades, but transitions are still tested, so parameters take
  // effect while scaled time stands still.
  if (dt > 0.0f) {
    stateTime_ += dt * controller_->states[size_t(current_)].speed;
    if (previous_ >= 0) {
      // The fade runs on plain dt, unaffected by the state's speed.
      blendTime_ += dt;
      if (blendTime_ >= blendDuration_) previous_ = -1;
    }
  }
  for (const Transition& t : transitions_)
    if (Holds(t)) {
      Take(t);
      // Returning here limits a call to one transition and also ends the loop over a list that a
      // callback may have rebuilt. Time past the exit point is not carried over: leaving at 1.02 s
      // starts the next state at 0, not 0.02.
      return;
    }
}

// Reports a refusal held back by SetController, then clears it so that it is logged once.
void Animator::Awake() {
  if (refusal_.empty()) return;
  log().Error("Animator on " + Quoted(object()->name) + ": " + refusal_);
  refusal_.clear();
}

void Animator::Update() { Evaluate(time().deltaTime); }

int Animator::AddCallback(bool onEnter, std::string state, StateCallback callback) {
  auto entry = std::make_unique<CallbackEntry>();
  // Entering and leaving callbacks draw from one counter, so RemoveCallback needs only the number.
  entry->id = nextCallbackId_++;
  entry->onEnter = onEnter;
  entry->state = std::move(state);
  entry->fn = std::move(callback);
  callbacks_.push_back(std::move(entry));
  return callbacks_.back()->id;
}

int Animator::AddStateEnterCallback(std::string state, StateCallback callback) {
  return AddCallback(true, std::move(state), std::move(callback));
}

int Animator::AddStateExitCallback(std::string state, StateCallback callback) {
  return AddCallback(false, std::move(state), std::move(callback));
}

// Marks first and erases only when no dispatch is running, because erasing would shift the entries
// Dispatch is indexing and could destroy the function being executed. An unknown id changes
// nothing.
void Animator::RemoveCallback(int id) {
  for (auto& entry : callbacks_)
    if (entry->id == id) entry->removed = true;
  if (dispatching_ == 0)
    callbacks_.erase(std::remove_if(callbacks_.begin(), callbacks_.end(), [](const auto& e) { return e->removed; }),
                     callbacks_.end());
}

void Animator::Dispatch(bool onEnter, int state) {
  if (!controller_) return;
  AnimatorControllerPtr keep = controller_;  // keeps `name` alive whatever a callback does
  const std::string& name = keep->states[size_t(state)].name;
  // This is a depth, not a flag, because a callback may call Play and start a nested Dispatch.
  ++dispatching_;
  // Callbacks added while these run wait for the next change of state.
  size_t n = callbacks_.size();
  // Indexing survives the vector growing when a callback adds another, where an iterator would
  // not.
  for (size_t i = 0; i < n; ++i) {
    CallbackEntry* e = callbacks_[i].get();
    // An entry removed by an earlier callback in this same round is skipped at once, although it
    // is still in the list.
    if (e->removed || e->onEnter != onEnter || !e->fn) continue;
    if (!e->state.empty() && e->state != name) continue;
    e->fn(*this, name);
  }
  // Only the outermost dispatch erases. When a callback calls Play, the depth goes to 2, the inner
  // call brings it back to 1 and leaves the list alone, and the outer one reaches 0 and sweeps.
  if (--dispatching_ == 0)
    callbacks_.erase(std::remove_if(callbacks_.begin(), callbacks_.end(), [](const auto& e) { return e->removed; }),
                     callbacks_.end());
}
