// The shop's pages: how skins are cut into pages, the dot row, drawing and clearing a page, the
// themed colours, and the opening and closing of the screen.
#include "ShopFixture.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "shop/SkinPreview.h"

using namespace shoptest;

namespace {

// A made-up skin table, the skin selected in it, and the dot row expected when the shop opens.
struct DotCase {
  const char* name;
  // Skins per group. Each group starts a new page and fills pages of six, so {3, 6, 2, 6, 1} gives
  // five pages.
  std::vector<int> groups;
  int selectedSkin;  // index in the skin table
  // Dots stand 70 apart around 0: dot i of n is at (i - (n - 1) / 2) * 70, so two dots are at -35
  // and 35.
  std::vector<float> xs;
  // Must be as long as xs, since the test reads both with one index.
  std::vector<float> alphas;
};

// Takes the whole shop fixture, so each case launches its own game on its own content folder.
struct DotRow : ShopTest, ::testing::WithParamInterface<DotCase> {};

TEST_P(DotRow, IsCentredWithTheSelectedSkinsPageLit) {
  const DotCase& c = GetParam();
  // The selection is stored before the first frame, so the shop finds it when it opens.
  Launch(c.groups, [&c](KeyValueStore& s) { s.SetInt("currentSkin", c.selectedSkin); });
  Open();
  // Asserted, as is the list's size, because the loop below indexes dotsList by the expected
  // count.
  ASSERT_EQ(shop->amountOfDots, int(c.xs.size()));
  ASSERT_EQ(shop->dotsList.size(), c.xs.size());
  for (size_t i = 0; i < c.xs.size(); ++i) {
    EXPECT_FLOAT_EQ(shop->dotsList[i]->object()->localPosition().x, c.xs[i]) << "dot " << i;
    EXPECT_FLOAT_EQ(shop->dotsList[i]->color.a, c.alphas[i]) << "dot " << i;
    // Lit and unlit dots differ in alpha alone; the colour stays white.
    EXPECT_EQ(shop->dotsList[i]->color.r, 1.0f);
    EXPECT_TRUE(shop->dotsList[i]->object()->activeSelf());
  }
  // Dots the scene holds beyond the page count must be off: with two pages, children 2 to 4 of the
  // five.
  SceneObject* row = shop->dotsContainer->object();
  for (int i = int(c.xs.size()); i < row->childCount(); ++i)
    EXPECT_FALSE(row->GetChild(i)->activeSelf()) << "dot " << i;
}

// In the first case, skins 0 to 2 fill page 0, 3 to 8 page 1 and 9 to 10 page 2, so skin 9 + 1
// lights the third dot.
INSTANTIATE_TEST_SUITE_P(Shop, DotRow,
                         ::testing::Values(DotCase{"FivePagesThirdCurrent",
                                                   {3, 6, 2, 6, 1},
                                                   9 + 1,
                                                   {-140, -70, 0, 70, 140},
                                                   {0.39f, 0.39f, 1, 0.39f, 0.39f}},
                                           DotCase{"TwoPages", {6, 4}, 0, {-35, 35}, {1, 0.39f}},
                                           DotCase{"OnePage", {5}, 0, {0}, {1}},
                                           // Past the five dots of the scene, further dots are made on demand.
                                           DotCase{"SevenPagesLast",
                                                   {1, 1, 1, 1, 1, 1, 1},
                                                   6,
                                                   {-210, -140, -70, 0, 70, 140, 210},
                                                   {0.39f, 0.39f, 0.39f, 0.39f, 0.39f, 0.39f, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShopTest, ExtraDotsAreMadeOnceAndReusedByLaterOpenings) {
  // Eight groups of two give eight pages, three more than the scene has dots for.
  Launch({2, 2, 2, 2, 2, 2, 2, 2});
  // If each opening made its extra dots anew, the row would grow from 8 to 11 and then 14
  // children.
  for (int opening = 0; opening < 3; ++opening) {
    Open();
    shop->CloseShop();
    // Lets the closing slide finish, so the next opening starts from a closed shop.
    world().StepSeconds(0.5f);
  }
  EXPECT_EQ(shop->dotsContainer->object()->childCount(), 8);
  EXPECT_EQ(shop->dotsList.size(), 8u);
}

// The store edit runs inside Launch after the game has been created, so db() in it already reads
// the made-up table.
TEST_F(ShopTest, APageOfFourSkinsShowsPreviewsLocksAndTheSelectedFrame) {
  // Skin 0 is selected (and so unlocked), skin 2 bought earlier, skins 1 and 3 locked.
  Launch({4, 3}, [this](KeyValueStore& s) { s.SetInt(GameController::SkinKey(db().skins[2]), 1); });
  Open();
  // A colour the theme does not supply, put on the locked frames before drawing the page again: if
  // it survives, SetUpPage left those frames alone.
  const Color locked{0.3f, 0.6f, 0.9f, 1.0f};
  Frame(1)->color = locked;
  Frame(3)->color = locked;
  shop->SetUpPage(shop->mainSkinsCamerasContainer, shop->skinsContainerCanvas, 0);

  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Slot(i)->activeSelf()) << i;
  // The page has six fixed slots; with four skins the last two are switched off.
  EXPECT_FALSE(Slot(4)->activeSelf());
  EXPECT_FALSE(Slot(5)->activeSelf());
  // On page 0 a skin's slot and its table index are the same number, so this check does not tell
  // which of the two is stored.
  EXPECT_EQ(shop->closedSkins, (std::vector<int32_t>{1, 3}));

  EXPECT_EQ(Frame(0)->color, RED);
  EXPECT_EQ(Frame(2)->color, shop->gradientEnd);
  EXPECT_EQ(Frame(1)->color, locked) << "a locked slot keeps its frame colour";
  EXPECT_EQ(Frame(3)->color, locked);
  for (int i = 0; i < 4; ++i) {
    bool open = i == 0 || i == 2;
    EXPECT_EQ(Slot(i)->Find("Skin Image")->activeSelf(), open) << i;
    EXPECT_EQ(Slot(i)->Find("Question Mark")->activeSelf(), !open) << i;
    EXPECT_EQ(Slot(i)->Find("Background")->GetComponent<Image>()->color, shop->gradientStart) << i;
    SceneObject* cameraSlot = shop->mainSkinsCamerasContainer->GetChild(i);
    // Camera slots are on only for unlocked skins; a locked one shows the question mark and needs
    // no preview.
    EXPECT_EQ(cameraSlot->activeSelf(), open) << i;
    SkinPreview* preview = Slot(i)->Find("Skin Image")->GetComponent<SkinPreview>();
    if (open) {
      // Asserted before model() is looked into: an open slot must be bound to the camera slot with
      // its own index.
      ASSERT_EQ(preview->cameraSlot, cameraSlot);
      ASSERT_NE(preview->model(), nullptr);
      EXPECT_EQ(preview->model()->name, db().skins[size_t(i)].prefab);
      SceneObject* holder = cameraSlot->GetChild(0);
      EXPECT_EQ(holder->localPosition(), Vec3(0.0f, -0.45f, 1.75f));
      // Read back as 340 degrees, the same turn as -20, with a tolerance for the conversion to
      // Euler angles.
      EXPECT_NEAR(holder->localEulerAngles().y, 340.0f, 1e-3f);
    } else {
      EXPECT_EQ(preview->cameraSlot, nullptr);
    }
  }
  EXPECT_EQ(shop->titleGroup->object()->GetChild(0)->GetComponent<Text>()->text, "G0");
  // Group k costs 100 * (k + 1) in the made-up table, so group 0 costs 100, and the unlock button
  // shows that price.
  EXPECT_EQ(shop->groupCost, 100);
  EXPECT_EQ(shop->randomUnlockTextCenter->text, "100");
}

TEST_F(ShopTest, RedrawingAPageKeepsOnePreviewPerCameraSlot) {
  Launch();
  Open();
  for (int i = 0; i < 3; ++i) shop->SetUpPage(shop->mainSkinsCamerasContainer, shop->skinsContainerCanvas, 0);
  // Counted before a frame has passed and again after one: the old preview must be gone at once,
  // and nothing may be added late.
  EXPECT_EQ(shop->mainSkinsCamerasContainer->GetChild(0)->childCount(), 1);
  world().StepFrames(1);
  EXPECT_EQ(shop->mainSkinsCamerasContainer->GetChild(0)->childCount(), 1);
}

// Groups longer than six skins run forwards in blocks of six, for the pages and for the page the
// shop opens on alike.
struct LongGroupCase {
  const char* name;
  int selected;  // index in the 8 + 3 skin table
  // Counted over the whole table, not within the group: skin 8, the first of the second group, is
  // on page 2.
  int page;
  // Place within the page: skin 7 of the group of eight is on page 1 at 7 - 6 = 1.
  int slot;
};
// Checks the opening page against GetSkinsPage, so the two ways of finding a page cannot drift
// apart unnoticed.
struct LongGroup : ShopTest, ::testing::WithParamInterface<LongGroupCase> {};

TEST_P(LongGroup, OpensOnTheBlockThatHoldsTheSelectedSkin) {
  const LongGroupCase c = GetParam();
  Launch({8, 3}, [&c](KeyValueStore& s) { s.SetInt("currentSkin", c.selected); });
  Open();
  // Eight skins take two pages and three take one; the short second page is not filled up from the
  // next group.
  EXPECT_EQ(shop->amountOfDots, 3);
  EXPECT_EQ(shop->currentDot, c.page);
  std::vector<const Skin*> page = shop->GetSkinsPage(c.page);
  // Guards the index on the next line; a wrong split would otherwise read past the page.
  ASSERT_LT(size_t(c.slot), page.size());
  // Compares addresses: a page points into the skin table and holds no copies.
  EXPECT_EQ(page[size_t(c.slot)], &db().skins[size_t(c.selected)]);
  EXPECT_EQ(Frame(c.slot)->color, RED);
}

// The cases sit on the boundaries: 5 and 6 on either side of the block of six, 7 and 8 on either
// side of the group's end.
INSTANTIATE_TEST_SUITE_P(Shop, LongGroup,
                         ::testing::Values(LongGroupCase{"FirstOfTheGroup", 0, 0, 0},
                                           LongGroupCase{"SixthOfTheGroup", 5, 0, 5},
                                           LongGroupCase{"SeventhOfTheGroup", 6, 1, 0},
                                           LongGroupCase{"LastOfTheGroup", 7, 1, 1},
                                           LongGroupCase{"FirstOfTheNextGroup", 8, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShopTest, PagesRunThroughTheGroupsInTableOrder) {
  Launch({8, 3});
  auto names = [this](int page) {
    std::vector<std::string> out;
    for (const Skin* s : shop->GetSkinsPage(page)) out.push_back(s->name);
    return out;
  };
  EXPECT_EQ(names(0), (std::vector<std::string>{"S0_0", "S0_1", "S0_2", "S0_3", "S0_4", "S0_5"}));
  EXPECT_EQ(names(1), (std::vector<std::string>{"S0_6", "S0_7"}));
  EXPECT_EQ(names(2), (std::vector<std::string>{"S1_0", "S1_1", "S1_2"}));
  // Past either end a page is empty, so a caller can ask for a neighbour of the first or last page
  // without checking first.
  EXPECT_TRUE(names(3).empty());
  EXPECT_TRUE(names(-1).empty());
}

TEST_F(ShopTest, SetBackgroundRecoloursEveryPageIncludingTheSelectedFrame) {
  Launch();
  Open();
  // Makes sure there is a red frame to overwrite; without it the loop below would prove less.
  ASSERT_EQ(Frame(0)->color, RED);
  const Color start{0.1f, 0.2f, 0.3f, 1.0f}, end{0.7f, 0.8f, 0.9f, 1.0f};
  shop->SetBackground(start, end);
  // The side pages are recoloured as well, including slots not in use.
  for (CanvasGroup* page : {shop->skinsContainerCanvas, shop->leftSkinsContainer, shop->rightSkinsContainer})
    for (int i = 0; i < 6; ++i) {
      SceneObject* slot = page->object()->GetChild(i);
      EXPECT_EQ(slot->Find("Frame")->GetComponent<Image>()->color, end);
      EXPECT_EQ(slot->Find("Background")->GetComponent<Image>()->color, start);
      EXPECT_EQ(slot->Find("Question Mark")->GetComponent<Image>()->color, end);
    }
  // Button backgrounds take the end colour and their captions the start colour, so the text stands
  // out from its button.
  for (Image* i : {shop->randomUnlockBackgroundLeft, shop->randomUnlockBackgroundCenter, shop->watchAdBackgroundRight})
    EXPECT_EQ(i->color, end);
  for (Text* t : {shop->randomUnlockTextCenter, shop->watchAdTextLeft, shop->watchAdTextCenter})
    EXPECT_EQ(t->color, start);
  // Drawn again, the selected frame is red once more and the others take the new end colour.
  shop->SetUpPage(shop->mainSkinsCamerasContainer, shop->skinsContainerCanvas, shop->currentDot);
  EXPECT_EQ(Frame(0)->color, RED);
}

TEST_F(ShopTest, EachLevelsThemeReachesTheShop) {
  // The shop is not opened here: the level's theme must have reached it by the first frame.
  Launch();
  EXPECT_EQ(shop->gradientStart, g->currentPreset.backgroundStart);
  EXPECT_EQ(shop->gradientEnd, g->currentPreset.backgroundFinish);
}

TEST_F(ShopTest, DisablePageClearsSlotsCamerasAndPreviews) {
  // All six skins are unlocked, so each camera slot has a preview to clear away.
  Launch({6}, [this](KeyValueStore& s) {
    for (int i = 0; i < 6; ++i) s.SetInt(GameController::SkinKey(db().skins[size_t(i)]), 1);
  });
  Open();
  shop->DisablePage(shop->mainSkinsCamerasContainer, shop->skinsContainerCanvas);
  // The preview counts are read a frame later, which gives the removal time to take effect.
  world().StepFrames(1);
  EXPECT_FALSE(shop->mainSkinsCamerasContainer->activeSelf());
  for (SceneObject* cameraSlot : shop->mainSkinsCamerasContainer->children()) {
    EXPECT_FALSE(cameraSlot->activeSelf());
    EXPECT_EQ(cameraSlot->childCount(), 0);
  }
  for (SceneObject* child : Page()->children()) EXPECT_FALSE(child->activeSelf()) << child->name;
  // The selected frame was red; clearing the page resets it, so no red is left for the next skin
  // drawn in that slot.
  EXPECT_EQ(Frame(0)->color, shop->gradientEnd) << "the selected frame too";
}

TEST_F(ShopTest, OpeningShowsTheCaptionsAndBringsEverythingIn) {
  // Skin 7 is on the second of three pages, so both side containers have a neighbour to show at
  // 0.2.
  Launch({6, 6, 6}, [](KeyValueStore& s) { s.SetInt("currentSkin", 7); });
  // Calls OpenShop directly because Open() would run past the rise that is checked at 0.3 s.
  game->refs().ui->OpenShop();
  // The page rises with a small overshoot; the close button follows 0.2 s later.
  world().StepSeconds(0.3f);
  EXPECT_GT(Page()->localPosition().y, -200.0f);
  // 1.2 s in all, past the last fade at about 1.05 s.
  world().StepSeconds(0.9f);
  // Exactly at rest: the overshoot must leave no remainder.
  EXPECT_EQ(Page()->localPosition(), Vec3(0.0f));
  EXPECT_EQ(shop->closeButton->object()->localPosition(), Vec3(0.0f, -580.0f, 0.0f));
  EXPECT_FLOAT_EQ(shop->uiBackgroundCanvasGroup->alpha(), 1.0f);
  for (CanvasGroup* c : {shop->dotsContainer, shop->customizationText, shop->titleGroup})
    EXPECT_FLOAT_EQ(c->alpha(), 1.0f);
  for (SceneObject* child : Page()->children()) EXPECT_FLOAT_EQ(child->GetComponent<CanvasGroup>()->alpha(), 1.0f);
  EXPECT_FLOAT_EQ(shop->leftSkinsContainer->alpha(), 0.2f);
  EXPECT_FLOAT_EQ(shop->rightSkinsContainer->alpha(), 0.2f);
  EXPECT_EQ(shop->currentDot, 1);

  EXPECT_EQ(shop->watchAdTextCenter->text, "WATCH AD");
  EXPECT_EQ(shop->randomTextLeft->text, "RANDOM\nUNLOCK");
  // Built from the settings, so changing the reward in the content does not break the test.
  EXPECT_EQ(shop->watchAdRewardTextRight->text, "+" + std::to_string(game->content().gameSettings.adsReward));
  EXPECT_EQ(shop->closeText->text, "CLOSE");
  EXPECT_EQ(shop->customizeText->text, "CUSTOMIZE");
}

TEST_F(ShopTest, TheSlotsAppearOneAfterAnother) {
  Launch();
  game->refs().ui->OpenShop();
  // From 0.5 s the children fade in 0.04 s apart: at 0.56 s the first is well on, the last not begun.
  world().StepSeconds(0.56f);
  // Slot 5 starts five waits after slot 0, at 0.70 s at the earliest, so at 0.56 s it must still
  // be at 0.
  EXPECT_GT(Slot(0)->GetComponent<CanvasGroup>()->alpha(), 0.2f);
  EXPECT_FLOAT_EQ(Slot(5)->GetComponent<CanvasGroup>()->alpha(), 0.0f);
}

TEST_F(ShopTest, ClosingHandsTheScreenBackAndTheNextOpeningStartsOnTheSelectedPage) {
  Launch();
  Open();
  // 300 units in one drag, well past the 100 where pages change, yet one drag moves on by a single
  // page.
  Drag(-10.0f, 30);
  Settle();
  ASSERT_EQ(shop->currentDot, 1);
  shop->CloseShop();
  shop->CloseShop();  // a second press while it slides away changes nothing
  world().StepSeconds(0.2f);
  // Still up at 0.2 s and gone at 0.4 s: the canvas is switched off when the slide has ended.
  EXPECT_TRUE(game->refs().ui->shopCanvas->activeSelf());
  world().StepSeconds(0.2f);
  EXPECT_FALSE(game->refs().ui->shopCanvas->activeSelf());
  EXPECT_FALSE(g->shopOpen);
  // The parked position below the screen, from which the next opening rises.
  EXPECT_EQ(Page()->localPosition(), Vec3(0.0f, -1500.0f, 0.0f));
  EXPECT_EQ(shop->closeButton->object()->localPosition(), Vec3(0.0f, -2040.0f, 0.0f));
  EXPECT_FLOAT_EQ(shop->dotsContainer->alpha(), 0.0f);

  Open();
  EXPECT_TRUE(g->shopOpen);
  // Page 1 was only looked at and no skin was chosen there, so the shop opens on the selected
  // skin's page again.
  EXPECT_EQ(shop->currentDot, 0);
  EXPECT_EQ(Page()->localPosition(), Vec3(0.0f));
}

}  // namespace
