#pragma once
// Starts the tween service before any other component uses it, then removes itself.
#include "platform/core/Component.h"

class Inititalizer : public Component {
 public:
  void Awake() override;
};
