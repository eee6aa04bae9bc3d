/*
 * Click asks IsInteractable afresh each time, so a change above the button counts immediately.
 */
#include "platform/ui/Button.h"

#include "platform/ui/CanvasGroup.h"

bool Button::IsInteractable() const {
  return interactable && isActiveAndEnabled() && CanvasGroup::CombinedInteractable(object());
}

void Button::Click() {
  if (IsInteractable()) onClick.Invoke();
}
