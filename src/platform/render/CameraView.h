#pragma once
// Asks for a camera's picture in the raw image on the same scene object: a renderer draws that
// camera into a small texture of its own each frame the raw image shows, and the raw image shows
// the texture in place of its own. Cameras named this way are kept out of the screen's pass only
// by not being the main camera.
class Camera;

class CameraView {
 public:
  virtual ~CameraView() = default;
  // The camera to show; nullptr shows the raw image's own texture (often nothing).
  virtual Camera* viewCamera() const = 0;
};
