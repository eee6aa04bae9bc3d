/*
 * Holds an on/off state and mirrors it in the enabled flag of an optional graphic.
 */
#include "platform/ui/Toggle.h"

#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"

void Toggle::Awake() { ShowGraphic(); }

void Toggle::SetIsOn(bool on) {
  if (on == isOn_) return;
  isOn_ = on;
  ShowGraphic();
  // Last, so a listener that reads the toggle or sets it again finds state and graphic already
  // updated.
  onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn_ = on;
  ShowGraphic();
}

bool Toggle::IsInteractable() const {
  return interactable && isActiveAndEnabled() && CanvasGroup::CombinedInteractable(object());
}

void Toggle::Click() {
  if (IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::ShowGraphic() {
  if (graphic) graphic->SetEnabled(isOn_);
}
