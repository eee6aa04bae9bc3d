#pragma once
// The flight of a body that touches nothing (a smashed wall's cube), as Bullet moves one: drag,
// gravity, the spin limited to a quarter turn per step, the pose carried along by the exponential
// map, and the time at rest counted as Bullet counts it.
//
// Twice over: one body at a time (Step), and four at a time from arrays of each component
// (StepFour). The four lanes do exactly the operations of the one-body form, in the same order,
// each an IEEE operation of its own (no fused or reordered arithmetic), so both give the same bits;
// the compiler's vector types make them SSE on a PC and WebAssembly SIMD in the browser.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/core/Math.h"

namespace flight {

constexpr float HALF_PI = 1.57079632679f;
// Bullet's sleeping thresholds of the bodies the backend makes.
constexpr float SLEEP_LINEAR = 0.2f;
constexpr float SLEEP_ANGULAR = 0.2f;

// q turned by the angular velocity w over dt, as Bullet integrates a rotation: the half-step
// turn d = (cos x, w sin(x) / |w|) with x = |w| dt / 2, at most an eighth of pi (Bullet's limit
// of a quarter turn per step). There the series in x² to the ninth power are exact to float
// precision, so neither |w| nor its root is needed, and small turns need no special case.
[[gnu::always_inline]] inline Quat Turned(const Quat& q, const Vec3& w, float dt) {
  constexpr float MAX_X = 0.25f * HALF_PI;
  // Past the limit Bullet shortens the angle but not w (the turn is then normalised): so here.
  const float x2 = std::min(0.25f * dt * dt * glm::dot(w, w), MAX_X * MAX_X);
  // sin(x) / x and cos(x).
  const float sinc = 1.0f - x2 * (1.0f / 6.0f) * (1.0f - x2 * (1.0f / 20.0f) * (1.0f - x2 * (1.0f / 42.0f) * (1.0f - x2 * (1.0f / 72.0f))));
  const float cosine = 1.0f - x2 * 0.5f * (1.0f - x2 * (1.0f / 12.0f) * (1.0f - x2 * (1.0f / 30.0f) * (1.0f - x2 * (1.0f / 56.0f))));
  const Vec3 axis = w * (0.5f * dt * sinc);
  Quat r = Quat(cosine, axis.x, axis.y, axis.z) * q;
  float n2 = glm::dot(r, r);
  return n2 > 0.0f ? r * (1.0f / std::sqrt(n2)) : q;
}

// One step of one body on its motion (velocity, spin, time at rest) and pose (p, q). True once it
// has rested longer than `deactivation`; its motion is then stopped.
[[gnu::always_inline]] inline bool Step(Vec3& velocity, Vec3& spin, float& rest, Vec3& p, Quat& q,
                                        const Vec3& gravity, float dt, float deactivation) {
  Vec3 v = velocity + gravity * dt;
  Vec3 w = spin;
  float spin2 = glm::dot(w, w);
  if (spin2 * dt * dt > HALF_PI * HALF_PI) w *= (HALF_PI / dt) / std::sqrt(spin2);
  p = p + v * dt;
  q = Turned(q, w, dt);
  if (glm::dot(v, v) < SLEEP_LINEAR * SLEEP_LINEAR && glm::dot(w, w) < SLEEP_ANGULAR * SLEEP_ANGULAR)
    rest += dt;
  else
    rest = 0.0f;
  bool rests = rest > deactivation;
  velocity = rests ? Vec3(0.0f) : v;
  spin = rests ? Vec3(0.0f) : w;
  return rests;
}

// Drag as the backend applies it before a flight step (Bullet's own damping is off).
[[gnu::always_inline]] inline void Drag(Vec3& velocity, Vec3& spin, float drag, float angularDrag, float dt) {
  if (drag > 0) velocity /= 1.0f + drag * dt;
  if (angularDrag > 0) spin /= 1.0f + angularDrag * dt;
}

// ---- four at a time ------------------------------------------------------------------------

// The components of many fliers, each in an array of its own (index i is flier i).
enum Field : int {
  PX, PY, PZ, QX, QY, QZ, QW,   // pose
  VX, VY, VZ, WX, WY, WZ,       // velocity and spin
  GX, GY, GZ,                   // gravity times the linear factor
  DRAG, ANGULAR_DRAG, REST,     // drag, angular drag, time at rest
  BPX, BPY, BPZ, BQX, BQY, BQZ, BQW,  // the pose as the last step began (StepFour leaves it)
  FIELDS
};

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline F4 Load(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void Store(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline F4 Splat(float x) { return F4{x, x, x, x}; }
// a where the mask is set, else b.
[[gnu::always_inline]] inline F4 Select(I4 mask, F4 a, F4 b) { return (F4)((mask & (I4)a) | (~mask & (I4)b)); }
[[gnu::always_inline]] inline bool Any(I4 mask) { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }
[[gnu::always_inline]] inline F4 Sqrt(F4 x) { return F4{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])}; }

// Drag and one step of fliers i..i+3 of the arrays f[field]; bit k of the result: flier i+k rests.
[[gnu::always_inline]] inline unsigned StepFour(float* const* f, size_t i, float dt, float deactivation) {
  const F4 t = Splat(dt), one = Splat(1.0f), zero = Splat(0.0f);
  F4 vx = Load(f[VX] + i), vy = Load(f[VY] + i), vz = Load(f[VZ] + i);
  F4 wx = Load(f[WX] + i), wy = Load(f[WY] + i), wz = Load(f[WZ] + i);
  const F4 drag = Load(f[DRAG] + i), angularDrag = Load(f[ANGULAR_DRAG] + i);
  const I4 dragged = drag > zero, turnDragged = angularDrag > zero;
  // Divisions are slow: four without drag skip them.
  if (Any(dragged)) {
    const F4 slow = one + drag * t;
    vx = Select(dragged, vx / slow, vx), vy = Select(dragged, vy / slow, vy), vz = Select(dragged, vz / slow, vz);
  }
  if (Any(turnDragged)) {
    const F4 slowTurn = one + angularDrag * t;
    wx = Select(turnDragged, wx / slowTurn, wx), wy = Select(turnDragged, wy / slowTurn, wy),
    wz = Select(turnDragged, wz / slowTurn, wz);
  }

  // Step.
  vx = vx + Load(f[GX] + i) * t, vy = vy + Load(f[GY] + i) * t, vz = vz + Load(f[GZ] + i) * t;
  const F4 spin2 = wx * wx + wy * wy + wz * wz;
  const I4 fast = spin2 * t * t > Splat(HALF_PI * HALF_PI);
  if (Any(fast)) [[unlikely]]
    for (int k = 0; k < 4; ++k)
      if (fast[k]) {
        const float s = (HALF_PI / dt) / std::sqrt(spin2[k]);
        wx[k] *= s, wy[k] *= s, wz[k] *= s;
      }
  // Through memory between the parts: the vector registers are few.
  Store(f[PX] + i, Load(f[PX] + i) + vx * t);
  Store(f[PY] + i, Load(f[PY] + i) + vy * t);
  Store(f[PZ] + i, Load(f[PZ] + i) + vz * t);
  Store(f[WX] + i, wx), Store(f[WY] + i, wy), Store(f[WZ] + i, wz);
  {
    const I4 still = (vx * vx + vy * vy + vz * vz < Splat(SLEEP_LINEAR * SLEEP_LINEAR)) &
                     (wx * wx + wy * wy + wz * wz < Splat(SLEEP_ANGULAR * SLEEP_ANGULAR));
    Store(f[REST] + i, Select(still, Load(f[REST] + i) + t, zero));
  }
  Store(f[VX] + i, vx), Store(f[VY] + i, vy), Store(f[VZ] + i, vz);

  // Turned.
  wx = Load(f[WX] + i), wy = Load(f[WY] + i), wz = Load(f[WZ] + i);
  const F4 w2 = wx * wx + wy * wy + wz * wz;
  constexpr float MAX_X = 0.25f * HALF_PI;
  const F4 turn = Splat(0.25f) * t * t * w2, most = Splat(MAX_X * MAX_X);
  const F4 x2 = Select(most < turn, most, turn);  // std::min(turn, most)
  const F4 sinc = one - x2 * Splat(1.0f / 6.0f) *
                            (one - x2 * Splat(1.0f / 20.0f) *
                                       (one - x2 * Splat(1.0f / 42.0f) * (one - x2 * Splat(1.0f / 72.0f))));
  const F4 cosine = one - x2 * Splat(0.5f) *
                              (one - x2 * Splat(1.0f / 12.0f) *
                                         (one - x2 * Splat(1.0f / 30.0f) * (one - x2 * Splat(1.0f / 56.0f))));
  const F4 h = Splat(0.5f) * t * sinc;
  const F4 ax = wx * h, ay = wy * h, az = wz * h;
  const F4 qx = Load(f[QX] + i), qy = Load(f[QY] + i), qz = Load(f[QZ] + i), qw = Load(f[QW] + i);
  const F4 rw = cosine * qw - ax * qx - ay * qy - az * qz;
  const F4 rx = cosine * qx + ax * qw + ay * qz - az * qy;
  const F4 ry = cosine * qy + ay * qw + az * qx - ax * qz;
  const F4 rz = cosine * qz + az * qw + ax * qy - ay * qx;
  const F4 n2 = (rw * rw + rx * rx) + (ry * ry + rz * rz);
  const I4 sized = n2 > zero;
  const F4 inverse = one / Sqrt(n2);
  Store(f[QX] + i, Select(sized, rx * inverse, qx));
  Store(f[QY] + i, Select(sized, ry * inverse, qy));
  Store(f[QZ] + i, Select(sized, rz * inverse, qz));
  Store(f[QW] + i, Select(sized, rw * inverse, qw));

  // At rest long enough: its motion stops.
  const I4 rests = Load(f[REST] + i) > Splat(deactivation);
  if (!Any(rests)) [[likely]]
    return 0;
  for (int field : {VX, VY, VZ, WX, WY, WZ}) Store(f[field] + i, Select(rests, zero, Load(f[field] + i)));
  return (rests[0] ? 1u : 0u) | (rests[1] ? 2u : 0u) | (rests[2] ? 4u : 0u) | (rests[3] ? 8u : 0u);
}

// Fliers 0..n-1 of the arrays (kept a whole number of fours long), four at a time; the rest bits
// of fours i..i+3 go to rests[i / 4]. True when any came to rest.
[[gnu::always_inline]] inline bool StepAllLanes(float* const* f, size_t n, float dt, float deactivation, uint8_t* rests) {
  unsigned any = 0;
  for (size_t i = 0; i < n; i += 4) {
    const unsigned bits = StepFour(f, i, dt, deactivation);
    rests[i / 4] = uint8_t(bits);
    any |= bits;
  }
  return any != 0;
}

// The same, as the processor best runs it: on a PC with AVX the same operations in its
// three-operand form (no fused multiply-add: that would round differently).
bool StepAll(float* const* f, size_t n, float dt, float deactivation, uint8_t* rests);

}  // namespace flight
