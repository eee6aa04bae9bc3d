#include "runners/PlayerController.h"

#include <glm/gtx/norm.hpp>

#include "game/GameController.h"
#include "level/LevelController.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"

void PlayerController::Init() {
  catchedGems = 0;
  currentBlock = 0;
  speed = BASE_SPEED;
  object()->SetPosition(startPosition_);
  object()->SetRotation(QuatIdentity());
}

void PlayerController::Revive() {
  // Back on the track at the end point of the block the run stopped in.
  const auto& graph = LevelController::instance->graph;
  if (currentBlock > 0 && currentBlock <= int(graph.size())) object()->SetPosition(graph[size_t(currentBlock - 1)]);
}

void PlayerController::FixedUpdate() {
  GameController* game = GameController::instance;
  if (!game || game->gameStage != GameStage::GAME) return;
  const auto& graph = game->levelController->graph;
  if (graph.empty()) return;
  float step = speed * time().fixedDeltaTime;
  Vec3 p = object()->position();
  while (step > 0.0f && currentBlock < int(graph.size())) {
    Vec3 target = graph[size_t(currentBlock)];
    float d = glm::length(target - p);
    if (d > step) {
      p += (target - p) / d * step;
      step = 0.0f;
    } else {
      p = target;
      step -= d;
      ++currentBlock;
    }
  }
  object()->SetPosition(p);
  game->UpdatePlayerPosition(100.0f * float(currentBlock) / float(graph.size()));
  if (currentBlock >= int(graph.size())) game->Finish();
}
