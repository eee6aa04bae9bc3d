/*
 * Walks from the linked slot through its first child to that child's first child, giving nullptr
 * where a step is missing.
 */
#include "shop/SkinPreview.h"

#include "platform/core/SceneObject.h"
#include "platform/render/Camera.h"

SceneObject* SkinPreview::model() const {
  if (!cameraSlot || cameraSlot->childCount() == 0) return nullptr;
  SceneObject* holder = cameraSlot->GetChild(0);
  return holder->childCount() > 0 ? holder->GetChild(0) : nullptr;
}

Camera* SkinPreview::viewCamera() const { return cameraSlot ? cameraSlot->GetComponent<Camera>() : nullptr; }
