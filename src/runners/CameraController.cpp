#include "runners/CameraController.h"

#include "platform/SceneObject.h"

void CameraController::Init() {
  object()->SetPosition(startPosition);
  object()->SetEulerAngles(startEuler);
}
