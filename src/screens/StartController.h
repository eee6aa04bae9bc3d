#pragma once
// The start screen shown before each run: captions its buttons and the swipe hint, fades in and
// then loops the hand that shows the player to swipe up and down.
#include "platform/core/Component.h"
#include "platform/core/Routine.h"

class CanvasGroup;
class RectTransform;
class SceneObject;
class Text;

class StartController : public Component {
 public:
  // Wired by the scene.
  CanvasGroup* startCanvas = nullptr;  // the same group as UIController::startCanvas
  RectTransform* handBackgroung = nullptr;
  SceneObject* handTopArrow = nullptr;
  SceneObject* handImage = nullptr;
  SceneObject* handLine = nullptr;
  Text* settingsText = nullptr;
  Text* customizationText = nullptr;
  Text* slideText = nullptr;

  void Start() override;
  // Fades the screen in, then starts the hint loop.
  void StartGame();
  // The swipe-hint loop: pose A and pose B a second each, while this object is active.
  Routine ScaleStart();
};
