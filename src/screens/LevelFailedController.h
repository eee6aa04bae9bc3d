#pragma once
// The screen after a crash: first a revive offer (a beating heart and a countdown ring; a rewarded
// video watched in time revives the player on the spot), then the level-failed banner whose button
// replays the level.
#include "platform/core/Component.h"
#include "platform/core/Routine.h"

struct AudioSettings;
class CanvasGroup;
class Image;
class SceneObject;
class Text;

class LevelFailedController : public Component {
 public:
  // Wired by the scene.
  const AudioSettings* audioSettings = nullptr;
  CanvasGroup* revive = nullptr;
  Image* reviveFill = nullptr;  // the countdown ring
  Image* reviveHeart = nullptr;
  Text* continueButtonText = nullptr;
  Text* continueHeaderText = nullptr;
  Text* watchAdText = nullptr;
  CanvasGroup* uiBackground = nullptr;
  SceneObject* levelFailed = nullptr;  // the banner
  Image* failedOutline = nullptr;
  Image* failedBody = nullptr;
  Text* failedText = nullptr;
  Text* restartText = nullptr;
  CanvasGroup* failedNext = nullptr;  // the restart button
  CanvasGroup* failedPanel = nullptr;  // the card under it; shown and hidden with it, never pressed

  // Run-time state.
  bool isRevive = false;  // the offer runs: the ring counts down and the heart beats
  bool reward = false;    // a revive was granted on this visit

  void Start() override;
  void Update() override;

  void Show();
  void ShowLevelFailed();
  void OnContinueClick();
  void OnNextClick();

  // The revive panel or the banner is showing.
  bool IsUp() const;
  // Takes the revive panel or the banner down at once, wherever the visit is, so that nothing of
  // it acts later (a level set-up ends it); the next Show finds it as the restart leaves it.
  // Whether it was up.
  bool Close();

 private:
  Routine HeartBeat();
  Routine LevelFailedBannerInit();
  Routine HideLevelFailed();
  void OnRewardedVideo(bool rewarded);
  bool videoShowing_ = false;
  bool hiding_ = false;
};
