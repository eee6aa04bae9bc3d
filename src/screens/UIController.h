#pragma once
// The hub of the user interface: decides which canvas is up (start screen, HUD, the three result
// screens, shop, settings), owns the gradient layer behind the result, shop and settings screens,
// recolours the start screen with each colour theme and passes the HUD updates on.
#include <functional>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/render/Texture.h"
#include "platform/services/Tween.h"
#include "platform/services/TweenFunction.h"

struct AudioSettings;
class CanvasGroup;
class GameCanvasController;
class GemRushComplete;
class LevelCompleteController;
class LevelFailedController;
class RawImage;
class SceneObject;
class SettingsController;
class ShopController;
class StartController;
class Text;

class UIController : public Component {
 public:
  using AfterPlay = std::function<void()>;

  // Wired by the scene.
  const AudioSettings* audioSettings = nullptr;
  ShopController* shopController = nullptr;
  CanvasGroup* gameCanvas = nullptr;
  SceneObject* settingsCanvas = nullptr;
  // Never hidden here; holds "Level Container/Text" and "Gem Container/Text".
  SceneObject* defaultCanvas = nullptr;
  SceneObject* shopCanvas = nullptr;
  GemRushComplete* gemRushCompleteController = nullptr;
  LevelCompleteController* levelCompleteController = nullptr;
  LevelFailedController* levelFailedController = nullptr;
  GameCanvasController* gameCanvasController = nullptr;
  StartController* startController = nullptr;
  SettingsController* settingsController = nullptr;
  // Holds "Customize Button Container", "Settings Button Container" and "Hand Component".
  CanvasGroup* startCanvas = nullptr;
  // The gradient layer; its object also carries the layer's opacity group.
  RawImage* uiBackgroundImage = nullptr;
  // A dark veil on the gradient layer, shown with it behind the result screens only, so that the
  // scene recedes behind their rewards and buttons; it fades as the layer does.
  SceneObject* resultDim = nullptr;
  Text* gemRushText = nullptr;
  Text* gemsText = nullptr;
  Text* levelsText = nullptr;

  // Run-time state.
  TexturePtr backgroundTexture;
  TexturePtr spareBackgroundTexture;  // the other of the two textures taking turns
  Color gradientStart;
  Color gradientEnd;

  void Init();
  void StartGame();
  void SetLevel();
  void AddGems();
  void SetGemRushText(const std::string& text);
  void Play(AfterPlay afterPlay);
  void WinGame();
  void GameOver();
  void OpenShop();
  void CloseShop();
  void OpenSettings();
  void CloseSettings();
  void BackgroundInit(const Color& start, const Color& end, bool with);
  void InitTexture(const Color& color1, const Color& color2);
  void SetTurboLevel(float percent);
  void SetBaitPosition(float percent);
  void SetPlayerPosition(float percent);

  // Which screen is up, from the canvases that are active: "shop", "settings", "levelComplete",
  // "gemRushComplete", "levelFailed", "game", "start", or "none" between two of them.
  std::string ActiveScreen() const;

 private:
  Routine FinishSequence();
  CanvasGroup* BackgroundGroup() const;
  // Fades the HUD out and then opens a result screen; at once when the HUD is not up.
  void OpenAfterHud(TweenFunction<void()> open);
  // Ends the result flow under way, wherever it is: the finish sequence, a screen still to open
  // after the HUD's fade, a screen that is up. Whether there was one. A new flow ends the one
  // before it, so there is never more than one result screen.
  bool EndResultFlow();
  // A level set-up, and a run that begins or resumes, end what the last result screens left, and
  // the layer behind them goes too. After the screens' own buttons nothing is left; something is
  // when the game is driven past them (a set-up or revive called from elsewhere).
  void ClearResults();

  RoutineId finishSequence_;
  TweenId resultOpening_;       // the HUD's fade that ends in a result screen
  bool resultPending_ = false;  // a result screen is on its way and not yet open
};
