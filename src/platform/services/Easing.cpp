/*
 * Computes the easing curves from closed formulas. Evaluate settles both ends and NaN itself and
 * passes what lies strictly between 0 and 1 to Curve, which picks the formula. Several formulas
 * lean on that: the exponential ones do not quite reach their ends. The helpers build the in, out
 * and in-out forms of a family from one shape.
 */
#include "platform/services/Easing.h"

#include <cmath>

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float BACK_C1 = 1.70158f;          // overshoot of the back curves (about 10 %)
constexpr float BACK_C2 = BACK_C1 * 1.525f;  // the in-out curve overshoots by the same share on each side
constexpr float BACK_C3 = BACK_C1 + 1.0f;
constexpr float ELASTIC_C4 = 2.0f * PI / 3.0f;
constexpr float ELASTIC_C5 = 2.0f * PI / 4.5f;

// Plain repeated multiplication, so a negative base keeps its sign for odd n, as BACK_OUT needs
// with t - 1.
float Pow(float x, int n) {
  float r = 1.0f;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}

// In, out and in-out forms of t^n.
float PowerIn(float t, int n) { return Pow(t, n); }
// The in curve turned half a circle: for n = 2 and t = 0.5 it gives 1 - 0.25 = 0.75, where the in
// form gives 0.25.
float PowerOut(float t, int n) { return 1.0f - Pow(1.0f - t, n); }
float PowerInOut(float t, int n) {
  return t < 0.5f ? Pow(2.0f, n - 1) * Pow(t, n) : 1.0f - Pow(-2.0f * t + 2.0f, n) / 2.0f;
}

// Four parabolas that touch 1 where they join. n1 is d1 squared, so the first arc reaches exactly
// 1 at t = 1 / d1.
float BounceOut(float t) {
  constexpr float n1 = 7.5625f, d1 = 2.75f;
  if (t < 1.0f / d1) return n1 * t * t;
  if (t < 2.0f / d1) {
    // Time is now counted from the arc's lowest point, 0.75. At either edge t is 0.5 / d1 away,
    // which adds 0.25 and brings the arc back to 1; the later arcs do the same with smaller dips.
    t -= 1.5f / d1;
    return n1 * t * t + 0.75f;
  }
  if (t < 2.5f / d1) {
    t -= 2.25f / d1;
    return n1 * t * t + 0.9375f;
  }
  t -= 2.625f / d1;
  return n1 * t * t + 0.984375f;
}

float Curve(Ease ease, float t) {
  switch (ease) {
    case Ease::LINEAR: return t;
    case Ease::QUAD_IN: return PowerIn(t, 2);
    case Ease::QUAD_OUT: return PowerOut(t, 2);
    case Ease::QUAD_IN_OUT: return PowerInOut(t, 2);
    case Ease::CUBIC_IN: return PowerIn(t, 3);
    case Ease::CUBIC_OUT: return PowerOut(t, 3);
    case Ease::CUBIC_IN_OUT: return PowerInOut(t, 3);
    case Ease::QUART_IN: return PowerIn(t, 4);
    case Ease::QUART_OUT: return PowerOut(t, 4);
    case Ease::QUART_IN_OUT: return PowerInOut(t, 4);
    case Ease::QUINT_IN: return PowerIn(t, 5);
    case Ease::QUINT_OUT: return PowerOut(t, 5);
    case Ease::QUINT_IN_OUT: return PowerInOut(t, 5);
    case Ease::SINE_IN: return 1.0f - std::cos(t * PI / 2.0f);
    case Ease::SINE_OUT: return std::sin(t * PI / 2.0f);
    case Ease::SINE_IN_OUT: return -(std::cos(PI * t) - 1.0f) / 2.0f;
    // At t = 0 this would give 2^-10, about 0.001, which is why Evaluate answers the ends before
    // coming here.
    case Ease::EXPO_IN: return std::pow(2.0f, 10.0f * t - 10.0f);
    case Ease::EXPO_OUT: return 1.0f - std::pow(2.0f, -10.0f * t);
    case Ease::EXPO_IN_OUT:
      return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) / 2.0f : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) / 2.0f;
    case Ease::CIRC_IN: return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::CIRC_OUT: return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
    case Ease::CIRC_IN_OUT:
      return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f
                      : (std::sqrt(1.0f - Pow(-2.0f * t + 2.0f, 2)) + 1.0f) / 2.0f;
    // Negative until t is about 0.63, lowest near t = 0.42 at about -0.1: the value first backs
    // away from its target.
    case Ease::BACK_IN: return BACK_C3 * t * t * t - BACK_C1 * t * t;
    case Ease::BACK_OUT: return 1.0f + BACK_C3 * Pow(t - 1.0f, 3) + BACK_C1 * Pow(t - 1.0f, 2);
    case Ease::BACK_IN_OUT:
      return t < 0.5f ? (Pow(2.0f * t, 2) * ((BACK_C2 + 1.0f) * 2.0f * t - BACK_C2)) / 2.0f
                      : (Pow(2.0f * t - 2.0f, 2) * ((BACK_C2 + 1.0f) * (t * 2.0f - 2.0f) + BACK_C2) + 2.0f) / 2.0f;
    case Ease::ELASTIC_IN: return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((t * 10.0f - 10.75f) * ELASTIC_C4);
    case Ease::ELASTIC_OUT: return std::pow(2.0f, -10.0f * t) * std::sin((t * 10.0f - 0.75f) * ELASTIC_C4) + 1.0f;
    case Ease::ELASTIC_IN_OUT:
      return t < 0.5f ? -(std::pow(2.0f, 20.0f * t - 10.0f) * std::sin((20.0f * t - 11.125f) * ELASTIC_C5)) / 2.0f
                      : (std::pow(2.0f, -20.0f * t + 10.0f) * std::sin((20.0f * t - 11.125f) * ELASTIC_C5)) / 2.0f + 1.0f;
    case Ease::BOUNCE_IN: return 1.0f - BounceOut(1.0f - t);
    case Ease::BOUNCE_OUT: return BounceOut(t);
    case Ease::BOUNCE_IN_OUT:
      return t < 0.5f ? (1.0f - BounceOut(1.0f - 2.0f * t)) / 2.0f : (1.0f + BounceOut(2.0f * t - 1.0f)) / 2.0f;
  }
  // Reached when ease holds a number outside the enum; it is then treated as linear.
  return t;
}

}  // namespace

float Easing::Evaluate(Ease ease, float t) {
  // A comparison with NaN is false, so the negated test catches it where t <= 0 would let it
  // through.
  if (!(t > 0.0f)) return 0.0f;  // NaN too
  if (t >= 1.0f) return 1.0f;
  return Curve(ease, t);
}

const char* Easing::Name(Ease ease) {
  // Indexed by the enum's value, so the order must match Ease in Easing.h. An enumerator added
  // there without a name here shifts the names after it or leaves a null entry at the end.
  static const char* const names[EASE_COUNT] = {
      "LINEAR",      "QUAD_IN",      "QUAD_OUT",      "QUAD_IN_OUT",      "CUBIC_IN",      "CUBIC_OUT",
      "CUBIC_IN_OUT", "QUART_IN",    "QUART_OUT",     "QUART_IN_OUT",     "QUINT_IN",      "QUINT_OUT",
      "QUINT_IN_OUT", "SINE_IN",     "SINE_OUT",      "SINE_IN_OUT",      "EXPO_IN",       "EXPO_OUT",
      "EXPO_IN_OUT",  "CIRC_IN",     "CIRC_OUT",      "CIRC_IN_OUT",      "BACK_IN",       "BACK_OUT",
      "BACK_IN_OUT",  "ELASTIC_IN",  "ELASTIC_OUT",   "ELASTIC_IN_OUT",   "BOUNCE_IN",     "BOUNCE_OUT",
      "BOUNCE_IN_OUT"};
  int i = int(ease);
  return i >= 0 && i < EASE_COUNT ? names[i] : "UNKNOWN";
}
