#pragma once
// The bait runner. For now it keeps the catch state of the run; its run ahead comes with the runners.
#include "platform/Component.h"

class BaitController : public Component {
 public:
  int particlePlays = 0;
  bool running = false;

  void Init();
  void StartGame();
  void PlayParticles();
};
