#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/Driver.h"
#include "app/HeadlessGame.h"
#include "game/GameController.h"
#include "game/GradientBackground.h"
#include "level/LevelController.h"
#include "level/SharedNumbers.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/services/HeadlessAds.h"
#include "platform/services/HeadlessServices.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/MemoryKeyValueStore.h"
#include "platform/storage/MemorySettingsCache.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "runners/BaitController.h"
#include "runners/MouseDragHandler.h"
#include "runners/PlayerController.h"
#include "screens/GameCanvasController.h"
#include "screens/UIController.h"

namespace {

// Holds the game and a plain pointer to its controller. The controller belongs to the game, so g
// must not be used once game has been reset or replaced.
struct SpineTest : ::testing::Test {
  std::unique_ptr<Game> game;
  GameController* g = nullptr;

  // Builds the game; `before` runs on the store before the first frame (an edited save).
  void Launch(HeadlessOptions options = {}, const std::function<void(KeyValueStore&)>& before = {}) {
    // The ASSERT macros need a function that returns void, which is why Launch hands its results
    // over through game and g.
    std::vector<std::string> errors;
    // On a second Launch the new game is built before the assignment destroys the old one. A test
    // that reopens the same data directory therefore resets game first.
    game = CreateHeadlessGame(options, errors);
    ASSERT_TRUE(game) << (errors.empty() ? "" : errors.front());
    // The game is already assigned here, so an edit may look things up in its content, such as the
    // number of levels.
    if (before) before(*game->world().services().store);
    game->world().StepFrames(1);  // Start runs: saved progress, first level set-up
    g = game->refs().game;
  }
  KeyValueStore& store() { return *game->world().services().store; }
  const LevelDatabase& db() { return game->content().levelDatabase; }
  // Returns a zero-based index into the level table, the same numbering that the "Level" key
  // stores, or -1 if the table has no level of that type.
  int FirstLevelOf(Level::LevelType type) {
    for (size_t i = 0; i < db().levels.size(); ++i)
      if (db().levels[i].type == type) return int(i);
    return -1;
  }
};

TEST_F(SpineTest, FreshInstallStoresItsDefaults) {
  Launch();
  EXPECT_EQ(GameController::instance, g);
  // The fallback differs from the expected value, so a key that was not written fails the check
  // instead of passing on its default. The other reads below follow the same pattern.
  EXPECT_EQ(store().GetInt("Level", -1), 0);
  EXPECT_EQ(store().GetInt("currentSkin", -1), 0);
  EXPECT_EQ(store().GetInt("gemsCount", -1), game->content().gameSettings.basicGemsAmount);
  EXPECT_EQ(store().GetInt(GameController::SkinKey(db().skins[0]), 0), 1);
  for (const char* key : {"isHaptic", "isSound", "isMusic"}) EXPECT_FALSE(store().HasKey(key)) << key;
  EXPECT_FALSE(g->isHaptic || g->isSound || g->isMusic);
  EXPECT_EQ(GetHeadlessAudio(game->world())->musicStarts(), 0) << "music is off on a fresh install";
  EXPECT_EQ(g->gameStage, GameStage::START);
  EXPECT_FALSE(game->world().services().settings->GetBool("no_ads", true));
  HeadlessAds* ads = GetHeadlessAds(game->world());
  EXPECT_EQ(ads->CallCount(HeadlessAds::Call::SHOW_BANNER), 1);
  EXPECT_EQ(ads->CallCount(HeadlessAds::Call::SHOW_INTERSTITIAL), 0) << "the launch set-up comes before the first delay has passed";
  // Skins by group, groups in the order of the table.
  ASSERT_FALSE(g->skinGroupOrder.empty());
  EXPECT_EQ(g->skinGroupOrder.front(), db().skins[0].group);
  // The group sizes must add up to the whole table, so a skin that is left out or listed twice
  // shows up as a wrong total.
  size_t total = 0;
  for (auto& [group, list] : g->skins) total += list.size();
  EXPECT_EQ(total, db().skins.size());
  // The skin's model sits under "PlayerAnim".
  EXPECT_EQ(game->refs().playerAnim->childCount(), 1);
}

// Two skin changes in one frame (a roulette ending as the player picks another) leave one model,
// the last one's, and the old model is out of view at once.
TEST_F(SpineTest, TwoSkinChangesInOneFrameLeaveTheLastModelOnly) {
  Launch();
  ASSERT_GE(db().skins.size(), 3u);
  SceneObject* holder = game->refs().playerAnim;
  SceneObject* first = holder->GetChild(0);
  // InitSkin takes no argument: it builds the model for whatever currentSkin holds, so the field
  // has to be set first.
  g->currentSkin = 1;
  g->InitSkin();
  EXPECT_FALSE(first->activeSelf()) << "the old model is hidden at once";
  g->currentSkin = 2;
  g->InitSkin();
  // The number of models is checked after a full frame. Before that, the test asks only that the
  // replaced model is hidden.
  game->world().StepFrames(1);
  ASSERT_EQ(holder->childCount(), 1);
  EXPECT_EQ(holder->GetChild(0)->name, db().skins[2].prefab);
  EXPECT_TRUE(holder->GetChild(0)->activeSelf());
}

TEST_F(SpineTest, LastLevelWrapsToTheFirstInMemoryAndInTheStore) {
  Launch({}, [this](KeyValueStore& s) { s.SetInt("Level", int(game->content().levelDatabase.levels.size()) - 1); });
  EXPECT_EQ(g->currentLevel, int(db().levels.size()) - 1);
  // The argument tells a restart from an advance: false moves on to the following level, true sets
  // up the current one again.
  g->NextLevel(false);
  EXPECT_EQ(g->currentLevel, 0);
  EXPECT_EQ(store().GetInt("Level", -1), 0);
  // The log counts levels from one, so the last index, size - 1, appears there as size.
  EXPECT_TRUE(game->world().log().Contains("level - " + std::to_string(db().levels.size())));
}

// A save from the days of a shorter list goes on where it was: "Level" is the index of the next
// level to play in any list, and the list grew at its end. Its last level is no longer the last.
TEST_F(SpineTest, ASaveFromTheSixtyLevelListGoesOnAtTheSameIndex) {
  Launch({}, [](KeyValueStore& s) {
    s.SetInt("Level", 59);
    s.SetInt("58_level", 1);
  });
  ASSERT_GT(db().levels.size(), 60u);
  EXPECT_EQ(g->currentLevel, 59);
  EXPECT_EQ(store().GetInt("Level", -1), 59);
  EXPECT_EQ(store().GetInt("58_level", 0), 1) << "bait keys stay by index";
  g->NextLevel(false);
  EXPECT_EQ(g->currentLevel, 60);
  EXPECT_EQ(store().GetInt("Level", -1), 60);
}

TEST_F(SpineTest, RestartWritesNothingAndRebuildsTheSameLevel) {
  Launch({}, [](KeyValueStore& s) { s.SetInt("Level", 2); });
  auto* mem = dynamic_cast<MemoryKeyValueStore*>(&store());
  ASSERT_NE(mem, nullptr);
  // Marks the end of the start-up writes, so that the loop below looks only at what the failed run
  // and the restart stored.
  size_t writes = mem->writes().size();
  g->StartGame();
  g->GameOver();
  EXPECT_EQ(g->gameStage, GameStage::GAME_OVER);
  g->NextLevel(true);
  EXPECT_EQ(g->currentLevel, 2);
  EXPECT_EQ(g->gameStage, GameStage::START);
  // Writes under other keys are allowed. Only the level index and the per-level bait records, such
  // as "3_level", must stay untouched.
  for (size_t i = writes; i < mem->writes().size(); ++i) {
    EXPECT_NE(mem->writes()[i].first, "Level");
    EXPECT_EQ(mem->writes()[i].first.find("_level"), std::string::npos);
  }
}

TEST_F(SpineTest, InterstitialsAreThrottledOverRealTime) {
  Launch();
  HeadlessAds* ads = GetHeadlessAds(game->world());
  float delay = ads->settings().interstitialShowingDelay;
  // The extra half second puts the clock clearly past the delay, so the next set-up is due an ad.
  game->world().StepSeconds(delay + 0.5f);
  g->NextLevel(true);
  EXPECT_EQ(ads->CallCount(HeadlessAds::Call::SHOW_INTERSTITIAL), 1);
  g->NextLevel(true);
  EXPECT_EQ(ads->CallCount(HeadlessAds::Call::SHOW_INTERSTITIAL), 1) << "a second set-up inside the delay shows nothing";
  game->world().time().timeScale = 0.0f;  // real time runs on while the game stands still
  game->world().StepSeconds(delay);
  g->NextLevel(true);
  EXPECT_EQ(ads->CallCount(HeadlessAds::Call::SHOW_INTERSTITIAL), 2);
}

TEST_F(SpineTest, RunGoesFromStartThroughFinishToTheNextLevel) {
  Launch();
  g->StartGame();
  EXPECT_EQ(g->gameStage, GameStage::GAME);
  game->world().StepSeconds(0.6f);  // the start screen fades out, then the HUD comes up
  EXPECT_EQ(game->refs().ui->ActiveScreen(), "game");
  // No input is sent during the run, so the first level must be one the player finishes without a
  // drag. The limit of 7200 frames ends the loop if the run gets stuck, and the stage check after
  // it then fails.
  for (int i = 0; i < 60 * 120 && g->gameStage == GameStage::GAME; ++i) game->world().StepFrames(1);
  ASSERT_EQ(g->gameStage, GameStage::FINISH);
  game->world().StepSeconds(1.6f);  // the finish sequence
  EXPECT_EQ(game->refs().ui->ActiveScreen(), "levelComplete");
  EXPECT_EQ(g->turboLevel, 0);
  g->NextLevel(false);
  EXPECT_EQ(g->currentLevel, 1);
  EXPECT_EQ(store().GetInt("Level", -1), 1);
  EXPECT_EQ(g->gameStage, GameStage::START);
}

// A finished level counts as done at the finish: the store holds the following level (the list
// starting over after its last) while the level in play stays until NEXT, which has nothing new to
// write then.
TEST_F(SpineTest, FinishSavesTheFollowingLevelAndNextWritesNothingNew) {
  Launch();
  const int last = int(db().levels.size()) - 1;
  const std::pair<int, int> cases[] = {{0, 1}, {last - 1, last}, {last, 0}};
  for (auto [level, following] : cases) {
    SCOPED_TRACE("level " + std::to_string(level));
    Launch({}, [level](KeyValueStore& s) { s.SetInt(GameController::LEVEL_KEY, level); });
    auto* mem = dynamic_cast<MemoryKeyValueStore*>(&store());
    ASSERT_NE(mem, nullptr);
    g->StartGame();
    g->Finish();
    EXPECT_EQ(store().GetInt("Level", -1), following);
    EXPECT_EQ(g->currentLevel, level) << "the level in play changes only on NEXT";
    game->world().StepSeconds(2.0f);  // the result screen is up
    mem->ClearWrites();
    g->NextLevel(false);
    EXPECT_EQ(g->currentLevel, following);
    EXPECT_EQ(store().GetInt("Level", -1), following);
    for (const auto& [key, value] : mem->writes()) EXPECT_NE(key, "Level") << "written again: " << value;
  }
}

// The finish has saved the following level; a fall after it (a game over sets its stage whatever
// the stage) saves the level in play again, which is what a restart replays. Going on to the next
// level after all saves the advance once more.
TEST_F(SpineTest, AGameOverAfterTheFinishSavesTheLevelInPlayAgain) {
  for (bool restart : {true, false}) {
    SCOPED_TRACE(restart ? "restart" : "next");
    Launch({}, [](KeyValueStore& s) { s.SetInt("Level", 2); });
    g->StartGame();
    g->Finish();
    ASSERT_EQ(store().GetInt("Level", -1), 3);
    g->GameOver();
    EXPECT_EQ(store().GetInt("Level", -1), 2);
    g->NextLevel(restart);  // replay, or go on
    EXPECT_EQ(g->currentLevel, restart ? 2 : 3);
    EXPECT_EQ(store().GetInt("Level", -1), g->currentLevel);
  }
}

TEST_F(SpineTest, CaughtBaitIsRecordedAtTheFinishOnly) {
  Launch({}, [](KeyValueStore& s) { s.SetInt("Level", 3); });
  g->StartGame();
  // Sets the catch by hand, so the test does not depend on steering the player into the bait.
  g->catchedBait = true;
  // With the bait caught, the 40 passed here has no effect on the marker. The expected place is
  // -100 * 400 = -40000 from the bar's start at -200, which gives -40200.
  g->UpdateBaitPosition(40.0f);
  // -100 of the bar's 400 units from its start: far outside the bar.
  EXPECT_EQ(game->refs().ui->gameCanvasController->baitIndicator->localPosition().x, -40200.0f)
      << "a caught bait's marker leaves the bar";
  // The record's key is the level index followed by "_level". It must not exist yet, because a run
  // that fails after the catch has not earned it.
  EXPECT_FALSE(store().HasKey("3_level"));
  g->Finish();
  EXPECT_EQ(store().GetInt("3_level", 0), 1);
  g->NextLevel(false);
  EXPECT_FALSE(g->catchedBait) << "the next set-up clears the catch";
}

TEST_F(SpineTest, ReviveResumesTheRunWithTheLevelsColours) {
  Launch();
  g->StartGame();
  game->world().StepSeconds(0.6f);
  g->turboLevel = 4;  // charged, short of the timed full turbo
  g->ChangeTurbo();
  // Gives the bar time to reach its target: four of five turbo levels, 4 / 5 = 0.8.
  game->world().StepSeconds(1.1f);
  Image* fill = game->refs().ui->gameCanvasController->turboImage;
  ASSERT_FLOAT_EQ(fill->fillAmount(), 0.8f);
  g->GameOver();
  game->world().StepSeconds(0.6f);  // the HUD fades and the revive offer comes up
  g->Revive();
  EXPECT_EQ(g->gameStage, GameStage::GAME);
  EXPECT_EQ(g->turboLevel, 0);
  EXPECT_EQ(g->obstacleBody->GetColor("_main_color"), g->currentPreset.obstacleBody);
  // The two waits, 0.4 and then 0.2 seconds, fall on either side of the HUD's return. The turbo
  // level is cleared at once by Revive, but the bar keeps its old fill until the HUD is back.
  game->world().StepSeconds(0.4f);
  EXPECT_FLOAT_EQ(fill->fillAmount(), 0.8f) << "nothing changes until the HUD is back";
  game->world().StepSeconds(0.2f);
  GameCanvasController* hud = game->refs().ui->gameCanvasController;
  EXPECT_EQ(hud->to, 0.0f) << "the HUD's callback applied the cleared turbo";
  EXPECT_LT(fill->fillAmount(), 0.8f) << "and the bar runs down";
}

TEST_F(SpineTest, GemRushRunStartsWithZeroOfTheLevelsGems) {
  int rush = -1;
  // The first launch serves to read the level table, which is reachable only through a built game.
  // The second starts on the level found there.
  Launch();
  rush = FirstLevelOf(Level::LevelType::GEM_RUSH);
  ASSERT_GE(rush, 0) << "the shipped list has a gem rush";
  Launch({}, [rush](KeyValueStore& s) { s.SetInt("Level", rush); });
  // Counts the level's gems independently of the controller: only straight blocks that have a gem
  // pattern contribute.
  int n = 0;
  for (const auto& b : db().levels[size_t(rush)].blocks)
    if (b.type == BlockType::STRAIGHT_LINE && b.gemPattern) n += int(b.gemPattern->gems.size());
  // Without gems the counter would read "0/0" and the check of the total would prove little.
  ASSERT_GT(n, 0);
  EXPECT_EQ(g->currentPreset.name, db().gemRushPreset.name);
  g->StartGame();
  EXPECT_EQ(game->refs().ui->gemRushText->text, "0/" + std::to_string(n));
  // Turbo changes nothing in a gem rush.
  Color before = game->refs().background->startColor;
  // Three turbo levels would grey the background of an ordinary level. Here no transition may be
  // flagged, and the colour must be unchanged after ten frames.
  g->turboLevel = 3;
  g->ChangeTurbo();
  EXPECT_FALSE(g->hasToChange);
  game->world().StepFrames(10);
  EXPECT_EQ(game->refs().background->startColor, before);
}

// Input that reaches the game before its first frame (a relaunch followed at once by a drag or by
// the bot, a swipe while the window loads, a press) waits for start-up: nothing is stored that
// was not read first, and the screen it asks for is the one that stays.
TEST_F(SpineTest, InputBeforeStartUpWaitsForTheSavedProgress) {
  enum class Input { DRAG, SETTINGS };
  for (Input input : {Input::DRAG, Input::SETTINGS}) {
    SCOPED_TRACE(input == Input::DRAG ? "drag" : "settings");
    // Launch cannot be used here because it steps the first frame itself, and the input has to
    // arrive before that. The game is built by hand and g is taken before start-up.
    std::vector<std::string> errors;
    game = CreateHeadlessGame({}, errors);
    ASSERT_TRUE(game);
    g = game->refs().game;
    // An amount unlike the starting balance, so an early write of defaults cannot go unnoticed.
    store().SetInt("gemsCount", 1234);
    World& w = game->world();
    if (input == Input::DRAG) {
      SceneObject* surface = w.Find("DragSurface");
      ASSERT_NE(surface, nullptr);
      surface->GetComponent<MouseDragHandler>()->Drag(40.0f);
    } else {
      SceneObject* button = w.Find("Settings Button Container");
      ASSERT_NE(button, nullptr);
      button->GetComponent<Button>()->Click();
    }
    EXPECT_EQ(g->gameStage, GameStage::START) << "nothing acts before start-up";
    w.StepFrames(1);
    EXPECT_EQ(g->gemsCount, 1234);
    EXPECT_EQ(store().GetInt("gemsCount", -1), 1234) << "the saved balance was overwritten";
    // Leaves time for the held-back input to take effect and for any later screen change to show
    // itself.
    w.StepFrames(30);
    if (input == Input::DRAG) {
      EXPECT_EQ(g->gameStage, GameStage::GAME) << "the drag starts the run a frame late";
      EXPECT_GT(game->refs().player->object()->localScale().y, CHARACTER_START_SCALE.y) << "and squeezes it";
    } else {
      EXPECT_EQ(game->refs().ui->ActiveScreen(), "settings");
      EXPECT_TRUE(g->settingsOpen);
    }
  }
}

// An edited balance near the top of the range plus a reward stays at the top instead of wrapping
// round to a debt; a reward times a multiplier beyond the range is held there too.
TEST_F(SpineTest, GemSumsHoldAtTheEndsOfTheIntRange) {
  // This is 7 below INT_MAX, so adding 20 would pass the limit by 13 and must stop at it.
  Launch({}, [](KeyValueStore& s) { s.SetInt("gemsCount", 2147483640); });
  g->AddGems(20);
  EXPECT_EQ(g->gemsCount, INT_MAX);
  EXPECT_EQ(store().GetInt("gemsCount"), INT_MAX);
  g->AddGems(-7);
  EXPECT_EQ(g->gemsCount, INT_MAX - 7);
  // The first call stays in range: INT_MAX - 7 + INT_MIN is -8. The second would fall below
  // INT_MIN and is held there.
  g->AddGems(INT_MIN);
  g->AddGems(INT_MIN);
  EXPECT_EQ(g->gemsCount, INT_MIN);
  // The LL suffix makes the product 64 bits wide, so it does not overflow before SaturatedGems can
  // limit it.
  EXPECT_EQ(GameController::SaturatedGems(3LL * INT_MAX), INT_MAX);
  // A driver script cannot store a number the store would keep wrapped round.
  std::ostringstream out;
  // The driver launches a game of its own, separate from the fixture's, so the edited balance
  // above plays no part in what follows.
  Driver driver(HeadlessOptions{}, out);
  std::string error;
  ASSERT_TRUE(driver.Launch(error)) << error;
  EXPECT_FALSE(driver.Run("{\"store\": {\"gemsCount\": 3000000000}}", error));
  EXPECT_EQ(error, "store.gemsCount: 3000000000 is outside the integer range");
  // A refused number must leave no key behind. This relies on the driver's launch not having run
  // start-up, which would store the starting balance under the same key.
  EXPECT_FALSE(driver.game().world().services().store->HasKey("gemsCount"));
}

TEST_F(SpineTest, OutOfRangeSavedValuesFallBackToZero) {
  Launch({}, [](KeyValueStore& s) {
    s.SetInt("Level", 9999);
    s.SetInt("currentSkin", -4);
    s.SetInt("gemsCount", -100);
  });
  EXPECT_EQ(g->currentLevel, 0);
  EXPECT_EQ(g->currentSkin, 0);
  EXPECT_EQ(g->gemsCount, 0);
  EXPECT_EQ(store().GetInt("Level", -1), 0);
  EXPECT_EQ(store().GetInt("currentSkin", -1), 0);
  EXPECT_EQ(store().GetInt("gemsCount", -1), 0);
  EXPECT_TRUE(game->world().log().Contains("\"Level\" = 9999"));
  EXPECT_TRUE(game->world().log().Contains("\"currentSkin\" = -4"));
  EXPECT_TRUE(game->world().log().Contains("\"gemsCount\" = -100"));
  // A balance that play itself takes below 0 is left as it is.
  g->AddGems(-30);
  EXPECT_EQ(g->gemsCount, -30);
}

TEST_F(SpineTest, SwitchesReadOnlyAsExactlyOne) {
  Launch({}, [](KeyValueStore& s) {
    s.SetInt("isHaptic", 1);
    // A 2 is neither stored state, and it must read as off rather than as any non-zero value
    // would.
    s.SetInt("isSound", 2);
    s.SetInt("isMusic", 1);
  });
  EXPECT_TRUE(g->isHaptic);
  EXPECT_FALSE(g->isSound);
  EXPECT_TRUE(g->isMusic);
  EXPECT_EQ(GetHeadlessAudio(game->world())->musicStarts(), 1);
}

// ---- turbo and themes ----------------------------------------------------------------------

struct TurboTest : SpineTest {
  void SetUp() override {
    Launch();
    // Turbo leaves the colours alone in a gem rush, so these tests depend on the first level being
    // of the other type.
    ASSERT_EQ(g->GetCurrentLevelType(), Level::LevelType::JELLY_RUSH);
  }
  // Calls FixedUpdate directly instead of stepping the world, so that n calls are exactly n colour
  // steps and the rest of the game stands still.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) g->FixedUpdate();
  }
};

TEST_F(TurboTest, EachLevelGreysTheBackgroundAFifthOfTheWay) {
  // Two of five turbo levels move each start channel two fifths of the way to 0.5: red goes 0.1 +
  // 0.4 * 0.4 = 0.26, green 0.2 + 0.4 * 0.3 = 0.32, blue 0.3 + 0.4 * 0.2 = 0.38. The finish colour
  // stays as it is.
  g->currentPreset.backgroundStart = {0.1f, 0.2f, 0.3f, 1.0f};
  g->currentPreset.backgroundFinish = {0.7f, 0.7f, 0.7f, 1.0f};
  g->turboLevel = 2;
  g->ChangeTurbo();
  EXPECT_EQ(g->turboStartColor, Color(0.26f, 0.32f, 0.38f, 1.0f));
  EXPECT_EQ(g->turboEndColor, Color(0.7f, 0.7f, 0.7f, 1.0f));
  EXPECT_TRUE(g->hasToChange);
  EXPECT_FLOAT_EQ(game->refs().ui->gameCanvasController->turboImage->fillAmount(), 0.4f)
      << "a hidden HUD's bar waits on its target";
  // The background glides there in steps of 0.01 and stops one step after arriving.
  GradientBackground* bg = game->refs().background;
  // Puts the background at a known start. Red has the furthest to go, 0.16 or 16 steps, so the
  // change is still under way after 15 and over after 17.
  bg->SetColor({0.1f, 0.2f, 0.3f, 1.0f}, {0.7f, 0.7f, 0.7f, 1.0f});
  Steps(15);
  EXPECT_TRUE(g->hasToChange);
  Steps(2);
  EXPECT_EQ(bg->startColor, Color(0.26f, 0.32f, 0.38f, 1.0f));
  EXPECT_FALSE(g->hasToChange);
  uint64_t redraws = bg->redraws();
  Steps(5);
  EXPECT_EQ(bg->redraws(), redraws) << "an idle background is not redrawn";
}

TEST_F(TurboTest, FullTurboGlidesToTheTurboThemeAndBack) {
  const ColorPreset& turbo = db().turboPreset;
  g->turboLevel = 5;
  g->ChangeTurbo();
  EXPECT_TRUE(g->presetTransition);
  EXPECT_EQ(g->turboStartColor, turbo.backgroundStart);
  // The platform material keeps its colour under "_BaseColor", while the obstacle and rail
  // materials use "_main_color".
  Steps(150);  // any channel arrives within 100 steps
  EXPECT_FALSE(g->presetTransition);
  EXPECT_EQ(g->obstacleBody->GetColor("_main_color"), turbo.obstacleBody);
  EXPECT_EQ(g->platformSurface->GetColor("_BaseColor"), turbo.platformSurface);
  g->turboLevel = 0;
  g->ChangeTurbo();
  EXPECT_TRUE(g->presetTransition);
  Steps(150);
  EXPECT_FALSE(g->presetTransition);
  EXPECT_EQ(g->obstacleBody->GetColor("_main_color"), g->currentPreset.obstacleBody);
  EXPECT_EQ(g->railPart->GetColor("_main_color"), g->currentPreset.railPart);
}

TEST_F(TurboTest, DroppingToZeroMidwayStartsBackFromTheTurboColours) {
  const ColorPreset& turbo = db().turboPreset;
  g->turboLevel = 5;
  g->ChangeTurbo();
  // Three steps leave the colours between the two themes, so a way back that began from that mix
  // would give a different first step.
  Steps(3);
  g->turboLevel = 0;
  g->ChangeTurbo();
  // The working copy restarts from the turbo theme, so the first step paints one step from it.
  Steps(1);
  // Copy is applied here because it sets alpha to one, as in the working copy the controller steps
  // from.
  Color expected = GradientBackground::StepColor(turbo.Copy().obstacleBody, g->currentPreset.obstacleBody);
  EXPECT_EQ(g->obstacleBody->GetColor("_main_color"), expected);
  Steps(150);
  EXPECT_FALSE(g->presetTransition);
  EXPECT_EQ(g->obstacleBody->GetColor("_main_color"), g->currentPreset.obstacleBody);
}

TEST(ColourSteps, StepRulesAndCopy) {
  struct Case {
    float from, to, expected;
  };
  // The cases are a full step up, a full step down, a gap of 0.005 that is smaller than a step and
  // so lands on the target, and a channel already there.
  const Case cases[] = {{0.0f, 1.0f, 0.01f}, {1.0f, 0.0f, 0.99f}, {0.5f, 0.505f, 0.505f}, {0.3f, 0.3f, 0.3f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(GradientBackground::StepChannel(c.from, c.to), c.expected);
  Color result;
  // The return value tells whether the stepped colour has arrived, so a last short step reports
  // true in the same call that makes it.
  EXPECT_FALSE(GradientBackground::TransitionFromTo({0, 0, 0, 1}, {1, 1, 1, 1}, result));
  EXPECT_TRUE(GradientBackground::TransitionFromTo({0.5f, 0.5f, 0.5f, 1}, {0.505f, 0.5f, 0.5f, 1}, result));
  EXPECT_FALSE(GradientBackground::TransitionFromTo({0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 1}, result))
      << "alpha is never stepped, so a different alpha never arrives";
  int steps = 0;
  // c is both the colour read and the result written, so TransitionFromTo must work when the two
  // are the same object. The limit of 1000 keeps a colour that does not arrive from hanging the
  // test.
  Color c{0, 0, 0, 1};
  while (!GradientBackground::TransitionFromTo(c, {1, 1, 1, 1}, c) && steps < 1000) ++steps;
  // The call that arrives is not counted, and adding 0.01 repeatedly in floating point drifts a
  // little, hence the tolerance.
  EXPECT_NEAR(steps, 100, 2) << "black to white takes about a hundred steps";
  ColorPreset p;
  p.name = "half";
  p.backgroundStart = {0.2f, 0.4f, 0.6f, 0.5f};
  p.railPart = {0.1f, 0.1f, 0.1f, 0.5f};
  // Copy carries the colours over with alpha set to one and leaves the name empty, so a copy
  // cannot be told by its name.
  ColorPreset copy = p.Copy();
  EXPECT_EQ(copy.backgroundStart, Color(0.2f, 0.4f, 0.6f, 1.0f));
  EXPECT_EQ(copy.railPart, Color(0.1f, 0.1f, 0.1f, 1.0f));
  EXPECT_TRUE(copy.name.empty());
}

TEST_F(SpineTest, GradientTextureRowsAndNoRedrawWhenShown) {
  Launch();
  GradientBackground* bg = game->refs().background;
  bg->SetColor({0, 0, 0, 1}, {1, 0.5f, 0, 1});
  // A reference, not a copy, so the version read further down shows whether the live texture was
  // written to.
  const Texture& t = *bg->backgroundTexture;
  ASSERT_EQ(t.width, 1);
  ASSERT_EQ(t.height, 9);
  EXPECT_EQ(t.filter, TextureFilter::BILINEAR);
  EXPECT_EQ(t.GetPixel(0, 0), Color(0, 0, 0, 1));
  // Row r of the nine is blended r / 8 of the way. Row 2 is a quarter: red 0.25 * 1 and green 0.25
  // * 0.5 = 0.125.
  EXPECT_EQ(t.GetPixel(0, 2), Color(0.25f, 0.125f, 0, 1));
  EXPECT_EQ(t.GetPixel(0, 8), Color(1, 0.5f, 0, 1));
  EXPECT_EQ(game->refs().background->backgroundImage->texture, bg->backgroundTexture);
  uint64_t v = t.version;
  // Asking for the colours already shown reports that they are reached and leaves the pixels
  // alone, so the version does not move.
  EXPECT_TRUE(bg->OverrideColor({0, 0, 0, 1}, {1, 0.5f, 0, 1}));
  EXPECT_EQ(t.version, v);
}

// ---- saved progress on disk ----------------------------------------------------------------

struct DiskTest : SpineTest {
  std::string dir;
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // saves.
    dir = (std::filesystem::temp_directory_path() / ("squish-spine-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name()))
              .string();
    // Clears what an earlier run with the same process id may have left, so the test starts from
    // an empty directory.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // The game goes before its directory, so that it no longer holds files there when they are
    // deleted.
    game.reset();
    std::filesystem::remove_all(dir);
  }
};

TEST_F(DiskTest, RelaunchRestoresLevelGemsSkinAndSwitches) {
  HeadlessOptions o;
  o.dataDir = dir;
  Launch(o);
  g->NextLevel(false);
  g->NextLevel(false);
  g->AddGems(7);
  // Written straight to the store, leaving the controller's own fields unchanged. The values can
  // reach g only through the next start-up.
  store().SetInt("currentSkin", 1);
  store().SetInt("isSound", 1);
  // Copied out now because g is gone once the game is reset.
  int gems = g->gemsCount;
  game.reset();
  Launch(o);
  EXPECT_EQ(g->currentLevel, 2);
  EXPECT_EQ(g->gemsCount, gems);
  EXPECT_EQ(g->currentSkin, 1);
  EXPECT_TRUE(g->isSound);
  // The test does not write this key itself: the saved skin is expected to be marked under its own
  // key by the time start-up is done.
  EXPECT_EQ(store().GetInt(GameController::SkinKey(db().skins[1]), 0), 1);
}

// The player leaves during the level-complete screen, before NEXT: the next launch goes on with
// the next level rather than replaying the finished one.
TEST_F(DiskTest, LeavingDuringTheResultScreenGoesOnWithTheNextLevel) {
  HeadlessOptions o;
  o.dataDir = dir;
  Launch(o);
  ASSERT_EQ(g->currentLevel, 0);
  g->StartGame();
  g->Finish();
  game->world().StepSeconds(2.0f);
  ASSERT_EQ(game->refs().ui->ActiveScreen(), "levelComplete");
  game.reset();
  Launch(o);
  EXPECT_EQ(g->currentLevel, 1);
}

TEST_F(DiskTest, DamagedSaveStartsFreshAndKeepsTheFile) {
  {
    // Plants a file that is no valid save. It is closed before Launch, so the game finds the whole
    // text on disk.
    std::FILE* f = std::fopen((dir + "/progress.db").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is not a database at all, just some bytes left by a crash", f);
    std::fclose(f);
  }
  HeadlessOptions o;
  o.dataDir = dir;
  Launch(o);
  EXPECT_EQ(g->currentLevel, 0);
  EXPECT_EQ(g->gemsCount, game->content().gameSettings.basicGemsAmount);
  // Matches by prefix, so the backup may carry any ending after "damaged", while a new progress.db
  // does not count as one.
  bool backup = false;
  for (auto& e : std::filesystem::directory_iterator(dir))
    backup |= e.path().filename().string().find("progress.db.damaged") == 0;
  EXPECT_TRUE(backup);
  EXPECT_TRUE(game->world().log().Contains("progress.db"));
}

}  // namespace
