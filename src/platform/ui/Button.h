#pragma once
// A pressable UI element. A click (a press and release on it without a drag) runs onClick while
// the button is interactable: enabled, on an active object, its own flag set and no opacity group
// above it switched to non-interactable.
#include "platform/core/Component.h"
#include "platform/ui/UIEvents.h"

class Button final : public Component, public ClickHandler {
 public:
  uint8_t FrameCallbacks() const override { return 0; }
  UIEvent<> onClick;
  bool interactable = true;

  bool IsInteractable() const;
  // Clicks it as the pointer would: nothing happens when it is not interactable.
  void Click();

  void OnPointerClick(const PointerEvent& event) override { Click(); }
};
