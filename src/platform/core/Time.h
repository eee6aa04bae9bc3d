#pragma once
// Clocks of a world. Scaled time follows timeScale; real time does not.
#include <cstdint>

struct Time {
  static constexpr float FIXED_DELTA = 0.02f;     // one physics step
  static constexpr float HEADLESS_FRAME = 1.0f / 60.0f;
  static constexpr float MAX_FRAME = 0.25f;       // a longer frame is clipped, so a stall cannot snowball

  float timeScale = 1.0f;
  float deltaTime = 0.0f;          // scaled; equals fixedDeltaTime inside a physics step
  float unscaledDeltaTime = 0.0f;
  float fixedDeltaTime = FIXED_DELTA;
  double time = 0.0;               // scaled seconds since the world began
  double unscaledTime = 0.0;
  double realtimeSinceStartup = 0.0;  // sum of real frame lengths given to the world
  double fixedTime = 0.0;
  uint64_t frameCount = 0;
  uint64_t fixedStepCount = 0;
  bool inFixedStep = false;
};
