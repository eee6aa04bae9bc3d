/*
 * Awake skips the start when there is no tween service, but still destroys the component.
 */
#include "game/Inititalizer.h"

#include "platform/core/Services.h"
#include "platform/core/World.h"
#include "platform/services/TweenService.h"

void Inititalizer::Awake() {
  if (services().tweens) services().tweens->Start();
  world().Destroy(this);
}
