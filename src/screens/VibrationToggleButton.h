#pragma once
// A two-state button kept in the settings cache under "vibration". The game's own vibrations
// follow the haptics switch of the settings screen, not this.
#include "platform/core/Component.h"
#include "platform/core/Math.h"

class Image;

class VibrationToggleButton : public Component {
 public:
  // Wired by the scene.
  Image* graphic = nullptr;
  Color activeColor = Color::White();
  Color disableColor = Color::White();

  bool isActive = true;

  void Start() override;
  void SwitchState();
};
