/*
 * Picks a fixed colour for six known fruits and derives one from a hash of the lowercased name for
 * the rest, so a given name gets the same colour on every call.
 */
#include "platform/render/FruitColours.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

uint32_t Fnv1a(std::string_view s) {
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}

}  // namespace

Color FruitColour(std::string_view fruit) {
  std::string name;
  // The cast matters because tolower is undefined for negative char values.
  for (char c : fruit) name += char(std::tolower(static_cast<unsigned char>(c)));
  if (name == "strawberry") return {0.92f, 0.18f, 0.24f, 1.0f};
  if (name == "cherry") return {0.80f, 0.08f, 0.17f, 1.0f};
  if (name == "lemon") return {1.0f, 0.86f, 0.22f, 1.0f};
  if (name == "grape") return {0.58f, 0.30f, 0.76f, 1.0f};
  if (name == "peach") return {1.0f, 0.62f, 0.45f, 1.0f};
  if (name == "blueberry") return {0.33f, 0.43f, 0.88f, 1.0f};
  // A hue from the name at fixed saturation and value.
  float hue = float(Fnv1a(name) % 360u) / 60.0f, s = 0.65f, v = 0.92f;
  // Standard HSV to RGB, with hue in sixths of the circle. A hash giving 90 degrees has hue 1.5,
  // so c = 0.598, x = 0.299 and m = 0.322, and the result is (0.621, 0.92, 0.322).
  float c = v * s, x = c * (1.0f - std::abs(std::fmod(hue, 2.0f) - 1.0f)), m = v - c;
  Vec3 rgb = hue < 1 ? Vec3(c, x, 0) : hue < 2 ? Vec3(x, c, 0) : hue < 3 ? Vec3(0, c, x)
           : hue < 4 ? Vec3(0, x, c) : hue < 5 ? Vec3(x, 0, c) : Vec3(c, 0, x);
  return {rgb.x + m, rgb.y + m, rgb.z + m, 1.0f};
}
