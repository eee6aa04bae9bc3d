// What the shop shows a player beside what it does: the chosen skin's badge, a random unlock that
// looks unavailable when a press would buy nothing, side pages that peek in without cut-off words,
// and the hand-over of a bought skin.
#include <algorithm>
#include <cmath>

#include "ShopFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "shop/ShopReveal.h"
#include "shop/SkinPreview.h"

using namespace shoptest;

namespace {

constexpr int PRICE = 390;  // the shipped first group

// Degrees between two yaws, the short way round.
float Between(float a, float b) {
  float d = std::fmod(std::abs(a - b), 360.0f);
  return std::min(d, 360.0f - d);
}

struct ShopLookTest : ShopTest {
  // The shipped first page with skin 0 and the listed skins unlocked, and a balance.
  void LaunchPage(const std::vector<int>& unlocked, int gems) {
    Launch({}, [&](KeyValueStore& s) {
      s.SetInt("gemsCount", gems);
      for (int i : unlocked) s.SetInt(GameController::SkinKey(db().skins[size_t(i)]), 1);
    });
    Open();
  }
  SceneObject* Badge(int i) { return Slot(i)->Find(ShopController::SLOT_BADGE); }
  SceneObject* UnlockButton() { return Page()->Find("Shop Buttons/Random Unlock Button"); }
  bool LooksUnavailable() {
    SceneObject* cover = UnlockButton()->Find("Unavailable Cover");
    return cover && cover->activeInHierarchy();
  }
  // The camera slot's holder of slot i's preview: its yaw is the way the character faces.
  float PreviewYaw(int i) {
    SceneObject* cameraSlot = shop->mainSkinsCamerasContainer->GetChild(i);
    return cameraSlot->childCount() > 0 ? cameraSlot->GetChild(0)->localEulerAngles().y : NAN;
  }
  int ConfettiShown() {
    int n = 0;
    for (Image* piece : shop->reveal->confetti) n += piece->object()->activeInHierarchy() ? 1 : 0;
    return n;
  }
};

TEST_F(ShopLookTest, OnlyTheSelectedSkinWearsTheBadge) {
  LaunchPage({2, 3}, 0);
  // The red frame underneath is covered by a gold one, drawn after it, on the selected slot only.
  auto chosen = [&](int i) { return Slot(i)->Find(ShopController::SLOT_CHOSEN_FRAME); };
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Badge(i)->activeInHierarchy(), i == 0) << "slot " << i;
    EXPECT_EQ(chosen(i)->activeInHierarchy(), i == 0) << "slot " << i;
  }
  EXPECT_GT(chosen(0)->GetSiblingIndex(), Frame(0)->object()->GetSiblingIndex());
  EXPECT_EQ(chosen(0)->GetComponent<Image>()->color, ShopController::CHOSEN_FRAME);
  EXPECT_EQ(chosen(0)->GetComponent<RectTransform>()->size, Frame(0)->object()->GetComponent<RectTransform>()->size);
  shop->PressSlot(3);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Badge(i)->activeInHierarchy(), i == 3) << "slot " << i;
    EXPECT_EQ(chosen(i)->activeInHierarchy(), i == 3) << "slot " << i;
  }
}

// The cover follows the balance and the page, frame by frame, and never changes what a press does.
TEST_F(ShopLookTest, RandomUnlockLooksUnavailableExactlyWhenAPressWouldBuyNothing) {
  struct Case {
    const char* what;
    std::vector<int> unlocked;
    int gems;
    bool unavailable;
  } cases[] = {
      {"one gem short", {}, PRICE - 1, true},
      {"exactly the price", {}, PRICE, false},
      {"plenty", {}, 5000, false},
      {"nothing left to unlock", {1, 2, 3, 4, 5}, 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LaunchPage(c.unlocked, c.gems);
    EXPECT_EQ(LooksUnavailable(), c.unavailable);
    EXPECT_EQ(shop->CanUnlockRandom(), !c.unavailable);
    EXPECT_TRUE(UnlockButton()->GetComponent<Button>()->interactable) << "it still takes the press";
  }
  // Gems earned in the shop make it available at the next frame; a roulette greys it while it runs.
  LaunchPage({}, PRICE - 1);
  ASSERT_TRUE(LooksUnavailable());
  g->AddGems(1);
  world().StepFrames(1);
  EXPECT_FALSE(LooksUnavailable());
  UnlockButton()->GetComponent<Button>()->Click();
  ASSERT_TRUE(shop->unlocking);
  world().StepFrames(1);
  EXPECT_TRUE(LooksUnavailable()) << "a press during the roulette buys nothing";
  EXPECT_EQ(g->gemsCount, 0) << "the price was paid as before";
}

TEST_F(ShopLookTest, SidePagesPeekInWithoutWords) {
  Launch();
  Open();
  ASSERT_GT(shop->amountOfDots, 1);
  ASSERT_TRUE(shop->rightSkinsContainer->object()->activeInHierarchy());
  ASSERT_GT(shop->rightSkinsContainer->alpha(), 0.0f);
  for (CanvasGroup* page : {shop->leftSkinsContainer, shop->rightSkinsContainer}) {
    std::vector<Text*> texts;
    page->object()->GetComponentsInChildren(texts, false);
    for (Text* t : texts)
      EXPECT_LE(t->EffectiveColor().a, 0.0f) << page->object()->name << " / " << t->object()->name;
    for (int i = 0; i < 6; ++i)
      EXPECT_LE(page->object()->GetChild(i)->Find("Question Mark")->GetComponent<Image>()->EffectiveColor().a, 0.0f);
  }
  std::vector<Text*> centre;
  Page()->GetComponentsInChildren(centre, false);
  for (Text* t : centre) {
    if (t->text.empty()) continue;
    EXPECT_GT(t->EffectiveColor().a, 0.5f) << t->object()->name;
  }
}

TEST_F(ShopLookTest, ABoughtSkinIsHandedOverWithConfettiAndTurnsToThePlayer) {
  LaunchPage({1, 2, 3}, 1000);
  const float restingYaw = -20.0f;
  shop->UnlockRandom();
  ASSERT_TRUE(shop->unlocking);
  EXPECT_EQ(ConfettiShown(), 0) << "nothing before the roulette stops";
  while (shop->unlocking) world().Tick(1.0f / 240.0f);
  const int bought = g->currentSkin;
  ASSERT_TRUE(bought == 4 || bought == 5);
  EXPECT_TRUE(shop->reveal->playing());
  world().Tick(1.0f / 60.0f);
  EXPECT_EQ(ConfettiShown(), int(shop->reveal->confetti.size()));
  EXPECT_GT(Between(PreviewYaw(bought), restingYaw), 90.0f) << "it starts with its back turned";
  EXPECT_GT(Slot(bought)->localScale().x, 1.0f) << "the slot pops";
  world().StepSeconds(ShopReveal::DURATION + 0.1f);
  EXPECT_FALSE(shop->reveal->playing());
  EXPECT_EQ(ConfettiShown(), 0);
  EXPECT_LT(Between(PreviewYaw(bought), restingYaw), 1e-3f) << "it ends facing the player as the page drew it";
  EXPECT_FLOAT_EQ(Slot(bought)->localScale().x, 1.0f);
  EXPECT_TRUE(Badge(bought)->activeInHierarchy());
}

TEST_F(ShopLookTest, ClosingTheShopMidRevealLeavesNothingBehind) {
  LaunchPage({1, 2, 3, 4}, 1000);
  shop->UnlockRandom();  // the last locked skin: sold at once, and handed over
  ASSERT_TRUE(shop->reveal->playing());
  world().StepFrames(3);
  shop->CloseShop();
  world().StepSeconds(1.0f);
  EXPECT_FALSE(shop->reveal->playing());
  Open();
  EXPECT_EQ(ConfettiShown(), 0);
  EXPECT_LT(Between(PreviewYaw(5), -20.0f), 1e-3f);
}

}  // namespace
