#pragma once
// The central controller: owns the player's progress and the state of the run, and runs the life
// of every level (set-up, start, finish or game over, next level, restart, revive), the skins,
// the interstitial throttle and the colour-theme animation of every physics step.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "level/ColorPreset.h"
#include "level/GameSettings.h"
#include "level/LevelDatabase.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Material.h"

struct AudioSettings;
class LevelController;
class PlayerController;
class CameraController;
class BaitController;
class GradientBackground;
class UIController;

enum class GameStage : int { START = 0, GAME = 1, PAUSE = 2, FINISH = 3, GAME_OVER = 4 };

class GameController : public Component {
 public:
  static GameController* instance;

  // Wired by the scene.
  const AudioSettings* audioSettings = nullptr;
  LevelDatabase* levelDatabase = nullptr;
  LevelController* levelController = nullptr;
  PlayerController* playerController = nullptr;
  CameraController* cameraController = nullptr;
  BaitController* baitController = nullptr;
  GradientBackground* gradientBackground = nullptr;
  UIController* uiController = nullptr;
  const GameSettings* gameSettings = nullptr;

  GameStage gameStage = GameStage::START;
  MaterialPtr obstacleBody, obstacleSurface, railBody, railSurface, railPart, platformBody, platformSurface;
  Skin skin;
  ColorPreset currentPreset, nextPreset, transitionPreset;
  bool shopOpen = false;
  bool settingsOpen = false;
  bool presetTransition = false;
  bool baitFinished = false;
  int currentSkin = 0;
  std::map<std::string, std::vector<Skin>> skins;
  // The groups of `skins` in the order they first occur in the skin table (the map sorts by name).
  std::vector<std::string> skinGroupOrder;
  int currentLevel = -1;
  int turboLevel = 0;
  int gemsCount = 0;
  bool isHaptic = false;
  bool isSound = false;
  bool isMusic = false;
  Color turboStartColor;
  Color turboEndColor;
  bool hasToChange = false;
  float lastInterstShowTime = 0.0f;
  bool catchedBait = false;
  // Called first thing at every level set-up; what is drawn of the run (its ghost) follows it.
  std::function<void()> onLevelSetUp;
  // The player asked for less motion (the option, the browser's preference): drawn effects read
  // it here and leave out shaking and flashing. Nothing in play depends on it.
  bool reducedMotion = false;

  ~GameController() override;

  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;

  // Input (a drag, a press) that reaches the game before start-up has read the saved progress
  // waits for it: it acts at the end of the first frame, in the order it came, as if it had come
  // a frame later. Afterwards it acts at once.
  void WhenStartedUp(std::function<void()> input);
  bool startedUp() const { return startedUp_; }

  void StartGame();
  void NextLevel(bool replay);
  void AddGems(int amount);
  // Gem amounts (an edited balance, content rewards times a multiplier) are held at the ends of
  // the int range rather than wrapping round.
  static int SaturatedGems(long long amount);
  void ChangeTurbo();
  Level::LevelType GetCurrentLevelType() const;
  int CatchedGems() const;
  int GemsInLevel() const;
  const Bait* GetBait() const;
  void Finish();
  void GameOver();
  void Revive();
  void ReloadSkin();
  void InitSkin();
  void UpdatePlayerPosition(float percent);
  void UpdateBaitPosition(float percent);
  void PlayBaitParticles();

  // Paints a theme on the seven shared materials and the UI background.
  void ConfirmPreset(const ColorPreset& preset, bool with);

  // The key of the level to play at the next launch, the unlock key of a skin
  // ("<group> <name>_SKIN") and the caught-bait key of a level ("3_level").
  static constexpr const char* LEVEL_KEY = "Level";
  static std::string SkinKey(const Skin& skin);
  static std::string BaitKey(int levelIndex);

 private:
  void InitLevel();
  void InitSkins();
  // The level after the current one, the list starting over after its last.
  int FollowingLevel() const;
  // Saves the level to play at the next launch; nothing is written when the store holds it already.
  void SaveLevel(int index);
  // Finish saved the following level as the one to play; a game over after it takes it back.
  bool advanceSaved_ = false;
  // A saved index outside its table falls back to 0, which is stored again and logged.
  int ReadIndex(const char* key, int tableSize);
  // nextPreset holds the turbo theme (the last transition went to turbo).
  bool nextPresetIsTurbo_ = false;
  bool startedUp_ = false;
  std::vector<std::function<void()>> heldInput_;
};
