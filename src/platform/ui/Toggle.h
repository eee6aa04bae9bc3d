#pragma once
// An on/off switch. A click flips it while it is interactable (as for Button). Every change of
// the on state through SetIsOn raises onValueChanged with the new state, also while the toggle's
// object is inactive (a closed screen can still show stored settings).
#include "platform/core/Component.h"
#include "platform/ui/UIEvents.h"

class Graphic;

class Toggle : public Component, public ClickHandler {
 public:
  uint8_t FrameCallbacks() const override { return 0; }
  UIEvent<bool> onValueChanged;
  bool interactable = true;
  // Shown (enabled) while the toggle is on; may be empty.
  Graphic* graphic = nullptr;

  Toggle() = default;
  explicit Toggle(bool on) : isOn_(on) {}

  bool isOn() const { return isOn_; }
  // Raises onValueChanged when the state changes; nothing when it stays the same.
  void SetIsOn(bool on);
  // Changes the state without raising the event.
  void SetIsOnWithoutNotify(bool on);

  bool IsInteractable() const;
  // Flips it as a click would: nothing happens when it is not interactable.
  void Click();

  void Awake() override;
  void OnPointerClick(const PointerEvent& event) override { Click(); }

 private:
  void ShowGraphic();
  bool isOn_ = false;
};
