#pragma once
// The numbers several parts of the game share: the turbo's full level, the character's squeeze
// limits and start pose, the gap between the rail bars, the speed each turbo level runs at, and
// the shop's page of skins.
#include "platform/core/Math.h"
#include "platform/core/Time.h"

// Walls passed in a row that fill the turbo; at this level the run is fastest and smashes walls.
inline constexpr int FULL_TURBO = 5;

// Width and height scale of the character always sum to 2 (a drag adds to one what it takes from
// the other), each within these limits.
inline constexpr float CHARACTER_SCALE_SUM = 2.0f;
inline constexpr float CHARACTER_MIN_SCALE = 0.25f;
inline constexpr float CHARACTER_MAX_SCALE = 1.75f;
// A little wider than tall, yet too narrow to ride the rails: a rail section asks for a drag.
inline constexpr Vec3 CHARACTER_START_SCALE{1.15f, 0.85f, 1.0f};

// Between the rail bars' inner edges: only a wide and flat character rides them, the start shape
// and anything narrower drops between them.
inline constexpr float RAIL_GAP = 1.35f;

// The speed of a run at no turbo, in units a second.
inline constexpr float STANDARD_SPEED = 10.0f;
// The speed the character runs towards at a turbo level: 1.5 more a level, one more at full turbo.
constexpr float TargetSpeed(int turboLevel, float standardSpeed = STANDARD_SPEED) {
  return standardSpeed + 1.5f * float(turboLevel) + (turboLevel == FULL_TURBO ? 1.0f : 0.0f);
}
// The furthest the character moves in one physics step (full turbo).
inline constexpr float FASTEST_STEP = TargetSpeed(FULL_TURBO) * Time::FIXED_DELTA;

// Skins on one page of the shop.
inline constexpr int SHOP_PAGE_SIZE = 6;
