// A headless game draws nothing, so it leaves out the work whose only effect is on the picture
// (particles, flashes, faces, the wall-contact offset of the drawn body); what it plays, prints
// and saves, its snapshots' drawn poses included, is the same as a game that does that work.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/Driver.h"
#include "app/ScratchFolder.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/render/ParticleSystem.h"
#include "runners/CharacterFace.h"
#include "runners/HitEffects.h"
#include "runners/PlayerController.h"
#include "scene/Game.h"

namespace {

struct DrawnWork {
  int particles = 0;
  int flashing = 0;
  double faceTime = 0.0;  // how far the character's face has stepped
  bool offset = false;    // the drawn body held back from a wall
};

void Gather(SceneObject* o, DrawnWork& w) {
  for (const auto& c : o->components()) {
    if (auto* ps = dynamic_cast<ParticleSystem*>(c.get())) w.particles += ps->particleCount();
    if (auto* face = dynamic_cast<CharacterFace*>(c.get())) w.faceTime += face->state().time();
  }
  for (SceneObject* child : o->children()) Gather(child, w);
}

DrawnWork Measure(Game& game) {
  DrawnWork w;
  for (SceneObject* root : game.world().roots()) Gather(root, w);
  PlayerController* player = game.refs().player;
  if (player && player->hitEffects) w.flashing = player->hitEffects->flashingCount();
  if (player) w.offset = player->object()->drawnOffset() != Vec3(0.0f);
  return w;
}

struct Play {
  const char* name;
  int level;  // counted from 0
  int dragY;  // the drag that starts the run
  bool bot;
  int seconds;
  bool hitsWalls;  // nobody steers: the character runs into walls, whose cubes flash
  bool heldBack;   // ... and the drawn body is seen held back from one
};

// One play from its first line to its end: the snapshot after every frame, and the most of the
// picture's work seen at any of them. (One game at a time: the game controller is a singleton.)
struct Played {
  std::vector<std::string> snapshots;
  DrawnWork most;
  int offsetFrames = 0;
  double faceTime = 0.0;
};

Played PlayThrough(const Play& play, bool drawnWork) {
  Played result;
  std::ostringstream out;
  ScratchFolder saves("nothing-drawn");  // as sim keeps them, so the relaunch finds the level
  HeadlessOptions options;
  options.drawn = drawnWork;
  options.dataDir = saves.path();
  Driver driver(options, out);
  InstallBot(driver);
  std::string error;
  EXPECT_TRUE(driver.Launch(error)) << error;
  std::vector<std::string> lines = {"{\"store\": {\"Level\": " + std::to_string(play.level) + "}}",
                                    "{\"relaunch\": true}", "{\"frames\": 1}",
                                    "{\"drag\": [0, " + std::to_string(play.dragY) + "]}", "{\"release\": true}"};
  if (play.bot) lines.push_back("{\"bot\": true}");
  for (const std::string& line : lines) EXPECT_TRUE(driver.Run(line, error)) << line << ": " << error;
  for (int frame = 0; frame < play.seconds * 60; ++frame) {
    driver.Frames(1);
    const DrawnWork w = Measure(driver.game());
    result.most.particles = std::max(result.most.particles, w.particles);
    result.most.flashing = std::max(result.most.flashing, w.flashing);
    result.faceTime = w.faceTime;
    result.offsetFrames += w.offset ? 1 : 0;  // before the snapshot, which may place it on demand
    result.snapshots.push_back(driver.Snapshot().dump());
  }
  return result;
}

class NothingDrawn : public ::testing::TestWithParam<Play> {};

TEST_P(NothingDrawn, LeavesOutThePicturesWorkAndSnapshotsTheSame) {
  const Play& play = GetParam();
  const Played shown = PlayThrough(play, true);
  const Played none = PlayThrough(play, false);
  // What a window shows is made in one and not in the other...
  EXPECT_GT(shown.most.particles, 0) << "the drawn game made particles";
  EXPECT_GT(shown.faceTime, 1.0) << "the drawn game's faces stepped";
  EXPECT_EQ(none.most.particles, 0);
  EXPECT_EQ(none.most.flashing, 0);
  EXPECT_EQ(none.faceTime, 0.0);
  if (play.hitsWalls) EXPECT_GT(shown.most.flashing, 0) << "struck cubes showed white";
  if (play.heldBack) EXPECT_GT(shown.offsetFrames, 0) << "the drawn body was held back from a wall";
  // ... and everything a snapshot says is the same, digit for digit, drawn poses included.
  ASSERT_EQ(shown.snapshots.size(), none.snapshots.size());
  for (size_t i = 0; i < shown.snapshots.size(); ++i)
    ASSERT_EQ(shown.snapshots[i], none.snapshots[i]) << "snapshot " << i;
}

INSTANTIATE_TEST_SUITE_P(Plays, NothingDrawn,
                         ::testing::Values(Play{"WallsRunIntoLevel2", 1, 0, false, 12, true, true},
                                           Play{"WallsRunIntoLevel22", 21, 0, false, 12, true, false},
                                           Play{"BaitCaughtAndFullTurboLevel38", 37, 0, true, 16, false, false},
                                           Play{"GemRushLevel7", 6, 0, true, 12, false, false}),
                         [](const ::testing::TestParamInfo<Play>& info) { return std::string(info.param.name); });

}  // namespace
