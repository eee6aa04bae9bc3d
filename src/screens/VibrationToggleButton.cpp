/*
 * Loads an on/off state from the settings cache, colours the graphic to match and writes each flip
 * back; without a cache it starts off and flips are not kept.
 */
#include "screens/VibrationToggleButton.h"

#include "platform/core/Services.h"
#include "platform/storage/SettingsCache.h"
#include "platform/ui/Image.h"

void VibrationToggleButton::Start() {
  SettingsCache* settings = services().settings.get();
  isActive = settings && settings->GetBool("vibration");
  if (graphic) graphic->color = isActive ? activeColor : disableColor;
}

void VibrationToggleButton::SwitchState() {
  isActive = !isActive;
  if (graphic) graphic->color = isActive ? activeColor : disableColor;
  if (SettingsCache* settings = services().settings.get()) settings->Set("vibration", isActive);
}
