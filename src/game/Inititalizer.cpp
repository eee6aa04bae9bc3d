#include "game/Inititalizer.h"

#include "platform/Services.h"
#include "platform/TweenService.h"
#include "platform/World.h"

void Inititalizer::Awake() {
  if (services().tweens) services().tweens->Start();
  world().Destroy(this);
}
