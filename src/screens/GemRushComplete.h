#pragma once
// The screen after a gem rush: banner, the gems caught in the run, a rewarded video that
// multiplies them, and a 3 s countdown that turns the offer into the next button.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Routine.h"

struct AudioSettings;
struct GameSettings;
class CanvasGroup;
class Image;
class Text;

class GemRushComplete : public Component {
 public:
  static constexpr float COUNTDOWN = 3.0f;

  // Wired by the scene.
  const AudioSettings* audioSettings = nullptr;
  const GameSettings* gameSettings = nullptr;
  Image* rushOutline = nullptr;
  Image* rushBody = nullptr;
  Text* rushText = nullptr;
  Text* collectedText = nullptr;
  CanvasGroup* rushReward = nullptr;  // its object also has the rectangle that is scaled
  Text* rushRewardText = nullptr;     // the gem count, a plain number
  CanvasGroup* nextButton = nullptr;
  Image* nextButtonFill = nullptr;
  Text* nextButtonText = nullptr;  // its caption tells the button's state
  Text* nextButtonAdText = nullptr;
  CanvasGroup* uiBackground = nullptr;
  // A card under the reward and the button, so the scene does not show through them; it comes
  // and goes with the button.
  CanvasGroup* resultPanel = nullptr;

  // Run-time state: a video has paid on this screen; ends the countdown.
  bool reward = false;

  void Start() override;
  void Show(int gems);
  void NextButton();
  // Takes the screen down at once, wherever its visit is, so that nothing of the visit acts later
  // (the failed screen takes its place after a fall, a level set-up ends it); the next Show finds
  // it as the hide routine leaves it. Whether it was up.
  bool Close();

 private:
  Routine InitGemRushComplete(int gems);
  Routine InitGemRushCompleteNextButton();
  Routine HidGemRushComplete();
  void OnRewardedVideo(bool rewarded, int visit);
  std::string OfferCaption() const;
  bool videoPaid_ = false;  // one payment per visit
  bool hiding_ = false;
  // Counts the visits, opened and closed: a video's result pays only on the visit it was shown on.
  int visit_ = 0;
};
