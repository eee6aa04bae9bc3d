#include "runners/BaitController.h"

#include "game/GameController.h"

void BaitController::Init() {
  running = false;
  if (GameController::instance) GameController::instance->catchedBait = false;
}

void BaitController::StartGame() { running = true; }

void BaitController::PlayParticles() { ++particlePlays; }
