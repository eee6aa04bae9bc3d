// The game away and back (a hidden page, a minimised window) and sound that waits for the
// player's first gesture, through the entry points a front end calls.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/Driver.h"
#include "game/GameController.h"
#include "platform/audio/AudioService.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/services/HeadlessServices.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/core/Time.h"
#include "platform/ui/UIInput.h"
#include "runners/PlayerController.h"

namespace {

// The default window: one canvas unit is one pixel, the canvas origin at the window's centre.
constexpr float WIDTH = 1080.0f, HEIGHT = 1920.0f;
Vec2 Px(float canvasX, float canvasY) { return {canvasX + WIDTH / 2, canvasY + HEIGHT / 2}; }
const Vec2 SETTINGS_BUTTON = Px(245, -640);
const Vec2 PLAY_AREA = Px(0, 300);

struct PauseTest : ::testing::Test {
  std::ostringstream out;
  Driver driver{HeadlessOptions{}, out};
  Game* game = nullptr;

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(driver.Launch(error)) << error;
    game = &driver.game();
    // Before the first frame, which reads the saved switches.
    ASSERT_TRUE(driver.Run(R"({"store": {"isSound": 1, "isMusic": 1}})", error)) << error;
    game->input().SetScreenSize({WIDTH, HEIGHT});
  }
  UIInput& input() { return game->input(); }
  HeadlessAudio& audio() { return *GetHeadlessAudio(game->world()); }
  PlayerController& player() { return *game->refs().player; }
  // The snapshot without what it counts since the last one (log lines, sounds, vibrations, music
  // starts, adverts shown): the state alone.
  nlohmann::json State() {
    nlohmann::json s = driver.Snapshot();
    for (const char* since : {"log", "sounds", "vibrations"}) s.erase(since);
    s["music"] = s["music"]["playing"];
    s["ads"] = s["ads"]["banner"];
    return s;
  }
};

TEST_F(PauseTest, AHiddenGameStandsStillAndGoesOnFromTheSameMomentWithTheFingerLifted) {
  driver.Frames(2);
  input().PointerDown(PLAY_AREA, 7);
  input().PointerMove(PLAY_AREA + Vec2(0, 120), 7);
  ASSERT_TRUE(input().dragging()) << "the play area takes drags";
  driver.Frames(40);
  ASSERT_EQ(game->refs().game->gameStage, GameStage::GAME) << "the drag started the run";
  const float scaleBefore = player().object()->localScale().y;

  game->Pause();
  EXPECT_EQ(input().pointerCount(), 0) << "the finger down at the moment counts as lifted";
  EXPECT_TRUE(audio().paused());
  const nlohmann::json hidden = State();
  for (int i = 0; i < 20; ++i) game->Advance(0.25f);  // a front end that goes on calling
  driver.Frames(30);
  input().PointerMove(PLAY_AREA + Vec2(0, 400), 7);  // the same finger, still on the glass
  EXPECT_EQ(State(), hidden) << "nothing moves while hidden";
  EXPECT_EQ(player().object()->localScale().y, scaleBefore) << "a lifted finger squeezes nothing";

  game->Resume();
  EXPECT_FALSE(audio().paused());
  EXPECT_EQ(State(), hidden) << "shown again on the same moment";
  const double time = game->world().time().time;
  const Vec3 position = player().object()->position();
  game->Advance(90.0f);  // the front end's clock counted the whole time away
  EXPECT_NEAR(game->world().time().time - time, Time::HEADLESS_FRAME, 1e-6) << "no catch-up";
  EXPECT_LT(glm::length(player().object()->position() - position), player().currentSpeed * 0.05f) << "no jump";
  game->Advance(0.25f);
  EXPECT_NEAR(game->world().time().time - time, Time::HEADLESS_FRAME + 0.25, 1e-6) << "then frames as they come";

  // The driver's script says the same, and its own finger is lifted too.
  std::string why;
  ASSERT_TRUE(driver.Run(R"({"drag": [0, 30]})", why)) << why;
  ASSERT_TRUE(driver.Run(R"({"hidden": true})", why)) << why;
  const nlohmann::json before = State();
  ASSERT_TRUE(driver.Run(R"({"seconds": 3})", why)) << why;
  EXPECT_EQ(State(), before);
  ASSERT_TRUE(driver.Run(R"({"hidden": false})", why)) << why;
  ASSERT_TRUE(driver.Run(R"({"frames": 1})", why)) << why;
  EXPECT_GT(State()["frame"], before["frame"]);
  EXPECT_FALSE(driver.Run(R"({"hidden": 1})", why));
  EXPECT_EQ(why, "hidden: expected true or false");
}

TEST_F(PauseTest, HeldSoundDropsWhatWasDueAndStartsWithTheFirstGesture) {
  game->HoldSoundUntilGesture();
  driver.Frames(2);
  EXPECT_TRUE(game->refs().game->isMusic);
  EXPECT_TRUE(audio().musicPlaying()) << "the music is asked for";
  EXPECT_TRUE(audio().paused()) << "and waits for the gesture";

  game->world().services().audio->Play("gem");
  EXPECT_EQ(audio().droppedCount(), 1) << "a sound due before the gesture is dropped";
  EXPECT_TRUE(audio().played().empty());

  // Away and back before any gesture: still held.
  game->Pause();
  game->Resume();
  EXPECT_TRUE(audio().paused());

  game->Gesture();
  EXPECT_FALSE(audio().paused());
  EXPECT_TRUE(audio().played().empty()) << "nothing due before comes late";
  game->world().services().audio->Play("gem");
  EXPECT_EQ(audio().PlayCount("gem"), 1);

  // Later gestures change nothing; a hidden game is silent whatever comes.
  game->Pause();
  game->Gesture();
  EXPECT_TRUE(audio().paused());
  game->Resume();
  EXPECT_FALSE(audio().paused());
}

}  // namespace
