// The screens must be readable and reachable on a 540 x 960 phone: every caption fits its box on
// one line per break at the renderer's font (DejaVu Sans Bold), nothing lies off the portrait
// design area, every button clears the advert banner, and no two buttons of one screen overlap.
#include "ScreensFixture.h"

#include <algorithm>
#include <filesystem>

#include "app/OverlayAds.h"
#include "platform/services/JsonLocalisation.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/TextLayout.h"
#include "shop/ShopController.h"

namespace {

// The renderer's own font and layout.
const FontMetrics& Font() {
  static FontMetrics font;
  if (!font.loaded()) {
    std::string error;
    EXPECT_TRUE(font.Load(FontMetrics::PathFor(SQUISH_RUN_ASSETS), error)) << error;
  }
  return font;
}

// Every language the game has a table for.
std::vector<std::string> Languages() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(SQUISH_RUN_ASSETS "/locale"))
    if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
  std::sort(out.begin(), out.end());
  return out;
}

const char* const kScreens[] = {"Default Canvas", "Start Canvas",   "Game Canvas",    "Level Complete",
                                "Gem Rush Complete", "Level Failed", "Settings Canvas"};

struct LayoutTest : ScreensTest, ::testing::WithParamInterface<std::string> {
  std::string Path(const SceneObject* o) {
    std::string p = o->name;
    for (o = o->parent(); o; o = o->parent()) p = o->name + "/" + p;
    return p;
  }
  void CheckInside(const Box& b, const std::string& what) {
    EXPECT_GE(b.lo.x, -540.5f) << what;
    EXPECT_LE(b.hi.x, 540.5f) << what;
    EXPECT_GE(b.lo.y, -960.5f) << what;
    EXPECT_LE(b.hi.y, 960.5f) << what;
  }
  // Laid out as the renderer lays it out: within its box, shrunk no further than its smallest
  // size, broken only at its own breaks or, where it allows, between words.
  void CheckFits(const Text* t) {
    const RectTransform* r = t->rectTransform();
    ASSERT_NE(r, nullptr) << Path(t->object());
    std::string what = Path(t->object()) + " \"" + t->text + "\"";
    const TextLines laid = LayOutText(Font(), *t, r->rectSize());
    EXPECT_TRUE(laid.fits) << what << " needs " << laid.size.x << " x " << laid.size.y << " at size "
                           << laid.fontSize << " in a box of " << r->rectSize().x << " x " << r->rectSize().y;
    EXPECT_GE(laid.fontSize * t->object()->lossyScale().y, 40.0f) << what << ": 20 pixels at least on a 540 x 960 screen";
    if (!t->wrap) {
      EXPECT_EQ(laid.lines.size(), size_t(std::count(t->text.begin(), t->text.end(), '\n')) + 1) << what << ": its own lines only";
    }
    // The shop's pages beside the one on show, and its parts that slide in, stand off screen.
    if (!t->object()->IsChildOf(shop)) CheckInside(CanvasBox(r), what);
  }
  const SceneObject* shop = nullptr;
};

TEST_P(LayoutTest, CaptionsFitTheirBoxesInEveryLanguage) {
  std::vector<std::string> errors;
  game = CreateHeadlessGame({}, errors);
  ASSERT_TRUE(game);
  world().services().localisation =
      std::make_unique<JsonLocalisation>(SQUISH_RUN_ASSETS "/locale", GetParam(), world().log());
  world().StepFrames(1);
  g = game->refs().game;
  ui = game->refs().ui;
  // Captions of screens that have not been opened yet.
  ui->gameCanvasController->Start();
  ui->levelCompleteController->Start();
  ui->gemRushCompleteController->Start();
  ui->settingsController->Start();
  ui->shopController->Start();
  auto loc = [&](const char* key) { return world().services().localisation->Get(key); };
  // The longest values the counters take in play.
  ui->gemsText->text = "99999";
  ui->gemRushText->text = "120/120";
  ui->levelCompleteController->completeRewardText->text = "+360";
  ui->gemRushCompleteController->rushRewardText->text = "999";
  ui->settingsController->settingsContainer->object()->SetLocalPosition(SettingsController::CONTAINER_OPEN);
  ui->settingsController->closeButtonSettings->object()->SetLocalPosition(SettingsController::CLOSE_BUTTON_OPEN);
  std::vector<std::pair<Text*, std::vector<std::string>>> states = {
      {ui->levelsText, {loc("default.gem_rush"), loc("default.level") + " 32", "LEVEL 32"}},
      {ui->levelCompleteController->nextButtonText,
       {loc("level_complete.claim") + " X3", loc("level_complete.next"), "+20"}},
      {ui->gemRushCompleteController->nextButtonText,
       {loc("gem_rush_complete.claim") + " X3", loc("gem_rush_complete.next")}},
  };
  for (auto& [label, texts] : states)
    for (const std::string& text : texts) {
      label->text = text;
      CheckFits(label);
    }

  std::vector<const char*> screens(std::begin(kScreens), std::end(kScreens));
  screens.push_back("Shop Canvas");
  for (const char* name : screens) {
    SceneObject* root = nullptr;
    for (SceneObject* r : world().roots())
      if (r->name == name) root = r;
    ASSERT_NE(root, nullptr) << name;
    if (std::string(name) == "Shop Canvas") shop = root;
    std::vector<Text*> labels;
    root->GetComponentsInChildren(labels, true);
    for (Text* t : labels)
      if (!t->text.empty()) CheckFits(t);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest, ::testing::ValuesIn(Languages()));

TEST_F(ScreensTest, ButtonsClearTheBannerAndEachOther) {
  Launch();
  SettingsController* settings = ui->settingsController;
  settings->settingsContainer->object()->SetLocalPosition(SettingsController::CONTAINER_OPEN);
  settings->closeButtonSettings->object()->SetLocalPosition(SettingsController::CLOSE_BUTTON_OPEN);
  const float bannerTop = -960.0f + OverlayAds::BANNER_HEIGHT;
  // What is always on screen beside a screen's own buttons.
  std::vector<Box> counters;
  for (const char* c : {"Level Container", "Gem Container"})
    counters.push_back(CanvasBox(ui->defaultCanvas->Find(c)->GetComponent<RectTransform>()));
  for (const char* name : kScreens) {
    SceneObject* root = nullptr;
    for (SceneObject* r : world().roots())
      if (r->name == name) root = r;
    ASSERT_NE(root, nullptr);
    // The revive panel and the failed banner take turns; each is a screen of its own.
    std::vector<SceneObject*> panels = {root};
    if (std::string(name) == "Level Failed") panels = {root->Find("Revive"), root->Find("Level Failed Banner")};
    for (SceneObject* panel : panels) {
      std::vector<std::pair<std::string, Box>> boxes;
      std::vector<Button*> buttons;
      std::vector<Toggle*> toggles;
      panel->GetComponentsInChildren(buttons, true);
      panel->GetComponentsInChildren(toggles, true);
      std::vector<Component*> pressable(buttons.begin(), buttons.end());
      pressable.insert(pressable.end(), toggles.begin(), toggles.end());
      for (Component* b : pressable) {
        const RectTransform* r = b->object()->GetComponent<RectTransform>();
        ASSERT_NE(r, nullptr) << b->object()->name;
        Box box = CanvasBox(r);
        const std::string& what = b->object()->name;
        EXPECT_GE(box.lo.y, bannerTop) << what << " is under the banner";
        EXPECT_LE(box.hi.y, 960.0f) << what;
        EXPECT_GE(box.lo.x, -540.0f) << what;
        EXPECT_LE(box.hi.x, 540.0f) << what;
        EXPECT_GE(box.hi.x - box.lo.x, 88.0f) << what << " is too small to hit";
        EXPECT_GE(box.hi.y - box.lo.y, 88.0f) << what << " is too small to hit";
        for (const auto& [other, o] : boxes) EXPECT_FALSE(box.Overlaps(o)) << what << " overlaps " << other;
        for (const Box& c : counters) EXPECT_FALSE(box.Overlaps(c)) << what << " overlaps the counters";
        boxes.emplace_back(what, box);
      }
    }
  }
}

}  // namespace
