/*
 * Plays the game headless with its on-screen advert overlay as the advert service, and checks the
 * banner, the interstitial and the rewarded video, along with how the game behaves around them. A
 * test first calls LaunchWithOverlay, which fills in the overlay, game and screen pointers that
 * the rest of the test uses. From there Step moves time and clicks stand in for the player, while
 * results are read from the overlay, the time scale, the callbacks and the screen controllers.
 * Advert timers keep running in Step although the time scale is 0, which is how a test can sit
 * through a video while the game is frozen.
 */
#include "ScreensFixture.h"

#include "app/OverlayAds.h"
#include "platform/ui/RectTransform.h"

namespace {

// The game with the app's advert overlay in place of the recording service.
struct OverlayAdsTest : ScreensTest {
  // Not owned: the world's services hold the object, so this pointer dangles as soon as
  // services().ads is replaced.
  OverlayAds* overlay = nullptr;

  void LaunchWithOverlay(bool adsOff, int level = 0) {
    std::vector<std::string> errors;
    game = CreateHeadlessGame({}, errors);
    ASSERT_TRUE(game);
    auto owned = std::make_unique<OverlayAds>(AdSettings{}, adsOff);
    // Taken before the move below, which leaves owned empty.
    overlay = owned.get();
    world().services().ads = std::move(owned);
    overlay->Attach(world());
    store().SetInt("Level", level);
    game->refs().player->SetEnabled(false);
    game->refs().bait->SetEnabled(false);
    // The first frame runs only after the swap, so the start-up requests for a banner and a
    // rewarded video reach the overlay.
    world().StepFrames(1);
    g = game->refs().game;
    ui = game->refs().ui;
  }
  std::string Provider() { return overlay->settings().rewardedVideoType; }
};

TEST_F(OverlayAdsTest, BannerIsAStripAlongTheBottomEdge) {
  LaunchWithOverlay(false);
  ASSERT_TRUE(overlay->bannerVisible()) << "the game asks for the banner at start-up";
  SceneObject* banner = world().Find("Ad Banner");
  ASSERT_NE(banner, nullptr);
  auto* r = banner->GetComponent<RectTransform>();
  Mat4 m = r->LocalToCanvas();
  // The corners are local to the rectangle; w = 1 lets the matrix apply its translation. Canvas
  // coordinates are centred, so the bottom edge is y = -960 and the sides are x = -540 and 540.
  Vec2 lo(m * Vec4(r->rectMin(), 0, 1)), hi(m * Vec4(r->rectMax(), 0, 1));
  EXPECT_FLOAT_EQ(lo.y, -960.0f);
  EXPECT_FLOAT_EQ(hi.y, -960.0f + OverlayAds::BANNER_HEIGHT);
  EXPECT_FLOAT_EQ(lo.x, -540.0f);
  EXPECT_FLOAT_EQ(hi.x, 540.0f);
  overlay->HideBanner();
  EXPECT_FALSE(overlay->bannerVisible());
}

TEST_F(OverlayAdsTest, InterstitialHoldsTheGameAndClosesOnlyAfterTwoSeconds) {
  LaunchWithOverlay(false);
  overlay->ShowInterstitial("house");
  ASSERT_TRUE(overlay->interstitialShowing());
  EXPECT_EQ(world().time().timeScale, 0.0f) << "the game stands still under an advert";
  EXPECT_EQ(overlay->closeButton(), nullptr);
  // 1.9 s and then 2.1 s in total fall either side of the two-second limit, so the check doesn't
  // hang on the exact frame.
  Step(1.9f);
  EXPECT_EQ(overlay->closeButton(), nullptr) << "no way out before two seconds";
  EXPECT_EQ(world().Find("Ad Close Button"), nullptr);
  Step(0.2f);
  Button* close = overlay->closeButton();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(world().Find("Ad Close Button"), close->object());
  close->Click();
  EXPECT_FALSE(overlay->interstitialShowing());
  EXPECT_EQ(world().time().timeScale, 1.0f);
}

TEST_F(OverlayAdsTest, RewardedVideoSaysYesWhenWatchedAndNoWhenClosedEarly) {
  LaunchWithOverlay(false);
  // Both passes share one game, so the second also proves that another video is loaded once the
  // first has ended.
  for (bool watch : {true, false}) {
    ASSERT_TRUE(overlay->IsRewardedVideoLoaded(Provider())) << "preloaded at start-up";
    int results = 0;
    // Starts as the opposite of the expected answer, so a callback that never ran cannot pass.
    bool result = !watch;
    overlay->ShowRewardedVideo(Provider(), [&](bool r) {
      ++results;
      result = r;
    });
    EXPECT_TRUE(overlay->rewardedShowing());
    EXPECT_FALSE(overlay->IsRewardedVideoLoaded(Provider())) << "one video at a time";
    EXPECT_EQ(overlay->rewardedSecondsLeft(), 5);
    Step(2.0f);
    EXPECT_EQ(overlay->rewardedSecondsLeft(), 3);
    EXPECT_EQ(results, 0);
    if (watch) {
      // 2.0 + 2.9 = 4.9 s is just short of the end; the next 0.2 s makes 5.1 s and passes it.
      Step(2.9f);
      EXPECT_EQ(results, 0) << "five seconds to the end";
      Step(0.2f);
    } else {
      ASSERT_NE(overlay->closeButton(), nullptr);
      overlay->closeButton()->Click();
    }
    EXPECT_EQ(results, 1);
    EXPECT_EQ(result, watch);
    EXPECT_FALSE(overlay->rewardedShowing());
    EXPECT_EQ(world().time().timeScale, 1.0f);
  }
}

TEST_F(OverlayAdsTest, AdsOffLoadsNothingAndAnswersNoLater) {
  LaunchWithOverlay(true);
  EXPECT_FALSE(overlay->bannerVisible());
  overlay->ShowBanner("house");
  EXPECT_FALSE(overlay->bannerVisible());
  overlay->ShowInterstitial("house");
  EXPECT_FALSE(overlay->interstitialShowing());
  EXPECT_FALSE(overlay->IsRewardedVideoLoaded(Provider()));
  int results = 0;
  bool result = true;
  overlay->ShowRewardedVideo(Provider(), [&](bool r) {
    ++results;
    result = r;
  });
  EXPECT_EQ(results, 0) << "the answer comes later, not inside the call";
  EXPECT_FALSE(overlay->rewardedShowing());
  // A short step gives the deferred answer time to arrive; result began as true, so the false must
  // come from the callback.
  Step(0.05f);
  EXPECT_EQ(results, 1);
  EXPECT_FALSE(result);
}

TEST_F(OverlayAdsTest, ReviveRingWaitsWhileTheVideoPlays) {
  LaunchWithOverlay(false);
  StartRun();
  g->GameOver();
  Step(0.55f);
  LevelFailedController* failed = ui->levelFailedController;
  ASSERT_TRUE(failed->isRevive);
  Step(1.0f);
  // Sampled after a second of countdown and just before the press, as the value the ring must
  // still have 4 s into the video.
  float ring = failed->reviveFill->fillAmount();
  Press("Continue Button");
  ASSERT_TRUE(overlay->rewardedShowing());
  Step(4.0f);
  EXPECT_FLOAT_EQ(failed->reviveFill->fillAmount(), ring) << "the game stands still under the video";
  EXPECT_TRUE(failed->isRevive);
  Step(1.1f);  // watched to the end
  EXPECT_FALSE(overlay->rewardedShowing());
  EXPECT_TRUE(failed->reward);
  // Game time runs again once the video closes, and the revive needs some of it before the stage
  // returns to GAME.
  Step(0.6f);
  EXPECT_EQ(g->gameStage, GameStage::GAME);
}

TEST_F(OverlayAdsTest, ClosingTheVideoEarlyPaysNothingOnTheLevelCompleteScreen) {
  LaunchWithOverlay(false);
  StartRun();
  g->catchedBait = true;
  g->Finish();
  Step(3.0f);
  // Read after the finish has played out, so the comparison below covers only the press and the
  // abandoned video.
  int gems = g->gemsCount;
  Press("Complete Next Button");
  ASSERT_TRUE(overlay->rewardedShowing());
  Step(1.0f);
  overlay->closeButton()->Click();
  Step(0.1f);
  EXPECT_EQ(g->gemsCount, gems);
  EXPECT_FALSE(ui->levelCompleteController->hasReward);
  EXPECT_GT(ui->levelCompleteController->nextButtonFill->fillAmount(), 0.0f) << "the countdown goes on";
}

TEST_F(OverlayAdsTest, ReplacedServiceTakesItsOverlayAlong) {
  LaunchWithOverlay(false);
  ASSERT_NE(world().Find(OverlayAds::CANVAS_NAME), nullptr);
  // Assigning the new service destroys the old overlay, which has to remove its canvas from the
  // world as it goes; overlay must not be used after this.
  world().services().ads = std::make_unique<HeadlessAds>();
  EXPECT_EQ(world().Find(OverlayAds::CANVAS_NAME), nullptr) << "no button may call a service that is gone";
  // Frames after the swap would bring out anything left in the world that still calls the
  // destroyed service.
  world().StepFrames(2);
}

}  // namespace
