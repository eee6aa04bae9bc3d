#pragma once
// A perspective camera on its scene object. It looks along the object's +z with the object's +y
// up, so the view and projection are left-handed: x right, y up, z into the screen.
#include "platform/core/Component.h"
#include "platform/core/Math.h"

class SceneObject;
class World;

enum class CameraClear { SOLID_COLOR, DEPTH_ONLY, NOTHING };

class Camera final : public Component {
 public:
  // The tag of the camera the screen is drawn from (else the lowest depth).
  static constexpr const char* MAIN_CAMERA_TAG = "MainCamera";
  uint8_t FrameCallbacks() const override { return 0; }
  float fieldOfView = 60.0f;  // vertical, in degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  CameraClear clearFlags = CameraClear::SOLID_COLOR;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
  float depth = 0.0f;  // cameras draw in increasing depth

  // World to camera space: the inverse of the object's world position and rotation (its scale
  // plays no part).
  Mat4 ViewMatrix() const;
  // Camera space to clip space with depth in [-1, 1]; aspect is width / height.
  Mat4 ProjectionMatrix(float aspect) const;
  Mat4 ViewProjectionMatrix(float aspect) const { return ProjectionMatrix(aspect) * ViewMatrix(); }

  // The object this camera is placed relative to every frame. It is then drawn relative to that
  // object's drawn pose, so that the two glide together between physics steps instead of the
  // camera standing still whenever a frame has no step.
  const SceneObject* placedRelativeTo = nullptr;
  // The camera's pose and view as drawn this frame.
  void DrawnPose(Vec3& position, Quat& rotation) const;
  Mat4 DrawnViewMatrix() const;

  // A shake, in the camera's own axes, that only the picture shows: the renderer draws from the
  // drawn pose moved by it, while placement, the drawn pose and everything that reads them do not
  // see it.
  Vec3 viewShake{0.0f};
  // The pose and view the picture is drawn from.
  void ShownPose(Vec3& position, Quat& rotation) const;
  Mat4 ShownViewMatrix() const;

  // A world point in viewport coordinates: x and y in [0, 1] from the bottom left corner across
  // the visible area, z the distance in front of the camera along its view axis (negative behind).
  Vec3 WorldToViewport(const Vec3& worldPoint, float aspect) const;
  // The same in pixels of a width x height screen, origin at the bottom left, y up.
  Vec3 WorldToScreen(const Vec3& worldPoint, float width, float height) const;

  // The first active, enabled camera on an object tagged "MainCamera", else the one of lowest
  // depth; nullptr when there is none.
  static Camera* FindMain(const World& world);
};
