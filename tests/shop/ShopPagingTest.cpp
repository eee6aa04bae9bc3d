// Drag paging: following the finger, the pins at the first and last page, the swap past half the
// limit, the crossfades of pages and dots, and the glide back to rest.
#include <cmath>

#include "ShopFixture.h"
#include "platform/services/HeadlessServices.h"

using namespace shoptest;

namespace {

// Headless frames are 1/60 s: a drag event of dx pixels moves the pages by dx / 60 * 1.2 * 50 = dx.
constexpr float STEP = 7.0f;

struct PagingTest : ShopTest {
  // Three pages of six, whatever the shipped content holds; `skin` picks the page the shop opens on.
  void OpenOn(int skin) {
    Launch({6, 6, 6}, [skin](KeyValueStore& s) { s.SetInt("currentSkin", skin); });
    Open();
    Settle();
  }
  // One drag move; true when the pages changed places on it.
  bool Move(float dx) {
    int before = shop->currentDot;
    shop->ShopDrag({dx, 0.0f});
    return shop->currentDot != before;
  }
  float X(CanvasGroup* page) { return page->object()->localPosition().x; }
  std::string Title(CanvasGroup* page) { return page->object()->Find("Group Title/Text")->GetComponent<Text>()->text; }
};

// ---- pins ----------------------------------------------------------------------------------

struct PinCase {
  const char* name;
  std::vector<int> groups;  // empty: the shipped three pages
  int skin;
  float dx;
  float pin;
};
struct Pin : PagingTest, ::testing::WithParamInterface<PinCase> {};

TEST_P(Pin, HoldsThePageAtTheLimitWithoutSwapOrDotChange) {
  const PinCase c = GetParam();
  Launch(c.groups, [&c](KeyValueStore& s) { s.SetInt("currentSkin", c.skin); });
  Open();
  Settle();
  const int page = shop->currentDot;
  std::vector<float> dots;
  for (Image* d : shop->dotsList) dots.push_back(d->color.a);
  float furthest = 0.0f;
  for (int i = 0; i < 60; ++i) {
    EXPECT_FALSE(Move(c.dx));
    furthest = std::max(furthest, std::fabs(PageX()));
  }
  EXPECT_FLOAT_EQ(PageX(), c.pin);
  EXPECT_LE(furthest, 200.0f);
  EXPECT_EQ(shop->currentDot, page);
  for (size_t i = 0; i < dots.size(); ++i) EXPECT_FLOAT_EQ(shop->dotsList[i]->color.a, dots[i]) << "dot " << i;
  // The side containers stay active (invisible where there is no page) and keep their distance.
  EXPECT_FLOAT_EQ(X(shop->rightSkinsContainer), c.pin + 800.0f);
  EXPECT_FLOAT_EQ(X(shop->leftSkinsContainer), c.pin - 800.0f);
  shop->ShopRelease();
  Settle();
  EXPECT_EQ(PageX(), 0.0f);
  EXPECT_EQ(shop->currentDot, page);
}

INSTANTIATE_TEST_SUITE_P(Shop, Pin,
                         ::testing::Values(PinCase{"FirstPageRight", {}, 0, STEP, 200.0f},
                                           PinCase{"LastPageLeft", {6, 6, 6}, 12, -STEP, -200.0f},
                                           PinCase{"OnlyPageRight", {4}, 0, STEP, 200.0f},
                                           PinCase{"OnlyPageLeft", {4}, 0, -STEP, -200.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PagingTest, TheOnlyPageFadesAwayFromRestAndRecoversOnTheWayBack) {
  Launch({4});
  Open();
  Settle();
  for (int i = 0; i < 10; ++i) Move(10.0f);
  EXPECT_NEAR(PageX(), 100.0f, 1e-3f);
  EXPECT_NEAR(shop->skinsContainerCanvas->alpha(), 0.9f, 1e-4f);
  for (int i = 0; i < 5; ++i) Move(-10.0f);
  EXPECT_NEAR(shop->skinsContainerCanvas->alpha(), 0.95f, 1e-4f);
  EXPECT_FALSE(shop->sideSkinsCamerasContainer->activeSelf()) << "no side page is ever drawn";
  shop->ShopRelease();
  Settle();
  EXPECT_EQ(PageX(), 0.0f);
  EXPECT_FLOAT_EQ(shop->skinsContainerCanvas->alpha(), 1.0f);
}

// ---- swap ----------------------------------------------------------------------------------

struct SwapCase {
  const char* name;
  float dx;
  int to;      // the page after the swap, from page 1
  int closed;  // its locked skins (only the selected skin of page 1 is unlocked)
};
struct SwapAt : PagingTest, ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwapAt, HappensOnTheFirstMoveThatStartsBeyondHalfTheLimit) {
  const SwapCase c = GetParam();
  OpenOn(6);  // the middle page
  const std::string oldTitle = Title(shop->skinsContainerCanvas);
  float before = 0.0f;
  int moves = 0;
  bool swapped = false;
  while (!swapped && moves < 100) {
    before = PageX();
    swapped = Move(c.dx);
    ++moves;
    if (!swapped) {
      EXPECT_LE(std::fabs(before), 100.0f) << "move " << moves;
    }
  }
  ASSERT_TRUE(swapped);
  EXPECT_GT(std::fabs(before), 100.0f);
  EXPECT_EQ(shop->currentDot, c.to);
  // The new centre page stands where the side page was, 800 further out, and moved on by this event.
  const float side = c.dx < 0 ? 800.0f : -800.0f;
  EXPECT_NEAR(PageX(), before + side + c.dx, 1e-3f);
  EXPECT_NEAR(X(shop->leftSkinsContainer), PageX() - 800.0f, 1e-3f);
  EXPECT_NEAR(X(shop->rightSkinsContainer), PageX() + 800.0f, 1e-3f);
  // The page that was in the centre is now drawn in the container on the side it left for.
  EXPECT_EQ(Title(c.dx < 0 ? shop->leftSkinsContainer : shop->rightSkinsContainer), oldTitle);
  EXPECT_EQ(Title(shop->skinsContainerCanvas), Upper(db().skins[size_t(c.to * 6)].group));
  EXPECT_TRUE(shop->swaped);
  shop->ShopRelease();
  Settle();
  EXPECT_EQ(PageX(), 0.0f);
  EXPECT_EQ(shop->currentDot, c.to);
  EXPECT_EQ(int(shop->closedSkins.size()), c.closed) << "closedSkins describes the new centre page";
}

INSTANTIATE_TEST_SUITE_P(Shop, SwapAt,
                         ::testing::Values(SwapCase{"ToTheNextPage", -STEP, 2, 6},
                                           SwapCase{"ToThePreviousPage", STEP, 0, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PagingTest, ADragWithinHalfTheLimitGlidesBackWithoutChangingThePage) {
  OpenOn(6);
  for (int i = 0; i < 14; ++i) EXPECT_FALSE(Move(-STEP));  // to -98
  shop->ShopRelease();
  Settle();
  EXPECT_EQ(shop->currentDot, 1);
  EXPECT_EQ(PageX(), 0.0f);
}

TEST_F(PagingTest, OneDragChangesAtMostOnePage) {
  OpenOn(0);
  for (int i = 0; i < 400; ++i) Move(-10.0f);
  EXPECT_EQ(shop->currentDot, 1);
  shop->ShopRelease();
  Settle();
  EXPECT_EQ(shop->currentDot, 1);
  EXPECT_EQ(PageX(), 0.0f);
  // The next drag may change the next page.
  for (int i = 0; i < 20; ++i) Move(-10.0f);
  shop->ShopRelease();
  Settle();
  EXPECT_EQ(shop->currentDot, 2);
}

// ---- crossfades ----------------------------------------------------------------------------

TEST_F(PagingTest, PagesAndDotsCrossfadeWithTheMovement) {
  OpenOn(6);
  const float others = shop->dotsList[2]->color.a;  // 0.39 until the first glide has ended
  ASSERT_FLOAT_EQ(shop->dotsList[1]->color.a, 1.0f);
  for (int i = 0; i < 5; ++i) Move(-10.0f);  // 50 units towards the next page
  EXPECT_NEAR(shop->skinsContainerCanvas->alpha(), 0.95f, 1e-4f);
  EXPECT_NEAR(shop->rightSkinsContainer->alpha(), 0.25f, 1e-4f);
  EXPECT_NEAR(shop->leftSkinsContainer->alpha(), 0.15f, 1e-4f);
  EXPECT_NEAR(shop->dotsList[1]->color.a, 0.95f, 1e-4f);
  EXPECT_NEAR(shop->dotsList[2]->color.a, others + 0.05f, 1e-4f);
  EXPECT_FLOAT_EQ(shop->dotsList[0]->color.a, others);
  // Back towards rest, the fades run the other way.
  for (int i = 0; i < 3; ++i) Move(10.0f);
  EXPECT_NEAR(shop->skinsContainerCanvas->alpha(), 0.98f, 1e-4f);
  EXPECT_NEAR(shop->dotsList[2]->color.a, others + 0.02f, 1e-4f);
  EXPECT_EQ(shop->dotsList[1]->color.r, 1.0f) << "only the alpha changes";
  // The side page being dragged in shows the next page, with previews from the side cameras.
  EXPECT_EQ(Title(shop->rightSkinsContainer), Upper(db().skins[12].group));
  EXPECT_TRUE(shop->sideSkinsCamerasContainer->activeSelf());
}

TEST_F(PagingTest, AfterTheGlideEverythingIsAtRest) {
  OpenOn(6);
  for (int i = 0; i < 20; ++i) Move(-10.0f);
  shop->ShopRelease();
  Settle();
  ASSERT_EQ(shop->currentDot, 2);
  EXPECT_FLOAT_EQ(shop->skinsContainerCanvas->alpha(), 1.0f);
  EXPECT_FLOAT_EQ(shop->leftSkinsContainer->alpha(), 0.2f);
  EXPECT_FLOAT_EQ(shop->rightSkinsContainer->alpha(), 0.0f) << "no page beyond the last";
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(shop->dotsList[size_t(i)]->color.a, i == 2 ? 1.0f : 0.2f);
}

// ---- glide ---------------------------------------------------------------------------------

TEST_F(PagingTest, TheGlideTakesTheOffsetToEightyPercentEachPhysicsStep) {
  OpenOn(6);
  for (int i = 0; i < 10; ++i) Move(-9.0f);
  const float start = PageX();
  ASSERT_NEAR(start, -90.0f, 1e-3f);
  shop->ShopRelease();
  std::vector<float> xs{PageX()};
  for (int i = 0; i < 40 && PageX() != 0.0f; ++i) {
    world().Tick(Time::FIXED_DELTA);  // exactly one physics step
    xs.push_back(PageX());
  }
  EXPECT_NEAR(xs[0], start * 0.8f, 1e-3f) << "the first step runs at the release";
  size_t k = 1;
  for (; k < xs.size() && std::fabs(xs[k - 1]) > 0.5f; ++k) EXPECT_NEAR(xs[k], xs[k - 1] * 0.8f, 1e-3f) << "step " << k;
  ASSERT_LT(k, xs.size());
  EXPECT_NEAR(xs[k], 0.0f, 1e-6f) << "within half a unit, the next step goes to the middle";
  EXPECT_EQ(xs.back(), 0.0f);
  EXPECT_EQ(shop->currentDot, 1);
  world().Tick(Time::FIXED_DELTA);
  EXPECT_EQ(shop->runningRoutines(), 0) << "the glide has ended";
}

TEST_F(PagingTest, ANewDragCutsTheGlideShortWhereItIs) {
  OpenOn(6);
  for (int i = 0; i < 10; ++i) Move(-9.0f);
  shop->ShopRelease();
  world().Tick(Time::FIXED_DELTA);
  const float held = PageX();
  ASSERT_LT(held, -40.0f);
  shop->ShopDrag({0.0f, 0.0f});  // a drag begins without moving
  world().Tick(Time::FIXED_DELTA);
  world().Tick(Time::FIXED_DELTA);
  EXPECT_FLOAT_EQ(PageX(), held);
  EXPECT_FLOAT_EQ(shop->skinsContainerCanvas->alpha(), 1.0f) << "the cut glide leaves rest opacities";
  EXPECT_FLOAT_EQ(shop->dotsList[1]->color.a, 1.0f);
  shop->ShopRelease();
  Settle();
  EXPECT_EQ(PageX(), 0.0f);
}

// ---- driver --------------------------------------------------------------------------------

TEST_F(PagingTest, TheDriverDragsOnlyAnOpenShopAndReadsItsState) {
  Launch();
  EXPECT_FALSE(shop->ShopDrag({-10.0f, 0.0f}));
  EXPECT_FALSE(shop->ShopRelease());
  EXPECT_FALSE(shop->Snapshot().open);
  Open();
  Settle();
  EXPECT_TRUE(shop->ShopDrag({-10.0f, 0.0f}));
  EXPECT_TRUE(shop->ShopRelease());
  EXPECT_FALSE(shop->ShopRelease());
  Settle();
  nlohmann::json j = shop->Snapshot().ToJson();
  EXPECT_EQ(j["open"], true);
  EXPECT_EQ(j["page"], 0);
  // The shipped groups are a page each.
  EXPECT_EQ(j["pages"], db().skinGroups.size());
  EXPECT_EQ(j["title"], db().skins[0].group);
  EXPECT_EQ(j["groupCost"], db().skinGroupCosts[0]);
  ASSERT_EQ(j["dots"].size(), db().skinGroups.size());
  EXPECT_EQ(j["dots"][0]["alpha"], 1.0);
  ASSERT_EQ(j["slots"].size(), 6u);
  EXPECT_EQ(j["slots"][0]["selected"], true);
  EXPECT_EQ(j["slots"][0]["preview"], db().skins[0].prefab);
  EXPECT_EQ(j["slots"][1]["locked"], true);
  EXPECT_EQ(j["slots"][1]["preview"], "");
  EXPECT_EQ(j["closedSkins"], nlohmann::json({1, 2, 3, 4, 5}));
}

}  // namespace
