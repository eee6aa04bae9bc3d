#pragma once
// The hub of the UI canvases. For now it keeps what the game asks it to show (screen, captions,
// bars, background colours); the canvases themselves come with the screens.
#include <functional>
#include <string>

#include "platform/Component.h"
#include "platform/Math.h"

class UIController : public Component {
 public:
  using AfterPlay = std::function<void()>;

  // What is up: "start", "game", "levelComplete", "gemRushComplete", "levelFailed".
  std::string screen = "start";
  std::string levelText;
  std::string gemsText;
  std::string gemRushText;
  float turboFill = 0.0f;
  float playerPosition = 0.0f;
  float baitPosition = 0.0f;
  Color backgroundStart, backgroundFinish;
  Color textureStart, textureFinish;

  void Init() {}
  void StartGame();
  void SetLevel();
  void Play(AfterPlay afterPlay);
  void AddGems();
  void SetGemRushText(const std::string& text) { gemRushText = text; }
  void InitTexture(const Color& start, const Color& finish);
  void WinGame();
  void GameOver();
  void BackgroundInit(const Color& start, const Color& finish, bool with);
  void SetTurboLevel(float fill) { turboFill = fill; }
  void SetPlayerPosition(float percent) { playerPosition = percent; }
  void SetBaitPosition(float percent) { baitPosition = percent; }
};
