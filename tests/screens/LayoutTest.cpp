// The screens must be readable and reachable on a 540 x 960 phone: every caption fits its box on
// one line per break at the renderer's font (DejaVu Sans Bold), nothing lies off the portrait
// design area, every button clears the advert banner, and no two buttons of one screen overlap.
#include "ScreensFixture.h"

#include <map>

#include "app/OverlayAds.h"
#include "platform/services/JsonLocalisation.h"
#include "platform/ui/RectTransform.h"

namespace {

// Advances of DejaVu Sans Bold per em.
float Advance(char32_t c) {
  static const std::map<char32_t, float> table = {
      {U' ', 0.348f}, {U'A', 0.774f}, {U'B', 0.762f}, {U'C', 0.734f}, {U'D', 0.830f}, {U'E', 0.683f},
      {U'F', 0.683f}, {U'G', 0.821f}, {U'H', 0.837f}, {U'I', 0.372f}, {U'J', 0.372f}, {U'K', 0.775f},
      {U'L', 0.637f}, {U'M', 0.995f}, {U'N', 0.837f}, {U'O', 0.850f}, {U'P', 0.733f}, {U'Q', 0.850f},
      {U'R', 0.770f}, {U'S', 0.720f}, {U'T', 0.682f}, {U'U', 0.812f}, {U'V', 0.774f}, {U'W', 1.103f},
      {U'X', 0.771f}, {U'Y', 0.724f}, {U'Z', 0.725f}, {U'a', 0.675f}, {U'b', 0.716f}, {U'c', 0.593f},
      {U'd', 0.716f}, {U'e', 0.678f}, {U'f', 0.435f}, {U'g', 0.716f}, {U'h', 0.712f}, {U'i', 0.343f},
      {U'j', 0.343f}, {U'k', 0.665f}, {U'l', 0.343f}, {U'm', 1.042f}, {U'n', 0.712f}, {U'o', 0.687f},
      {U'p', 0.716f}, {U'q', 0.716f}, {U'r', 0.493f}, {U's', 0.595f}, {U't', 0.478f}, {U'u', 0.712f},
      {U'v', 0.652f}, {U'w', 0.924f}, {U'x', 0.645f}, {U'y', 0.652f}, {U'z', 0.582f}, {U'&', 0.872f},
      {U'?', 0.580f}, {U'+', 0.838f}, {U'/', 0.365f}, {U'.', 0.380f}, {U',', 0.380f}, {U'!', 0.456f},
      {U':', 0.400f}, {U'-', 0.415f}, {U'Ä', 0.774f}, {U'Ö', 0.850f}, {U'Ü', 0.812f}, {U'ä', 0.675f},
      {U'ö', 0.687f}, {U'ü', 0.712f}, {U'ß', 0.719f}, {U'\'', 0.306f}};
  if (c >= U'0' && c <= U'9') return 0.696f;
  auto it = table.find(c);
  return it == table.end() ? 1.0f : it->second;  // unknown: as wide as the widest
}

std::vector<std::u32string> Lines(const std::string& utf8) {
  std::vector<std::u32string> lines(1);
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    char32_t c = b;
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (n > 1) c = b & (0xFF >> (n + 1));
    for (int k = 1; k < n && i + size_t(k) < utf8.size(); ++k) c = (c << 6) | (utf8[i + size_t(k)] & 0x3F);
    i += size_t(n);
    if (c == U'\n')
      lines.emplace_back();
    else
      lines.back().push_back(c);
  }
  return lines;
}

struct Box {
  Vec2 lo, hi;
  bool Overlaps(const Box& o) const { return lo.x < o.hi.x && o.lo.x < hi.x && lo.y < o.hi.y && o.lo.y < hi.y; }
};

Box CanvasBox(const RectTransform* r) {
  Mat4 m = r->LocalToCanvas();
  Vec2 a = r->rectMin(), b = r->rectMax();
  Box box{Vec2(1e9f), Vec2(-1e9f)};
  for (Vec2 p : {a, b, Vec2(a.x, b.y), Vec2(b.x, a.y)}) {
    Vec2 q(m * Vec4(p, 0.0f, 1.0f));
    box.lo = glm::min(box.lo, q);
    box.hi = glm::max(box.hi, q);
  }
  return box;
}

const char* const kScreens[] = {"Default Canvas", "Start Canvas",   "Game Canvas",    "Level Complete",
                                "Gem Rush Complete", "Level Failed", "Settings Canvas"};

struct LayoutTest : ScreensTest, ::testing::WithParamInterface<const char*> {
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
  // Every line of the label on one line of its box, all lines within its height.
  void CheckFits(const Text* t) {
    const RectTransform* r = t->rectTransform();
    ASSERT_NE(r, nullptr) << Path(t->object());
    std::string what = Path(t->object()) + " \"" + t->text + "\"";
    float scale = t->object()->lossyScale().y;
    EXPECT_GE(t->fontSize * scale, 40.0f) << what << ": 20 pixels at least on a 540 x 960 screen";
    std::vector<std::u32string> lines = Lines(t->text);
    for (const auto& line : lines) {
      float w = 0.0f;
      for (char32_t c : line) w += Advance(c) * t->fontSize;
      EXPECT_LE(w, r->rectSize().x) << what << " is too wide";
    }
    EXPECT_LE(float(lines.size()) * 1.17f * t->fontSize, r->rectSize().y + 1.0f) << what << " is too tall";
    CheckInside(CanvasBox(r), what);
  }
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

  for (const char* name : kScreens) {
    SceneObject* root = nullptr;
    for (SceneObject* r : world().roots())
      if (r->name == name) root = r;
    ASSERT_NE(root, nullptr) << name;
    std::vector<Text*> labels;
    root->GetComponentsInChildren(labels, true);
    for (Text* t : labels)
      if (!t->text.empty()) CheckFits(t);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest, ::testing::Values("en", "de"));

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
