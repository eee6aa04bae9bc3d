/*
 * Measures contrast between colours, blends one over another and picks a readable ink.
 */
#include "platform/ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace Contrast {

namespace {

float Linear(float channel) {
  channel = std::clamp(channel, 0.0f, 1.0f);
  // The sRGB curve is linear near black and a power above it.
  return channel <= 0.04045f ? channel / 12.92f : std::pow((channel + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

float Luminance(const Color& c) { return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b); }

float Ratio(const Color& a, const Color& b) {
  float la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Color Over(const Color& top, const Color& below) {
  float a = std::clamp(top.a, 0.0f, 1.0f);
  float out = a + below.a * (1.0f - a);
  // Both layers are fully transparent here, and mix would divide by zero.
  if (out <= 0.0f) return Color(0.0f, 0.0f, 0.0f, 0.0f);
  // Half-transparent white over opaque black gives out = 1 and channels of 0.5.
  auto mix = [&](float t, float b) { return (t * a + b * below.a * (1.0f - a)) / out; };
  return Color(mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), out);
}

Color InkAgainst(const Color& c) {
  const Color white = Color::White();
  // A tie goes to the dark ink.
  return Ratio(DARK_INK, c) >= Ratio(white, c) ? DARK_INK : white;
}

}  // namespace Contrast
