#include "ScreensFixture.h"

namespace {

// From Finish: the 1.5 s finish sequence, outline 0.2 s, a 0.2 s pause, body 0.2 s.
constexpr float REWARD_PAID = 2.2f;
// ... then the button fades in over 0.5 s before its countdown starts.
constexpr float COUNTDOWN_STARTS = 2.7f;

struct LevelCompleteTest : ScreensTest {
  LevelCompleteController* screen() { return ui->levelCompleteController; }
  void Economy(int bait, int mega, int multiplier, int missed) {
    economy().baitReward = bait;
    economy().megaBaitReward = mega;
    economy().adsRewardMultiplier = multiplier;
    economy().missedBaitAdReward = missed;
  }
  // Finishes the run at the current level, with or without the bait, and waits for the reward.
  void Finish(bool caught) {
    StartRun();
    g->catchedBait = caught;
    g->Finish();
    Step(REWARD_PAID + 0.05f);
  }
  const std::string& Caption() { return screen()->nextButtonText->text; }
};

// ---- claiming: paid at once, multiplied by a watched video ----------------------------------

struct ClaimCase {
  const char* name;
  bool loaded;
  bool watched;
  int extra;           // gems added by the press
  const char* reward;  // the panel afterwards
  int videos;          // videos shown
};

struct ClaimTest : LevelCompleteTest, ::testing::WithParamInterface<ClaimCase> {};

TEST_P(ClaimTest, CaughtBaitPaysOnOpeningAndAVideoMultipliesIt) {
  const ClaimCase& c = GetParam();
  Launch(0);
  Economy(20, 100, 3, 15);
  ads().SetRewardedVideoAvailable(c.loaded);
  ads().SetRewardedResult(c.watched);
  int before = g->gemsCount;
  Finish(true);
  EXPECT_EQ(g->gemsCount, before + 20) << "the bait is paid whether or not a video follows";
  EXPECT_EQ(screen()->completeRewardText->text, "+20");
  EXPECT_EQ(Caption(), "CLAIM X3");
  EXPECT_EQ(store().GetInt("gemsCount", -1), g->gemsCount);
  Step(1.0f);  // into the countdown
  float fill = screen()->nextButtonFill->fillAmount();
  ASSERT_LT(fill, 1.0f);
  Press("Complete Next Button");
  EXPECT_EQ(ads().rewardedVideosShown(), c.videos);
  EXPECT_EQ(g->gemsCount, before + 20 + c.extra);
  EXPECT_EQ(screen()->completeRewardText->text, c.reward);
  Step(0.1f);
  if (c.extra > 0) {
    EXPECT_FLOAT_EQ(screen()->nextButtonFill->fillAmount(), 0.0f) << "a paid video ends the countdown";
    Press("Complete Next Button");
    EXPECT_EQ(g->gemsCount, before + 20 + c.extra) << "one payment per screen";
  } else {
    EXPECT_LT(screen()->nextButtonFill->fillAmount(), fill) << "the countdown runs on from where it was";
    EXPECT_GT(screen()->nextButtonFill->fillAmount(), 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Offers, ClaimTest,
    ::testing::Values(ClaimCase{"Watched", true, true, 40, "+60", 1},
                      ClaimCase{"ClosedEarly", true, false, 0, "+20", 1},
                      ClaimCase{"NoVideoLoaded", false, true, 0, "+20", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelCompleteTest, MissedBaitPaysNothingAndOffersTheConsolationSum) {
  Launch(2, [](KeyValueStore& s) {
    s.SetInt("0_level", 1);
    s.SetInt("1_level", 1);
  });
  Economy(20, 100, 3, 15);
  int before = g->gemsCount;
  Finish(false);
  EXPECT_EQ(g->gemsCount, before) << "no reward, and no mega check, for a missed bait";
  EXPECT_EQ(Caption(), "+15");
  EXPECT_FLOAT_EQ(screen()->completeReward->alpha(), 0.0f) << "the reward panel stays hidden";
  Step(0.5f);  // the button takes presses once it has faded in
  Press("Complete Next Button");
  EXPECT_EQ(g->gemsCount, before + 15);
}

// ---- the mega reward at the end of a group of three ----------------------------------------

struct MegaCase {
  const char* name;
  int level;  // a bait-chase index equals the level index in the first group
  std::vector<int> caughtBefore;
  int reward;
};

struct MegaRewardTest : LevelCompleteTest, ::testing::WithParamInterface<MegaCase> {};

TEST_P(MegaRewardTest, ThirdBaitOfAGroupPaysTheMegaRewardOnlyWithBothEarlierOnesCaught) {
  const MegaCase& c = GetParam();
  Launch(c.level, [&c](KeyValueStore& s) {
    for (int l : c.caughtBefore) s.SetInt(GameController::BaitKey(l), 1);
  });
  Economy(20, 100, 3, 15);
  int before = g->gemsCount;
  Finish(true);
  EXPECT_EQ(g->gemsCount - before, c.reward);
  EXPECT_EQ(screen()->completeRewardText->text, "+" + std::to_string(c.reward));
}

INSTANTIATE_TEST_SUITE_P(
    Groups, MegaRewardTest,
    ::testing::Values(MegaCase{"BothEarlierCaught", 2, {0, 1}, 100}, MegaCase{"FirstMissed", 2, {1}, 20},
                      MegaCase{"SecondMissed", 2, {0}, 20}, MegaCase{"NoneCaught", 2, {}, 20},
                      MegaCase{"SecondOfGroup", 1, {0}, 20},
                      // Level 4 is the fourth bait chase: the first of the second group.
                      MegaCase{"FirstOfNextGroup", 3, {0, 1, 2}, 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelCompleteTest, BaitSlotsShowTheGroupWithTicksOnTheCaughtBaits) {
  // Level 5 is the fifth bait chase: slot 1 of the second group (chases 3, 4, 5 = levels 4, 5, 6).
  Launch(4, [](KeyValueStore& s) { s.SetInt("3_level", 1); });
  Finish(true);
  Step(2.5f);  // the row fades in and the finished slot animates
  const auto& slots = screen()->baitBlocks;
  ASSERT_EQ(slots.size(), 3u);
  const Color grey{0.8901961f, 0.8901961f, 0.8901961f, 1.0f};
  const Color themed = g->currentPreset.backgroundStart;
  // Slot 0: an earlier level of the group, caught.
  EXPECT_TRUE(Up(slots[0].baitIcon));
  EXPECT_TRUE(Up(slots[0].checkmark));
  EXPECT_EQ(slots[0].baitBackground->color, themed);
  EXPECT_EQ(slots[0].baitIcon->overridePicture, db().levels[3].bait->texture);
  // Slot 1: this level; its key was written by Finish, so its tick pops in.
  EXPECT_TRUE(Up(slots[1].baitIcon));
  EXPECT_TRUE(Up(slots[1].checkmark));
  EXPECT_EQ(slots[1].baitBackground->color, themed);
  EXPECT_FLOAT_EQ(slots[1].checkmark->color.a, 1.0f);
  // Slot 2: not reached, only the locked picture on grey.
  EXPECT_FALSE(Up(slots[2].baitIcon));
  EXPECT_FALSE(Up(slots[2].checkmark));
  EXPECT_EQ(slots[2].baitBackground->color, grey);
  EXPECT_EQ(slots[2].baitLockedIcon->overridePicture, db().levels[5].bait->lockedTexture);
}

TEST_F(LevelCompleteTest, CountdownOfThreeAndAHalfSecondsTurnsTheOfferIntoNext) {
  Launch(0);
  StartRun();
  g->catchedBait = true;
  g->Finish();
  Step(COUNTDOWN_STARTS + 3.2f);
  EXPECT_EQ(Caption(), "CLAIM X" + std::to_string(economy().adsRewardMultiplier));
  EXPECT_GT(screen()->nextButtonFill->fillAmount(), 0.0f) << "3.5 s, not 3";
  Step(0.4f);
  EXPECT_FLOAT_EQ(screen()->nextButtonFill->fillAmount(), 0.0f);
  Step(0.5f);  // the caption fades out, then changes
  EXPECT_EQ(Caption(), "NEXT");
  // Next closes the screen and starts the next level once it has folded away.
  Press("Complete Next Button");
  Press("Complete Next Button");  // a second press while it folds must not skip a level
  Step(1.0f);
  EXPECT_EQ(g->currentLevel, 1);
  EXPECT_EQ(store().GetInt("Level", -1), 1);
  EXPECT_EQ(ui->ActiveScreen(), "start");
  EXPECT_FALSE(Up(ui->uiBackgroundImage));
  EXPECT_FLOAT_EQ(screen()->nextButtonFill->fillAmount(), 1.0f);
}

TEST_F(LevelCompleteTest, RaysTurnAtTenDegreesPerSecond) {
  Launch(0);
  StartRun();
  g->Finish();
  Step(1.6f);
  SceneObject* rays = screen()->completeRewardBackground->object();
  float a = rays->localEulerAngles().z;
  Step(2.0f);
  float b = rays->localEulerAngles().z;
  EXPECT_NEAR(b - a, 20.0f, 0.5f);
  float s = rays->localScale().x;
  EXPECT_GE(s, 0.95f);
  EXPECT_LE(s, 1.16f) << "the pulse swings between 1.0 and 1.1 (with the back curve's overshoot)";
}

// ---- level failed and revive -----------------------------------------------------------------

struct ReviveTest : ScreensTest {
  LevelFailedController* screen() { return ui->levelFailedController; }
  void Crash() {
    StartRun();
    g->GameOver();
    Step(0.55f);
    ASSERT_TRUE(screen()->isRevive);
  }
};

struct ReviveRingTest : ReviveTest, ::testing::WithParamInterface<float> {};

TEST_P(ReviveRingTest, RingEmptiesOverTheConfiguredCountdownThenTheBannerFollows) {
  float countdown = GetParam();
  Launch(0);
  AdSettings s = ads().settings();
  s.reviveCountdownTime = countdown;
  ads().SetSettings(s);
  Crash();
  Image* ring = screen()->reviveFill;
  float start = ring->fillAmount();
  EXPECT_GT(start, 0.95f);
  Step(countdown / 2.0f);
  EXPECT_NEAR(ring->fillAmount(), start - 0.5f, 0.02f);
  Step(countdown / 2.0f - 0.1f);
  EXPECT_GT(ring->fillAmount(), 0.0f);
  EXPECT_TRUE(screen()->isRevive);
  Step(0.2f);
  EXPECT_FALSE(screen()->isRevive) << "the offer ends when the ring is empty";
  EXPECT_FALSE(Up(screen()->levelFailed));
  Step(0.55f);
  EXPECT_TRUE(Up(screen()->levelFailed)) << "the banner follows the panel's 0.5 s fade";
  EXPECT_FALSE(Up(screen()->revive));
  Step(1.0f);
  EXPECT_TRUE(Up(screen()->failedNext));
  EXPECT_TRUE(Up(screen()->failedText));
}

INSTANTIATE_TEST_SUITE_P(Countdowns, ReviveRingTest, ::testing::Values(3.0f, 5.0f));

TEST_F(ReviveTest, WatchedVideoRevivesOnTheSpotAndFreezesTheRing) {
  Launch(0);
  Crash();
  Step(1.0f);
  float ring = screen()->reviveFill->fillAmount();
  Press("Continue Button");
  EXPECT_TRUE(screen()->reward);
  Step(0.45f);
  EXPECT_EQ(g->gameStage, GameStage::GAME_OVER) << "the revive waits for the panel's fade";
  Step(0.1f);
  EXPECT_EQ(g->gameStage, GameStage::GAME);
  EXPECT_FALSE(Up(screen()->revive));
  EXPECT_FLOAT_EQ(screen()->reviveFill->fillAmount(), ring) << "the ring stopped where it was";
  EXPECT_TRUE(Up(ui->uiBackgroundImage)) << "the layer stays active, transparent";
  EXPECT_FLOAT_EQ(ui->uiBackgroundImage->object()->GetComponent<CanvasGroup>()->alpha(), 0.0f);
  Step(0.55f);
  EXPECT_EQ(ui->ActiveScreen(), "game") << "the HUD comes back through Play";
  Step(10.0f);
  EXPECT_FALSE(Up(screen()->levelFailed)) << "no banner after a revive";
}

TEST_F(ReviveTest, VideoClosedEarlyOrMissingLeavesTheRingRunning) {
  for (bool loaded : {true, false}) {
    Launch(0);
    ads().SetRewardedVideoAvailable(loaded);
    ads().SetRewardedResult(false);
    Crash();
    Step(1.0f);
    float ring = screen()->reviveFill->fillAmount();
    Press("Continue Button");
    EXPECT_EQ(ads().rewardedVideosShown(), loaded ? 1 : 0);
    EXPECT_FALSE(screen()->reward);
    Step(0.5f);
    EXPECT_LT(screen()->reviveFill->fillAmount(), ring);
    EXPECT_EQ(g->gameStage, GameStage::GAME_OVER);
    Step(5.0f);
    EXPECT_TRUE(Up(screen()->levelFailed)) << "loaded " << loaded;
  }
}

TEST_F(ReviveTest, ContinueAfterTheRingRanOutRevivesNothing) {
  Launch(0);
  Crash();
  Step(5.05f);  // the ring is empty; the panel is fading out
  ASSERT_FALSE(screen()->isRevive);
  ASSERT_TRUE(Up(screen()->revive));
  Press("Continue Button");
  Step(1.0f);
  EXPECT_EQ(ads().rewardedVideosShown(), 0);
  EXPECT_EQ(g->gameStage, GameStage::GAME_OVER);
}

TEST_F(ReviveTest, RestartReplaysTheSameLevelWithoutSavingIt) {
  Launch(2);
  Crash();
  Step(7.0f);
  auto* mem = GetMemoryStore(world());
  mem->ClearWrites();
  Press("Restart Button");
  Step(0.15f);
  EXPECT_FALSE(Up(screen()->failedText));
  Step(1.0f);
  EXPECT_EQ(g->currentLevel, 2);
  EXPECT_EQ(g->gameStage, GameStage::START);
  EXPECT_EQ(ui->ActiveScreen(), "start");
  EXPECT_FALSE(Up(ui->uiBackgroundImage));
  for (const auto& [key, value] : mem->writes()) EXPECT_NE(key, "Level");
}

// ---- gem rush complete -----------------------------------------------------------------------

struct GemRushTest : ScreensTest {
  GemRushComplete* screen() { return ui->gemRushCompleteController; }
  void FinishWith(int gems) {
    Launch();
    int rush = FirstLevelOf(Level::LevelType::GEM_RUSH);
    ASSERT_GE(rush, 0);
    Launch(rush);
    economy().adsRewardMultiplier = 3;
    StartRun();
    game->refs().player->catchedGems = gems;
    g->Finish();
    Step(REWARD_PAID + 0.05f);
  }
};

struct RushCase {
  int gems;
  int paid;
  const char* shown;
};
struct GemRushRewardTest : GemRushTest, ::testing::WithParamInterface<RushCase> {};

TEST_P(GemRushRewardTest, VideoMultipliesTheGemsOfTheRun) {
  const RushCase& c = GetParam();
  FinishWith(c.gems);
  int before = g->gemsCount;
  EXPECT_EQ(screen()->rushRewardText->text, std::to_string(c.gems));
  EXPECT_EQ(screen()->nextButtonText->text, "CLAIM X3");
  Step(1.0f);
  EXPECT_EQ(g->gemsCount, before) << "the run's gems were paid as they were collected";
  Press("Rush Next Button");
  EXPECT_EQ(g->gemsCount, before + c.paid);
  EXPECT_EQ(screen()->rushRewardText->text, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Counts, GemRushRewardTest,
                         ::testing::Values(RushCase{15, 30, "45"}, RushCase{0, 0, "0"}),
                         [](const auto& info) { return "Gems" + std::to_string(info.param.gems); });

TEST_F(GemRushTest, ClosedVideoPaysNothingAndTheThreeSecondCountdownEndsInNext) {
  FinishWith(12);
  ads().SetRewardedResult(false);
  int before = g->gemsCount;
  Step(0.5f);  // countdown starts
  Press("Rush Next Button");
  EXPECT_EQ(g->gemsCount, before);
  EXPECT_EQ(screen()->rushRewardText->text, "12");
  Step(2.6f);
  EXPECT_NE(screen()->nextButtonText->text, "NEXT");
  EXPECT_GT(screen()->nextButtonFill->fillAmount(), 0.0f) << "the countdown runs on after a closed video";
  Step(0.5f);
  EXPECT_FLOAT_EQ(screen()->nextButtonFill->fillAmount(), 0.0f) << "3 s, not 3.5";
  Step(0.55f);
  EXPECT_EQ(screen()->nextButtonText->text, "NEXT");
  int level = g->currentLevel;
  Press("Rush Next Button");
  Step(1.0f);
  EXPECT_EQ(g->currentLevel, level + 1);
  EXPECT_FALSE(Up(screen()));
  EXPECT_EQ(ui->ActiveScreen(), "start");
}

// ---- the opening: its own caption, and no press before the button is up ------------------------

// Each screen is visited three times in one launch, so the later visits open after one that ended
// on NEXT (or RESTART). Every visit opens on a hidden button with this visit's own caption; presses
// on the button before it has fully faded in do nothing, however many come (no advert, no gems, no
// set-up), though a video is there to be shown; once the button is up, one press acts at once. The
// level-complete screen alternates its offers: claim, consolation, claim.
enum class Result { COMPLETE, RUSH, FAILED };

struct OpeningTest : ScreensTest, ::testing::WithParamInterface<Result> {
  Result kind() const { return GetParam(); }
  // The button of the screen's last step: NEXT, or RESTART after the revive offer.
  CanvasGroup* ButtonGroup() {
    if (kind() == Result::COMPLETE) return ui->levelCompleteController->nextButton;
    if (kind() == Result::RUSH) return ui->gemRushCompleteController->nextButton;
    return ui->levelFailedController->failedNext;
  }
  const std::string& Caption() {
    return kind() == Result::COMPLETE ? ui->levelCompleteController->nextButtonText->text
                                      : ui->gemRushCompleteController->nextButtonText->text;
  }
  Image* Fill() {
    return kind() == Result::COMPLETE ? ui->levelCompleteController->nextButtonFill
                                      : ui->gemRushCompleteController->nextButtonFill;
  }
  // The banner's caption goes the moment the screen starts to close.
  Text* BannerCaption() {
    if (kind() == Result::COMPLETE) return ui->levelCompleteController->completeText;
    if (kind() == Result::RUSH) return ui->gemRushCompleteController->rushText;
    return ui->levelFailedController->failedText;
  }
  SceneObject* ScreenObject() {
    if (kind() == Result::COMPLETE) return ui->levelCompleteController->object();
    if (kind() == Result::RUSH) return ui->gemRushCompleteController->object();
    return ui->levelFailedController->levelFailed;
  }
  // The button on the group's object or under it (the continue button under the revive panel).
  static Button* ButtonOf(CanvasGroup* group) { return group->object()->GetComponentInChildren<Button>(true); }
  static bool Pressable(CanvasGroup* group) { return ButtonOf(group)->IsInteractable(); }
  // Runs frames until `up` holds; false when it never does.
  bool StepUntil(const std::function<bool()>& up) {
    for (int f = 0; f < 60 * 15 && !up(); ++f) world().StepFrames(1);
    return up();
  }
  // Taps the group's button on every frame until it takes presses; then it must be fully shown.
  void TapUntilPressable(CanvasGroup* group, const std::function<void()>& eachFrame = {}) {
    EXPECT_FLOAT_EQ(group->alpha(), 0.0f) << "the button opens hidden";
    int taps = 0;
    for (; taps < 60 * 15 && !Pressable(group); ++taps) {
      ButtonOf(group)->Click();
      if (eachFrame) eachFrame();
      world().StepFrames(1);
    }
    EXPECT_GT(taps, 20) << "the fade-in takes a while";
    ASSERT_TRUE(Pressable(group)) << ButtonOf(group)->object()->name << " never came up";
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f) << "it takes presses only once fully shown";
  }
  size_t LevelSetUps() const {
    size_t n = 0;
    for (const std::string& line : game->world().log().captured()) n += line.find("level - ") != std::string::npos;
    return n;
  }
};

TEST_P(OpeningTest, EachVisitOpensWithItsOwnCaptionAndTakesNoPressBeforeItsButtonIsUp) {
  Launch(0);
  economy().baitReward = 20;
  economy().megaBaitReward = 100;
  economy().adsRewardMultiplier = 3;
  economy().missedBaitAdReward = 15;
  AdSettings settings = ads().settings();
  settings.reviveCountdownTime = 1.5f;
  ads().SetSettings(settings);
  ads().SetRewardedVideoAvailable(true);  // a press that reached an offer would show it
  ads().SetRewardedResult(true);
  const int rush = FirstLevelOf(Level::LevelType::GEM_RUSH);
  ASSERT_GE(rush, 0);
  for (int visit = 0; visit < 3; ++visit) {
    SCOPED_TRACE("visit " + std::to_string(visit + 1));
    if (kind() == Result::RUSH && g->GetCurrentLevelType() != Level::LevelType::GEM_RUSH) {
      g->currentLevel = rush;
      g->NextLevel(true);
    }
    const bool caught = visit != 1;
    const std::string offer = kind() == Result::COMPLETE && !caught ? "+15" : "CLAIM X3";
    StartRun();
    const int level = g->currentLevel;
    const int gems = g->gemsCount;
    const size_t setUps = LevelSetUps();
    if (kind() == Result::FAILED) {
      g->GameOver();
      CanvasGroup* revive = ui->levelFailedController->revive;
      ASSERT_TRUE(StepUntil([&] { return Up(revive); }));
      // The continue button: not before the revive panel has faded in.
      TapUntilPressable(revive);
      EXPECT_EQ(ads().rewardedVideosShown(), 0);
      EXPECT_EQ(g->gameStage, GameStage::GAME_OVER);
      // The ring runs out; then the restart button: not before it has faded in.
      ASSERT_TRUE(StepUntil([&] { return Up(ButtonGroup()); }));
      TapUntilPressable(ButtonGroup());
      EXPECT_EQ(LevelSetUps(), setUps);
    } else {
      g->catchedBait = caught;
      game->refs().player->catchedGems = 10;
      g->Finish();
      ASSERT_TRUE(StepUntil([&] { return Up(ScreenObject()); }));
      EXPECT_EQ(Caption(), offer) << "the first frame shows this visit's offer";
      EXPECT_FLOAT_EQ(Fill()->fillAmount(), 1.0f);
      TapUntilPressable(ButtonGroup(), [&] { EXPECT_EQ(Caption(), offer); });
      EXPECT_EQ(ads().rewardedVideosShown(), 0) << "no advert from a press during the opening";
      const int paidOnOpening = kind() == Result::COMPLETE && caught ? 20 : 0;
      EXPECT_EQ(g->gemsCount, gems + paidOnOpening);
      EXPECT_EQ(LevelSetUps(), setUps);
      if (visit == 2) {
        // The first frame it is up, one press on the offer shows the video, which pays.
        Press(ButtonGroup()->object()->name);
        EXPECT_EQ(ads().rewardedVideosShown(), 1);
        EXPECT_EQ(g->gemsCount, gems + paidOnOpening + (kind() == Result::COMPLETE ? 40 : 20));
      }
      ASSERT_TRUE(StepUntil([&] { return Caption() == "NEXT"; }));
    }
    // One press on the shown NEXT or RESTART: the screen starts to close at once, and leads on once.
    Press(ButtonGroup()->object()->name);
    EXPECT_FALSE(Up(BannerCaption())) << "the press acts at once";
    Step(0.1f);
    ButtonOf(ButtonGroup())->Click();  // a second tap while it folds away
    Step(1.5f);
    EXPECT_EQ(LevelSetUps(), setUps + 1) << "the press leads on exactly once";
    EXPECT_EQ(g->currentLevel, kind() == Result::FAILED ? level : level + 1);
    EXPECT_FALSE(ScreenObject()->activeInHierarchy()) << "the screen closes";
    EXPECT_EQ(ui->ActiveScreen(), "start");
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, OpeningTest, ::testing::Values(Result::COMPLETE, Result::RUSH, Result::FAILED),
                         [](const auto& info) {
                           return info.param == Result::COMPLETE ? "LevelComplete"
                                  : info.param == Result::RUSH   ? "GemRushComplete"
                                                                 : "LevelFailed";
                         });

}  // namespace
