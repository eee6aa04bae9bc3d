/*
 * Converts between Euler degrees and quaternions, wraps angles, and blends and parses colours, all
 * without shared state; QuatToEuler passes its results through WrapDegrees.
 */
#include "platform/core/Math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Quat EulerToQuat(const Vec3& d) {
  Quat yaw = glm::angleAxis(d.y * kDegToRad, Vec3(0, 1, 0));
  Quat pitch = glm::angleAxis(d.x * kDegToRad, Vec3(1, 0, 0));
  Quat roll = glm::angleAxis(d.z * kDegToRad, Vec3(0, 0, 1));
  return yaw * pitch * roll;
}

float WrapDegrees(float degrees) {
  float w = std::fmod(degrees, 360.0f);
  if (w < 0) w += 360.0f;
  // Adding 360 to a tiny negative such as -1e-6 rounds to exactly 360, which must become 0.
  if (w >= 360.0f) w -= 360.0f;
  return w;
}

Vec3 QuatToEuler(const Quat& q) {
  // M = Ry * Rx * Rz; glm matrices are indexed [column][row].
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // Rounding can push the sine just past 1, where asin would return NaN.
  float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Looking straight up or down: yaw and roll share one axis; put it all in yaw.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return {WrapDegrees(x * kRadToDeg), WrapDegrees(y * kRadToDeg), WrapDegrees(z * kRadToDeg)};
}

Color LerpUnclamped(const Color& a, const Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Color Lerp(const Color& a, const Color& b, float t) { return LerpUnclamped(a, b, std::clamp(t, 0.0f, 1.0f)); }

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHexColor(const char* text, Color& out) {
  if (!text || text[0] != '#') return false;
  size_t n = std::strlen(text + 1);
  if (n != 6 && n != 8) return false;
  // Six digits leave alpha at 1.
  float ch[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < n / 2; ++i) {
    int hi = HexDigit(text[1 + 2 * i]), lo = HexDigit(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    // In "#FF8000" green is 8 * 16 + 0 = 128, so 128 / 255, about 0.502.
    ch[i] = float(hi * 16 + lo) / 255.0f;
  }
  // Written only after every digit has parsed, so a failed call leaves out untouched.
  out = {ch[0], ch[1], ch[2], ch[3]};
  return true;
}
