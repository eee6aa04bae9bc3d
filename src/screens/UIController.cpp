#include "screens/UIController.h"

#include "game/GameController.h"

void UIController::StartGame() { screen = "start"; }

void UIController::SetLevel() {
  if (GameController* g = GameController::instance) levelText = "LEVEL " + std::to_string(g->currentLevel + 1);
}

void UIController::Play(AfterPlay afterPlay) {
  screen = "game";
  if (afterPlay) afterPlay();
}

void UIController::AddGems() {
  if (GameController* g = GameController::instance) gemsText = std::to_string(g->gemsCount);
}

void UIController::InitTexture(const Color& start, const Color& finish) {
  textureStart = start;
  textureFinish = finish;
}

void UIController::WinGame() {
  GameController* g = GameController::instance;
  screen = g && g->GetCurrentLevelType() == Level::LevelType::GEM_RUSH ? "gemRushComplete" : "levelComplete";
}

void UIController::GameOver() { screen = "levelFailed"; }

void UIController::BackgroundInit(const Color& start, const Color& finish, bool) {
  backgroundStart = start;
  backgroundFinish = finish;
}
