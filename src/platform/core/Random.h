#pragma once
// The one seeded random generator of a world (PCG32), identical on every platform.
#include <cstdint>

class Random {
 public:
  explicit Random(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);
  uint32_t NextU32();
  // Uniform in [0, 1], both ends included.
  float Value();
  // Uniform integer in [min, max); min when max <= min.
  int Range(int min, int maxExclusive);
  // Uniform float in [min, max].
  float Range(float min, float max) { return min + (max - min) * Value(); }

 private:
  uint64_t state_ = 0;
  uint64_t inc_ = 0;
};
