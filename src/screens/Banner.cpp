/*
 * Moves result-screen widgets in two ways: routines that change fill amounts once per physics
 * step, and tweens that fade alphas and run follow-up work when they complete. Both write to the
 * same widgets, so a teardown stops them through StopVisit before it sets final values. Progress
 * is kept in the widgets' own fill amounts, and the countdown is also steered by the caller's
 * taken flag.
 */
#include "screens/Banner.h"

#include <cstdlib>

#include "game/GameController.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "screens/ScreenServices.h"

namespace screens {

void Activate(Component* c, bool active) {
  if (c) c->object()->SetActive(active);
}

// strtol stops at the first character that is not part of the number, so "+25 x" gives 25; end
// equal to begin means no digits were read.
int ParseInt(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  long n = std::strtol(begin, &end, 10);
  return end == begin ? 0 : GameController::SaturatedGems(n);
}

// Continues from whatever fill the image already has. With a physics step of 0.02 s each pass adds
// 5 * 0.02 = 0.1, about ten steps from empty.
Routine FillBanner(const Component& owner, Image* image) {
  while (image && image->fillAmount() < 1.0f) {
    image->SetFillAmount(image->fillAmount() + BANNER_SPEED * owner.time().fixedDeltaTime);
    co_await NextPhysicsStep{};
  }
}

// The outline alone decides when the loop ends; without one the body is left as it is.
Routine FoldBanner(const Component& owner, Image* outline, Image* body) {
  while (outline && outline->fillAmount() > 0.0f) {
    float step = BANNER_SPEED * owner.time().fixedDeltaTime;
    outline->SetFillAmount(outline->fillAmount() - step);
    if (body) body->SetFillAmount(body->fillAmount() - step);
    co_await NextPhysicsStep{};
  }
}

void Conceal(CanvasGroup* button) {
  if (!button) return;
  button->SetAlpha(0.0f);
  button->interactable = false;
}

namespace {

void CancelTweensFrom(TweenService& tweens, SceneObject* o) {
  tweens.CancelAll(o);
  for (SceneObject* child : o->children()) CancelTweensFrom(tweens, child);
}

}  // namespace

void StopVisit(Component& screen, CanvasGroup* uiBackground) {
  screen.StopAllRoutines();
  TweenService& tweens = Tweens(screen);
  // The walk covers only the screen's own object tree, so the background group is cancelled
  // separately below.
  CancelTweensFrom(tweens, screen.object());
  if (uiBackground) tweens.CancelTarget(uiBackground);
}

void ClearBanner(Image* outline, Image* body, Text* caption) {
  if (outline) outline->SetFillAmount(0.0f);
  if (body) body->SetFillAmount(0.0f);
  if (caption) {
    caption->color.a = 0.0f;
    caption->object()->SetActive(false);
  }
}

void TakeDownRewardScreen(Component& screen, CanvasGroup* uiBackground, Image* outline, Image* body, Text* caption,
                          CanvasGroup* reward, CanvasGroup* panel, CanvasGroup* nextButton) {
  // Must come first: a routine or tween still running could write over the values set below.
  StopVisit(screen, uiBackground);
  ClearBanner(outline, body, caption);
  for (CanvasGroup* group : {reward, panel})
    if (group) group->SetAlpha(0.0f);
  if (reward) reward->object()->SetLocalScale(Vec3(1.0f));
  Conceal(nextButton);
  screen.object()->SetActive(false);
}

void ResetButton(Component& screen, CanvasGroup* button, Image* fill, Text* caption, Text* adText,
                 const std::string& text) {
  Conceal(button);
  if (fill) fill->SetFillAmount(1.0f);
  TweenService& tweens = Tweens(screen);
  if (caption) {
    tweens.CancelTarget(caption);
    caption->text = text;
    caption->color.a = 1.0f;
  }
  if (adText) {
    tweens.CancelTarget(adText);
    adText->color.a = 1.0f;
  }
}

// Without a button, shown does not run either.
void FadeInButton(Component& screen, CanvasGroup* button, float seconds, std::function<void()> shown) {
  if (!button) return;
  Tweens(screen).Fade(button, 1.0f, seconds).OnComplete([button, shown = std::move(shown)] {
    button->interactable = true;
    if (shown) shown();
  });
}

// taken is held by reference across suspensions, so the caller's flag must outlive the routine.
// seconds must not be zero, as it divides the step: 5 seconds at 0.02 s takes 0.004 off the fill
// each time. Without a fill the caption changes at once.
Routine CountDownToNext(Component& screen, Image* fill, Text* caption, Text* adText, float seconds, bool& taken,
                        const char* nextKey) {
  taken = false;
  if (fill) fill->SetFillAmount(1.0f);
  while (fill && fill->fillAmount() > 0.0f && !taken) {
    fill->SetFillAmount(fill->fillAmount() - screen.time().fixedDeltaTime / seconds);
    co_await NextPhysicsStep{};
  }
  if (taken && fill) fill->SetFillAmount(0.0f);
  if (!caption) co_return;
  Component* s = &screen;
  // The text is swapped while the caption is transparent, so the change isn't seen. The callback
  // fires after this routine has ended, hence its captures are copies.
  Tweens(screen).Alpha(caption, 0.0f, 0.5f).OnComplete([s, caption, adText, nextKey] {
    caption->text = Localised(*s, nextKey);
    Tweens(*s).Alpha(caption, 1.0f, 0.5f);
    if (adText) Tweens(*s).Alpha(adText, 0.0f, 0.5f);
  });
}

void LeaveForNextLevel(Component& screen, CanvasGroup* nextButton, Image* nextButtonFill, Text* nextButtonAdText,
                       CanvasGroup* uiBackground) {
  TweenService& tweens = Tweens(screen);
  Component* s = &screen;
  auto leave = [s, nextButtonFill, nextButtonAdText] {
    if (nextButtonAdText) Tweens(*s).Alpha(nextButtonAdText, 1.0f, 0.01f);
    if (nextButtonFill) nextButtonFill->SetFillAmount(1.0f);
    s->object()->SetActive(false);
    if (GameController* g = GameController::instance) g->NextLevel(false);
  };
  if (nextButton)
    tweens.Fade(nextButton, 0.0f, 0.5f).OnComplete(leave);
  if (uiBackground)
    tweens.Fade(uiBackground, 0.0f, 0.5f).OnComplete([uiBackground] { uiBackground->object()->SetActive(false); });
  // With no button there is no fade to wait for, so the screen leaves immediately.
  if (!nextButton) leave();
}

}  // namespace screens
