/*
 * Drives one visit to the bait chase result screen: opening animation, reward, video offer and
 * exit. Show resets the state and starts InitLevelComplete, which fills the banner, lays out the
 * bait slots, pays a caught bait and fades in the button, whose countdown follows. NextButton
 * either leaves through Hide or plays a video that reports to OnRewardedVideo. Baits are addressed
 * in two ways, by place in jellyRushes and by index in levels; the saved keys use the second, so
 * GetRealIndex converts before a key is looked up. FixedUpdate animates the rays independently of
 * the routines.
 */
#include "screens/LevelCompleteController.h"

#include <cstdlib>
#include <string>

#include "game/GameController.h"
#include "level/GameSettings.h"
#include "level/LevelDatabase.h"
#include "platform/core/SceneObject.h"
#include "platform/services/AdService.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "screens/Banner.h"
#include "screens/ScreenServices.h"

namespace {

// Background of a slot until it is tinted with the preset's colour; slots not reached yet or past
// the end of the list keep it.
constexpr Color SLOT_GREY{0.8901961f, 0.8901961f, 0.8901961f, 1.0f};
constexpr Color LOCKED_GREY{0.684f, 0.684f, 0.684f, 1.0f};
}  // namespace

void LevelCompleteController::Start() {
  if (completeText) completeText->text = screens::Localised(*this, "level_complete.header");
  if (nextButtonAdText) nextButtonAdText->text = screens::Localised(*this, "level_complete.watch_ad");
}

// Takes an index in levels, not a place in jellyRushes; pass the latter through GetRealIndex
// first.
bool LevelCompleteController::HasBaitKey(int levelIndex) const {
  return services().store->HasKey(GameController::BaitKey(levelIndex));
}

// The match is by address, as jellyRushes points at the elements of levels. A copy of a level,
// however equal, would not be found.
int LevelCompleteController::GetRealIndex(int index) const {
  if (!levelDatabase || index < 0 || index >= int(levelDatabase->jellyRushes.size())) return -1;
  const Level* wanted = levelDatabase->jellyRushes[size_t(index)];
  for (size_t i = 0; i < levelDatabase->levels.size(); ++i)
    if (&levelDatabase->levels[i] == wanted) return int(i);
  return 0;
}

// The argument is ignored; the answer depends on the game's currentLevel alone. Without a database
// or a running game it is -1.
int LevelCompleteController::JelliseIndex(int) const {
  GameController* g = GameController::instance;
  if (!levelDatabase || !g) return -1;
  const Level* current = levelDatabase->GetLevel(g->currentLevel);
  for (size_t i = 0; i < levelDatabase->jellyRushes.size(); ++i)
    if (levelDatabase->jellyRushes[i] == current) return int(i);
  return -1;
}

void LevelCompleteController::Show() {
  degree = 0.0f;
  count = 0;
  isOpening = true;
  isGrowing = true;
  // Cleared so that the pulse can start afresh: it is otherwise reset only when a scale tween
  // completes, and left true it would stop FixedUpdate from starting another.
  isScaling = false;
  videoPaid_ = false;
  // From here on, a video result asked for on an earlier visit is ignored.
  ++visit_;
  if (completeRewardBackground) completeRewardBackground->object()->SetLocalScale(Vec3(1.0f));
  // The button comes back as this visit's, not as the last one left it (NEXT, faded in).
  screens::ResetButton(*this, nextButton, nextButtonFill, nextButtonText, nextButtonAdText, OfferCaption());
  if (resultPanel) resultPanel->SetAlpha(0.0f);
  object()->SetActive(true);
  StartRoutine(InitLevelComplete());
}

// The two captions also tell the offers apart: NextButton rebuilds the "+" form and compares it,
// so both places must format it alike.
std::string LevelCompleteController::OfferCaption() const {
  GameController* g = GameController::instance;
  if (g && g->catchedBait) {
    int multiplier = gameSettings ? gameSettings->adsRewardMultiplier : 1;
    return screens::Localised(*this, "level_complete.claim") + " X" + std::to_string(multiplier);
  }
  return "+" + std::to_string(gameSettings ? gameSettings->missedBaitAdReward : 0);
}

Routine LevelCompleteController::InitLevelComplete() {
  TweenService& tweens = screens::Tweens(*this);
  GameController* g = GameController::instance;
  if (completeText) tweens.Alpha(completeText, 1.0f, 0.01f);
  co_await screens::FillBanner(*this, completeOutline);
  co_await Seconds{0.2f};
  screens::Activate(completeText, true);
  co_await screens::FillBanner(*this, completeBody);
  // The slots start their own chain of tweens here, which runs alongside the reward and button
  // fades below.
  InitBaitContainer();
  if (g && g->catchedBait) {
    if (completeReward) tweens.Fade(completeReward, 1.0f, 0.5f);
    if (completeRewardText) {
      screens::Activate(completeRewardText, true);
      tweens.Alpha(completeRewardText, 1.0f, 0.1f);
    }
    // The third bait of a group pays the big reward when the two before it were caught too.
    int a = JelliseIndex();
    // Places count from 0, so the third of a group has remainder 2: at a = 5 the keys of places 4
    // and 3 are checked. The current bait needs no check, being known as caught in this branch. An
    // a of -1 leaves remainder -1 and gives the normal reward.
    bool mega = a % 3 == 2 && HasBaitKey(GetRealIndex(a - 1)) && HasBaitKey(GetRealIndex(a - 2));
    int reward = gameSettings ? (mega ? gameSettings->megaBaitReward : gameSettings->baitReward) : 0;
    // OnRewardedVideo reads the base amount back from this text, so it must hold the reward before
    // the button is offered.
    if (completeRewardText) completeRewardText->text = "+" + std::to_string(reward);
    // Paid now, whether or not a video follows.
    g->AddGems(reward);
  }
  if (nextButtonText) nextButtonText->text = OfferCaption();
  if (resultPanel) tweens.Fade(resultPanel, 1.0f, 0.5f);
  screens::FadeInButton(*this, nextButton, 0.5f, [this] {
    // The screen may have been closed during the fade, and the countdown must not start on a
    // hidden object.
    if (object()->activeInHierarchy()) StartRoutine(InitLevelCompleteNextButton());
  });
}

void LevelCompleteController::InitBaitContainer() {
  GameController* g = GameController::instance;
  if (!g || !levelDatabase) return;
  int a = JelliseIndex();
  // Integer division finds the group's first place. For a = 4, base is 3 and slot is 1: block 0
  // shows an earlier bait, block 1 is animated as the current one and block 2 is still locked.
  int base = (a / 3) * 3;
  int slot = a - base;
  int idx = 0;
  int chases = int(levelDatabase->jellyRushes.size());
  for (int i = 0; i < int(baitBlocks.size()); ++i) {
    BaitBlock& b = baitBlocks[size_t(i)];
    int index = base + i;
    int real = GetRealIndex(index);
    // Each block is first put back to grey with icon and tick hidden, since the same blocks serve
    // every group and may still show the last one.
    if (b.baitBackground) b.baitBackground->color = SLOT_GREY;
    screens::Activate(b.baitIcon, false);
    screens::Activate(b.checkmark, false);
    if (index >= chases) continue;  // past the end of the list: an empty grey slot
    bool caught = HasBaitKey(real);
    const Level* level = levelDatabase->GetLevel(real);
    if (level && level->bait) {
      if (b.baitIcon) b.baitIcon->overridePicture = level->bait->texture;
      if (b.baitLockedIcon) b.baitLockedIcon->overridePicture = level->bait->lockedTexture;
    }
    if (index > a) {
      // Not reached yet: only the locked picture shows.
      if (b.baitIcon) b.baitIcon->color = LOCKED_GREY;
    } else if (i == slot) {
      idx = i;  // the level just finished; animated below
    } else {
      if (b.baitBackground) b.baitBackground->color = g->currentPreset.backgroundStart;
      screens::Activate(b.baitIcon, true);
      if (b.baitIcon) b.baitIcon->color = Color::White();
      // An earlier bait of the group shows its picture even when it was missed; only the tick
      // depends on the saved key.
      screens::Activate(b.checkmark, caught);
    }
  }
  if (baitBlocks.empty() || !baitsContainer) return;
  // Copied because the callbacks below run after this method has returned; they capture the
  // block's pointers by value rather than a reference to a local.
  BaitBlock current = baitBlocks[size_t(idx)];
  TweenService& tweens = screens::Tweens(*this);
  // Each step starts when the one before completes: the container fades in, the background takes
  // the preset's colour, the icon fades in and then the tick. At 0.5 s a step, the icon is full
  // after about 1.5 s and the tick after about 2 s.
  tweens.Fade(baitsContainer, 1.0f, 0.5f).OnComplete([this, current] {
    GameController* game = GameController::instance;
    if (!game || !current.baitBackground || !current.baitIcon) return;
    TweenService& t = screens::Tweens(*this);
    t.Tint(current.baitBackground, game->currentPreset.backgroundStart, 0.5f).OnComplete([this, current] {
      TweenService& t2 = screens::Tweens(*this);
      current.baitIcon->object()->SetActive(true);
      current.baitIcon->color = Color::White();
      // The icon has just been made opaque white, so this near-instant tween takes its alpha to 0
      // to give the next fade something to rise from. The tick below is handled the same way.
      t2.Alpha(current.baitIcon, 0.0f, 0.0001f).OnComplete([this, current] {
        screens::Tweens(*this).Alpha(current.baitIcon, 1.0f, 0.5f).OnComplete([this, current] {
          GameController* gc = GameController::instance;
          // Without a saved key for the current level the chain ends here, leaving a missed bait
          // with its picture and no tick.
          if (!gc || !current.checkmark || !HasBaitKey(gc->currentLevel)) return;
          current.checkmark->object()->SetActive(true);
          screens::Tweens(*this).Alpha(current.checkmark, 0.0f, 0.0001f).OnComplete([this, current] {
            screens::PlaySound(*this, "checkmark", 1.0f, 1.1f);
            screens::Tweens(*this).Alpha(current.checkmark, 1.0f, 0.5f);
          });
        });
      });
    });
  });
}

Routine LevelCompleteController::InitLevelCompleteNextButton() {
  return screens::CountDownToNext(*this, nextButtonFill, nextButtonText, nextButtonAdText, COUNTDOWN, hasReward,
                                  "level_complete.next");
}

void LevelCompleteController::NextButton() {
  screens::Click(*this);
  // A second press while the screen folds away would start the next level twice.
  if (!isOpening || !nextButtonText) return;
  // The caption is the button's state, so this key must stay the same as the one given to
  // CountDownToNext.
  if (nextButtonText->text == screens::Localised(*this, "level_complete.next")) {
    Hide();
    return;
  }
  AdService* ads = services().ads.get();
  // After a video has paid, presses do nothing more until the caption turns to the next one.
  if (!ads || videoPaid_) return;
  const std::string& provider = ads->settings().rewardedVideoType;
  if (!ads->IsRewardedVideoLoaded(provider)) return;
  // Which offer was taken is read at the press, so a result that arrives late pays that one.
  int missed = gameSettings ? gameSettings->missedBaitAdReward : 0;
  bool missedOffer = nextButtonText->text == "+" + std::to_string(missed);
  ads->ShowRewardedVideo(provider, [this, missedOffer, visit = visit_](bool rewarded) {
    OnRewardedVideo(rewarded, missedOffer, visit);
  });
}

void LevelCompleteController::OnRewardedVideo(bool rewarded, bool missedOffer, int visit) {
  GameController* g = GameController::instance;
  // A result is dropped when the video was not rewarded, this visit has already been paid, or Show
  // or Close has advanced visit_ since the press.
  if (!rewarded || !g || videoPaid_ || visit != visit_) return;
  videoPaid_ = true;
  int multiplier = gameSettings ? gameSettings->adsRewardMultiplier : 1;
  if (missedOffer) {
    g->AddGems(gameSettings ? gameSettings->missedBaitAdReward : 0);
  } else if (completeRewardText) {
    int n = screens::ParseInt(completeRewardText->text);
    // InitLevelComplete has paid the base, so only the rest is added: a reward of 50 at multiplier
    // 3 adds 100 and the text becomes "+150". Multiplying in long long avoids int overflow before
    // SaturatedGems narrows the result.
    g->AddGems(GameController::SaturatedGems((long long)n * (multiplier - 1)));
    completeRewardText->text = "+" + std::to_string(GameController::SaturatedGems((long long)n * multiplier));
  }
  hasReward = true;
  if (completeReward) {
    SceneObject* panel = completeReward->object();
    screens::Tweens(*this).Scale(panel, Vec3(1.1f), 1.0f).OnComplete([this, panel] {
      screens::Tweens(*this).Scale(panel, Vec3(1.0f), 1.0f);
    });
  }
}

bool LevelCompleteController::Close() {
  if (!object()->activeSelf()) return false;
  isOpening = false;
  // Advancing the visit makes a video still playing report to a visit that is over, so it pays
  // nothing.
  ++visit_;
  screens::TakeDownRewardScreen(*this, uiBackground, completeOutline, completeBody, completeText, completeReward,
                                resultPanel, nextButton);
  if (baitsContainer) baitsContainer->SetAlpha(0.0f);
  // A tick stopped in its fade would show faded on a later visit that only activates it.
  for (BaitBlock& b : baitBlocks)
    if (b.checkmark) b.checkmark->color.a = 1.0f;
  return true;
}

void LevelCompleteController::Hide() {
  // Cleared before the routine starts, so a further press returns early in NextButton; it also
  // stops the turning of the rays in FixedUpdate.
  isOpening = false;
  StartRoutine(HideLevelComplete());
}

Routine LevelCompleteController::HideLevelComplete() {
  TweenService& tweens = screens::Tweens(*this);
  if (completeText) {
    tweens.Alpha(completeText, 0.0f, 0.1f);
    screens::Activate(completeText, false);
  }
  // The rest of the screen waits for the banner to fold, and leaving for the next level is the
  // last step.
  co_await screens::FoldBanner(*this, completeOutline, completeBody);
  if (baitsContainer) tweens.Fade(baitsContainer, 0.0f, 0.5f);
  if (completeReward) tweens.Fade(completeReward, 0.0f, 0.5f);
  if (resultPanel) tweens.Fade(resultPanel, 0.0f, 0.5f);
  screens::LeaveForNextLevel(*this, nextButton, nextButtonFill, nextButtonAdText, uiBackground);
}

void LevelCompleteController::FixedUpdate() {
  if (!completeRewardBackground) return;
  SceneObject* rays = completeRewardBackground->object();
  if (isOpening) {
    // 20 degrees per counter unit and half a unit per second: 10 degrees per second.
    degree += 0.5f * time().deltaTime;
    // Whole units move from degree to count without changing their sum, so the angle does not
    // jump: count 2 with degree 0.25 is 45 degrees.
    if (degree > 1.0f) {
      degree -= 1.0f;
      ++count;
    }
    rays->SetLocalEulerAngles({0.0f, 0.0f, 20.0f * (float(count) + degree)});
  }
  // One pulse at a time: without the flag every physics step would start another tween on the same
  // object. Completion flips isGrowing, so the target alternates between 1.1 and 1.0, half a
  // second each way.
  if (!isScaling) {
    isScaling = true;
    screens::Tweens(*this)
        .Scale(rays, Vec3(isGrowing ? 1.1f : 1.0f), 0.5f)
        .SetEase(Ease::BACK_IN_OUT)
        .OnComplete([this] {
          isGrowing = !isGrowing;
          isScaling = false;
        });
  }
}
