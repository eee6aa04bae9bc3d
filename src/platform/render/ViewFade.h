#pragma once
// What may stand in front of the lens. A mesh that comes between the camera and the character it
// follows, or near the camera's near plane, is drawn faded, so that it never covers the view of
// the character: the more it is in the way, the fainter, smoothly with its distance.
#include "platform/core/Math.h"

namespace ViewFade {

// Closer to the near plane than this (world units) a mesh starts to fade, and is gone at the plane.
inline constexpr float NEAR_RANGE = 1.5f;
// The view's cone from the camera to the character narrows to nothing at the character. At the
// camera it is as wide as the camera is high above the character's middle (within these bounds),
// so its lower edge keeps the character's height over the ground all the way: the track under
// the view and the wall being passed are left alone, a wall the camera closes in on fades whole.
inline constexpr float CONE_RADIUS_MIN = 0.4f;
inline constexpr float CONE_RADIUS_MAX = 2.0f;
// Over this much of the cone's edge a mesh goes from untouched to faint.
inline constexpr float CONE_EDGE = 0.6f;
// How faint a mesh in the way is drawn: gone, so that nothing of it covers the view.
inline constexpr float IN_THE_WAY = 0.0f;

// The opacity to draw a mesh with (1: untouched), from its local bounds and world matrix.
float Opacity(const Vec3& boundsMin, const Vec3& boundsMax, const Mat4& localToWorld, const Vec3& camera,
              float nearPlane, const Vec3& subject);

}  // namespace ViewFade
