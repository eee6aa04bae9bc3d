#pragma once
// Carries the player's drags to the runner. It sits on the full-screen drag surface of the UI:
// the first drag on the start screen starts the run (unless the shop or the settings are open),
// and every vertical drag squeezes the character, half a unit of scale per 100 units of travel at
// the runner's default scaling speed (a unit is a pixel of the window at its normal density, and
// the same share of a thumb's swipe on every phone). Horizontal movement is not used.
#include "platform/core/Component.h"
#include "platform/ui/UIEvents.h"

class PlayerController;

class MouseDragHandler : public Component, public DragHandler {
 public:
  // Travel units to squeeze units: the runner divides by its scaling speed.
  static constexpr float DRAG_FACTOR = 0.5f;

  PlayerController* playerController = nullptr;  // wired by the scene

  void OnDrag(const PointerEvent& event) override;
  // The same with a vertical movement only, for front ends and bots that have no pointer event.
  void Drag(float deltaY);
};
