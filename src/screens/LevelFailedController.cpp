/*
 * Drives two stages from one set of flags. Show sets isRevive, which lets Update drain the ring
 * and HeartBeat pulse the heart, until the ring empties and ShowLevelFailed brings up the banner,
 * or a rewarded video ends and OnRewardedVideo hands the run back to GameController. From the
 * banner, OnNextClick starts HideLevelFailed, which folds it away and asks for the level again.
 * Close can cut in at either stage and resets the same flags.
 */
#include "screens/LevelFailedController.h"

#include "game/GameController.h"
#include "platform/core/SceneObject.h"
#include "platform/services/AdService.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "screens/Banner.h"
#include "screens/ScreenServices.h"

void LevelFailedController::Start() {
  if (continueButtonText) continueButtonText->text = screens::Localised(*this, "revive.continue_button");
  if (continueHeaderText) continueHeaderText->text = screens::Localised(*this, "revive.continue_header");
  if (watchAdText) watchAdText->text = screens::Localised(*this, "revive.watch_ad");
  if (failedText) failedText->text = screens::Localised(*this, "level_failed.header");
  if (restartText) restartText->text = screens::Localised(*this, "level_failed.restart");
}

bool LevelFailedController::IsUp() const {
  return (revive && revive->object()->activeInHierarchy()) || (levelFailed && levelFailed->activeInHierarchy());
}

bool LevelFailedController::Close() {
  // With neither stage showing, flags and widgets stay as they are, and the false tells the caller
  // that there was nothing to end.
  if (!IsUp()) return false;
  isRevive = false;
  reward = false;
  hiding_ = false;
  videoShowing_ = false;
  screens::StopVisit(*this, uiBackground);
  screens::Conceal(revive);
  screens::Activate(revive, false);
  screens::ClearBanner(failedOutline, failedBody, failedText);
  screens::Conceal(failedNext);
  screens::Activate(failedNext, false);
  if (failedPanel) failedPanel->SetAlpha(0.0f);
  if (levelFailed) levelFailed->SetActive(false);
  return true;
}

void LevelFailedController::Show() {
  isRevive = true;
  reward = false;
  hiding_ = false;
  videoShowing_ = false;
  TweenService& tweens = screens::Tweens(*this);
  if (uiBackground) {
    uiBackground->object()->SetActive(true);
    tweens.Fade(uiBackground, 1.0f, 0.5f);
  }
  // Neither button takes a press before it is fully shown: the revive panel's continue button
  // from the end of the panel's fade, the restart button from the end of its own.
  screens::Conceal(failedNext);
  if (revive) {
    screens::Conceal(revive);
    revive->object()->SetActive(true);
    screens::FadeInButton(*this, revive, 0.5f);
  }
  // Update subtracts from this fill, so each offer has to start from a full ring.
  if (reviveFill) reviveFill->SetFillAmount(1.0f);
  // HeartBeat tests isRevive before its first beat, so the flag has to be set by now.
  StartRoutine(HeartBeat());
}

void LevelFailedController::Update() {
  // A granted reward freezes the ring here while isRevive stays set, so the countdown cannot bring
  // up the banner during the panel's fade-out.
  if (!isRevive || reward || !reviveFill) return;
  AdService* ads = services().ads.get();
  float countdown = ads ? ads->settings().reviveCountdownTime : 0.0f;
  // A countdown of no length ends the offer at once rather than dividing by zero.
  float drop = countdown > 0.0f ? time().deltaTime / countdown : 1.0f;
  // With a countdown of 5 s and a frame of 0.02 s the ring loses 0.004, so it empties after about
  // 250 frames.
  reviveFill->SetFillAmount(reviveFill->fillAmount() - drop);
  if (reviveFill->fillAmount() <= 0.0f) {
    // Cleared first, so that the next Update does not start the banner a second time.
    isRevive = false;
    ShowLevelFailed();
  }
}

Routine LevelFailedController::HeartBeat() {
  TweenService& tweens = screens::Tweens(*this);
  SceneObject* heart = reviveHeart ? reviveHeart->object() : nullptr;
  auto beat = [&](float s) {
    if (heart) tweens.Scale(heart, {s, s, 0.0f}, 0.1f);
  };
  // One round lasts 0.1 + 0.2 + 0.1 + 0.5 = 0.9 s. isRevive is read only at its start, so a round
  // already begun is played to its end.
  while (isRevive) {
    beat(1.1f);
    co_await Seconds{0.1f};
    beat(1.0f);
    co_await Seconds{0.2f};
    beat(1.1f);
    co_await Seconds{0.1f};
    beat(1.0f);
    co_await Seconds{0.5f};
  }
}

void LevelFailedController::ShowLevelFailed() {
  auto banner = [this] {
    screens::Activate(revive, false);
    if (levelFailed) levelFailed->SetActive(true);
    StartRoutine(LevelFailedBannerInit());
  };
  // The banner waits for the revive panel's 0.5 s fade; with no panel it starts at once.
  if (revive)
    screens::Tweens(*this).Fade(revive, 0.0f, 0.5f).OnComplete(banner);
  else
    banner();
}

// Builds the banner in order: outline, caption, body, then the card and the restart button
// together. Each co_await holds back the steps after it.
Routine LevelFailedController::LevelFailedBannerInit() {
  TweenService& tweens = screens::Tweens(*this);
  co_await screens::FillBanner(*this, failedOutline);
  if (failedText) {
    screens::Activate(failedText, true);
    tweens.Alpha(failedText, 1.0f, 0.01f);
  }
  co_await screens::FillBanner(*this, failedBody);
  if (failedPanel) tweens.Fade(failedPanel, 1.0f, 0.5f);
  if (failedNext) {
    screens::Activate(failedNext, true);
    screens::FadeInButton(*this, failedNext, 0.5f);
  }
}

void LevelFailedController::OnContinueClick() {
  screens::Click(*this);
  // Only while the ring runs: a revive granted after it ran out would resume the run under the
  // level-failed banner.
  if (!isRevive || reward || videoShowing_) return;
  AdService* ads = services().ads.get();
  if (!ads) return;
  const std::string& provider = ads->settings().rewardedVideoType;
  if (!ads->IsRewardedVideoLoaded(provider)) return;
  // Set before the call: if the callback came from inside it, a later assignment would undo the
  // callback's reset and block further presses.
  videoShowing_ = true;
  ads->ShowRewardedVideo(provider, [this](bool rewarded) { OnRewardedVideo(rewarded); });
}

void LevelFailedController::OnRewardedVideo(bool rewarded) {
  videoShowing_ = false;
  // The offer can end while the video is up, so the flags are tested again. A video without a
  // reward leaves a running offer open to another press.
  if (!rewarded || !isRevive || reward) return;
  TweenService& tweens = screens::Tweens(*this);
  auto resume = [this] {
    screens::Activate(revive, false);
    if (GameController* g = GameController::instance) g->Revive();
  };
  if (revive)
    tweens.Fade(revive, 0.0f, 0.5f).OnComplete(resume);
  // The layer fades but stays active, transparent.
  if (uiBackground) tweens.Fade(uiBackground, 0.0f, 0.5f);
  // Set before the direct resume below, so the grant is on record when the game code runs.
  reward = true;
  if (!revive) resume();
}

void LevelFailedController::OnNextClick() {
  screens::Click(*this);
  // A second press while the banner folds away would set the level up twice.
  if (hiding_) return;
  hiding_ = true;
  StartRoutine(HideLevelFailed());
}

Routine LevelFailedController::HideLevelFailed() {
  TweenService& tweens = screens::Tweens(*this);
  if (failedText) {
    tweens.Alpha(failedText, 0.0f, 0.1f);
    screens::Activate(failedText, false);
  }
  co_await screens::FoldBanner(*this, failedOutline, failedBody);
  auto restart = [this] {
    screens::Activate(failedNext, false);
    if (levelFailed) levelFailed->SetActive(false);
    if (GameController* g = GameController::instance) g->NextLevel(true);
  };
  if (failedPanel) tweens.Fade(failedPanel, 0.0f, 0.5f);
  // The restart hangs on the button's fade; without a button it is called directly at the end.
  if (failedNext)
    tweens.Fade(failedNext, 0.0f, 0.5f).OnComplete(restart);
  if (uiBackground)
    tweens.Fade(uiBackground, 0.0f, 0.5f).OnComplete([this] { uiBackground->object()->SetActive(false); });
  if (!failedNext) restart();
}
