/*
 * Loads the saved progress at start-up, then takes each level from set-up through play to a finish
 * or a game over. Awake publishes the shared instance and initialises the level database and the
 * UI; Start builds on that, reading the store, filling the skin tables and entering the saved
 * level. InitLevel is the common way into a level for both Start and NextLevel, after which
 * StartGame, Finish, GameOver and Revive move gameStage. ChangeTurbo sets target colours, and
 * FixedUpdate walks the background and the materials towards them in small steps.
 */
#include "game/GameController.h"

#include <algorithm>
#include <climits>
#include <string>

#include "game/GradientBackground.h"
#include "level/LevelController.h"
#include "level/SharedNames.h"
#include "level/SharedNumbers.h"
#include "platform/audio/AudioService.h"
#include "platform/core/Services.h"
#include "platform/core/World.h"
#include "platform/services/AdService.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/SettingsCache.h"
#include "runners/BaitController.h"
#include "runners/CameraController.h"
#include "runners/PlayerController.h"
#include "screens/UIController.h"

GameController* GameController::instance = nullptr;

namespace {
// The greys that a theme's backgroundStart and backgroundFinish drift towards, in that order,
// while turbo builds up in ChangeTurbo.
constexpr Color TURBO_GREY_START{0.5f, 0.5f, 0.5f, 1.0f};
constexpr Color TURBO_GREY_END{0.7f, 0.7f, 0.7f, 1.0f};
}  // namespace

GameController::~GameController() {
  // Awake of another controller may have taken over the pointer already; the comparison keeps the
  // older one's destruction from clearing it.
  if (instance == this) instance = nullptr;
}

std::string GameController::SkinKey(const Skin& s) { return s.group + " " + s.name + "_SKIN"; }
std::string GameController::BaitKey(int levelIndex) { return std::to_string(levelIndex) + "_level"; }

// ---- creation and start-up -----------------------------------------------------------------

void GameController::Awake() {
  shopOpen = false;
  settingsOpen = false;
  instance = this;
  if (levelDatabase) levelDatabase->Init();
  if (uiController) {
    uiController->Init();
    uiController->StartGame();
  }
}

// A missing key is stored as 0 as well as returned, so later readers of the store find an entry.
// The valid range is 0 to tableSize - 1: with 10 entries, 9 is accepted and 10 falls back to 0.
int GameController::ReadIndex(const char* key, int tableSize) {
  KeyValueStore& store = *services().store;
  if (!store.HasKey(key)) {
    store.SetInt(key, 0);
    return 0;
  }
  int value = store.GetInt(key);
  if (value < 0 || value >= tableSize) {
    // Saved before the tables were shortened, or edited by hand: start over at the first entry.
    log().Warning("saved \"" + std::string(key) + "\" = " + std::to_string(value) + " is outside 0.." +
                  std::to_string(tableSize - 1) + "; using 0");
    store.SetInt(key, 0);
    return 0;
  }
  return value;
}

void GameController::Start() {
  Services& s = services();
  KeyValueStore& store = *s.store;
  s.settings->Set("no_ads", false);
  currentLevel = ReadIndex(LEVEL_KEY, int(levelDatabase->levels.size()));
  // Each option keeps its field's default when its key is absent, and a stored value other than 1
  // counts as off.
  if (store.HasKey(Names::IS_HAPTIC)) isHaptic = store.GetInt(Names::IS_HAPTIC) == 1;
  if (store.HasKey(Names::IS_SOUND)) isSound = store.GetInt(Names::IS_SOUND) == 1;
  if (store.HasKey(Names::IS_MUSIC)) isMusic = store.GetInt(Names::IS_MUSIC) == 1;
  currentSkin = ReadIndex(Names::CURRENT_SKIN, int(levelDatabase->skins.size()));
  // The selected skin is marked as unlocked on every start, which also covers the first entry when
  // ReadIndex fell back to it.
  if (!levelDatabase->skins.empty()) store.SetInt(SkinKey(levelDatabase->skins[size_t(currentSkin)]), 1);
  if (store.HasKey("gemsCount")) {
    gemsCount = store.GetInt("gemsCount");
    if (gemsCount < 0) {
      // No play pays out a debt: an edited or damaged save starts from an empty purse.
      log().Warning("saved \"gemsCount\" = " + std::to_string(gemsCount) + " is below 0; using 0");
      gemsCount = 0;
      store.SetInt("gemsCount", 0);
    }
  } else {
    gemsCount = gameSettings ? gameSettings->basicGemsAmount : 0;
    store.SetInt("gemsCount", gemsCount);
  }
  InitSkin();
  InitSkins();
  InitLevel();
  if (uiController) uiController->SetLevel();
  if (s.ads) {
    const AdSettings& ads = s.ads->settings();
    s.ads->PreloadInterstitial(ads.interstitialType);
    s.ads->PreloadRewardedVideo(ads.rewardedVideoType);
    if (!s.settings->GetBool("no_ads")) s.ads->ShowBanner(ads.bannerType);
  }
  if (isMusic && s.audio) s.audio->PlayRandomMusic();
  // Set last, so input that arrives while Start is still running is held and not run against a
  // half-built level.
  startedUp_ = true;
}

void GameController::WhenStartedUp(std::function<void()> input) {
  // A non-empty queue also sends new input to the back, even after start-up; running it at once
  // would let it overtake input that came earlier.
  if (startedUp_ && heldInput_.empty())
    input();
  else
    heldInput_.push_back(std::move(input));
}

void GameController::Update() {
  if (!startedUp_ || heldInput_.empty()) return;
  std::vector<std::function<void()>> held;
  // Swapping empties the queue before the calls run, so an input that itself calls WhenStartedUp
  // acts at once and cannot grow the vector being iterated.
  held.swap(heldInput_);
  for (auto& input : held) input();
}

// ---- level life ----------------------------------------------------------------------------

void GameController::InitLevel() {
  if (onLevelSetUp) onLevelSetUp();
  const Level& level = levelDatabase->levels[size_t(currentLevel)];
  // Gem rush has a theme of its own, which also serves when the preset table is empty, so no entry
  // is picked from an empty list.
  if (level.type == Level::LevelType::GEM_RUSH || levelDatabase->colorPresets.empty())
    currentPreset = levelDatabase->gemRushPreset;
  else
    currentPreset = levelDatabase->colorPresets[size_t(random().Range(0, int(levelDatabase->colorPresets.size())))];
  if (gradientBackground) gradientBackground->SetColor(currentPreset.backgroundStart, currentPreset.backgroundFinish);
  ConfirmPreset(currentPreset, true);
  if (uiController) uiController->StartGame();
  turboLevel = 0;
  // The level is initialised before it is drawn and before the player, bait and camera; keep this
  // order when adding a step.
  levelController->Init(level);
  levelController->VisualizeLevel(currentPreset);
  gameStage = GameStage::START;
  playerController->Init();
  baitController->Init();
  cameraController->Init();
  baitFinished = false;
  // The finish of the previous run no longer applies, so a game over in this one must not rewrite
  // the saved level.
  advanceSaved_ = false;

  Services& s = services();
  float t = float(time().realtimeSinceStartup);
  // With a delay of 60 and the last showing at 100, a set-up at 150 shows nothing and one at 160
  // does. The last time starts at 0, so the delay also counts from the start of the clock.
  if (s.ads && t >= lastInterstShowTime + s.ads->settings().interstitialShowingDelay) {
    lastInterstShowTime = t;
    s.ads->ShowInterstitial(s.ads->settings().interstitialType);
  }
}

// A replay sets up the same level again and leaves the store alone, so a level saved by Finish
// stays saved. Otherwise the index moves on and wraps: with 10 levels, 9 becomes 10 and then 0.
void GameController::NextLevel(bool replay) {
  if (!replay) currentLevel = currentLevel + 1;
  log().Info("level - " + std::to_string(currentLevel));
  if (currentLevel >= int(levelDatabase->levels.size())) currentLevel = 0;
  // After a finish the store holds this level already.
  if (!replay) SaveLevel(currentLevel);
  InitLevel();
}

// Must wrap exactly as NextLevel does, or the level saved by Finish would differ from the one NEXT
// opens.
int GameController::FollowingLevel() const {
  int next = currentLevel + 1;
  return next >= int(levelDatabase->levels.size()) ? 0 : next;
}

void GameController::SaveLevel(int index) {
  KeyValueStore& store = *services().store;
  if (store.HasKey(LEVEL_KEY) && store.GetInt(LEVEL_KEY) == index) return;
  store.SetInt(LEVEL_KEY, index);
}

void GameController::StartGame() {
  // The stage must be GAME before AddGems(0) below: that call leaves the balance as it is but
  // refreshes the gem displays, and the gem rush counter is written only in this stage.
  gameStage = GameStage::GAME;
  levelController->SwapObstacle(0);
  baitController->StartGame();
  AddGems(0);
  if (uiController) uiController->Play([] {});
}

int GameController::SaturatedGems(long long amount) {
  return int(std::clamp<long long>(amount, INT_MIN, INT_MAX));
}

void GameController::AddGems(int amount) {
  // The sum is formed in long long, since an int sum could overflow before the clamp sees it:
  // 2147483600 + 100 is held at 2147483647.
  gemsCount = SaturatedGems((long long)gemsCount + amount);
  services().store->SetInt("gemsCount", gemsCount);
  if (uiController) uiController->AddGems();
  if (GetCurrentLevelType() == Level::LevelType::GEM_RUSH && gameStage == GameStage::GAME && uiController)
    uiController->SetGemRushText(std::to_string(playerController->catchedGems) + "/" + std::to_string(GemsInLevel()));
}

Level::LevelType GameController::GetCurrentLevelType() const {
  const Level* level = levelDatabase->GetLevel(currentLevel);
  // An index without a level counts as JELLY_RUSH, so callers need no null check.
  return level ? level->type : Level::LevelType::JELLY_RUSH;
}

int GameController::CatchedGems() const { return playerController->catchedGems; }
int GameController::GemsInLevel() const { return levelController->GemsInLevel(); }
const Bait* GameController::GetBait() const { return levelController->GetBait(); }

void GameController::Finish() {
  // Zeroed before ChangeTurbo, which reads it and so sends the background, and the materials if
  // turbo was reached, back to the level's theme.
  turboLevel = 0;
  ChangeTurbo();
  if (catchedBait) services().store->SetInt(BaitKey(currentLevel), 1);
  // A finished level stays finished: a player who leaves during the finish or its result screen
  // goes on with the next level at the next launch. The level in play changes only on NEXT.
  SaveLevel(FollowingLevel());
  advanceSaved_ = true;
  if (uiController) {
    uiController->InitTexture(currentPreset.backgroundStart, currentPreset.backgroundFinish);
    uiController->WinGame();
  }
  gameStage = GameStage::FINISH;
}

// If level 4 was finished, Finish stored 5; a fall afterwards stores 4 again. Without a finish the
// store is not touched.
void GameController::GameOver() {
  instance->gameStage = GameStage::GAME_OVER;
  // A fall after the finish: what a restart replays is this level, so the store says so again.
  if (advanceSaved_) {
    advanceSaved_ = false;
    SaveLevel(currentLevel);
  }
  if (uiController) uiController->GameOver();
}

void GameController::Revive() {
  turboLevel = 0;
  playerController->Revive();
  gameStage = GameStage::GAME;
  ConfirmPreset(currentPreset, false);
  // ChangeTurbo is handed to Play as a callback, not called here. It captures this controller,
  // which must still exist when the callback runs.
  if (uiController) uiController->Play([this] { ChangeTurbo(); });
}

void GameController::UpdatePlayerPosition(float percent) {
  if (uiController) uiController->SetPlayerPosition(percent);
}

void GameController::UpdateBaitPosition(float percent) {
  // Once the bait is caught its real percent is ignored and the UI gets a fixed -100.
  if (uiController) uiController->SetBaitPosition(catchedBait ? -100.0f : percent);
}

void GameController::PlayBaitParticles() { baitController->PlayParticles(); }

// ---- skins ---------------------------------------------------------------------------------

void GameController::ReloadSkin() {
  InitSkin();
  playerController->InitProjection();
}

void GameController::InitSkin() {
  if (levelDatabase->skins.empty()) return;
  // Copied before the holder is looked up, so the skin's data is current even in a scene without
  // one.
  skin = levelDatabase->skins[size_t(currentSkin)];
  SceneObject* holder = world().Find("PlayerAnim");
  if (!holder) return;
  // The old model goes from view at once and is destroyed at the end of the frame. Every model
  // under the holder goes, not only the first: a second change in the same frame would otherwise
  // leave the model of the first one standing beside its own.
  for (SceneObject* old : holder->children()) {
    old->SetActive(false);
    world().Destroy(old);
  }
  if (SceneObject* model = world().Instantiate(skin.prefab, holder)) {
    // Position and rotation are reset so that the model sits at the holder's origin, whatever its
    // prefab carries.
    model->SetLocalPosition(Vec3(0.0f));
    model->SetLocalRotation(QuatIdentity());
  }
}

void GameController::InitSkins() {
  // Both containers are rebuilt together. For skins of groups B, A, B the order list reads B, A,
  // while the map iterates A, B.
  skins.clear();
  skinGroupOrder.clear();
  for (const Skin& s : levelDatabase->skins) {
    auto [it, added] = skins.try_emplace(s.group);
    if (added) skinGroupOrder.push_back(s.group);
    it->second.push_back(s);
  }
}

// ---- turbo and colour themes ---------------------------------------------------------------

void GameController::ChangeTurbo() {
  if (GetCurrentLevelType() == Level::LevelType::GEM_RUSH) return;
  if (uiController) uiController->SetTurboLevel(float(turboLevel) / float(FULL_TURBO));
  if (turboLevel == FULL_TURBO) {
    // A working copy, because FixedUpdate overwrites transitionPreset at each step while
    // currentPreset must keep the level's own theme.
    transitionPreset = currentPreset.Copy();
    presetTransition = true;
    nextPreset = levelDatabase->turboPreset;
    nextPresetIsTurbo_ = true;
    turboStartColor = levelDatabase->turboPreset.backgroundStart;
    turboEndColor = levelDatabase->turboPreset.backgroundFinish;
  } else {
    const Color& s = currentPreset.backgroundStart;
    const Color& f = currentPreset.backgroundFinish;
    float k = float(turboLevel);
    // Each channel moves a fifth of the way per turbo level: S + ((G - S) / 5) * level.
    auto towards = [k](const Color& from, const Color& grey) {
      return Color(from.r + (grey.r - from.r) / 5.0f * k, from.g + (grey.g - from.g) / 5.0f * k,
                   from.b + (grey.b - from.b) / 5.0f * k, from.a + (grey.a - from.a) / 5.0f * k);
    };
    turboStartColor = towards(s, TURBO_GREY_START);
    turboEndColor = towards(f, TURBO_GREY_END);
    // The materials leave the turbo theme only at level 0, and the flag lets this return start
    // once per turbo.
    if (turboLevel == 0 && nextPresetIsTurbo_) {
      presetTransition = true;
      nextPreset = currentPreset;
      nextPresetIsTurbo_ = false;
      transitionPreset = levelDatabase->turboPreset.Copy();
    }
  }
  hasToChange = true;
}

void GameController::ConfirmPreset(const ColorPreset& preset, bool with) {
  auto paint = [](const MaterialPtr& m, const char* property, const Color& c) {
    if (m) m->SetColor(property, c);
  };
  paint(obstacleBody, Names::MAIN_COLOR, preset.obstacleBody);
  paint(obstacleSurface, Names::MAIN_COLOR, preset.obstacleSurface);
  paint(railBody, Names::MAIN_COLOR, preset.railBody);
  paint(railSurface, Names::MAIN_COLOR, preset.railSurface);
  paint(railPart, Names::MAIN_COLOR, preset.railPart);
  paint(platformBody, Names::MAIN_COLOR, preset.platformBody);
  // This material is painted through a different colour property from the other six.
  paint(platformSurface, "_BaseColor", preset.platformSurface);
  if (uiController) uiController->BackgroundInit(preset.backgroundStart, preset.backgroundFinish, with);
}

void GameController::FixedUpdate() {
  // The flag stays set until the background reports that both targets are shown.
  if (hasToChange && gradientBackground)
    hasToChange = !gradientBackground->OverrideColor(turboStartColor, turboEndColor);
  if (presetTransition) {
    bool arrived = true;
    // The two arrays pair up by position, so a colour added to one needs the same place in the
    // other and a higher loop count.
    Color* working[] = {&transitionPreset.obstacleBody, &transitionPreset.obstacleSurface,
                        &transitionPreset.railBody,     &transitionPreset.railSurface,
                        &transitionPreset.railPart,     &transitionPreset.platformBody,
                        &transitionPreset.platformSurface};
    const Color* target[] = {&nextPreset.obstacleBody, &nextPreset.obstacleSurface, &nextPreset.railBody,
                             &nextPreset.railSurface,  &nextPreset.railPart,        &nextPreset.platformBody,
                             &nextPreset.platformSurface};
    for (int i = 0; i < 7; ++i) {
      Color stepped;
      // The &= evaluates the call for every colour, where a short-circuiting && would stall the
      // rest after the first unfinished one. The transition ends when the slowest colour has
      // arrived.
      arrived &= GradientBackground::TransitionFromTo(*working[i], *target[i], stepped);
      *working[i] = stepped;
    }
    ConfirmPreset(transitionPreset, false);
    if (arrived) presetTransition = false;
  }
}
