/*
 * Runs a headless game through its screen changes and checks which canvas is up at which moment,
 * what the captions, colours and gradient texture hold, and which object a press lands on. A test
 * launches a level through the fixture, starts a transition, then steps time to just before and
 * just after the moment something should change. The steps of a test add up, so changing one
 * shifts the checks after it. Sounds are counted from the last Clear(), which therefore comes
 * right before the action under test.
 */
#include "ScreensFixture.h"

#include <algorithm>

#include "platform/ui/RectTransform.h"
#include "platform/ui/UIInput.h"
#include "scene/ScreensScene.h"

namespace {

// The layer's opacity is held by a CanvasGroup on the image's own object, so a fade has to be read
// there and not from the image's colour.
CanvasGroup* LayerGroup(UIController* ui) { return ui->uiBackgroundImage->object()->GetComponent<CanvasGroup>(); }

// ---- the finish sequence and the result screen it opens -------------------------------------

struct FinishCase {
  // The test plays the first level of this kind and stops early when the content has none.
  Level::LevelType type;
  // The ActiveScreen() name expected after the HUD has faded. It doubles as the test's name
  // suffix, so it must be unique and made of letters, digits or underscores.
  const char* screen;
};

// Runs the same body for both level kinds, which ties them to one timing: a delay changed for one
// kind alone fails here.
struct FinishSequenceTest : ScreensTest, ::testing::WithParamInterface<FinishCase> {};

TEST_P(FinishSequenceTest, ResultScreenComesOneAndAHalfSecondsAfterTheFinish) {
  // The game is launched twice: first so that one exists when the level is looked up, then on the
  // level found, with sound switched on in the store.
  Launch();
  int level = FirstLevelOf(GetParam().type);
  // A negative index means no such level; the assert keeps it from reaching Launch.
  ASSERT_GE(level, 0);
  Launch(level, [](KeyValueStore& s) { s.SetInt("isSound", 1); });
  StartRun();
  // Drops the sounds of the launch and the run's start, so the counts below belong to the finish.
  audio().Clear();
  g->Finish();
  // Each moment is bracketed 0.05 s to either side: 0.45 and 0.55 s for the sound, 0.95 and 1.05 s
  // for the layer, 1.45 and 1.55 s for the result screen.
  Step(0.45f);
  EXPECT_EQ(audio().PlayCount("finish"), 0) << "the finish sound waits half a second";
  Step(0.1f);  // 0.55 s
  // An assert, because back() on an empty list would be undefined. back() is the latest sound of
  // whatever name, so the volume and pitch checks also need nothing to have played after the
  // finish sound.
  ASSERT_EQ(audio().PlayCount("finish"), 1);
  EXPECT_FLOAT_EQ(audio().played().back().volume, 1.3f);
  EXPECT_FLOAT_EQ(audio().played().back().pitch, 1.0f);
  Step(0.4f);  // 0.95 s
  EXPECT_FALSE(Up(ui->uiBackgroundImage)) << "the background layer comes after a second";
  Step(0.1f);  // 1.05 s
  EXPECT_TRUE(Up(ui->uiBackgroundImage));
  EXPECT_EQ(ui->ActiveScreen(), "game") << "the HUD is still fading";
  Step(0.4f);  // 1.45 s
  EXPECT_EQ(ui->ActiveScreen(), "game");
  // Still partly visible 0.05 s before the switch: the result screen waits for the HUD's fade to
  // end.
  EXPECT_GT(ui->gameCanvas->alpha(), 0.0f);
  Step(0.1f);  // 1.55 s
  EXPECT_EQ(ui->ActiveScreen(), GetParam().screen);
  EXPECT_FALSE(Up(ui->gameCanvas));
  // The layer came up after 1 s, so it has about half a second to reach full opacity.
  EXPECT_FLOAT_EQ(LayerGroup(ui)->alpha(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(BothLevelKinds, FinishSequenceTest,
                         ::testing::Values(FinishCase{Level::LevelType::JELLY_RUSH, "levelComplete"},
                                           FinishCase{Level::LevelType::GEM_RUSH, "gemRushComplete"}),
                         [](const auto& info) { return std::string(info.param.screen); });

TEST_F(ScreensTest, FinishSequenceWithSoundOffIsSilentButKeepsItsTiming) {
  Launch();
  StartRun();
  audio().Clear();
  g->Finish();
  // The same 1.45 and 1.55 s bracket as with sound on: leaving out the sound must not shorten the
  // wait.
  Step(1.45f);
  EXPECT_EQ(ui->ActiveScreen(), "game");
  Step(0.1f);
  EXPECT_EQ(ui->ActiveScreen(), "levelComplete");
  EXPECT_EQ(audio().PlayCount("finish"), 0);
}

// ---- start screen and HUD switching ----------------------------------------------------------

TEST_F(ScreensTest, PlayBringsTheHudUpOnlyAfterTheStartScreenFadedOut) {
  Launch();
  EXPECT_EQ(ui->ActiveScreen(), "start");
  // Declared before Play because the callback captures it by reference and runs in a later Step.
  int calls = 0;
  ui->Play([&] { ++calls; });
  Step(0.45f);
  // The callback belongs to the end of the half-second fade; at 0.45 s neither it nor the HUD has
  // come.
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(Up(ui->startCanvas));
  EXPECT_FALSE(Up(ui->gameCanvas));
  Step(0.1f);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(Up(ui->startCanvas));
  EXPECT_TRUE(Up(ui->gameCanvas)) << "the HUD is active when the callback runs";
  // A revive calls Play with the start screen already hidden: the HUD still waits the fade.
  ui->GameOver();
  // Longer than the HUD's half-second fade, so the second Play begins with both the start screen
  // and the HUD down.
  Step(0.6f);
  EXPECT_FALSE(Up(ui->gameCanvas));
  ui->Play([&] { ++calls; });
  Step(0.45f);
  // Still 1 from the first Play: having nothing left to fade does not bring the callback forward.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(Up(ui->gameCanvas));
  Step(0.1f);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(Up(ui->gameCanvas));
}

TEST_F(ScreensTest, LevelSetUpShowsTheStartScreenAgainAndTheHintLoopsAfterTheFadeIn) {
  Launch();
  StartRun();
  Step(1.0f);  // the hint's last tweens, begun before the run, are over
  g->NextLevel(false);
  EXPECT_EQ(ui->ActiveScreen(), "start");
  EXPECT_FALSE(Up(ui->gameCanvas));
  EXPECT_EQ(ui->uiBackgroundImage->color, Color::White());
  StartController* start = ui->startController;
  // A marker size that neither pose uses: if a hint tween ran during the fade-in, it would move
  // the size away from 1 by 1.
  start->handBackgroung->size = {1, 1};
  Step(0.45f);
  EXPECT_EQ(start->handBackgroung->size, Vec2(1, 1)) << "no hint while the screen fades in";
  // Now 1.05 s after the level set-up: 0.5 s of fade plus 0.5 s of tween, with 0.05 s to spare.
  // The next four checks are pose A.
  Step(0.6f);  // fade-in done, pose A tweened over 0.5 s
  EXPECT_NEAR(start->handBackgroung->size.x, 250.0f, 0.01f);
  EXPECT_NEAR(start->handBackgroung->size.y, 220.0f, 0.01f);
  EXPECT_NEAR(start->handImage->localPosition().y, -50.0f, 0.01f);
  EXPECT_NEAR(start->handLine->localScale().x, 0.5f, 1e-4f);
  // At 2.05 s the hint has gone on to its second pose: the background grows from 220 to 340 high
  // and the line from half to full length.
  Step(1.0f);  // pose B
  EXPECT_NEAR(start->handBackgroung->size.y, 340.0f, 0.01f);
  EXPECT_NEAR(start->handTopArrow->localPosition().y, 140.0f, 0.01f);
  EXPECT_NEAR(start->handLine->localScale().x, 1.0f, 1e-4f);
}

TEST_F(ScreensTest, GameOverOpensTheReviveOfferAfterTheHudFaded) {
  Launch();
  StartRun();
  // Goes through the game controller, unlike the revive test above, which calls the UI directly;
  // the UI must follow with the same half-second fade.
  g->GameOver();
  Step(0.45f);
  EXPECT_EQ(ui->ActiveScreen(), "game");
  Step(0.1f);
  EXPECT_EQ(ui->ActiveScreen(), "levelFailed");
  EXPECT_TRUE(Up(ui->levelFailedController->revive));
  EXPECT_TRUE(Up(ui->uiBackgroundImage));
}

// ---- colours, captions and the gradient ------------------------------------------------------

TEST_F(ScreensTest, BackgroundInitRecoloursTheStartScreenAndRewritesTheCounters) {
  // Level indices start at 0, so index 2 is captioned "LEVEL 3" below.
  Launch(2);
  Color start{0.1f, 0.2f, 0.3f, 1.0f}, end{0.9f, 0.5f, 0.1f, 1.0f};
  // Written straight to the field, without AddGems, so the counter can show 321 only if
  // BackgroundInit rewrites it.
  g->gemsCount = 321;
  ui->BackgroundInit(start, end, false);
  SceneObject* root = ui->startCanvas->object();
  // Shadows take the start colour, outlines and texts the end colour. Both buttons share child
  // names, so one loop covers them.
  for (const char* c : {"Customize Button Container", "Settings Button Container"}) {
    EXPECT_EQ(root->Find(std::string(c) + "/Shadow")->GetComponent<Image>()->color, start) << c;
    EXPECT_EQ(root->Find(std::string(c) + "/Outline")->GetComponent<Image>()->color, end) << c;
    EXPECT_EQ(root->Find(std::string(c) + "/Text")->GetComponent<Text>()->color, end) << c;
  }
  EXPECT_EQ(root->Find("Hand Component/Text")->GetComponent<Text>()->color, end);
  EXPECT_EQ(ui->defaultCanvas->Find("Level Container/Text")->GetComponent<Text>()->text, "LEVEL 3");
  EXPECT_EQ(ui->defaultCanvas->Find("Gem Container/Text")->GetComponent<Text>()->text, "321");
  EXPECT_EQ(ui->gradientStart, start);
  EXPECT_EQ(ui->gradientEnd, end);
  for (Toggle* t : {ui->settingsController->hapticToggle, ui->settingsController->soundToggle})
    EXPECT_EQ(t->object()->GetComponent<Image>()->color, end) << "the switches take the end colour";
}

TEST_F(ScreensTest, GradientTextureHasNineRowsAtEightyPercentWhateverTheAlphas) {
  Launch();
  // Opposite alphas, 1 and 0: if either leaked into the texture, its row would differ from the
  // fixed 0.8.
  Color a{0.2f, 0.4f, 0.6f, 1.0f}, b{1.0f, 0.0f, 0.2f, 0.0f};
  ui->InitTexture(a, b);
  // Refers to the texture held at this moment. BackgroundInit below puts another in its place, so
  // t cannot be used to read the new one.
  const Texture& t = *ui->backgroundTexture;
  ASSERT_EQ(t.width, 1);
  ASSERT_EQ(t.height, 9);
  EXPECT_EQ(t.wrap, TextureWrap::CLAMP);
  EXPECT_EQ(t.filter, TextureFilter::BILINEAR);
  EXPECT_EQ(t.GetPixel(0, 0), Color(0.2f, 0.4f, 0.6f, 0.8f)) << "row 0, the bottom, is the first colour";
  // Row 4 lies halfway between rows 0 and 8, so each channel is the mean of the two colours: red
  // (0.2 + 1.0) / 2 = 0.6, green 0.2, blue 0.4.
  EXPECT_EQ(t.GetPixel(0, 4), Color(0.6f, 0.2f, 0.4f, 0.8f));
  EXPECT_EQ(t.GetPixel(0, 8), Color(1.0f, 0.0f, 0.2f, 0.8f));
  EXPECT_EQ(ui->uiBackgroundImage->texture, ui->backgroundTexture);
  // Without `with` the new texture stays blank and the layer keeps the old one.
  TexturePtr shown = ui->uiBackgroundImage->texture;
  // Compared after the next call to show that the old texture was not repainted in place.
  uint64_t version = shown->version;
  ui->BackgroundInit(a, b, false);
  EXPECT_NE(ui->backgroundTexture, shown);
  EXPECT_EQ(ui->uiBackgroundImage->texture, shown);
  EXPECT_EQ(shown->version, version);
  ui->BackgroundInit(a, b, true);
  EXPECT_EQ(ui->uiBackgroundImage->texture, ui->backgroundTexture);
  EXPECT_EQ(ui->backgroundTexture->GetPixel(0, 8), Color(1.0f, 0.0f, 0.2f, 0.8f));
}

TEST_F(ScreensTest, LevelCaptionReadsTheGemRushNameOnAGemRushOnly) {
  Launch();
  int rush = FirstLevelOf(Level::LevelType::GEM_RUSH);
  ASSERT_GE(rush, 0);
  Launch(rush);
  EXPECT_EQ(ui->levelsText->text, "GEM RUSH");
  // BackgroundInit writes the numbered caption even on a gem rush: a rush at index 4 would read
  // "LEVEL 5".
  ui->BackgroundInit(Color::White(), Color::Black(), false);
  EXPECT_EQ(ui->defaultCanvas->Find("Level Container/Text")->GetComponent<Text>()->text,
            "LEVEL " + std::to_string(rush + 1));
  Launch(1);
  EXPECT_EQ(ui->levelsText->text, "LEVEL 2");
  // The counter must follow the gem count by itself, without another BackgroundInit.
  g->AddGems(5);
  EXPECT_EQ(ui->gemsText->text, std::to_string(g->gemsCount));
}

// ---- side screens ----------------------------------------------------------------------------

TEST_F(ScreensTest, SettingsOpenAndCloseFromTheStartScreen) {
  Launch(0, [](KeyValueStore& s) { s.SetInt("isSound", 1); });
  audio().Clear();
  Press("Settings Button Container");
  EXPECT_EQ(ui->ActiveScreen(), "settings");
  EXPECT_TRUE(g->settingsOpen);
  EXPECT_TRUE(ui->settingsController->isOpening);
  EXPECT_TRUE(Up(ui->uiBackgroundImage));
  EXPECT_FALSE(Up(ui->startCanvas));
  ASSERT_EQ(audio().PlayCount("button"), 1);
  EXPECT_FLOAT_EQ(audio().played().back().pitch, 1.2f);
  Step(1.0f);
  Press("Settings Close Button");
  EXPECT_FLOAT_EQ(audio().played().back().pitch, 1.0f) << "closing clicks lower";
  // This flag drops at the press, while the screen and settingsOpen change only when the 0.3 s
  // close animation has ended.
  EXPECT_FALSE(ui->settingsController->isOpening);
  Step(0.25f);
  EXPECT_EQ(ui->ActiveScreen(), "settings") << "the close animation runs 0.3 s";
  Step(0.1f);
  EXPECT_EQ(ui->ActiveScreen(), "start");
  EXPECT_FALSE(g->settingsOpen);
  EXPECT_FALSE(Up(ui->uiBackgroundImage));
  // The hint starts at once, without a fade.
  StartController* start = ui->startController;
  // About 0.6 s after the close ended: enough for the 0.5 s pose, too little if a half-second fade
  // came first.
  Step(0.55f);
  EXPECT_NEAR(start->handBackgroung->size.x, 250.0f, 0.01f);
}

TEST_F(ScreensTest, SideScreensWithSoundOffMakeNoSound) {
  Launch();
  audio().Clear();
  ui->OpenSettings();
  Step(1.0f);
  ui->CloseSettings();
  // Outlasts the 0.3 s close animation, so the shop opens from the start screen.
  Step(0.5f);
  ui->OpenShop();
  EXPECT_EQ(ui->ActiveScreen(), "shop");
  EXPECT_TRUE(g->shopOpen);
  // Closing through the UI controller switches screens at once, with no Step needed; the slide-out
  // belongs to ShopController::CloseShop.
  ui->CloseShop();
  EXPECT_EQ(ui->ActiveScreen(), "start");
  EXPECT_FALSE(g->shopOpen);
  EXPECT_EQ(audio().PlayCount("button"), 0);
}

TEST_F(ScreensTest, PressesOnTheStartScreenReachTheButtonsOrTheDragSurface) {
  Launch();
  Step(0.6f);
  UIInput input(world());
  input.SetScreenSize({540, 960});  // half the design size: one unit is half a pixel
  // Takes design units measured from the screen's centre and gives pixels: (-250, -640) becomes
  // (-125 + 270, -320 + 480) = (145, 160).
  auto at = [&](Vec2 units) { return input.Raycast(units * 0.5f + Vec2(270, 480)); };
  // The ray may hit a child of the button, so the parents are walked up to the root. A miss (null)
  // gives false.
  auto under = [](SceneObject* hit, const char* name) {
    for (SceneObject* o = hit; o; o = o->parent())
      if (o->name == name) return true;
    return false;
  };
  EXPECT_TRUE(under(at({-250, -640}), "Customize Button Container"));
  EXPECT_TRUE(under(at({250, -640}), "Settings Button Container"));
  for (Vec2 p : {Vec2(0, 0), Vec2(0, -100), Vec2(-400, 300), Vec2(400, -300), Vec2(0, 700)}) {
    SceneObject* hit = at(p);
    // Asserted because the next line reads the name through the pointer.
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name, ScreensScene::DRAG_SURFACE) << "decorations let drags through at " << p.x << "," << p.y;
  }
  StartRun();
  SceneObject* hit = at({0, 690});
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->name, ScreensScene::DRAG_SURFACE) << "the HUD lets drags through";
}

// ---- the driver's view -----------------------------------------------------------------------

TEST_F(ScreensTest, SnapshotListsTheActiveCanvasesAndTheirLabels) {
  Launch(4);
  Step(0.6f);
  // A snapshot is a copy of one moment, which is why it is taken again after StartRun.
  nlohmann::json s = ScreensScene::Snapshot(world());
  EXPECT_EQ(s["screen"], "start");
  std::vector<std::string> canvases = s["canvases"];
  EXPECT_NE(std::find(canvases.begin(), canvases.end(), "Start Canvas"), canvases.end());
  EXPECT_NE(std::find(canvases.begin(), canvases.end(), "Default Canvas"), canvases.end());
  EXPECT_EQ(std::find(canvases.begin(), canvases.end(), "Game Canvas"), canvases.end());
  // Many labels are called just "Text", so such a label is listed with its parent's name in front.
  EXPECT_EQ(s["texts"]["Level Container/Text"], "LEVEL 5");
  EXPECT_EQ(s["texts"]["Customize Button Container/Text"], "SKINS");
  EXPECT_EQ(s["texts"]["Hand Component/Text"], "SWIPE\nUP & DOWN");
  EXPECT_EQ(s["texts"]["Title"], "SQUISH RUN") << "a unique name stands alone";
  EXPECT_FALSE(s["texts"].contains("Turbo Text")) << "labels of hidden canvases are left out";
  StartRun();
  s = ScreensScene::Snapshot(world());
  EXPECT_EQ(s["screen"], "game");
  // The same label that was absent on the start screen, now listed because the HUD is active.
  EXPECT_EQ(s["texts"]["Turbo Text"], "TURBO");
}

}  // namespace
