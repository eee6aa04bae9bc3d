#pragma once
// Vectors, rotations and colours shared by the whole game. World units, y up, x right, z forward.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr float kDegToRad = 0.017453292519943295f;
inline constexpr float kRadToDeg = 57.29577951308232f;

// Euler angles in degrees: roll z first, then pitch x, then yaw y (q = yaw * pitch * roll).
// Yaw 0 faces +z and positive yaw turns +z towards +x; pitch +15 looks down.
Quat EulerToQuat(const Vec3& degrees);
// The inverse of EulerToQuat, each angle in [0, 360).
Vec3 QuatToEuler(const Quat& q);
inline Quat QuatIdentity() { return Quat(1.0f, 0.0f, 0.0f, 0.0f); }
// Wraps an angle in degrees into [0, 360).
float WrapDegrees(float degrees);

struct Color {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }

  // Two colours are the same when their squared channel differences sum below 1e-10.
  bool operator==(const Color& o) const {
    float dr = r - o.r, dg = g - o.g, db = b - o.b, da = a - o.a;
    return dr * dr + dg * dg + db * db + da * da < 1e-10f;
  }
  bool operator!=(const Color& o) const { return !(*this == o); }
  Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
  Vec4 ToVec4() const { return {r, g, b, a}; }
};

// Unclamped linear blend between two colours, channel by channel.
Color LerpUnclamped(const Color& a, const Color& b, float t);
// Linear blend with t clamped to [0, 1].
Color Lerp(const Color& a, const Color& b, float t);
// Parses "#RRGGBB" or "#RRGGBBAA"; false when the text is not such a colour.
bool ParseHexColor(const char* text, Color& out);
