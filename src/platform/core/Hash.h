#pragma once
// Numbers that look random but come from a key: what is drawn only (scenery, confetti, streaks,
// blinks) takes them from here, so it never draws from the game's seeded generator and looks the
// same on every run and build.
#include <cstdint>

namespace Hash {

// A well-mixed 64-bit value of x (the splitmix64 step).
constexpr uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The top 24 bits of a hash as a number in [0, 1).
constexpr float Unit(uint64_t h) { return float(h >> 40) / float(1ull << 24); }

// A number in [0, 1) from two 32-bit keys (a thing's number and a salt or counter).
constexpr float Unit(uint32_t a, uint32_t b) { return Unit(Mix((uint64_t(a) << 32) | uint64_t(b))); }

}  // namespace Hash
