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

// Eight lanes are used only where the processor has AVX; their functions are inlined there.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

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

// Vectors of W floats and of W lane masks (all bits set where true).
template <int W>
struct Vectors;
template <>
struct Vectors<4> {
  typedef float F __attribute__((vector_size(16)));
  typedef int32_t I __attribute__((vector_size(16)));
};
template <>
struct Vectors<8> {
  typedef float F __attribute__((vector_size(32)));
  typedef int32_t I __attribute__((vector_size(32)));
};

template <int W>
struct Lanes {
  using F = typename Vectors<W>::F;
  using I = typename Vectors<W>::I;
  [[gnu::always_inline]] static F Load(const float* p) {
    F v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  [[gnu::always_inline]] static void Store(float* p, F v) { std::memcpy(p, &v, sizeof v); }
  [[gnu::always_inline]] static F Splat(float x) { return F{} + x; }
  // a where the mask is set, else b.
  [[gnu::always_inline]] static F Select(I mask, F a, F b) { return (F)((mask & (I)a) | (~mask & (I)b)); }
  [[gnu::always_inline]] static bool Any(I mask) {
    int32_t any = 0;
    for (int k = 0; k < W; ++k) any |= mask[k];
    return any != 0;
  }
  [[gnu::always_inline]] static F Sqrt(F x) {
    for (int k = 0; k < W; ++k) x[k] = std::sqrt(x[k]);
    return x;
  }
};

// Drag and one step of fliers i..i+W-1 of the arrays f[field]; bit k of the result: flier i+k rests.
template <int W>
[[gnu::always_inline]] inline unsigned StepLanes(float* const* f, size_t i, float dt, float deactivation) {
  using L = Lanes<W>;
  using F = typename L::F;
  using I = typename L::I;
  auto Load = [](const float* p) { return L::Load(p); };
  auto Store = [](float* p, F v) { L::Store(p, v); };
  auto Splat = [](float x) { return L::Splat(x); };
  auto Select = [](I mask, F a, F b) { return L::Select(mask, a, b); };
  auto Any = [](I mask) { return L::Any(mask); };
  const F t = Splat(dt), one = Splat(1.0f), zero = Splat(0.0f);
  F vx = Load(f[VX] + i), vy = Load(f[VY] + i), vz = Load(f[VZ] + i);
  F wx = Load(f[WX] + i), wy = Load(f[WY] + i), wz = Load(f[WZ] + i);
  const F drag = Load(f[DRAG] + i), angularDrag = Load(f[ANGULAR_DRAG] + i);
  const I dragged = drag > zero, turnDragged = angularDrag > zero;
  // Divisions are slow: lanes without drag skip them.
  if (Any(dragged)) {
    const F slow = one + drag * t;
    vx = Select(dragged, vx / slow, vx), vy = Select(dragged, vy / slow, vy), vz = Select(dragged, vz / slow, vz);
  }
  if (Any(turnDragged)) {
    const F slowTurn = one + angularDrag * t;
    wx = Select(turnDragged, wx / slowTurn, wx), wy = Select(turnDragged, wy / slowTurn, wy),
    wz = Select(turnDragged, wz / slowTurn, wz);
  }

  // Step.
  vx = vx + Load(f[GX] + i) * t, vy = vy + Load(f[GY] + i) * t, vz = vz + Load(f[GZ] + i) * t;
  const F spin2 = wx * wx + wy * wy + wz * wz;
  const I fast = spin2 * t * t > Splat(HALF_PI * HALF_PI);
  if (Any(fast)) [[unlikely]]
    for (int k = 0; k < W; ++k)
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
    const I still = (vx * vx + vy * vy + vz * vz < Splat(SLEEP_LINEAR * SLEEP_LINEAR)) &
                     (wx * wx + wy * wy + wz * wz < Splat(SLEEP_ANGULAR * SLEEP_ANGULAR));
    Store(f[REST] + i, Select(still, Load(f[REST] + i) + t, zero));
  }
  Store(f[VX] + i, vx), Store(f[VY] + i, vy), Store(f[VZ] + i, vz);

  // Turned.
  wx = Load(f[WX] + i), wy = Load(f[WY] + i), wz = Load(f[WZ] + i);
  const F w2 = wx * wx + wy * wy + wz * wz;
  constexpr float MAX_X = 0.25f * HALF_PI;
  const F turn = Splat(0.25f) * t * t * w2, most = Splat(MAX_X * MAX_X);
  const F x2 = Select(most < turn, most, turn);  // std::min(turn, most)
  const F sinc = one - x2 * Splat(1.0f / 6.0f) *
                            (one - x2 * Splat(1.0f / 20.0f) *
                                       (one - x2 * Splat(1.0f / 42.0f) * (one - x2 * Splat(1.0f / 72.0f))));
  const F cosine = one - x2 * Splat(0.5f) *
                              (one - x2 * Splat(1.0f / 12.0f) *
                                         (one - x2 * Splat(1.0f / 30.0f) * (one - x2 * Splat(1.0f / 56.0f))));
  const F h = Splat(0.5f) * t * sinc;
  const F ax = wx * h, ay = wy * h, az = wz * h;
  const F qx = Load(f[QX] + i), qy = Load(f[QY] + i), qz = Load(f[QZ] + i), qw = Load(f[QW] + i);
  const F rw = cosine * qw - ax * qx - ay * qy - az * qz;
  const F rx = cosine * qx + ax * qw + ay * qz - az * qy;
  const F ry = cosine * qy + ay * qw + az * qx - ax * qz;
  const F rz = cosine * qz + az * qw + ax * qy - ay * qx;
  const F n2 = (rw * rw + rx * rx) + (ry * ry + rz * rz);
  const I sized = n2 > zero;
  const F inverse = one / L::Sqrt(n2);
  Store(f[QX] + i, Select(sized, rx * inverse, qx));
  Store(f[QY] + i, Select(sized, ry * inverse, qy));
  Store(f[QZ] + i, Select(sized, rz * inverse, qz));
  Store(f[QW] + i, Select(sized, rw * inverse, qw));

  // At rest long enough: its motion stops.
  const I rests = Load(f[REST] + i) > Splat(deactivation);
  if (!Any(rests)) [[likely]]
    return 0;
  for (int field : {VX, VY, VZ, WX, WY, WZ}) Store(f[field] + i, Select(rests, zero, Load(f[field] + i)));
  unsigned bits = 0;
  for (int k = 0; k < W; ++k) bits |= rests[k] ? 1u << k : 0u;
  return bits;
}


[[gnu::always_inline]] inline unsigned StepFour(float* const* f, size_t i, float dt, float deactivation) {
  return StepLanes<4>(f, i, dt, deactivation);
}

// Fliers 0..n-1 of the arrays (kept a whole number of fours long), four at a time; the rest bits
// of fours i..i+3 go to rests[i / 4]. True when any came to rest.
template <int W = 4>
[[gnu::always_inline]] inline bool StepAllLanes(float* const* f, size_t n, float dt, float deactivation, uint8_t* rests) {
  unsigned any = 0;
  size_t i = 0;
  for (; i + W <= n || (W == 4 && i < n); i += W) {
    const unsigned bits = StepLanes<W>(f, i, dt, deactivation);
    for (int k = 0; k < W; k += 4) rests[(i + size_t(k)) / 4] = uint8_t(bits >> k & 15u);
    any |= bits;
  }
  // What is left of a wider step, four at a time.
  for (; i < n; i += 4) {
    const unsigned bits = StepLanes<4>(f, i, dt, deactivation);
    rests[i / 4] = uint8_t(bits);
    any |= bits;
  }
  return any != 0;
}

// The same, as the processor best runs it: on a PC with AVX the same operations eight at a time
// (no fused multiply-add: that would round differently).
bool StepAll(float* const* f, size_t n, float dt, float deactivation, uint8_t* rests);

}  // namespace flight

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
