// A fall after the finish: a "Game Over" contact still ends the run, and the failed flow takes the
// place of the success screen whole, from whichever of its steps it had reached. There is never
// more than one result screen, and after NEXT, RESTART or a revive nothing of an earlier screen
// shows, runs or takes presses.
#include "ScreensFixture.h"

#include <sstream>

#include "app/Driver.h"
#include "level/LevelController.h"
#include "platform/core/SceneObject.h"
#include "platform/services/TweenService.h"

namespace {

// The result screens that are up: level complete, gem rush complete, and the failed screen's
// revive panel or banner.
int ResultScreensUp(UIController* ui) {
  auto up = [](const Component* c) { return c && c->object()->activeInHierarchy(); };
  return int(up(ui->levelCompleteController)) + int(up(ui->gemRushCompleteController)) +
         int(ui->levelFailedController->IsUp());
}

bool Tweening(const TweenService& tweens, const SceneObject* o) {
  if (tweens.IsTweening(o)) return true;
  for (const SceneObject* child : o->children())
    if (Tweening(tweens, child)) return true;
  return false;
}

// A success screen that is over: hidden, with no routine of its own and no tween on any of its
// widgets, so nothing of it can act later, show or take a press.
::testing::AssertionResult Over(Component* screen) {
  if (screen->object()->activeInHierarchy()) return ::testing::AssertionFailure() << "it is still up";
  if (screen->runningRoutines() > 0)
    return ::testing::AssertionFailure() << screen->runningRoutines() << " of its routines still run";
  if (Tweening(*screen->services().tweens, screen->object()))
    return ::testing::AssertionFailure() << "a tween still moves one of its widgets";
  return ::testing::AssertionSuccess();
}

// ---- the success screen at every step, and a fall ----------------------------------------------

enum class Kind { COMPLETE, RUSH };

// When the fall comes after the finish: during the finish sequence's waits, while the HUD fades,
// while the screen opens, on the offer with a claimed video still playing, on NEXT, and while NEXT
// folds the screen away.
struct Moment {
  const char* name;
  float seconds;
  bool claimVideo = false;
  bool pressNext = false;
};

struct FallAfterFinishTest : ScreensTest, ::testing::WithParamInterface<std::tuple<Kind, Moment>> {
  Kind kind() const { return std::get<0>(GetParam()); }
  const Moment& moment() const { return std::get<1>(GetParam()); }
  Component* Success() {
    return kind() == Kind::COMPLETE ? static_cast<Component*>(ui->levelCompleteController)
                                    : static_cast<Component*>(ui->gemRushCompleteController);
  }
  std::string SuccessButton() const { return kind() == Kind::COMPLETE ? "Complete Next Button" : "Rush Next Button"; }
  const std::string& Caption() {
    return kind() == Kind::COMPLETE ? ui->levelCompleteController->nextButtonText->text
                                    : ui->gemRushCompleteController->nextButtonText->text;
  }
  size_t LevelSetUps() const {
    size_t n = 0;
    for (const std::string& line : game->world().log().captured()) n += line.find("level - ") != std::string::npos;
    return n;
  }
  // Runs frames, checking on each that at most one result screen is up and the success screen
  // never comes back.
  void Frames(float seconds) {
    for (int f = 0; f < int(seconds * 60.0f + 0.5f); ++f) {
      world().StepFrames(1);
      ASSERT_LE(ResultScreensUp(ui), 1) << "two result screens at once";
      ASSERT_FALSE(Up(Success())) << "the success screen came back";
    }
  }
};

TEST_P(FallAfterFinishTest, TheFailedFlowTakesTheSuccessScreensPlaceWhole) {
  Launch();
  const int level = FirstLevelOf(kind() == Kind::COMPLETE ? Level::LevelType::JELLY_RUSH : Level::LevelType::GEM_RUSH);
  ASSERT_GE(level, 0);
  Launch(level, [](KeyValueStore& s) { s.SetInt("isSound", 1); });
  economy().baitReward = 20;
  economy().adsRewardMultiplier = 3;
  AdSettings settings = ads().settings();
  settings.reviveCountdownTime = 1.5f;
  ads().SetSettings(settings);
  ads().SetRewardedVideoAvailable(moment().claimVideo);
  ads().SetDelivery(HeadlessAds::Delivery::ON_DELIVER);
  StartRun();
  g->catchedBait = true;
  game->refs().player->catchedGems = 12;
  g->Finish();
  Step(moment().seconds);
  if (moment().claimVideo) {
    Press(SuccessButton());
    ASSERT_EQ(ads().pendingResults(), 1u) << "the claimed video is still playing";
  }
  if (moment().pressNext) {
    ASSERT_EQ(Caption(), "NEXT");
    Press(SuccessButton());
    Step(0.1f);
    ASSERT_TRUE(Up(Success())) << "folding away";
  }
  const size_t setUps = LevelSetUps();
  audio().Clear();

  g->GameOver();
  EXPECT_EQ(g->gameStage, GameStage::GAME_OVER);
  EXPECT_FALSE(Up(Success())) << "the success screen closes at once";
  EXPECT_EQ(store().GetInt("Level", -1), level) << "a restart replays this level";
  const int gems = g->gemsCount;
  EXPECT_EQ(ads().Deliver(), int(moment().claimVideo));  // the video ends after the fall
  Frames(0.6f);
  EXPECT_EQ(ui->ActiveScreen(), "levelFailed");
  EXPECT_TRUE(Up(ui->levelFailedController->revive));
  EXPECT_TRUE(Up(ui->uiBackgroundImage)) << "behind the failed screen";
  Frames(3.0f);  // the ring runs out; the banner and its restart button come up
  ASSERT_TRUE(Up(ui->levelFailedController->failedNext));
  EXPECT_EQ(g->gemsCount, gems) << "no reward, claim or video of the success screen pays later";
  EXPECT_EQ(audio().PlayCount("finish"), 0) << "nor does its finish sound play";
  EXPECT_EQ(audio().PlayCount("checkmark"), 0);
  EXPECT_EQ(LevelSetUps(), setUps) << "nor does its NEXT set a level up";
  EXPECT_TRUE(Over(Success()));

  Frames(0.6f);  // the restart button takes presses once fully shown
  Press("Restart Button");
  Frames(1.5f);
  EXPECT_EQ(LevelSetUps(), setUps + 1);
  EXPECT_EQ(g->currentLevel, level);
  EXPECT_EQ(g->gameStage, GameStage::START);
  EXPECT_EQ(ui->ActiveScreen(), "start");
  EXPECT_EQ(ResultScreensUp(ui), 0);
  EXPECT_TRUE(Over(Success()));
  EXPECT_FALSE(Up(ui->uiBackgroundImage));
  EXPECT_EQ(g->gemsCount, gems);

  // The next run finishes as any does: one success screen, opened afresh.
  StartRun();
  g->catchedBait = false;
  g->Finish();
  Step(3.5f);
  EXPECT_EQ(ResultScreensUp(ui), 1);
  EXPECT_TRUE(Up(Success()));
  EXPECT_FALSE(ui->levelFailedController->IsUp());
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, FallAfterFinishTest,
    ::testing::Combine(::testing::Values(Kind::COMPLETE, Kind::RUSH),
                       ::testing::Values(Moment{"FinishSequence", 0.3f}, Moment{"HudFading", 1.2f},
                                         Moment{"Opening", 1.8f}, Moment{"ClaimedVideo", 3.5f, true},
                                         Moment{"OnNext", 7.5f}, Moment{"NextFolding", 7.5f, false, true})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) == Kind::COMPLETE ? "Complete" : "Rush") +
             std::get<1>(info.param).name;
    });

// A revive after a fall after the finish finishes the level again (the path was run out): the
// failed screen is gone whole and one success screen opens.
TEST_F(ScreensTest, AReviveAfterAFallAfterTheFinishLeavesOnlyTheSuccessScreen) {
  Launch(0);
  game->refs().player->SetEnabled(true);  // the revive finishes the level at the next step
  ads().SetRewardedVideoAvailable(true);
  StartRun();
  PlayerController* player = game->refs().player;
  player->currentBlock = int(game->refs().level->graph.size()) - 1;
  g->Finish();
  Step(1.2f);
  g->GameOver();
  Step(1.1f);  // the HUD's fade, then the revive panel's
  ASSERT_EQ(ui->ActiveScreen(), "levelFailed");
  Press("Continue Button");
  for (int f = 0; f < 60 * 4; ++f) {
    world().StepFrames(1);
    ASSERT_LE(ResultScreensUp(ui), 1);
  }
  EXPECT_EQ(g->gameStage, GameStage::FINISH);
  EXPECT_EQ(ui->ActiveScreen(), "levelComplete");
  EXPECT_FALSE(ui->levelFailedController->IsUp());
  EXPECT_EQ(world().Find("Continue Button"), nullptr) << "nothing of the failed screen takes presses";
  EXPECT_EQ(world().Find("Restart Button"), nullptr);
}

// A level set up, or a run resumed, while a result screen is up or on its way (not through the
// screen's own button) leaves none of it behind: neither the screen nor the layer behind it, nor
// anything still to come.
TEST_F(ScreensTest, ALevelSetUpOrAResumedRunEndsWhateverResultScreenTheLastRunLeft) {
  Launch(0);
  for (float after : {0.3f, 1.2f, 4.0f}) {
    for (bool failed : {false, true}) {
      SCOPED_TRACE(std::string(failed ? "failed" : "complete") + " after " + std::to_string(after) + " s");
      StartRun();
      if (failed)
        g->GameOver();
      else
        g->Finish();
      Step(after);
      g->NextLevel(true);
      for (int f = 0; f < 60 * 5; ++f) {
        world().StepFrames(1);
        ASSERT_EQ(ResultScreensUp(ui), 0);
      }
      EXPECT_EQ(ui->ActiveScreen(), "start");
      EXPECT_FALSE(Up(ui->uiBackgroundImage));
      EXPECT_TRUE(Over(ui->levelCompleteController));
      EXPECT_TRUE(Over(ui->gemRushCompleteController));
    }
  }
  // A revive granted before the failed screen has opened (as the bot's autoplay grants it): the
  // run goes on without it.
  for (float after : {0.2f, 1.2f}) {
    SCOPED_TRACE("revived after " + std::to_string(after) + " s");
    g->NextLevel(true);
    StartRun();
    g->GameOver();
    Step(after);
    g->Revive();
    for (int f = 0; f < 60 * 5; ++f) {
      world().StepFrames(1);
      ASSERT_EQ(ResultScreensUp(ui), 0);
    }
    EXPECT_EQ(ui->ActiveScreen(), "game");
    EXPECT_FALSE(Up(ui->uiBackgroundImage));
  }
}

// ---- a careless player on the whole game ------------------------------------------------------

// Swipes of 300 pixels, up and down in turn, every 0.8 s from the first (which starts the run),
// through the real game as the app's driver plays it. On these levels such swipes run the
// character into falls; should one end the run after the finish, the failed flow takes over
// whole (the steps of that are above, one by one). Every frame: at most one
// result screen. The player waits out the revive offer and presses RESTART, or NEXT on a success
// screen; afterwards nothing of the screen it left shows or takes presses.
TEST(CarelessPlayer, NeverSeesTwoResultScreensAndNothingOfTheSuccessScreenOutlivesAFall) {
  constexpr int SWIPE_FRAMES = 48;  // 0.8 s
  constexpr float SWIPE = 300.0f;
  for (int level : {2, 10, 19, 31, 52, 95}) {
    for (float first : {-SWIPE, SWIPE}) {
      SCOPED_TRACE("level " + std::to_string(level + 1) + (first < 0 ? ", first swipe down" : ", first swipe up"));
      std::ostringstream out;
      Driver driver(HeadlessOptions{}, out);
      std::string error;
      ASSERT_TRUE(driver.Launch(error)) << error;
      Game& game = driver.game();
      GameController* g = game.refs().game;
      UIController* ui = game.refs().ui;
      game.world().services().store->SetInt("Level", level);
      driver.Frames(1);
      bool finished = false, fellAfterFinish = false, left = false;
      std::string leftVia;
      float swipe = first;
      for (int frame = 0; frame < 60 * 120 && !left; ++frame) {
        if (frame % SWIPE_FRAMES == 0) {
          driver.SendDrag(0.0f, swipe);  // the first starts the run; on the screens they do nothing
          swipe = -swipe;
        }
        driver.Frames(1);
        ASSERT_LE(ResultScreensUp(ui), 1) << "frame " << frame;
        finished |= g->gameStage == GameStage::FINISH;
        if (finished && g->gameStage == GameStage::GAME_OVER) fellAfterFinish = true;
        if (g->gameStage == GameStage::GAME_OVER) {
          ASSERT_FALSE(ui->levelCompleteController->object()->activeInHierarchy());
          ASSERT_FALSE(ui->gemRushCompleteController->object()->activeInHierarchy());
        }
        const std::vector<std::string> names = driver.PressableNames();
        auto pressable = [&](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
        for (const char* next : {"Complete Next Button", "Rush Next Button"}) {
          if (!pressable(next)) continue;
          ASSERT_NE(g->gameStage, GameStage::GAME_OVER) << next << " takes presses after the fall";
          const Text* caption = std::string(next) == "Complete Next Button"
                                    ? ui->levelCompleteController->nextButtonText
                                    : ui->gemRushCompleteController->nextButtonText;
          if (caption->text == "NEXT") {
            ASSERT_TRUE(driver.Run("{\"press\": \"" + std::string(next) + "\"}", error)) << error;
            left = true;
            leftVia = "NEXT";
          }
        }
        if (!left && pressable("Restart Button")) {
          ASSERT_TRUE(driver.Run("{\"press\": \"Restart Button\"}", error)) << error;
          left = true;
          leftVia = "RESTART";
        }
      }
      ASSERT_TRUE(left) << "the run came to a screen with NEXT or RESTART";
      // The screen folds away and the level is set up; then on into the next run, swipes going on.
      for (int frame = 0; frame < 60 * 3 && g->gameStage != GameStage::START; ++frame) {
        driver.Frames(1);
        ASSERT_LE(ResultScreensUp(ui), 1);
      }
      ASSERT_EQ(g->gameStage, GameStage::START);
      for (int frame = 0; frame < 60 * 6; ++frame) {
        if (frame % SWIPE_FRAMES == 0) {
          driver.SendDrag(0.0f, swipe);
          swipe = -swipe;
        }
        driver.Frames(1);
        ASSERT_LE(ResultScreensUp(ui), 1);
        if (g->gameStage == GameStage::GAME_OVER || g->gameStage == GameStage::FINISH) break;
        ASSERT_EQ(ResultScreensUp(ui), 0) << "after " << leftVia;
        for (const std::string& name : driver.PressableNames())
          for (const char* gone : {"Complete Next Button", "Rush Next Button", "Continue Button", "Restart Button"})
            ASSERT_NE(name, gone) << "after " << leftVia;
      }
      const int levels = int(game.content().levelDatabase.levels.size());
      EXPECT_EQ(g->currentLevel, leftVia == "RESTART" ? level : (level + 1) % levels);
      if (fellAfterFinish) {
        EXPECT_EQ(leftVia, "RESTART");
        EXPECT_TRUE(Over(ui->levelCompleteController));
        EXPECT_TRUE(Over(ui->gemRushCompleteController));
      }
    }
  }
}

}  // namespace
