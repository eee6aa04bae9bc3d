#pragma once
// One button cycling three audio states through the audio service's volumes: everything on,
// music off, everything off.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

class Image;

class AudioToggleButton : public Component {
 public:
  enum class State { SoundsOn = 0, MusicOff = 1, AudioOff = 2 };

  // Wired by the scene.
  Image* graphic = nullptr;
  std::string soundsOnIcon;
  std::string musicOffIcon;
  std::string audioOffIcon;
  Color activeColor = Color::White();
  Color disableColor = Color::White();

  State state = State::SoundsOn;

  void Start() override;
  void SwitchState();

 private:
  void Show(const std::string& icon, const Color& color);
};
