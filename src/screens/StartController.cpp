/*
 * Captions the start screen, fades it in and animates the swipe hint by tweening four parts
 * between two fixed poses. StartGame leads into ScaleStart once the fade is complete; ScaleStart
 * ends itself when the object is switched off, so whoever shows the screen again has to start it
 * anew.
 */
#include "screens/StartController.h"

#include "platform/core/SceneObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/ScreenServices.h"

namespace {

// Half of the one second each pose lasts, so the hand rests for the other half before it moves on.
constexpr float POSE_TIME = 0.5f;

struct HintPose {
  Vec2 backgroundSize;
  float lineScale;
  Vec3 arrow;
  Vec3 hand;
};
// A: the hand low, the panel wide and short; B: the hand high, the panel narrow and tall.
constexpr HintPose POSE_A{{250.0f, 220.0f}, 0.5f, {0.0f, 25.0f, 0.0f}, {10.0f, -50.0f, 0.0f}};
constexpr HintPose POSE_B{{200.0f, 340.0f}, 1.0f, {0.0f, 140.0f, 0.0f}, {10.0f, 65.0f, 0.0f}};

}  // namespace

void StartController::Start() {
  if (settingsText) settingsText->text = screens::Localised(*this, "start.settings");
  if (customizationText) customizationText->text = screens::Localised(*this, "start.customization");
  if (slideText)
    slideText->text = screens::Localised(*this, "start.slide") + "\n" + screens::Localised(*this, "start.up&down");
}

void StartController::StartGame() {
  auto loop = [this] {
    // The screen may have been left while it faded in; a hidden screen needs no hint.
    if (object()->activeInHierarchy()) StartRoutine(ScaleStart());
  };
  if (startCanvas)
    screens::Tweens(*this).Fade(startCanvas, 1.0f, 0.5f).OnComplete(loop);
  else
    loop();
}

Routine StartController::ScaleStart() {
  TweenService& tweens = screens::Tweens(*this);
  auto pose = [&](const HintPose& p) {
    if (handBackgroung) tweens.Size(handBackgroung, p.backgroundSize, POSE_TIME).SetEase(Ease::BACK_IN_OUT);
    if (handLine) tweens.ScaleX(handLine, p.lineScale, POSE_TIME).SetEase(Ease::BACK_IN_OUT);
    if (handTopArrow) tweens.MoveLocal(handTopArrow, p.arrow, POSE_TIME).SetEase(Ease::BACK_IN_OUT);
    if (handImage) tweens.MoveLocal(handImage, p.hand, POSE_TIME).SetEase(Ease::BACK_IN_OUT);
  };
  for (;;) {
    // Tested again after each wait, because the screen may have been hidden meanwhile; the loop
    // then ends without starting another pose.
    if (!object()->activeSelf()) co_return;
    pose(POSE_A);
    co_await Seconds{1.0f};
    if (!object()->activeSelf()) co_return;
    pose(POSE_B);
    co_await Seconds{1.0f};
  }
}
