#include "screens/GameCanvasController.h"

#include <algorithm>

#include "game/GameController.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/ScreenServices.h"

void GameCanvasController::Start() {
  if (turboText) turboText->text = screens::Localised(*this, "game.turbo");
}

void GameCanvasController::Play() {
  TweenService& tweens = screens::Tweens(*this);
  if (gameCanvas) {
    gameCanvas->object()->SetActive(true);
    tweens.Fade(gameCanvas, 1.0f, 0.5f);
  }
  GameController* g = GameController::instance;
  bool chase = !g || g->GetCurrentLevelType() == Level::LevelType::JELLY_RUSH;
  if (chase && g && baitImage)
    if (const Bait* bait = g->GetBait()) baitImage->overridePicture = bait->texture;
  if (playerBar) playerBar->SetActive(chase);
  if (gemRushBar) gemRushBar->object()->SetActive(!chase);
  if (turboBar) {
    turboBar->object()->SetActive(chase);
    // Every run starts with the turbo bar hidden; the first turbo change shows it.
    tweens.Fade(turboBar, 0.0f, 0.01f);
  }
}

void GameCanvasController::SetTurboLevel(float percent) {
  if (!turboImage) return;
  if (turboBar) {
    if (turboImage->fillAmount() == 0.0f)
      screens::Tweens(*this).Fade(turboBar, 1.0f, 0.5f);
    else if (percent == 0.0f)
      screens::Tweens(*this).Fade(turboBar, 0.0f, 0.5f);
  }
  // The fill keeps within 0..1, so a target outside it could never be reached.
  float target = std::clamp(percent, 0.0f, 1.0f);
  if (!object()->activeInHierarchy()) {
    // A hidden HUD runs no routine; its bar waits on the target.
    to = target;
    diff = 0.0f;
    turboImage->SetFillAmount(target);
    return;
  }
  // A fill still running goes on, but it steers by the shared target, so every running fill
  // heads for the latest level.
  StartRoutine(FillTurbo(target));
}

Routine GameCanvasController::FillTurbo(float target) {
  to = target;
  diff = turboImage->fillAmount() - to;
  while (diff != 0.0f) {
    // One whole bar per second of game time, stopping exactly on the target.
    float step = time().fixedDeltaTime;
    float fill = turboImage->fillAmount();
    if (diff > 0.0f) {
      turboImage->SetFillAmount(fill - step);
      diff = turboImage->fillAmount() - to;
      if (diff < 0.0f) {
        diff = 0.0f;
        turboImage->SetFillAmount(to);
      }
    } else {
      turboImage->SetFillAmount(fill + step);
      diff = turboImage->fillAmount() - to;
      if (diff > 0.0f) {
        diff = 0.0f;
        turboImage->SetFillAmount(to);
      }
    }
    co_await NextPhysicsStep{};
  }
}

Vec3 GameCanvasController::MarkerPosition(float percent) { return {400.0f * percent - 200.0f, -50.0f, 0.0f}; }

void GameCanvasController::SetBaitPosition(float percent) {
  if (baitIndicator) baitIndicator->SetLocalPosition(MarkerPosition(percent));
}

void GameCanvasController::SetPlayerPosition(float percent) {
  if (playerIndicator) playerIndicator->SetLocalPosition(MarkerPosition(percent));
}
