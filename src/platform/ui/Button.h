#pragma once
// A pressable UI element. A click (a press and release on it without a drag) runs onClick while
// the button is interactable: enabled, on an active object, its own flag set and no opacity group
// above it switched to non-interactable.
//
// While it is held it is drawn pressed in (a little smaller), and it springs back when the press
// ends. Before the release is looked at it stands at its own size again, so what counts as a
// release on it is exactly what it was without the look.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/ui/UIEvents.h"

class Button final : public Component, public ClickHandler {
 public:
  // How far it sinks in while held, and how long the sink and the spring back take.
  static constexpr float PRESSED_SCALE = 0.92f;
  static constexpr float PRESS_SECONDS = 0.06f;
  static constexpr float SPRING_SECONDS = 0.32f;
  // How far the spring back overshoots its own size.
  static constexpr float SPRING_OVERSHOOT = 0.06f;

  // Called only while the look moves (paused otherwise).
  uint8_t FrameCallbacks() const override { return UPDATE; }
  UIEvent<> onClick;
  bool interactable = true;

  bool IsInteractable() const;
  // Clicks it as the pointer would: nothing happens when it is not interactable.
  void Click();
  bool pressed() const { return pressed_; }

  void OnPointerClick(const PointerEvent& event) override { Click(); }
  void OnPointerPress(bool down) override;
  void Awake() override;
  void Update() override;
  void OnDisable() override;

  // The spring's scale factor t seconds after the release: 1 at the release, a swell past 1, and
  // 1 exactly from SPRING_SECONDS on.
  static float SpringScale(float t);

 private:
  void StopLook();
  bool pressed_ = false;
  bool looking_ = false;  // sunk in or springing: restScale_ is its own size
  float lookTime_ = 0.0f;  // seconds since the press, or since the release
  Vec3 restScale_{1.0f};
};
