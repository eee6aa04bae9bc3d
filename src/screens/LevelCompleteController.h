#pragma once
// The screen after a bait chase: banner, the baits of the current group of three with a tick on
// each caught one, the gem reward for a caught bait (more when it completes the group), a
// rewarded video that multiplies it (or pays a fixed sum after a missed bait), and a 3.5 s
// countdown that turns the offer into the next button.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "screens/BaitBlock.h"

struct AudioSettings;
struct GameSettings;
class CanvasGroup;
class Image;
class LevelDatabase;
class Text;

class LevelCompleteController : public Component {
 public:
  static constexpr float COUNTDOWN = 3.5f;

  // Wired by the scene.
  const AudioSettings* audioSettings = nullptr;
  const LevelDatabase* levelDatabase = nullptr;
  const GameSettings* gameSettings = nullptr;
  Image* completeOutline = nullptr;
  Image* completeBody = nullptr;
  Text* completeText = nullptr;
  CanvasGroup* baitsContainer = nullptr;
  CanvasGroup* completeReward = nullptr;  // its object also has the rectangle that is scaled
  Image* completeRewardBackground = nullptr;  // the rays: turned and pulsed
  Text* completeRewardText = nullptr;         // "+" and the reward
  CanvasGroup* nextButton = nullptr;
  Image* nextButtonFill = nullptr;
  Text* nextButtonText = nullptr;  // its caption tells the button's state
  Text* nextButtonAdText = nullptr;
  CanvasGroup* uiBackground = nullptr;
  std::vector<BaitBlock> baitBlocks;
  // A card under the reward and the button, so the scene does not show through them; it comes
  // and goes with the button.
  CanvasGroup* resultPanel = nullptr;

  // Run-time state.
  bool isGrowing = true;
  bool isScaling = false;
  bool hasReward = false;
  bool isOpening = false;
  float degree = 0.0f;
  int count = 0;

  void Start() override;
  void FixedUpdate() override;

  void Show();
  void Hide();
  // Takes the screen down at once, wherever its visit is, so that nothing of the visit acts later
  // (the failed screen takes its place after a fall, a level set-up ends it); the next Show finds
  // it as the hide routine leaves it. Whether it was up.
  bool Close();
  void NextButton();
  // The index in levels of the bait chase at that place of jellyRushes; -1 past its end.
  int GetRealIndex(int index) const;
  // The current level's place among the bait chases; -1 when it is none.
  int JelliseIndex(int index = 0) const;
  void InitBaitContainer();

 private:
  Routine InitLevelComplete();
  Routine InitLevelCompleteNextButton();
  Routine HideLevelComplete();
  void OnRewardedVideo(bool rewarded, bool missedOffer, int visit);
  bool HasBaitKey(int levelIndex) const;
  // The button's offer on this visit: the claim after a caught bait, the consolation sum otherwise.
  std::string OfferCaption() const;
  // A video has paid on this visit: one payment per screen, however often the button is pressed.
  bool videoPaid_ = false;
  // Counts the visits, opened and closed: a video's result pays only on the visit it was shown on.
  int visit_ = 0;
};
