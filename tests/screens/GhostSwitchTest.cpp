// The settings screen's GHOST switch: on by default without a word in the store, written under
// its own key when flipped, shown again from the store at the next launch, clicking as the other
// switches do, and laid out below them inside the panel.
#include "ScreensFixture.h"

#include "platform/storage/MemoryKeyValueStore.h"
#include "platform/services/HeadlessServices.h"
#include "runners/GhostRunner.h"

namespace {

// These tests flip the settings screen's ghost switch and follow the choice through the store, the
// click sound, a relaunch and the layout. The switch is inverted: isOn() true goes with a stored 0
// and a hidden ghost, false with a stored 1 or no key and a shown one. The sound and write logs
// add up over a test, so they are cleared just before the action whose effect is counted.
struct GhostSwitchTest : ScreensTest {
  SettingsController* s() { return ui->settingsController; }
  void Open() {
    Press("Settings Button Container");
    Step(0.6f);
  }
  int Clicks() { return audio().PlayCount("toggle"); }
};

TEST_F(GhostSwitchTest, AFreshInstallShowsTheGhostOnAndStoresNothingForAnySwitch) {
  Launch();
  ASSERT_NE(s()->ghostToggle, nullptr);
  EXPECT_FALSE(s()->ghostToggle->isOn()) << "off means the ghost is shown, as a switch on means its feature off";
  EXPECT_TRUE(GhostRunner::Enabled(store()));
  // HasKey tells a missing key from a stored default, which reading the value could not.
  for (const char* key : {"isHaptic", "isSound", "isMusic", GhostRunner::IS_GHOST})
    EXPECT_FALSE(store().HasKey(key)) << key;
  for (Toggle* t : {s()->hapticToggle, s()->soundToggle, s()->musicToggle})
    EXPECT_TRUE(t->isOn()) << "haptics, sound and music stay off on a fresh install";
}

TEST_F(GhostSwitchTest, FlippingItStoresItsOwnKeyAndClicksOnlyWithSoundOn) {
  Launch();
  Open();
  EXPECT_EQ(s()->ghostText->text, "GHOST");
  audio().Clear();
  auto* writes = GetMemoryStore(world());
  writes->ClearWrites();
  s()->ghostToggle->Click();
  EXPECT_TRUE(s()->ghostToggle->isOn());
  // The fallback of -1 keeps a missing key from passing as the stored 0.
  EXPECT_EQ(store().GetInt(GhostRunner::IS_GHOST, -1), 0);
  EXPECT_FALSE(GhostRunner::Enabled(store()));
  EXPECT_EQ(Clicks(), 0) << "sound is off";
  ASSERT_EQ(writes->writes().size(), 1u) << "its own key alone";
  EXPECT_EQ(writes->writes()[0].first, GhostRunner::IS_GHOST);
  EXPECT_FALSE(g->isHaptic || g->isSound || g->isMusic) << "the other flags are left as they were";
  s()->soundToggle->Click();
  // Turning sound on comes first, and clearing afterwards leaves only the ghost switch's own click
  // to be counted.
  audio().Clear();
  s()->ghostToggle->Click();
  EXPECT_EQ(store().GetInt(GhostRunner::IS_GHOST, -1), 1);
  EXPECT_EQ(Clicks(), 1) << "with sound on the switch clicks";
  // Refreshing the switches while the screen closes stores nothing and makes no sound.
  ui->CloseSettings();
  audio().Clear();
  writes->ClearWrites();
  ui->BackgroundInit(Color::White(), Color(0.2f, 0.3f, 0.4f, 1.0f), false);
  EXPECT_TRUE(writes->writes().empty());
  EXPECT_EQ(Clicks(), 0);
  EXPECT_EQ(s()->ghostToggleBackground->color, Color(0.2f, 0.3f, 0.4f, 1.0f)) << "tinted like the others";
}

TEST_F(GhostSwitchTest, TheStoredChoiceIsShownAtTheNextLaunch) {
  Launch(0, [](KeyValueStore& st) { st.SetInt(GhostRunner::IS_GHOST, 0); });
  EXPECT_TRUE(s()->ghostToggle->isOn());
  // Showing the stored choice must not write it back flipped.
  EXPECT_EQ(store().GetInt(GhostRunner::IS_GHOST, -1), 0);
  Launch(0, [](KeyValueStore& st) { st.SetInt(GhostRunner::IS_GHOST, 1); });
  EXPECT_FALSE(s()->ghostToggle->isOn());
}

TEST_F(GhostSwitchTest, ItsRowComesAndGoesWithTheOthersBelowThemInsideThePanel) {
  Launch();
  Open();
  Step(0.3f);
  EXPECT_FLOAT_EQ(s()->ghostGroup->alpha(), 1.0f);
  auto box = [](const Component* c) { return CanvasBox(c->object()->GetComponent<RectTransform>()); };
  const Box panel = box(s()->settingsContainer);
  const Box close = box(s()->closeButtonSettings);
  const Box title = box(s()->settingsText);
  std::vector<Box> rows;
  // The list runs from top to bottom, because the loop below compares each row with the one before
  // it.
  for (const CanvasGroup* row : {s()->hapticGroup, s()->soundGroup, s()->musicGroup, s()->ghostGroup, s()->removeAdsGroup})
    rows.push_back(box(row));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_GE(rows[i].lo.y, panel.lo.y);
    EXPECT_LE(rows[i].hi.y, panel.hi.y);
    if (i > 0) {
      // The two margins of 1 let neighbouring rows overlap by less than 2 units. If the row above
      // ends at 100, a top edge of 101.9 passes (100.9 < 101) and 102 fails.
      EXPECT_LT(rows[i].hi.y - 1.0f, rows[i - 1].lo.y + 1.0f) << "each row below the one before";
    }
  }
  EXPECT_FALSE(panel.Overlaps(close));
  // The gap is measured from the panel's bottom edge down to the button's top edge, so a panel
  // that grew without moving the button would fail here.
  EXPECT_NEAR(panel.lo.y - close.hi.y, 20.0f, 0.5f) << "the panel still ends 20 above the close button";
  EXPECT_FALSE(panel.Overlaps(title));
  ui->CloseSettings();
  Step(0.35f);
  EXPECT_FLOAT_EQ(s()->ghostGroup->alpha(), 0.0f);
}

}  // namespace
