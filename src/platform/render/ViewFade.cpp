#include "platform/render/ViewFade.h"

#include <algorithm>

namespace ViewFade {

namespace {

// The point of the box nearest to p, in world space: p clamped in the box's own space.
Vec3 Nearest(const Vec3& lo, const Vec3& hi, const Mat4& toWorld, const Mat4& toLocal, const Vec3& p) {
  Vec3 local = glm::clamp(Vec3(toLocal * Vec4(p, 1.0f)), lo, hi);
  return Vec3(toWorld * Vec4(local, 1.0f));
}

float Ramp(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3.0f - 2.0f * x);
}

}  // namespace

float Opacity(const Vec3& lo, const Vec3& hi, const Mat4& toWorld, const Vec3& camera, float nearPlane,
              const Vec3& subject) {
  // A sphere around the box first: most meshes are far from both the lens and the view's cone.
  const Vec3 centre = Vec3(toWorld * Vec4((lo + hi) * 0.5f, 1.0f));
  const float scale =
      std::max({glm::length(Vec3(toWorld[0])), glm::length(Vec3(toWorld[1])), glm::length(Vec3(toWorld[2]))});
  const float radius = glm::length(hi - lo) * 0.5f * scale;
  const Vec3 view = subject - camera;
  const float length2 = glm::dot(view, view);
  const float along = length2 > 0.0f ? std::clamp(glm::dot(centre - camera, view) / length2, 0.0f, 1.0f) : 0.0f;
  const float cone = std::clamp(camera.y - subject.y, CONE_RADIUS_MIN, CONE_RADIUS_MAX);
  const bool nearLens = glm::distance(centre, camera) - radius < nearPlane + NEAR_RANGE;
  const bool nearCone = glm::distance(centre, camera + view * along) - radius < cone;
  if (!nearLens && !nearCone) return 1.0f;

  const Mat4 toLocal = glm::inverse(toWorld);
  float opacity = 1.0f;
  if (nearLens) {
    float d = glm::distance(Nearest(lo, hi, toWorld, toLocal, camera), camera);
    opacity = Ramp((d - nearPlane) / NEAR_RANGE);
  }
  if (nearCone) {
    // How far the box keeps from the cone, at the view's closest approach: the gap along the view
    // is convex, so a search of thirds finds its least (a thin wall between two even steps
    // cannot slip through).
    auto gap = [&](float t) {
      Vec3 p = camera + view * t;
      return glm::distance(Nearest(lo, hi, toWorld, toLocal, p), p) - cone * (1.0f - t);
    };
    float a = 0.0f, b = 1.0f;
    for (int i = 0; i < 28; ++i) {
      float m1 = a + (b - a) / 3.0f, m2 = b - (b - a) / 3.0f;
      if (gap(m1) <= gap(m2))
        b = m2;
      else
        a = m1;
    }
    const float least = gap(0.5f * (a + b));
    opacity = std::min(opacity, IN_THE_WAY + (1.0f - IN_THE_WAY) * Ramp(least / CONE_EDGE + 1.0f));
  }
  return opacity;
}

}  // namespace ViewFade
