// The screens must be readable and reachable on a 540 x 960 phone: every caption, the advert
// overlay's and the saves notice's included, fits its box on one line per break in every language
// at the renderer's fonts (those of the language: DejaVu Sans Bold, and the cut Noto Sans CJK for
// Japanese, Korean and Chinese), nothing lies off the portrait design area, every button clears
// the advert banner, and no two buttons of one screen overlap.
#include "ScreensFixture.h"

#include <algorithm>
#include <map>
#include <memory>

#include "app/OverlayAds.h"
#include "app/SaveInUseNotice.h"
#include "platform/services/JsonLocalisation.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/TextLayout.h"
#include "shop/ShopController.h"

namespace {

// The renderer's own fonts of a language, and its layout.
const FontMetrics& Font(const std::string& language) {
  static std::map<std::string, std::unique_ptr<FontMetrics>> fonts;
  std::unique_ptr<FontMetrics>& font = fonts[language];
  if (!font) {
    font = std::make_unique<FontMetrics>();
    std::string error;
    EXPECT_TRUE(font->Load(FontMetrics::PathsFor(SQUISH_RUN_ASSETS, language), error)) << error;
  }
  return *font;
}

// Every language the game has a table for.
std::vector<std::string> Languages() { return JsonLocalisation::Languages(SQUISH_RUN_ASSETS "/locale"); }

// "pt-BR" names its test pt_BR.
std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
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
    const TextLines laid = LayOutText(Font(GetParam()), *t, r->rectSize());
    EXPECT_TRUE(laid.fits) << what << " needs " << laid.size.x << " x " << laid.size.y << " at size "
                           << laid.fontSize << " in a box of " << r->rectSize().x << " x " << r->rectSize().y;
    EXPECT_GE(laid.fontSize * t->object()->lossyScale().y, smallest) << what << ": " << smallest / 2.0f
                                                                      << " pixels at least on a 540 x 960 screen";
    if (!t->wrap) {
      EXPECT_EQ(laid.lines.size(), size_t(std::count(t->text.begin(), t->text.end(), '\n')) + 1) << what << ": its own lines only";
    }
    // The shop's pages beside the one on show, and its parts that slide in, stand off screen.
    if (!t->object()->IsChildOf(shop)) CheckInside(CanvasBox(r), what);
    CheckOnItsPicture(t, DrawnBox(t, laid), what);
  }
  // Where the letters are drawn in the label's box, as the renderer aligns them.
  static Box DrawnBox(const Text* t, const TextLines& laid) {
    const RectTransform* r = t->rectTransform();
    const Vec2 lo = r->rectMin(), hi = r->rectMax(), size = laid.size;
    const int column = int(t->alignment) % 3, row = int(t->alignment) / 3;
    const float x0 = column == 0 ? lo.x : column == 1 ? (lo.x + hi.x - size.x) * 0.5f : hi.x - size.x;
    const float top = row == 0 ? hi.y : row == 1 ? (lo.y + hi.y + size.y) * 0.5f : lo.y + size.y;
    const Mat4 m = r->LocalToCanvas();
    const Vec2 a(m * Vec4(x0, top - size.y, 0.0f, 1.0f)), b(m * Vec4(x0 + size.x, top, 0.0f, 1.0f));
    return {glm::min(a, b), glm::max(a, b)};
  }
  // A caption stays on the picture it is drawn over (its button, the backdrop behind it) and clear
  // of the icons beside it: a box may be larger than what is drawn under it.
  void CheckOnItsPicture(const Text* t, const Box& drawn, const std::string& what) {
    const SceneObject* label = t->object();
    const SceneObject* parent = label->parent();
    if (!parent) return;
    const RectTransform* own = t->rectTransform();
    const Box box = CanvasBox(own);
    const Vec2 middle = (box.lo + box.hi) * 0.5f;
    std::vector<const SceneObject*> pictures = {parent};
    for (const SceneObject* sibling : parent->children())
      if (sibling != label) pictures.push_back(sibling);
    constexpr float SLACK = 1.0f;
    for (const SceneObject* o : pictures) {
      const Image* image = o->GetComponent<Image>();
      const RectTransform* r = o->GetComponent<RectTransform>();
      if (!image || !r || !image->enabled() || image->color.a < 0.05f) continue;
      const Box b = CanvasBox(r);
      const bool behind = b.lo.x <= middle.x && middle.x <= b.hi.x && b.lo.y <= middle.y && middle.y <= b.hi.y;
      if (behind) {
        // Letters up against a button's edge look cut off: a little room on either side.
        const float margin = 0.05f * std::min(b.hi.x - b.lo.x, b.hi.y - b.lo.y);
        EXPECT_TRUE(drawn.lo.x >= b.lo.x + margin && drawn.hi.x <= b.hi.x - margin && drawn.lo.y >= b.lo.y - SLACK &&
                    drawn.hi.y <= b.hi.y + SLACK)
            << what << " is drawn from " << drawn.lo.x << ", " << drawn.lo.y << " to " << drawn.hi.x << ", "
            << drawn.hi.y << ", past " << o->name << " behind it (" << b.lo.x << ", " << b.lo.y << " to " << b.hi.x
            << ", " << b.hi.y << ")";
      } else {
        const Box icon{b.lo + SLACK, b.hi - SLACK};
        EXPECT_FALSE(drawn.Overlaps(icon)) << what << " is drawn over " << o->name << " beside it (x " << drawn.lo.x
                                        << " to " << drawn.hi.x << " against " << b.lo.x << " to " << b.hi.x << ")";
      }
    }
  }
  const SceneObject* shop = nullptr;
  // The notice over a save in use is a strip of small print above the banner.
  float smallest = 40.0f;
};

TEST_P(LayoutTest, CaptionsFitTheirBoxesInEveryLanguage) {
  std::vector<std::string> errors;
  game = CreateHeadlessGame({}, errors);
  ASSERT_TRUE(game);
  world().services().localisation =
      std::make_unique<JsonLocalisation>(SQUISH_RUN_ASSETS "/locale", GetParam(), world().log());
  ASSERT_EQ(world().services().localisation->language(), GetParam());
  // The page's and the window's overlays: the adverts and the strip over a save in use.
  auto overlay = std::make_unique<OverlayAds>(AdSettings{}, false);
  OverlayAds* ads = overlay.get();
  world().services().ads = std::move(overlay);
  ads->Attach(world());
  SaveInUseNotice::Show(world());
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
  screens.insert(screens.end(), {"Shop Canvas", OverlayAds::CANVAS_NAME, SaveInUseNotice::CANVAS_NAME});
  for (const char* name : screens) {
    SceneObject* root = nullptr;
    for (SceneObject* r : world().roots())
      if (r->name == name) root = r;
    ASSERT_NE(root, nullptr) << name;
    if (std::string(name) == "Shop Canvas") shop = root;
    smallest = std::string(name) == SaveInUseNotice::CANVAS_NAME ? 30.0f : 40.0f;
    std::vector<Text*> labels;
    root->GetComponentsInChildren(labels, true);
    for (Text* t : labels)
      if (!t->text.empty()) CheckFits(t);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest, ::testing::ValuesIn(Languages()), TestName);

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
