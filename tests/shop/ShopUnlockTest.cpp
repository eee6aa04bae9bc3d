// Buying a random locked skin through the roulette, selecting skins and gems for adverts.
#include <algorithm>
#include <cmath>

#include "ShopFixture.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/services/HeadlessAds.h"
#include "platform/services/HeadlessServices.h"
#include "platform/storage/MemoryKeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/UIInput.h"
#include "shop/SkinPreview.h"

using namespace shoptest;

namespace {

// Launches a headless game for each test, seeds its store with a balance and unlocked skins, opens
// the shop and clicks its buttons, then compares the game controller, the store, the slot frames
// and the recorded sounds. The roulette advances only while the world is stepped, so whatever is
// checked straight after a press happened inside the press itself. Tests that need the roulette
// finished either follow it frame by frame or step past its full length of about 5.4 s.
// Parameterised suites vary the seed, the balance or the advert's outcome.
constexpr int PRICE = 390;  // the shipped first group

// The shipped first page (six skins) with skin 0 and the listed skins unlocked, and a balance.
struct UnlockTest : ShopTest {
  void LaunchPage(const std::vector<int>& unlocked, int gems, uint64_t seed = 1, bool sound = false) {
    // The edit may call db() because Launch creates the game before running it, and it runs before
    // the first frame, so the game starts from these values.
    Launch(
        {},
        [&](KeyValueStore& s) {
          s.SetInt("gemsCount", gems);
          if (sound) s.SetInt("isSound", 1);
          for (int i : unlocked) s.SetInt(GameController::SkinKey(db().skins[size_t(i)]), 1);
        },
        seed);
    Open();
  }
  Button* ShopButton(const char* name) {
    return Page()->Find(std::string("Shop Buttons/") + name)->GetComponent<Button>();
  }
  void PressUnlock() { ShopButton("Random Unlock Button")->Click(); }
  // Which locked slot of the centre page is lit red, or -1.
  int Highlighted() {
    // Searching only the locked skins matters: the selected skin's frame has the same red, but it
    // is unlocked and so never mistaken for the highlight.
    for (int slot : shop->closedSkins)
      if (Frame(slot)->color == RED) return slot;
    return -1;
  }
  // What one roulette did; lit and litAt run in parallel, one entry per highlight.
  struct Run {
    std::vector<int> lit;       // the slots lit, in order
    std::vector<double> litAt;  // when each was lit, seconds after the press
    double seconds = 0.0;       // from the press to the sale
  };
  // Presses the random unlock and follows the roulette in frames of 1/240 s to its end.
  Run RunRoulette() {
    // Samples the highlight before each tick, so a slot lit by the press itself is recorded at
    // time 0. The frame limit equals 10 s, well over the roulette's length, and ends the loop if
    // unlocking never clears.
    Run run;
    const double start = world().time().time;
    PressUnlock();
    int last = -1;
    for (int frame = 0; frame < 240 * 10 && shop->unlocking; ++frame) {
      int now = Highlighted();
      if (now != last && now != -1) {
        run.lit.push_back(now);
        run.litAt.push_back(world().time().time - start);
      }
      // Updated even when nothing is lit, so a slot that goes dark and lights again counts as a
      // new highlight.
      last = now;
      world().Tick(1.0f / 240.0f);
    }
    run.seconds = world().time().time - start;
    return run;
  }
  // Returns null unless exactly one model hangs under the player's animation object, so a leftover
  // old model fails the caller's check just as a missing one does.
  SceneObject* PlayerModel() {
    world().StepFrames(1);  // the old model leaves at the end of the frame
    SceneObject* anim = game->refs().playerAnim;
    return anim->childCount() == 1 ? anim->GetChild(0) : nullptr;
  }
};

// The parameter is the random seed.
struct TwoLocked : UnlockTest, ::testing::WithParamInterface<uint64_t> {};

TEST_P(TwoLocked, AlternatesTwentyFiveTimesAndAlwaysBuysTheSecond) {
  LaunchPage({1, 2, 3}, 1000, GetParam());
  ASSERT_EQ(shop->closedSkins, (std::vector<int32_t>{4, 5}));
  Run run = RunRoulette();
  ASSERT_EQ(run.lit.size(), 25u);
  // Two rules leave no choice between two locked slots: the first highlight is not the first
  // locked skin, and none repeats. Slots 4 and 5 therefore go 5, 4, 5 and so on, and the 25th
  // highlight (k = 24, even) is 5 for every seed.
  for (size_t k = 0; k < run.lit.size(); ++k) EXPECT_EQ(run.lit[k], k % 2 == 0 ? 5 : 4) << "highlight " << k;
  // The k-th wait lasts 0.05 * 1.1^k s; each ends on the first frame after it.
  const double frame = 1.0 / 240.0;
  // There are 24 gaps between 25 highlights, from 0.055 s at k = 1 to about 0.49 s at k = 24. A
  // 25th wait follows the last highlight before the sale.
  for (size_t k = 1; k < run.litAt.size(); ++k)
    EXPECT_NEAR(run.litAt[k] - run.litAt[k - 1], 0.05 * std::pow(1.1, double(k)), frame + 1e-4) << "wait " << k;
  // The 25 waits add up to 0.05 * (1.1 + 1.1^2 + … + 1.1^25), about 5.409 s. The upper bound
  // allows each wait to overrun by one frame.
  EXPECT_GT(run.seconds, 5.40);
  EXPECT_LT(run.seconds, 5.41 + 25 * frame + 1e-3);

  EXPECT_FALSE(shop->unlocking);
  // The sale has to reach the store as well as the running game: the skin's key, the selection and
  // the balance are each checked in both places or through the slot's look.
  EXPECT_TRUE(store().HasKey(Key(5)));
  EXPECT_EQ(g->currentSkin, 5);
  EXPECT_EQ(store().GetInt("currentSkin", -1), 5);
  EXPECT_EQ(g->gemsCount, 1000 - PRICE);
  EXPECT_EQ(store().GetInt("gemsCount", -1), 1000 - PRICE);
  EXPECT_EQ(shop->closedSkins, (std::vector<int32_t>{4}));
  EXPECT_EQ(Frame(5)->color, RED);
  EXPECT_EQ(Frame(0)->color, shop->gradientEnd);
  EXPECT_EQ(Frame(4)->color, shop->gradientEnd) << "the roulette gives back the colour it borrowed";
  SkinPreview* preview = Slot(5)->Find("Skin Image")->GetComponent<SkinPreview>();
  ASSERT_NE(preview->model(), nullptr);
  EXPECT_EQ(preview->model()->name, db().skins[5].prefab);
  SceneObject* model = PlayerModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->name, db().skins[5].prefab);
}

INSTANTIATE_TEST_SUITE_P(Shop, TwoLocked, ::testing::Values(1u, 2u, 3u, 11u, 4242u));

struct ThreeLocked : UnlockTest, ::testing::WithParamInterface<uint64_t> {};

// With three locked slots the seed does decide the path, so only the rules are checked, and the
// skin sold is read from the last highlight instead of being fixed.
TEST_P(ThreeLocked, NeverStartsOnTheFirstNeverRepeatsAndSellsTheLastHighlight) {
  LaunchPage({1, 2}, 1000, GetParam());
  ASSERT_EQ(shop->closedSkins, (std::vector<int32_t>{3, 4, 5}));
  Run run = RunRoulette();
  ASSERT_EQ(run.lit.size(), 25u);
  EXPECT_NE(run.lit.front(), 3);
  for (size_t k = 1; k < run.lit.size(); ++k) EXPECT_NE(run.lit[k], run.lit[k - 1]) << k;
  const int bought = run.lit.back();
  EXPECT_EQ(g->currentSkin, bought);
  for (int slot : {3, 4, 5}) EXPECT_EQ(store().HasKey(Key(slot)), slot == bought) << slot;
  EXPECT_EQ(g->gemsCount, 1000 - PRICE);
}

INSTANTIATE_TEST_SUITE_P(Shop, ThreeLocked, ::testing::Values(1u, 5u, 9u, 77u));

// With a single locked skin there is nothing to draw between, so the sale is complete when the
// click returns, without a frame stepped.
TEST_F(UnlockTest, TheLastLockedSkinIsSoldAtOnceAndPagingStaysPossible) {
  LaunchPage({1, 2, 3, 4}, PRICE);
  PressUnlock();
  EXPECT_FALSE(shop->unlocking);
  EXPECT_EQ(g->currentSkin, 5);
  EXPECT_TRUE(store().HasKey(Key(5)));
  EXPECT_EQ(g->gemsCount, 0);
  EXPECT_TRUE(shop->closedSkins.empty());
  // The drag is left unreleased so that no glide pulls the page back before its offset is read.
  Drag(-10.0f, 5, false);
  EXPECT_LT(PageX(), -40.0f);
}

// The price is compared with <: a balance equal to it is enough, and leaves nothing.
struct BalanceCase {
  const char* name;
  int gems;
  std::vector<int> unlocked;  // beside skin 0
  bool sold;
};
struct Balance : UnlockTest, ::testing::WithParamInterface<BalanceCase> {};

TEST_P(Balance, PaysThePriceWhenTheBalanceReachesIt) {
  const BalanceCase c = GetParam();
  // Sound is switched on because the press is also checked by what it plays.
  LaunchPage(c.unlocked, c.gems, 1, true);
  // Counts the page's unlock keys in the store. The test compares the count before and after, so
  // it does not matter whether skin 0 has a key of its own.
  auto unlockedOnPage = [this] {
    int n = 0;
    for (int i = 0; i < 6; ++i) n += store().HasKey(Key(i)) ? 1 : 0;
    return n;
  };
  const int unlocked = unlockedOnPage();
  auto* audio = GetHeadlessAudio(world());
  // Drops whatever launching and opening played, leaving only the press to be counted.
  audio->Clear();
  PressUnlock();
  EXPECT_EQ(g->gemsCount, c.sold ? c.gems - PRICE : c.gems) << "paid at the press";
  EXPECT_EQ(store().GetInt("gemsCount", -1), g->gemsCount);
  // Outlasts the roulette: 5.41 s of waits plus at most 25 overruns of 1/60 s make about 5.83 s.
  world().StepSeconds(6.0f);
  EXPECT_FALSE(shop->unlocking);
  EXPECT_EQ(g->gemsCount, c.sold ? c.gems - PRICE : c.gems);
  EXPECT_EQ(unlockedOnPage(), unlocked + (c.sold ? 1 : 0));
  ASSERT_EQ(audio->played().size(), 1u) << "the press sounds either way";
  EXPECT_EQ(audio->played()[0].slot, "button");
  EXPECT_FLOAT_EQ(audio->played()[0].volume, 0.8f);
  EXPECT_FLOAT_EQ(audio->played()[0].pitch, 1.2f);
}

INSTANTIATE_TEST_SUITE_P(Shop, Balance,
                         ::testing::Values(BalanceCase{"ExactlyThePriceOneLocked", PRICE, {1, 2, 3, 4}, true},
                                           BalanceCase{"ExactlyThePriceTwoLocked", PRICE, {1, 2, 3}, true},
                                           BalanceCase{"OneShortOneLocked", PRICE - 1, {1, 2, 3, 4}, false},
                                           BalanceCase{"OneShortTwoLocked", PRICE - 1, {1, 2, 3}, false},
                                           BalanceCase{"NothingLocked", 5000, {1, 2, 3, 4, 5}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnlockTest, ASecondPressDuringTheRouletteNeitherPaysNorStartsAnother) {
  LaunchPage({1, 2, 3}, 1000);
  PressUnlock();
  world().StepSeconds(1.0f);
  // The 610 gems left would cover a second price, so it is the running roulette and not the
  // balance that turns this press down.
  PressUnlock();
  EXPECT_EQ(g->gemsCount, 1000 - PRICE);
  world().StepSeconds(6.0f);
  EXPECT_FALSE(shop->unlocking);
  EXPECT_EQ(g->gemsCount, 1000 - PRICE);
  EXPECT_EQ(shop->closedSkins.size(), 1u);
}

TEST_F(UnlockTest, ClosingTheShopMidRouletteStillHandsOutTheHighlightedSkin) {
  LaunchPage({1, 2, 3}, 1000);
  PressUnlock();
  world().StepSeconds(1.0f);
  // Read with no frame between it and the closing, so it is the slot lit at that moment.
  const int lit = Highlighted();
  ASSERT_NE(lit, -1);
  shop->CloseShop();
  world().StepSeconds(0.5f);
  ASSERT_FALSE(game->refs().ui->shopCanvas->activeSelf());
  // Only 1.5 s have passed of a roulette that takes about 5.4 s, so it was the closing that
  // settled the sale.
  EXPECT_FALSE(shop->unlocking);
  EXPECT_EQ(g->currentSkin, lit);
  EXPECT_TRUE(store().HasKey(Key(lit)));
  EXPECT_EQ(g->gemsCount, 1000 - PRICE);
  Open();
  EXPECT_EQ(Frame(lit)->color, RED);
  Drag(-10.0f, 5, false);
  EXPECT_LT(PageX(), -40.0f) << "pages follow drags again";
}

TEST_F(UnlockTest, DragsDoNotMoveThePagesWhileTheRouletteRuns) {
  LaunchPage({1, 2, 3}, 1000);
  PressUnlock();
  // These 300 pixels would be enough to change the page in an idle shop, where the swap comes once
  // the offset passes 100.
  Drag(-10.0f, 30);
  EXPECT_EQ(shop->currentDot, 0);
  // Checked again after the roulette, so a drag made during it must not take effect late either.
  world().StepSeconds(6.0f);
  EXPECT_EQ(shop->currentDot, 0);
  EXPECT_EQ(PageX(), 0.0f);
}

// ---- selection -----------------------------------------------------------------------------

TEST_F(UnlockTest, PressingAnUnlockedSlotSelectsIt) {
  // The balance is 0: selecting an unlocked skin costs nothing.
  LaunchPage({2}, 0);
  Slot(2)->GetComponent<Button>()->Click();
  EXPECT_EQ(g->currentSkin, 2);
  EXPECT_EQ(store().GetInt("currentSkin", -1), 2);
  EXPECT_EQ(g->skin.name, db().skins[2].name);
  EXPECT_EQ(Frame(2)->color, RED);
  EXPECT_EQ(Frame(0)->color, shop->gradientEnd);
  SceneObject* model = PlayerModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->name, db().skins[2].prefab);
}

TEST_F(UnlockTest, PressingTheSelectedSlotOrALockedOneDoesNothing) {
  LaunchPage({2}, 0);
  auto* writes = GetMemoryStore(world());
  // Forgets the writes made while launching and opening, so that a single write by either press
  // below would show.
  writes->ClearWrites();
  const uint64_t made = world().instantiateCount();
  Slot(0)->GetComponent<Button>()->Click();  // selected already
  Slot(3)->GetComponent<Button>()->Click();  // locked: sold only by the random unlock
  EXPECT_TRUE(writes->writes().empty());
  EXPECT_EQ(world().instantiateCount(), made) << "nothing redrawn";
  EXPECT_EQ(g->currentSkin, 0);
  EXPECT_FALSE(store().HasKey(Key(3)));
}

TEST_F(UnlockTest, APointerPressOnACentreSlotSelectsIt) {
  LaunchPage({4}, 0);
  UIInput input(world());
  // At this size the page's centre is at (540, 960), from which the slot's position is worked out.
  input.SetScreenSize({1080.0f, 1920.0f});
  // Slot 4 sits in the second row, middle column: (0, 10) from the page's centre.
  const Vec2 at{540.0f, 960.0f + 10.0f};
  input.PointerDown(at);
  input.PointerUp(at);
  EXPECT_EQ(g->currentSkin, 4);
  // A drag across the page pages it instead.
  input.PointerDown(at);
  // The finger ends 60 pixels to the left, short of the 100 units after which pages swap, so the
  // same page is still in the centre when its offset is read.
  for (int i = 1; i <= 5; ++i) input.PointerMove({at.x - 12.0f * float(i), at.y});
  EXPECT_LT(PageX(), -30.0f);
  input.PointerUp({at.x - 60.0f, at.y});
  EXPECT_EQ(g->currentSkin, 4);
}

// ---- gems for adverts ----------------------------------------------------------------------

struct AdCase {
  const char* name;
  bool watched;
  bool lateResult;  // the result arrives after the shop has closed
};
struct WatchAd : UnlockTest, ::testing::WithParamInterface<AdCase> {};

TEST_P(WatchAd, PaysTheRewardOnlyForAWatchedVideo) {
  const AdCase c = GetParam();
  LaunchPage({}, 10, 1, true);
  HeadlessAds* ads = GetHeadlessAds(world());
  // The result is set before the click because, unless delivery is held back, the reward is
  // expected as soon as the click returns.
  ads->SetRewardedResult(c.watched);
  // Holds the result until Deliver is called, which lets the shop close first.
  if (c.lateResult) ads->SetDelivery(HeadlessAds::Delivery::ON_DELIVER);
  auto* audio = GetHeadlessAudio(world());
  audio->Clear();
  ShopButton("Watch Ad Button")->Click();
  EXPECT_EQ(ads->CallCount(HeadlessAds::Call::SHOW_REWARDED_VIDEO, ads->settings().rewardedVideoType), 1);
  ASSERT_EQ(audio->played().size(), 1u);
  EXPECT_FLOAT_EQ(audio->played()[0].pitch, 1.2f);
  if (c.lateResult) {
    // Showing the video pays nothing by itself; the balance waits for the result.
    EXPECT_EQ(g->gemsCount, 10);
    shop->CloseShop();
    world().StepSeconds(0.5f);
    ads->Deliver();
  }
  // The reward comes from the game's settings, so changing the shipped amount does not break the
  // test.
  const int expected = 10 + (c.watched ? game->content().gameSettings.adsReward : 0);
  EXPECT_EQ(g->gemsCount, expected);
  EXPECT_EQ(store().GetInt("gemsCount", -1), expected);
}

INSTANTIATE_TEST_SUITE_P(Shop, WatchAd,
                         ::testing::Values(AdCase{"Watched", true, false}, AdCase{"Skipped", false, false},
                                           AdCase{"WatchedResultAfterClosing", true, true},
                                           AdCase{"SkippedResultAfterClosing", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnlockTest, ClosingSoundsAtPitchOneAndNothingSoundsWithSoundOff) {
  LaunchPage({}, 0, 1, true);
  auto* audio = GetHeadlessAudio(world());
  audio->Clear();
  shop->CloseShop();
  ASSERT_EQ(audio->played().size(), 1u);
  EXPECT_EQ(audio->played()[0].slot, "button");
  EXPECT_FLOAT_EQ(audio->played()[0].pitch, 1.0f);

  // Switched off on the running controller, not in the store, so it must take effect without a
  // restart.
  g->isSound = false;
  // Lets the closing finish before the shop is opened again.
  world().StepSeconds(0.5f);
  Open();
  audio->Clear();
  // With no gems this press is refused, so no roulette is running when the next buttons are
  // pressed.
  PressUnlock();
  ShopButton("Watch Ad Button")->Click();
  shop->CloseShop();
  EXPECT_EQ(audio->PlayCount("button"), 0);
}

}  // namespace
