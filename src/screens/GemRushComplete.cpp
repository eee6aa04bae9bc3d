/*
 * Drives one visit to the gem rush result screen as a chain of routines. Show resets the state and
 * starts the opening routine, which fills the banner, fades in the reward and the button, and then
 * starts the countdown. NextButton reads the button's caption to choose between leaving and
 * playing a rewarded video, whose result comes back through OnRewardedVideo. visit_ ties that
 * result to the visit that asked for it, so Show and Close both have to advance it.
 */
#include "screens/GemRushComplete.h"

#include <cstdlib>
#include <string>

#include "game/GameController.h"
#include "level/GameSettings.h"
#include "platform/core/SceneObject.h"
#include "platform/services/AdService.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "screens/Banner.h"
#include "screens/ScreenServices.h"

void GemRushComplete::Start() {
  if (rushText)
    rushText->text = screens::Localised(*this, "gem_rush_complete.gem_rush") + "\n" +
                     screens::Localised(*this, "gem_rush_complete.complete");
  if (nextButtonAdText) nextButtonAdText->text = screens::Localised(*this, "gem_rush_complete.watch_ad");
  if (collectedText) collectedText->text = screens::Localised(*this, "gem_rush_complete.collected");
}

void GemRushComplete::Show(int gems) {
  videoPaid_ = false;
  hiding_ = false;
  ++visit_;
  // The button comes back as this visit's, not as the last one left it (NEXT, faded in).
  screens::ResetButton(*this, nextButton, nextButtonFill, nextButtonText, nextButtonAdText, OfferCaption());
  if (resultPanel) resultPanel->SetAlpha(0.0f);
  object()->SetActive(true);
  // The object is activated first because the routine runs on it.
  StartRoutine(InitGemRushComplete(gems));
}

Routine GemRushComplete::InitGemRushComplete(int gems) {
  TweenService& tweens = screens::Tweens(*this);
  // This text is also the stored amount: OnRewardedVideo parses it back, so it has to stay a bare
  // integer.
  if (rushRewardText) rushRewardText->text = std::to_string(gems);
  if (nextButtonFill) nextButtonFill->SetFillAmount(1.0f);
  // The hide routine fades this text towards 0, so its alpha is brought back here, before the text
  // is activated after the outline.
  if (rushText) tweens.Alpha(rushText, 1.0f, 0.01f);
  co_await screens::FillBanner(*this, rushOutline);
  co_await Seconds{0.2f};
  screens::Activate(rushText, true);
  co_await screens::FillBanner(*this, rushBody);
  if (rushReward) tweens.Fade(rushReward, 1.0f, 0.5f);
  if (nextButtonText) nextButtonText->text = OfferCaption();
  if (resultPanel) tweens.Fade(resultPanel, 1.0f, 0.5f);
  screens::FadeInButton(*this, nextButton, 0.5f, [this] {
    // The fade may end after the screen has been taken down; the check keeps the countdown from
    // starting on a hidden object.
    if (object()->activeInHierarchy()) StartRoutine(InitGemRushCompleteNextButton());
  });
}

std::string GemRushComplete::OfferCaption() const {
  // The fallback of 1 matches the one in OnRewardedVideo, so the caption promises what is paid.
  int multiplier = gameSettings ? gameSettings->adsRewardMultiplier : 1;
  return screens::Localised(*this, "gem_rush_complete.claim") + " X" + std::to_string(multiplier);
}

Routine GemRushComplete::InitGemRushCompleteNextButton() {
  return screens::CountDownToNext(*this, nextButtonFill, nextButtonText, nextButtonAdText, COUNTDOWN, reward,
                                  "gem_rush_complete.next");
}

void GemRushComplete::NextButton() {
  screens::Click(*this);
  // A second press while the screen folds away would skip a level.
  if (hiding_ || !nextButtonText) return;
  // The key must be the one handed to CountDownToNext. If the two differed, the finished button
  // would still be taken for the video offer and the screen could not be left.
  if (nextButtonText->text == screens::Localised(*this, "gem_rush_complete.next")) {
    hiding_ = true;
    StartRoutine(HidGemRushComplete());
    return;
  }
  AdService* ads = services().ads.get();
  if (!ads || videoPaid_) return;
  const std::string& provider = ads->settings().rewardedVideoType;
  if (!ads->IsRewardedVideoLoaded(provider)) return;
  // The visit number is copied into the callback, so a result arriving after Close or another Show
  // no longer matches visit_.
  ads->ShowRewardedVideo(provider, [this, visit = visit_](bool rewarded) { OnRewardedVideo(rewarded, visit); });
}

void GemRushComplete::OnRewardedVideo(bool rewarded, int visit) {
  GameController* g = GameController::instance;
  if (!rewarded || !g || videoPaid_ || visit != visit_ || !rushRewardText) return;
  videoPaid_ = true;
  int multiplier = gameSettings ? gameSettings->adsRewardMultiplier : 1;
  int n = screens::ParseInt(rushRewardText->text);
  // Only the extra is added, the shown gems counting as already paid: 40 gems at multiplier 3 add
  // 80 and the text becomes 120. The product is formed in long long so that it cannot overflow int
  // before SaturatedGems narrows it.
  g->AddGems(GameController::SaturatedGems((long long)n * (multiplier - 1)));
  rushRewardText->text = std::to_string(GameController::SaturatedGems((long long)n * multiplier));
  reward = true;
  if (rushReward) {
    SceneObject* panel = rushReward->object();
    screens::Tweens(*this).Scale(panel, Vec3(1.1f), 1.0f).OnComplete([this, panel] {
      screens::Tweens(*this).Scale(panel, Vec3(1.0f), 1.0f);
    });
  }
}

bool GemRushComplete::Close() {
  // A screen that is already down keeps its state and its visit number.
  if (!object()->activeSelf()) return false;
  hiding_ = false;
  ++visit_;
  screens::TakeDownRewardScreen(*this, uiBackground, rushOutline, rushBody, rushText, rushReward, resultPanel,
                                nextButton);
  return true;
}

Routine GemRushComplete::HidGemRushComplete() {
  TweenService& tweens = screens::Tweens(*this);
  if (rushText) {
    tweens.Alpha(rushText, 0.0f, 0.1f);
    screens::Activate(rushText, false);
  }
  // The reward, card and button stay up until the banner has folded; the move to the next level
  // comes last.
  co_await screens::FoldBanner(*this, rushOutline, rushBody);
  if (rushReward) tweens.Fade(rushReward, 0.0f, 0.5f);
  if (resultPanel) tweens.Fade(resultPanel, 0.0f, 0.5f);
  screens::LeaveForNextLevel(*this, nextButton, nextButtonFill, nextButtonAdText, uiBackground);
}
