#pragma once
// The settings screen: switches for haptics, sound effects and music, below them one for the
// ghost of the best run, a remove-ads row and a close button. A switch that is on means its
// feature is off. Each change is written to the game's flag (the ghost's: to the store alone,
// where the ghost reads it) and to the store at once.
#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"

struct AudioSettings;
class CanvasGroup;
class Image;
class Text;
class Toggle;

class SettingsController : public Component {
 public:
  using AfterClose = std::function<void()>;

  // Wired by the scene.
  CanvasGroup* uiBackground = nullptr;
  const AudioSettings* audioSettings = nullptr;
  Image* settingsContainer = nullptr;
  Image* closeButtonSettings = nullptr;
  CanvasGroup* hapticGroup = nullptr;
  CanvasGroup* soundGroup = nullptr;
  CanvasGroup* musicGroup = nullptr;
  CanvasGroup* removeAdsGroup = nullptr;
  Text* hapticText = nullptr;
  Text* soundText = nullptr;
  Text* musicText = nullptr;
  Text* removeAdsText = nullptr;
  Text* settingsText = nullptr;
  Text* closeText = nullptr;
  Toggle* hapticToggle = nullptr;
  Toggle* soundToggle = nullptr;
  Toggle* musicToggle = nullptr;
  Image* hapticToggleBackground = nullptr;
  Image* soundToggleBackground = nullptr;
  Image* musicToggleBackground = nullptr;
  // The ghost's row: on (the ghost off) only once the player turns it off, so that a fresh
  // install stores nothing for it.
  CanvasGroup* ghostGroup = nullptr;
  Text* ghostText = nullptr;
  Toggle* ghostToggle = nullptr;
  Image* ghostToggleBackground = nullptr;

  // From the opening of the screen until CloseSettings; switches click only while it is set.
  bool isOpening = false;

  void Start() override;
  void OpenSettings();
  Routine SettingsInit();
  void CloseSettings(AfterClose afterClose);
  void ChangeHapticSettings();
  void ChangeSoundSettings();
  void ChangeMusicSettings();
  void ChangeGhostSettings();
  // Shows the stored flags on the switches and tints their backgrounds.
  void Background(const Color& start, const Color& end);
  void RemoveAds();

  // Where the panel and the close button rest while the screen is open.
  static constexpr Vec3 CONTAINER_OPEN{0.0f, 0.0f, 0.0f};
  static constexpr Vec3 CLOSE_BUTTON_OPEN{0.0f, -420.0f, 0.0f};
  // Where closing leaves them, below the screen; the next opening rises from there.
  static constexpr Vec3 CONTAINER_CLOSED{0.0f, -1500.0f, 0.0f};
  static constexpr Vec3 CLOSE_BUTTON_CLOSED{0.0f, -1920.0f, 0.0f};

 private:
  void ToggleClick();
};
