#pragma once
// Callbacks on the bait's animation states: the run begins when the jump-off state "Bait Start
// Jump" is entered, and the bait's model is hidden when "Transition" is entered or "BaitFinish"
// is left. It sits on the object of the bait's animator ("BaitAnim") and hooks itself up there.
#include <string>

#include "platform/core/Component.h"

class Animator;
class BaitController;

class BaitBehaviour : public Component {
 public:
  BaitController* baitController = nullptr;  // found when the jump-off state is entered

  void Awake() override;
  void OnDestroy() override;

  void OnStateEnter(Animator& animator, const std::string& state);
  void OnStateExit(Animator& animator, const std::string& state);

 private:
  Animator* animator_ = nullptr;
  int enterCallback_ = 0;
  int exitCallback_ = 0;
};
