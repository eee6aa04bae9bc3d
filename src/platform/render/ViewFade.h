#pragma once
// What may stand in front of the lens. A mesh that comes between the camera and the character it
// follows, or near the camera's near plane, is drawn faded, so that it never covers the view of
// the character: the more it is in the way, the fainter, smoothly with its distance.
#include "platform/core/Math.h"

namespace ViewFade {

// Closer to the near plane than this (world units) a mesh starts to fade, and is gone at the plane.
inline constexpr float NEAR_RANGE = 1.5f;
// The view's cone from the camera to the character: this wide at the camera, narrowing to nothing
// at the character, so the ground under its feet and the wall it is passing are left alone.
inline constexpr float CONE_RADIUS = 0.8f;
// How faint a mesh in the way is drawn.
inline constexpr float IN_THE_WAY = 0.2f;

// The opacity to draw a mesh with (1: untouched), from its local bounds and world matrix.
float Opacity(const Vec3& boundsMin, const Vec3& boundsMax, const Mat4& localToWorld, const Vec3& camera,
              float nearPlane, const Vec3& subject);

}  // namespace ViewFade
