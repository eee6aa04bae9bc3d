#pragma once
// The in-game HUD: brought up when a run begins; shows the progress bar with the player's and the
// bait's markers and the turbo bar in a bait chase, the gem-rush bar in a gem rush.
#include "platform/core/Component.h"
#include "platform/core/Routine.h"

class CanvasGroup;
class Image;
class RectTransform;
class SceneObject;
class Text;

class GameCanvasController : public Component {
 public:
  // Wired by the scene.
  CanvasGroup* gameCanvas = nullptr;
  Image* turboImage = nullptr;  // the turbo fill, 0..1
  Text* turboText = nullptr;
  CanvasGroup* turboBar = nullptr;
  Text* gemRushText = nullptr;  // written through UIController::gemRushText
  CanvasGroup* gemRushBar = nullptr;
  SceneObject* playerBar = nullptr;
  RectTransform* baitIndicator = nullptr;
  RectTransform* playerIndicator = nullptr;
  Image* baitBackground = nullptr;
  Image* baitImage = nullptr;
  Image* playerBackground = nullptr;
  Image* playerImage = nullptr;

  // The fill routine's target and the fill's signed distance from it at its last step.
  float to = 0.0f;
  float diff = 0.0f;

  void Start() override;
  void Play();
  // percent: the turbo level divided by 5.
  void SetTurboLevel(float percent);
  // percent: the share of the path covered, 0 at the start and 1 at the finish.
  void SetBaitPosition(float percent);
  void SetPlayerPosition(float percent);

  // A marker's place on the 400-unit bar for a share of the path.
  static Vec3 MarkerPosition(float percent);

 private:
  Routine FillTurbo(float target);
};
