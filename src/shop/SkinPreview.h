#pragma once
// Links a shop slot's "Skin Image" to the camera slot whose view it shows. The camera slot is a
// scene object far below the track with a preview camera looking along its +z; the shop places a
// copy of the skin's model in front of it. A renderer draws that camera into the raw image on
// this object; no link means the slot shows no preview.
#include "platform/core/Component.h"
#include "platform/render/CameraView.h"

class SceneObject;

class SkinPreview : public Component, public CameraView {
 public:
  SceneObject* cameraSlot = nullptr;

  // The model in front of the camera (the copy under the camera slot's holder), or nullptr.
  SceneObject* model() const;
  // The camera on the linked camera slot.
  Camera* viewCamera() const override;
};
