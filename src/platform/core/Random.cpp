/*
 * Steps a 64-bit linear state and scrambles the old value into 32 output bits; equal seeds and
 * call order give equal sequences.
 */
#include "platform/core/Random.h"

void Random::Seed(uint64_t seed) {
  state_ = 0;
  // Must be odd for the full period.
  inc_ = (seed << 1u) | 1u;
  NextU32();
  state_ += seed ^ 0x853c49e6748fea9bULL;
  NextU32();
}

uint32_t Random::NextU32() {
  uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + inc_;
  uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
  uint32_t rot = uint32_t(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

// 24 bits over 2^24 - 1, so 1.0 is reachable.
float Random::Value() { return float(NextU32() >> 8) * (1.0f / 16777215.0f); }

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  uint64_t span = uint64_t(int64_t(maxExclusive) - int64_t(min));
  // Lemire's multiply-shift with rejection: unbiased for every span.
  uint64_t m = uint64_t(NextU32()) * span;
  uint32_t low = uint32_t(m);
  if (low < span) {
    // This is 2^32 mod span: for span 6 it is 4, so low values 0 to 3 are redrawn.
    uint32_t threshold = uint32_t((0x100000000ULL - span) % span);
    while (low < threshold) {
      m = uint64_t(NextU32()) * span;
      low = uint32_t(m);
    }
  }
  return int(int64_t(min) + int64_t(m >> 32));
}
