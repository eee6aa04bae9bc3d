/*
 * Starts the bait's run and hides its model in step with the animation. Awake registers two
 * callbacks on the animator of its own object, and each compares the state name it is given.
 * Entering the jump-off state sets isMoving, which BaitController::FixedUpdate waits for; the
 * hiding needs no controller.
 */
#include "runners/BaitBehaviour.h"

#include "level/SharedNames.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Animator.h"
#include "runners/BaitController.h"

namespace {

BaitController* FindInParents(SceneObject* o) {
  for (; o; o = o->parent())
    if (auto* c = o->GetComponent<BaitController>()) return c;
  return nullptr;
}

void HideModel(Animator& animator) {
  // Child 0 of the animator's object is what gets hidden; with no child there is nothing to do.
  SceneObject* o = animator.object();
  if (o && o->childCount() > 0) o->GetChild(0)->SetActive(false);
}

}  // namespace

void BaitBehaviour::Awake() {
  animator_ = object()->GetComponent<Animator>();
  if (!animator_) {
    log().Warning("BaitBehaviour on '" + object()->name + "': no animator on the object");
    return;
  }
  // Both callbacks capture this, so their ids are kept for OnDestroy to unhook them before the
  // component is gone.
  enterCallback_ = animator_->AddStateEnterCallback(
      "", [this](Animator& a, const std::string& state) { OnStateEnter(a, state); });
  exitCallback_ = animator_->AddStateExitCallback(
      "", [this](Animator& a, const std::string& state) { OnStateExit(a, state); });
}

void BaitBehaviour::OnDestroy() {
  // The animator may already be gone when the whole object goes: only a live one is told.
  if (animator_ && object()->GetComponent<Animator>() == animator_) {
    animator_->RemoveCallback(enterCallback_);
    animator_->RemoveCallback(exitCallback_);
  }
  animator_ = nullptr;
}

void BaitBehaviour::OnStateEnter(Animator& animator, const std::string& state) {
  if (state == Names::BAIT_START_JUMP) {
    baitController = FindInParents(animator.object());
    if (baitController) baitController->isMoving = true;
  } else if (state == Names::TRANSITION) {
    HideModel(animator);
  }
}

void BaitBehaviour::OnStateExit(Animator& animator, const std::string& state) {
  if (state == Names::BAIT_FINISH) HideModel(animator);
}
