#pragma once
// Easing curves for tweens: each maps the share of a tween's time that has passed (0..1) to the
// share of the way to its target (0 at the start, 1 at the end; back and elastic overshoot between).
#include <cstdint>

enum class Ease : uint8_t {
  LINEAR,
  QUAD_IN, QUAD_OUT, QUAD_IN_OUT,
  CUBIC_IN, CUBIC_OUT, CUBIC_IN_OUT,
  QUART_IN, QUART_OUT, QUART_IN_OUT,
  QUINT_IN, QUINT_OUT, QUINT_IN_OUT,
  SINE_IN, SINE_OUT, SINE_IN_OUT,
  EXPO_IN, EXPO_OUT, EXPO_IN_OUT,
  CIRC_IN, CIRC_OUT, CIRC_IN_OUT,
  BACK_IN, BACK_OUT, BACK_IN_OUT,
  ELASTIC_IN, ELASTIC_OUT, ELASTIC_IN_OUT,
  BOUNCE_IN, BOUNCE_OUT, BOUNCE_IN_OUT,
};

inline constexpr int EASE_COUNT = int(Ease::BOUNCE_IN_OUT) + 1;

struct Easing {
  // The curve at t, with t clamped to [0, 1]; exactly 0 at t = 0 and 1 at t = 1 for every curve.
  static float Evaluate(Ease ease, float t);
  // "QUAD_OUT" and so on, for logs and test names.
  static const char* Name(Ease ease);
};
