// The player's contacts: wall cells hit, walls passed and smashed, gems, the bait, trampolines,
// rail parts, "Game Over" volumes, and the end of a bounce.
#include <algorithm>
#include <cmath>

#include "RunnerTestKit.h"
#include "platform/audio/AudioSettings.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/services/HeadlessServices.h"
#include "platform/services/HeadlessVibration.h"
#include "scene/Tuning.h"

namespace runners_test {
namespace {

// Touches the running player with cells, gems, the bait and tagged probes, then checks the game
// state, forces, camera, sound and vibration that result. Touch only prepares a contact; the next
// Step handles it, so checks on its result come after that Step. ContactTest launches level 0
// before each test and often sets turbo, speed or flags by hand to isolate one condition.
// WallRunTest instead builds a level from JSON, lets the bot run it to the finish and returns a
// record of what happened at the walls.
struct ContactTest : RunnerTest {
  void SetUp() override { Launch(0); }

  // The probe gets just a name and a tag here, so a test that touches it shows the response to the
  // tag, without a real trampoline or volume from the level.
  SceneObject* Tagged(const std::string& tag) {
    SceneObject* o = world().CreateObject(tag + " probe");
    o->tag = tag;
    return o;
  }
  // All four signs must hold together. This is not the opposite of Intact: a cell changed halfway
  // is neither, so tests expect one of the two to be true rather than the other to be false. The
  // cell must have both a BoxCollider and a Rigidbody, as neither is checked for null.
  static bool Loose(SceneObject* cell) {
    return !cell->GetComponent<BoxCollider>()->isTrigger() &&
           cell->GetComponent<Rigidbody>()->constraints() == RigidbodyConstraints::NONE &&
           cell->GetComponent<Rigidbody>()->useGravity() && cell->layer() == PlayerController::DEBRIS_LAYER;
  }
  static bool Intact(SceneObject* cell) {
    return cell->GetComponent<BoxCollider>()->isTrigger() &&
           cell->GetComponent<Rigidbody>()->constraints() == RigidbodyConstraints::FREEZE_ALL && cell->layer() == 0;
  }
  float fov() { return camera->mainCamera->fieldOfView; }
};

TEST_F(ContactTest, ACellHitBouncesOnceAndLaterCellsOnlyFallAway) {
  drag->Drag(1.0f);
  SceneObject* wall = NextWall();
  ASSERT_NE(wall, nullptr);
  ASSERT_GE(wall->childCount(), 3);
  SceneObject *a = wall->GetChild(0), *b = wall->GetChild(1), *c = wall->GetChild(2);
  Step(10);
  // Turbo and speed start above zero so that their reset shows, and the 3 also sets how far the
  // view narrows further down.
  g->turboLevel = 3;
  player->currentSpeed = 10.0f;
  const float fovBefore = fov();
  // Taken before the hit because the expected push is given in the player's own axes at this
  // moment, back along z and up along y.
  const Quat facing = player->object()->rotation();
  // Two cells in one step: one bounce.
  Touch(a);
  Touch(b);
  EXPECT_TRUE(Intact(a)) << "nothing happens before the next physics step";
  Step();
  EXPECT_TRUE(Loose(a));
  EXPECT_TRUE(Loose(b));
  EXPECT_TRUE(Intact(c));
  EXPECT_TRUE(player->hittingObstacle);
  EXPECT_EQ(player->currentSpeed, 0.0f);
  EXPECT_EQ(g->turboLevel, 0);
  // The force is read in the step that handled the contact, before the next Step turns it into
  // velocity. Two pushes would read 100 up and 600 back, far outside the tolerance.
  Vec3 push = body()->state().force;
  Vec3 once = facing * Vec3(0.0f, 50.0f, -300.0f);
  EXPECT_NEAR(glm::distance(push, once), 0.0f, 1e-3f) << "one push back and up, not one per cell";
  Step();
  EXPECT_LT(body()->velocity().z, -5.0f) << "sent back";
  EXPECT_GT(body()->velocity().y, 0.5f) << "and up";
  // A third cell during the same bounce falls, and that is all.
  g->turboLevel = 2;
  float speed = player->currentSpeed;
  // The speed must have grown from zero again, or a second reset could not be told from no reset.
  ASSERT_GT(speed, 0.0f);
  // The first bounce must still be going on; otherwise the third cell would be a new hit instead
  // of a later one.
  ASSERT_TRUE(player->hittingObstacle);
  Touch(c);
  Step();
  EXPECT_TRUE(Loose(c));
  EXPECT_GT(player->currentSpeed, speed) << "the speed is not reset again";
  EXPECT_EQ(g->turboLevel, 2);
  EXPECT_EQ(body()->state().force, Vec3(0.0f)) << "no second push";
  // The view narrows by the turbo it lost, 1 degree a level.
  Seconds(0.6f);
  // The loss is the 3 levels held at the first hit. Had the third cell also narrowed the view by
  // the 2 levels set since, the difference would be 5.
  EXPECT_EQ(fov(), fovBefore - 3.0f);
  // Debris falls through the track and away, and collides with nothing on the way.
  Seconds(1.5f);
  for (SceneObject* cell : {a, b, c}) EXPECT_LT(cell->position().y, Tuning::FALL_VOLUME_TOP);
  const PhysicsLayers& layers = Physics::Of(world())->layers();
  for (int other = 0; other < PhysicsLayers::COUNT; ++other)
    EXPECT_FALSE(layers.Collide(PlayerController::DEBRIS_LAYER, other)) << other;
}

// A knocked cube is put to rest as soon as the camera cannot see it (behind it, or under its view),
// long before it has fallen far or flown for long; one still in view flies on.
TEST_F(ContactTest, DebrisOutOfViewIsRetiredAtOnceAndDebrisInViewFliesOn) {
  drag->Drag(1.0f);
  SceneObject* wall = NextWall();
  ASSERT_NE(wall, nullptr);
  ASSERT_GE(wall->childCount(), 3);
  SceneObject *seen = wall->GetChild(0), *behind = wall->GetChild(1), *below = wall->GetChild(2);
  Step(10);
  for (SceneObject* cell : {seen, behind, below}) Touch(cell);
  Step();
  SceneObject* eye = camera->mainCamera->object();
  // Both cells are moved by hand relative to the camera: one 10 units behind it, the other 5 ahead
  // and 20 down, about 76 degrees below the view axis and so well out of the picture.
  behind->SetPosition(eye->position() - eye->forward() * 10.0f);
  below->SetPosition(eye->position() + eye->forward() * 5.0f - eye->up() * 20.0f);
  Seconds(0.3f);
  // Being frozen again is the sign that a cell was put to rest; the cell left in view must still
  // pass every test of Loose.
  for (SceneObject* cell : {behind, below})
    EXPECT_EQ(cell->GetComponent<Rigidbody>()->constraints(), RigidbodyConstraints::FREEZE_ALL) << cell->name;
  EXPECT_TRUE(Loose(seen));
}

TEST_F(ContactTest, CellsTouchedAtFullTurboOrAlreadyLooseDoNothing) {
  drag->Drag(1.0f);
  SceneObject* wall = NextWall();
  ASSERT_NE(wall, nullptr);
  g->turboLevel = 5;
  // Full turbo gets its whole duration along with the level, so it is still 5 when the contact is
  // handled.
  player->turboTime = PlayerController::TURBO_DURATION;
  Touch(wall->GetChild(0));
  Step();
  EXPECT_TRUE(Intact(wall->GetChild(0)));
  EXPECT_FALSE(player->hittingObstacle);
  EXPECT_EQ(g->turboLevel, 5);
  g->turboLevel = 0;
  Touch(wall->GetChild(1));
  Step();
  ASSERT_TRUE(player->hittingObstacle);
  // The bounce flag is cleared by hand so that a bounce in progress cannot explain the lack of a
  // reaction; what remains is that the cell is already loose.
  player->hittingObstacle = false;
  player->currentSpeed = 7.0f;
  Touch(wall->GetChild(1));  // loose already
  Step();
  EXPECT_FALSE(player->hittingObstacle);
  // A new hit would have set the speed to zero; instead it keeps growing from 7.
  EXPECT_GT(player->currentSpeed, 7.0f);
}

TEST_F(ContactTest, BounceEndsAFifthOfASecondAfterTheNextCollisionOnly) {
  drag->Drag(1.0f);
  // The handler is called directly with an empty contact, so no real collision or wall is needed.
  player->OnCollisionEnter(Contact{});
  EXPECT_EQ(player->runningRoutines(), 0) << "no bounce, nothing to end";
  player->hittingObstacle = true;
  player->OnCollisionEnter(Contact{});
  // The two waits bracket the fifth of a second: still bouncing at 0.18, over at 0.22.
  Seconds(0.18f);
  EXPECT_TRUE(player->hittingObstacle);
  Seconds(0.04f);
  EXPECT_FALSE(player->hittingObstacle);
}

TEST_F(ContactTest, GemCountsOnceShowsItsEffectAndLosesItsHaloTwoSecondsLater) {
  g->isSound = true;
  g->isHaptic = true;
  drag->Drag(1.0f);
  std::vector<SceneObject*> gems;
  for (SceneObject* child : level->levelContainer->GetChild(1)->children())
    if (child->tag == "Gem") gems.push_back(child);
  ASSERT_GE(gems.size(), 2u);
  const int balance = g->gemsCount;
  HeadlessVibration* vibration = GetHeadlessVibration(world());
  vibration->Clear();
  // Two gems in one step: two catches, one vibration.
  Touch(gems[0]);
  Touch(gems[1]);
  Step();
  EXPECT_EQ(player->catchedGems, 2);
  EXPECT_EQ(g->gemsCount, balance + 2);
  // Comparing the whole list checks both the length of the vibration and that there was just one,
  // while the sound below is played once per gem.
  EXPECT_EQ(vibration->vibrations(), std::vector<int>{g->audioSettings->shortVibration});
  EXPECT_EQ(GetHeadlessAudio(world())->PlayCount("gem"), 2);
  // Only the gem's renderer is switched off. The object stays active, so its child effect can play
  // and the gem can be touched again.
  EXPECT_FALSE(gems[0]->GetComponent<MeshRenderer>()->enabled());
  EXPECT_TRUE(gems[0]->GetChild(0)->GetComponent<ParticleSystem>()->isPlaying());
  // Touched again after a bounce: already caught.
  Touch(gems[0]);
  Step();
  EXPECT_EQ(player->catchedGems, 2);
  EXPECT_EQ(g->gemsCount, balance + 2);
  // Together with the steps already taken, the first wait ends just short of two seconds and the
  // second just past them.
  Seconds(1.9f);
  EXPECT_TRUE(gems[0]->GetChild(1)->activeSelf());
  Seconds(0.15f);
  EXPECT_FALSE(gems[0]->GetChild(1)->activeSelf());
}

TEST_F(ContactTest, BaitIsCaughtOnlyPastTheFirstBlockAndBeforeItFinishes) {
  drag->Drag(1.0f);
  Step(30);  // the bait is running
  SceneObject* baitObject = bait->object();
  SceneObject* model = baitObject->GetChild(0)->GetChild(0);
  ASSERT_EQ(model->name, "BaitAnim");
  ASSERT_EQ(model->childCount(), 1) << "a bait chase shows its bait";
  ASSERT_EQ(player->currentBlock, 0);
  Touch(baitObject);
  Step();
  EXPECT_FALSE(g->catchedBait) << "not in the first block";
  // From here one condition changes at a time: past the first block but finished, then past it and
  // not finished, so each refusal has a single cause.
  player->currentBlock = 1;
  g->baitFinished = true;
  Touch(baitObject);
  Step();
  EXPECT_FALSE(g->catchedBait) << "not once it has finished";
  g->baitFinished = false;
  g->isSound = true;
  Touch(baitObject);
  Step();
  EXPECT_TRUE(g->catchedBait);
  EXPECT_EQ(bait->speed, BaitController::CAUGHT_SPEED);
  EXPECT_TRUE(bait->confetti->isPlaying());
  EXPECT_EQ(GetHeadlessAudio(world())->PlayCount("bait"), 1);
  // BaitAnim itself stays and loses its one child, which is why the child count was checked at the
  // start.
  EXPECT_EQ(model->childCount(), 0) << "the model is gone";
  Touch(baitObject);
  Step();
  EXPECT_EQ(GetHeadlessAudio(world())->PlayCount("bait"), 1) << "caught once";
}

TEST_F(ContactTest, TrampolineLiftsLessTheHigherTheTurbo) {
  drag->Drag(1.0f);
  struct Case {
    int turbo;
    float lift;
  };
  // The lift drops by 10 for each turbo level from 125: level 2 gives 125 - 20 = 105 and level 5
  // gives 125 - 50 = 75.
  for (const Case& c : {Case{0, 125.0f}, Case{2, 105.0f}, Case{5, 75.0f}}) {
    g->turboLevel = c.turbo;
    player->turboTime = PlayerController::TURBO_DURATION;
    Touch(Tagged("Tramplin"));
    Step();
    EXPECT_TRUE(player->tramplin);
    EXPECT_FLOAT_EQ(body()->state().force.y, c.lift) << "turbo " << c.turbo;
    // Cleared by hand so that the next case proves its own touch set the flag; the extra step
    // keeps this case's force out of the next reading.
    player->tramplin = false;
    Step();
  }
}

TEST_F(ContactTest, GameOverVolumeEndsTheRunInAnyStageAndUnknownTagsDoNothing) {
  drag->Drag(1.0f);
  Touch(Tagged("Untagged"));
  Touch(Tagged("Finish"));
  Step();
  EXPECT_EQ(g->gameStage, GameStage::GAME);
  // Finishing first takes the game out of the GAME stage, which shows that the volume works there
  // too.
  g->Finish();
  Touch(Tagged("Game Over"));
  Step();
  EXPECT_EQ(g->gameStage, GameStage::GAME_OVER);
  EXPECT_TRUE(world().log().Contains("GameOver"));
}

TEST_F(ContactTest, TouchedRailPartBuzzesAndFadesAway) {
  // Finds the first level with a rails block. The -1 for none is caught by the assertion before it
  // could be used as a level to launch.
  const int railsLevel = [&] {
    for (size_t i = 0; i < db().levels.size(); ++i)
      for (const auto& b : db().levels[i].blocks)
        if (b.type == BlockType::RAILS) return int(i);
    return -1;
  }();
  ASSERT_GE(railsLevel, 0);
  // This replaces the level launched in SetUp, so the haptic setting and the rail part are set up
  // after it.
  Launch(railsLevel);
  g->isHaptic = true;
  drag->Drag(1.0f);
  SceneObject* part = nullptr;
  for (int k = 0; k < level->levelContainer->childCount() && !part; ++k)
    if (level->GetBlockType(k) == BlockType::RAILS)
      if (SceneObject* alt = level->levelContainer->GetChild(k)->Find("Rails_ALT")) part = alt->GetChild(0);
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->tag, "Rail Part");
  GetHeadlessVibration(world())->Clear();
  Touch(part);
  Step();
  ASSERT_EQ(GetHeadlessVibration(world())->vibrations().size(), 1u);
  EXPECT_EQ(GetHeadlessVibration(world())->vibrations()[0], game->refs().game->audioSettings->shortVibration);
  Seconds(2.1f);
  EXPECT_FALSE(part->activeSelf());
}

// ---- walls passed and smashed ----------------------------------------------------------------

// Six blocks of one easy wall each: four passes charge the turbo to 4, the fifth makes it full,
// the sixth is smashed (in a bait chase).
struct WallRunTest : RunnerTest {
  // The turbo gets one entry each time the next obstacle block changes, and the pitches keep the
  // order in which the sounds were played.
  struct Record {
    std::vector<int> turboAfterWall;
    std::vector<float> obstaclePitches;
    int explosions = 0;
    bool sixthWallSmashed = false;
  };
  Record Run(const char* levelType) {
    // Counting from 0, START and STRAIGHT_LINE are blocks 0 and 1, the six walls are blocks 2 to 7
    // and FINISH is block 8, so the sixth wall is looked for in block 7.
    const int gate = WallId("BIG_GATE");
    std::vector<std::string> blocks = {BlockJson("START"), BlockJson("STRAIGHT_LINE")};
    for (int i = 0; i < 6; ++i) blocks.push_back(WallsJson(gate, 1));
    blocks.push_back(BlockJson("FINISH"));
    LaunchWith(LevelsJson({LevelJson(levelType, blocks)}));
    g->isSound = true;
    Record r;
    drag->Drag(1.0f);
    SceneObject* sixth = nullptr;
    int lastWallBlock = level->nextObstacleBlockIndex;
    // The limit of 60 simulated seconds ends a run that gets stuck; the check for the FINISH stage
    // then fails instead of the test hanging.
    while (g->gameStage == GameStage::GAME && world().time().time < 60.0) {
      // The wall is found while it is still the next one, before the bot reaches it, and the
      // pointer is kept to inspect its cells after the run.
      if (level->nextObstacleBlockIndex == 7 && !sixth) {
        for (SceneObject* w : level->GetObstacleContainer(7)->children())
          if (w->activeSelf() && w->tag == "Obstacle") sixth = w;
      }
      BotStep();
      if (level->nextObstacleBlockIndex != lastWallBlock) {
        r.turboAfterWall.push_back(g->turboLevel);
        lastWallBlock = level->nextObstacleBlockIndex;
      }
      EXPECT_FALSE(player->hittingObstacle) << "the bot never touches a cell";
      if (player->hittingObstacle) break;
    }
    EXPECT_EQ(g->gameStage, GameStage::FINISH);
    for (const PlayedSound& s : GetHeadlessAudio(world())->played()) {
      if (s.slot == "obstacle") r.obstaclePitches.push_back(s.pitch);
      if (s.slot == "explosion") ++r.explosions;
    }
    if (sixth) {
      r.sixthWallSmashed = true;
      // A single cell outside the debris layer is enough to make the wall count as not smashed.
      for (SceneObject* cell : sixth->children()) r.sixthWallSmashed &= cell->layer() == PlayerController::DEBRIS_LAYER;
    }
    return r;
  }
};

TEST_F(WallRunTest, BaitChaseChargesOneLevelPerBlockThenSmashesAtFullTurbo) {
  Record r = Run("JELLY_RUSH");
  EXPECT_EQ(r.turboAfterWall, (std::vector<int>{1, 2, 3, 4, 5, 5}));
  ASSERT_EQ(r.obstaclePitches.size(), 5u);
  // The pitch rises by 0.05 a wall, from 0.70 at the first to 0.90 at the fifth. The sixth wall
  // plays the explosion instead, which is why there are five pitches.
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(r.obstaclePitches[size_t(i)], 0.7f + 0.05f * float(i));
  EXPECT_EQ(r.explosions, 1);
  EXPECT_TRUE(r.sixthWallSmashed);
  EXPECT_EQ(g->turboLevel, 0) << "the finish empties the turbo";
  // Five blocks completed: five net degrees of widening (the smash adds none).
  EXPECT_EQ(camera->mainCamera->fieldOfView, 65.0f);
}

TEST_F(WallRunTest, GemRushStopsAtFourAndNeverSmashes) {
  Record r = Run("GEM_RUSH");
  // The turbo never reaches 5 here, so the fifth and sixth walls are passed like the others, each
  // with its obstacle sound.
  EXPECT_EQ(r.turboAfterWall, (std::vector<int>{1, 2, 3, 4, 4, 4}));
  EXPECT_EQ(r.obstaclePitches.size(), 6u);
  EXPECT_EQ(r.explosions, 0);
  EXPECT_FALSE(r.sixthWallSmashed);
  EXPECT_EQ(camera->mainCamera->fieldOfView, 66.0f) << "every completed block still widens the view";
}

}  // namespace
}  // namespace runners_test
