#include "runners/MouseDragHandler.h"

#include "game/GameController.h"
#include "runners/PlayerController.h"

void MouseDragHandler::OnDrag(const PointerEvent& event) { Drag(event.delta.y * event.travelScale); }

void MouseDragHandler::Drag(float deltaY) {
  GameController* game = GameController::instance;
  if (!game || !isActiveAndEnabled()) return;
  if (!game->startedUp()) {
    // A run started now would store the balance before it has been read.
    game->WhenStartedUp([this, deltaY] { Drag(deltaY); });
    return;
  }
  if (game->gameStage == GameStage::START && !game->settingsOpen && !game->shopOpen) game->StartGame();
  if (playerController) playerController->Rescale(deltaY * DRAG_FACTOR);
}
