/*
 * Turns a scene object's position and rotation into view and projection matrices, and picks the
 * camera to draw from. The pose comes in three stages: the simulated one, the drawn one, which can
 * follow a leader, and the shown one, which adds the shake. Projecting world points uses the
 * simulated pose, so neither smoothing nor shake moves the result.
 */
#include "platform/render/Camera.h"

#include <algorithm>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"

Mat4 Camera::ViewMatrix() const {
  Mat4 pose = glm::translate(Mat4(1.0f), object()->position()) * glm::mat4_cast(object()->rotation());
  return glm::inverse(pose);
}

void Camera::DrawnPose(Vec3& position, Quat& rotation) const {
  const SceneObject* self = object();
  if (!placedRelativeTo) {
    const Mat4 m = self->DrawnLocalToWorld();
    position = Vec3(m[3]);
    // Each axis is brought to unit length first, because scale left in the matrix would spoil the
    // quaternion.
    rotation = glm::normalize(glm::quat_cast(
        glm::mat3(glm::normalize(Vec3(m[0])), glm::normalize(Vec3(m[1])), glm::normalize(Vec3(m[2])))));
    return;
  }
  // The difference between the leader's drawn and simulated pose is rigid (both have its scale),
  // and carries the camera along.
  const Mat4 shift = placedRelativeTo->DrawnLocalToWorld() * glm::inverse(placedRelativeTo->localToWorld());
  // With a leader simulated at x = 10 but drawn unturned at 9.6, a camera at x = 7 lands at 6.6.
  position = Vec3(shift * Vec4(self->position(), 1.0f));
  rotation = glm::normalize(glm::quat_cast(glm::mat3(shift)) * self->rotation());
}

Mat4 Camera::DrawnViewMatrix() const {
  Vec3 p;
  Quat q;
  DrawnPose(p, q);
  return glm::inverse(glm::translate(Mat4(1.0f), p) * glm::mat4_cast(q));
}

void Camera::ShownPose(Vec3& position, Quat& rotation) const {
  DrawnPose(position, rotation);
  position += rotation * viewShake;
}

Mat4 Camera::ShownViewMatrix() const {
  Vec3 p;
  Quat q;
  ShownPose(p, q);
  return glm::inverse(glm::translate(Mat4(1.0f), p) * glm::mat4_cast(q));
}

Mat4 Camera::ProjectionMatrix(float aspect) const {
  // Written as a negation so that NaN also falls back to 1.
  if (!(aspect > 0.0f)) aspect = 1.0f;
  float fov = std::clamp(fieldOfView, 0.01f, 179.0f) * kDegToRad;
  float nearPlane = std::max(nearClipPlane, 1e-4f);
  // Far stays beyond near, since the projection divides by their difference.
  float farPlane = std::max(farClipPlane, nearPlane * 1.001f);
  return glm::perspectiveLH_NO(fov, aspect, nearPlane, farPlane);
}

Vec3 Camera::WorldToViewport(const Vec3& worldPoint, float aspect) const {
  Vec4 eye = ViewMatrix() * Vec4(worldPoint, 1.0f);
  Vec4 clip = ProjectionMatrix(aspect) * eye;
  // Clip w is the view depth; a point on the camera plane has no screen position, so keep it
  // finite rather than dividing by zero.
  float w = std::abs(clip.w) > 1e-6f ? clip.w : 1e-6f;
  // Clip x from -w to w maps to 0 to 1. Behind the camera w is negative and flips x and y, so
  // check z first.
  return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, eye.z};
}

Vec3 Camera::WorldToScreen(const Vec3& worldPoint, float width, float height) const {
  Vec3 v = WorldToViewport(worldPoint, height > 0.0f ? width / height : 1.0f);
  return {v.x * width, v.y * height, v.z};
}

namespace {

void FindCameras(const SceneObject* object, Camera*& tagged, Camera*& lowest) {
  // An inactive object hides its whole subtree from the search.
  if (!object->activeSelf() || object->destroyed()) return;
  for (const auto& c : object->components()) {
    auto* cam = dynamic_cast<Camera*>(c.get());
    if (!cam || !cam->enabled() || cam->destroyed()) continue;
    if (!tagged && object->tag == Camera::MAIN_CAMERA_TAG) tagged = cam;
    // Strictly less, so the first camera found wins a tie.
    if (!lowest || cam->depth < lowest->depth) lowest = cam;
  }
  for (const SceneObject* child : object->children()) FindCameras(child, tagged, lowest);
}

}  // namespace

Camera* Camera::FindMain(const World& world) {
  Camera* tagged = nullptr;
  Camera* lowest = nullptr;
  for (const SceneObject* root : world.roots()) FindCameras(root, tagged, lowest);
  return tagged ? tagged : lowest;
}
