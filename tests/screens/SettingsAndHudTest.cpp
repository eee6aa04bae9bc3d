/*
 * Runs a headless game to check the settings panel, two stand-alone toggle buttons and the run
 * HUD. A test launches a game, presses buttons or calls the UI and game controllers directly,
 * steps simulated time, then reads back switches, stored values, recorded sounds or fill amounts.
 * Launch replaces the game and the shared g and ui pointers, so anything fetched from an earlier
 * launch must be looked up again. Checks that follow an animation depend on the Step before them
 * being long enough for it to finish, or short enough to catch it midway.
 */
#include "ScreensFixture.h"

#include "platform/storage/MemorySettingsCache.h"
#include "platform/ui/RectTransform.h"
#include "screens/AudioToggleButton.h"
#include "screens/VibrationToggleButton.h"

namespace {

// ---- settings --------------------------------------------------------------------------------

struct SettingsTest : ScreensTest {
  SettingsController* s() { return ui->settingsController; }
  // Needs the settings button to be active. An ASSERT failing inside Press returns from Press
  // alone, so the step below still runs and the calling test carries on.
  void Open() {
    Press("Settings Button Container");
    Step(0.6f);
  }
  // The count restarts at audio().Clear(), so tests clear after opening or closing the panel to
  // leave out whatever that played.
  int Clicks() { return audio().PlayCount("toggle"); }
};

// Switch and flag are opposites: isOn() true goes with a flag of 0 or a missing key. With no keys
// stored, all three switches therefore read on.
TEST_F(SettingsTest, FreshInstallWritesNoSwitchAndShowsEveryFeatureOff) {
  Launch();
  for (const char* key : {"isHaptic", "isSound", "isMusic"}) EXPECT_FALSE(store().HasKey(key)) << key;
  for (Toggle* t : {s()->hapticToggle, s()->soundToggle, s()->musicToggle})
    EXPECT_TRUE(t->isOn()) << "a switch that is on means its feature is off";
}

// The order of the clicks matters, because a click is heard according to the sound flag after the
// change. Haptic first gives 0, sound on gives 1, music gives 2, and sound off leaves it at 2.
TEST_F(SettingsTest, SwitchesWriteTheirFlagsAtOnceAndClickOnlyWithTheNewSound) {
  Launch();
  Open();
  audio().Clear();
  s()->hapticToggle->Click();
  EXPECT_TRUE(g->isHaptic);
  EXPECT_EQ(store().GetInt("isHaptic", -1), 1);
  EXPECT_EQ(Clicks(), 0) << "sound is off";
  s()->soundToggle->Click();
  EXPECT_TRUE(g->isSound);
  EXPECT_EQ(store().GetInt("isSound", -1), 1);
  // ASSERT rather than EXPECT, since back() on an empty list of played sounds would be undefined.
  ASSERT_EQ(Clicks(), 1) << "switching sound on clicks with the new setting";
  EXPECT_FLOAT_EQ(audio().played().back().volume, 1.0f);
  s()->musicToggle->Click();
  EXPECT_TRUE(g->isMusic);
  EXPECT_EQ(store().GetInt("isMusic", -1), 1);
  EXPECT_EQ(Clicks(), 2);
  EXPECT_EQ(audio().musicStarts(), 0) << "music follows the switch at the next launch";
  s()->soundToggle->Click();
  EXPECT_FALSE(g->isSound);
  EXPECT_EQ(store().GetInt("isSound", -1), 0);
  EXPECT_EQ(Clicks(), 2) << "switching sound off is silent";
  s()->hapticToggle->Click();
  EXPECT_FALSE(g->isHaptic);
  EXPECT_EQ(store().GetInt("isHaptic", -1), 0);
}

TEST_F(SettingsTest, ClosedScreenShowsStoredFlagsSilently) {
  // The flags are stored before the first frame, so start-up can read them. A stored 1 turns its
  // switch off, while music, which has no key, keeps its switch on.
  Launch(0, [](KeyValueStore& st) {
    st.SetInt("isSound", 1);
    st.SetInt("isHaptic", 1);
  });
  EXPECT_FALSE(s()->soundToggle->isOn()) << "the stored flags reach the switches at start-up";
  EXPECT_FALSE(s()->hapticToggle->isOn());
  EXPECT_TRUE(s()->musicToggle->isOn());
  audio().Clear();
  auto* mem = GetMemoryStore(world());
  // Start-up writes are dropped here so that the list checked below holds just what the colour
  // change causes.
  mem->ClearWrites();
  // A flag changed behind the screen's back: the next colour change shows it and stores it again.
  g->isMusic = true;
  ui->BackgroundInit(Color::White(), Color(0.2f, 0.3f, 0.4f, 1.0f), false);
  EXPECT_FALSE(s()->musicToggle->isOn());
  EXPECT_EQ(store().GetInt("isMusic", -1), 1);
  EXPECT_EQ(Clicks(), 0) << "a closed screen makes no sound, sound switch on or not";
  // One write, not three: the sound and haptic switches already matched their flags, so only the
  // music switch changed and stored its value.
  ASSERT_EQ(mem->writes().size(), 1u);
  EXPECT_EQ(mem->writes()[0].first, "isMusic");
  EXPECT_EQ(s()->musicToggleBackground->color, Color(0.2f, 0.3f, 0.4f, 1.0f));
  // The closing animation clears isOpening at once, so a switch flipped while it runs is silent.
  Open();
  ui->CloseSettings();
  audio().Clear();
  // Sound is still on from the stored flag, so the silence comes from the closing panel and not
  // from the sound switch. The haptic flag was 1, so this really is a change.
  s()->hapticToggle->SetIsOn(true);
  EXPECT_FALSE(g->isHaptic);
  EXPECT_EQ(Clicks(), 0);
}

// Panel and close button travel the same 1500 units: 0 to -1500 for the container, -420 to -1920
// for the button. Opening is checked after 0.85 s in total, closing after 0.35 s.
TEST_F(SettingsTest, PanelRisesToItsPlaceAndLeavesBelowTheScreen) {
  Launch();
  auto y = [](Image* i) { return i->object()->localPosition().y; };
  EXPECT_FLOAT_EQ(y(s()->settingsContainer), SettingsController::CONTAINER_CLOSED.y);
  Press("Settings Button Container");
  Step(0.15f);
  EXPECT_FLOAT_EQ(s()->settingsText->color.a, 0.0f) << "the title is hidden at once";
  Step(0.7f);
  EXPECT_NEAR(y(s()->settingsContainer), 0.0f, 0.01f);
  EXPECT_NEAR(y(s()->closeButtonSettings), -420.0f, 0.01f);
  EXPECT_FLOAT_EQ(s()->hapticGroup->alpha(), 1.0f);
  EXPECT_FLOAT_EQ(s()->removeAdsGroup->alpha(), 1.0f);
  EXPECT_FLOAT_EQ(s()->settingsText->color.a, 1.0f);
  ui->CloseSettings();
  Step(0.35f);
  EXPECT_NEAR(y(s()->settingsContainer), -1500.0f, 0.01f);
  EXPECT_NEAR(y(s()->closeButtonSettings), -1920.0f, 0.01f);
  EXPECT_FLOAT_EQ(s()->soundGroup->alpha(), 0.0f);
}

TEST_F(ScreensTest, StandAloneAudioToggleCyclesThroughTheVolumes) {
  struct Case {
    float music, sound;
    AudioToggleButton::State start;
  };
  // Music at 1 gives SoundsOn even with sound at 0, and half volumes count as AudioOff. AudioOff
  // must stay the last case, because the presses after the loop continue from the game it leaves.
  const Case cases[] = {{1.0f, 0.0f, AudioToggleButton::State::SoundsOn},
                        {0.0f, 1.0f, AudioToggleButton::State::MusicOff},
                        {0.5f, 0.5f, AudioToggleButton::State::AudioOff}};
  for (const Case& c : cases) {
    Launch();
    audio().SetMusicVolume(c.music);
    audio().SetSoundVolume(c.sound);
    auto* button = world().Find("Audio Toggle Button")->GetComponent<AudioToggleButton>();
    // Called by hand because the volumes were set after Launch had already stepped the first
    // frame.
    button->Start();
    EXPECT_EQ(button->state, c.start);
  }
  auto* button = world().Find("Audio Toggle Button")->GetComponent<AudioToggleButton>();
  Press("Audio Toggle Button");  // AudioOff -> SoundsOn
  EXPECT_EQ(button->state, AudioToggleButton::State::SoundsOn);
  EXPECT_EQ(audio().GetMusicVolume(), 1.0f);
  EXPECT_EQ(audio().GetSoundVolume(), 1.0f);
  EXPECT_EQ(button->graphic->picture, button->soundsOnIcon);
  Press("Audio Toggle Button");
  EXPECT_EQ(button->state, AudioToggleButton::State::MusicOff);
  EXPECT_EQ(audio().GetMusicVolume(), 0.0f);
  EXPECT_EQ(audio().GetSoundVolume(), 1.0f);
  Press("Audio Toggle Button");
  EXPECT_EQ(button->state, AudioToggleButton::State::AudioOff);
  EXPECT_EQ(audio().GetSoundVolume(), 0.0f);
  EXPECT_EQ(button->graphic->color, button->disableColor);
}

TEST_F(ScreensTest, StandAloneVibrationToggleKeepsItsOwnSetting) {
  Launch();
  auto* button = world().Find("Vibration Toggle Button")->GetComponent<VibrationToggleButton>();
  EXPECT_FALSE(button->isActive) << "no stored value reads as off";
  Press("Vibration Toggle Button");
  EXPECT_TRUE(button->isActive);
  EXPECT_TRUE(world().services().settings->GetBool("vibration"));
  EXPECT_EQ(button->graphic->color, button->activeColor);
  Press("Vibration Toggle Button");
  // The fallback of true makes this check meaningful: a missing key would read as true, so false
  // proves that the second press stored it.
  EXPECT_FALSE(world().services().settings->GetBool("vibration", true));
  EXPECT_FALSE(g->isHaptic) << "the game's haptics follow their own switch";
}

// ---- HUD -------------------------------------------------------------------------------------

struct HudTest : ScreensTest {
  GameCanvasController* hud() { return ui->gameCanvasController; }
  float Fill() { return hud()->turboImage->fillAmount(); }
};

// The player marker sits at x = -200 + 400 * percent, so 0.25 gives -100.
TEST_F(HudTest, MarkersRunFourHundredUnitsAlongTheBar) {
  Launch();
  StartRun();
  struct Case {
    float percent, x;
  };
  for (Case c : {Case{0.0f, -200.0f}, Case{0.5f, 0.0f}, Case{1.0f, 200.0f}, Case{0.25f, -100.0f}}) {
    g->UpdatePlayerPosition(c.percent);
    EXPECT_FLOAT_EQ(hud()->playerIndicator->localPosition().x, c.x) << c.percent;
    EXPECT_FLOAT_EQ(hud()->playerIndicator->localPosition().y, -50.0f);
  }
  g->catchedBait = true;
  g->UpdateBaitPosition(0.3f);
  // The position passed in is ignored once the bait is caught: 0.3 would give -80, while -40200 is
  // what the same formula yields for a percent of -100.
  EXPECT_FLOAT_EQ(hud()->baitIndicator->localPosition().x, -40200.0f) << "a caught bait leaves the bar";
}

TEST_F(HudTest, TurboFillsAtOneBarPerSecondAndShowsTheBar) {
  Launch();
  StartRun();
  EXPECT_FLOAT_EQ(hud()->turboBar->alpha(), 0.0f) << "every run starts with the turbo bar hidden";
  ui->SetTurboLevel(1.0f);
  Step(0.5f);
  // The fill moves 1.0 per second both ways: 0.5 after 0.5 s and full by 1.1 s, then 0.45 left
  // 0.55 s into the drop. The bar's fade is shorter, so it is already invisible while the fill
  // still runs down.
  EXPECT_NEAR(Fill(), 0.5f, 0.03f);
  EXPECT_FLOAT_EQ(hud()->turboBar->alpha(), 1.0f);
  Step(0.6f);
  EXPECT_FLOAT_EQ(Fill(), 1.0f);
  // Dropping to zero fades the bar out while the fill runs down.
  ui->SetTurboLevel(0.0f);
  Step(0.55f);
  EXPECT_FLOAT_EQ(hud()->turboBar->alpha(), 0.0f);
  EXPECT_NEAR(Fill(), 0.45f, 0.03f);
  Step(0.5f);
  EXPECT_FLOAT_EQ(Fill(), 0.0f);
  // From an empty bar even a zero level shows the bar.
  ui->SetTurboLevel(0.0f);
  Step(0.55f);
  EXPECT_FLOAT_EQ(hud()->turboBar->alpha(), 1.0f);
}

TEST_F(HudTest, QuickTurboChangesEndOnTheLatestLevel) {
  Launch();
  StartRun();
  ui->SetTurboLevel(0.6f);
  Step(0.1f);
  ui->SetTurboLevel(0.0f);  // a wall hit right after charging
  Step(1.0f);
  EXPECT_FLOAT_EQ(Fill(), 0.0f) << "a fill still running follows the latest target";
  ui->SetTurboLevel(0.2f);
  // No time passes between these two calls, so the second must replace the first target; otherwise
  // the fill would stop at 0.2.
  ui->SetTurboLevel(0.4f);
  Step(1.0f);
  EXPECT_FLOAT_EQ(Fill(), 0.4f);
}

TEST_F(HudTest, GemRushShowsItsCounterInsteadOfTheBars) {
  Launch();
  int rush = FirstLevelOf(Level::LevelType::GEM_RUSH);
  // The first launch exists to search the level database, which needs a built game. This one
  // replaces it, so hud() is read afresh afterwards.
  Launch(rush);
  // Copied by value, so that a later change to the picture would show up in the comparison.
  std::string before = hud()->baitImage->overridePicture;
  StartRun();
  EXPECT_TRUE(Up(hud()->gemRushBar));
  EXPECT_FALSE(Up(hud()->playerBar));
  EXPECT_FALSE(Up(hud()->turboBar));
  EXPECT_EQ(hud()->baitImage->overridePicture, before);
  EXPECT_EQ(hud()->gemRushText->text, "0/" + std::to_string(g->GemsInLevel()));
  // A bait chase brings the bars back with the level's bait on its marker.
  g->NextLevel(false);
  StartRun();
  EXPECT_FALSE(Up(hud()->gemRushBar));
  EXPECT_TRUE(Up(hud()->playerBar));
  EXPECT_TRUE(Up(hud()->turboBar));
  // Holds as long as the level after the first gem rush is a bait chase, since NextLevel moved on
  // to it.
  EXPECT_EQ(hud()->baitImage->overridePicture, g->GetBait()->texture);
}

}  // namespace
