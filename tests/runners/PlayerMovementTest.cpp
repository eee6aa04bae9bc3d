// The player's movement along the path graph, its steering, squeeze and the drag input.
#include <cmath>

#include "RunnerTestKit.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleSystem.h"
#include "platform/services/HeadlessServices.h"
#include "platform/ui/UIInput.h"

namespace runners_test {
namespace {

// Yaw in degrees, taken back from the quaternion. Tests compare it through HeadingGap, because one
// heading can come out as 270 or -90, or as 0 or 360.
float YawOf(const Quat& q) { return QuatToEuler(q).y; }
// How far apart two headings are, the short way round.
float HeadingGap(float a, float b) { return std::abs(std::remainder(a - b, 360.0f)); }
Quat Yaw(float degrees) { return EulerToQuat({0.0f, degrees, 0.0f}); }

// Calls Move from the player's own pose, feeding each result into the next call.
struct MoveTest : RunnerTest {
  // The pose the tests carry themselves. Move gets it and hands back the next one without a world
  // tick, so physics and contacts play no part unless a test changes p by hand.
  Vec3 p;
  Quat q;
  void SetUp() override {
    Launch(0);
    p = position();
    q = player->object()->rotation();
  }
  void Moves(int n) {
    for (int i = 0; i < n; ++i) player->Move(1.0f, p, q, p, q);
  }
};

// Each turbo level adds 1.5 to the base speed of 10, and level 5 adds 1 more: 10 + 5 * 1.5 + 1 =
// 18.5.
TEST_F(MoveTest, TargetSpeedFollowsTheTurboLevelAndFullTurboAddsOneMore) {
  const float expected[] = {10.0f, 11.5f, 13.0f, 14.5f, 16.0f, 18.5f};
  for (int turbo = 0; turbo <= 5; ++turbo) {
    player->Init();
    // The last pass carried p down the track, so it is read again from the player after Init.
    p = position();
    g->turboLevel = turbo;
    // 60 steps are 1.2 s, over twice the 26 or so steps needed to reach 10 from standstill.
    Moves(60);
    // Compared exactly, not nearly: the speed has to be cut off at its target, not just creep up
    // to it.
    EXPECT_EQ(player->currentSpeed, expected[turbo]) << "turbo " << turbo << " ends exactly on its target";
  }
  // A lower target applies at once.
  g->turboLevel = 0;
  // One step is enough to fall from 18.5 to 10. Only speeding up is gradual.
  Moves(1);
  EXPECT_EQ(player->currentSpeed, 10.0f);
}

// With turbo 0 each step adds speed / 10 + 0.1, so every gain is 1.1 times the one before: 0.1,
// 0.11, 0.121. After n steps the speed is 1.1^n - 1, which passes 10 at n = 26, or 0.52 s.
TEST_F(MoveTest, SpeedGrowsFasterTheNearerItIsAndNeverPassesTheTarget) {
  g->turboLevel = 0;
  Moves(1);
  EXPECT_FLOAT_EQ(player->currentSpeed, 0.1f);  // (0 / 10 + 0.1) * 50 * 0.02
  Moves(1);
  EXPECT_FLOAT_EQ(player->currentSpeed, 0.21f);
  Moves(1);
  EXPECT_FLOAT_EQ(player->currentSpeed, 0.331f);
  float last = player->currentSpeed, lastGain = 0.121f;
  int steps = 3;
  // The limit of 100 steps ends the loop if the speed never reaches 10; the checks after it then
  // fail instead of the test hanging.
  while (player->currentSpeed < 10.0f && steps < 100) {
    Moves(1);
    ++steps;
    float gain = player->currentSpeed - last;
    EXPECT_LE(player->currentSpeed, 10.0f);
    // The step that arrives is left out because the target cuts its gain short: from about 9.83
    // only 0.17 is left to add, less than the gain before it.
    if (player->currentSpeed < 10.0f) {
      EXPECT_GT(gain, lastGain) << "the growth quickens as the speed rises";
    }
    last = player->currentSpeed;
    lastGain = gain;
  }
  EXPECT_EQ(player->currentSpeed, 10.0f);
  EXPECT_NEAR(steps, 26, 2) << "about half a second from standstill to 10";
}

// The remainder over a multiple of 90 decides: up to 10 degrees goes down, anything more goes up.
// So 100 gives 90 but 100.5 gives 180. Negative and large angles are brought into one turn first
// (-89.7 counts as 270.3 and gives 270), while 358 gives 360, not 0.
TEST(HeadingSnap, NearestQuarterWithExactlyTenDegreesRoundingDown) {
  struct Case {
    float yaw, snapped;
  };
  const Case cases[] = {{85.0f, 90.0f},  {92.0f, 90.0f},   {100.0f, 90.0f}, {100.5f, 180.0f}, {358.0f, 360.0f},
                        {10.0f, 0.0f},   {10.01f, 90.0f},  {0.0f, 0.0f},    {-89.7f, 270.0f}, {450.2f, 90.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(PlayerController::SnapYaw(c.yaw), c.snapped) << c.yaw;
}

// The same rounding seen through Move. Here 358 is expected as 0, since HeadingGap takes 0 and 360
// as the same heading.
TEST_F(MoveTest, HeadingSnapsToTheNearestQuarterAtABlockEnd) {
  struct Case {
    float yaw, snapped;
  };
  // A remainder of exactly 10 degrees still rounds down.
  const Case cases[] = {{85.0f, 90.0f}, {92.0f, 90.0f}, {100.0f, 90.0f}, {100.5f, 180.0f}, {358.0f, 0.0f}, {5.0f, 0.0f},
                        {271.0f, 270.0f}, {-85.0f, 270.0f}};
  const Vec3 end = level->graph[0];
  for (const Case& c : cases) {
    // Every case has to start at block 0 again, as the Move below advances the player to block 1.
    // The speed is set straight to the turbo 0 target so that the step is a full 0.2.
    player->Init();
    player->currentSpeed = 10.0f;
    // 0.1 short of the point with a step of 0.2: the point is reached halfway through the step.
    Vec3 out;
    Quat rot;
    player->Move(1.0f, end - Vec3(0.0f, 0.0f, 0.1f), Yaw(c.yaw), out, rot);
    EXPECT_EQ(player->currentBlock, 1) << c.yaw;
    EXPECT_LT(HeadingGap(YawOf(rot), c.snapped), 1e-3f) << c.yaw << " became " << YawOf(rot);
    // The rest of the step runs along the snapped heading from the point.
    Vec3 rest = Yaw(c.snapped) * Vec3(0.0f, 0.0f, 0.1f);
    // Of the 0.2 step, 0.1 is used up before the point and 0.1 after it. For 85 degrees, snapped
    // to 90, the runner ends 0.1 further along x and level with the point in z.
    EXPECT_NEAR(out.x, end.x + rest.x, 1e-4f) << c.yaw;
    EXPECT_NEAR(out.z, end.z + rest.z, 1e-4f) << c.yaw;
  }
}

// The start lies one step (0.2) to the side of the point, so distance and step are equal. The
// comparison has to include equality, or the runner would miss the point. Nothing of the step is
// left over, so it ends on the point itself.
TEST_F(MoveTest, AStepThatEndsExactlyOnThePointReachesIt) {
  player->currentSpeed = 10.0f;
  const float s = STEP * 10.0f;
  const Vec3 end = level->graph[0];
  Vec3 out;
  Quat rot;
  player->Move(1.0f, end + Vec3(s, 0.0f, 0.0f), QuatIdentity(), out, rot);  // d = s exactly
  EXPECT_EQ(player->currentBlock, 1);
  EXPECT_FLOAT_EQ(out.x, end.x) << "reaching a point puts the runner on it, across";
}

TEST_F(MoveTest, ATurnReachedAtTheEndOfAStepIsFollowed) {
  // graph[k] is the end point of block k, so graph[1] is where the turn begins and graph[2] is
  // where it ends.
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"), BlockJson("TURN_RIGHT"),
                                                  BlockJson("STRAIGHT_LINE"), BlockJson("FINISH")})}));
  const float s = STEP * 10.0f;
  // The step ends exactly on the turn's first point, or a hair past it with the body then held a
  // little short of it by the physics.
  struct Case {
    float past, heldBack;
  };
  for (const Case& c : {Case{0.0f, 0.0f}, Case{0.001f, 0.004f}}) {
    SCOPED_TRACE(c.heldBack);
    player->Init();
    player->currentSpeed = 10.0f;
    // Passes the start block's end first, so that the next call is heading for graph[1], the
    // turn's first point.
    player->Move(1.0f, level->graph[0] - Vec3(0.0f, 0.0f, 0.1f), QuatIdentity(), p, q);
    ASSERT_EQ(player->currentBlock, 1);
    player->Move(1.0f, level->graph[1] + Vec3(s - c.past, 0.0f, 0.0f), QuatIdentity(), p, q);  // d = s - past
    ASSERT_EQ(player->currentBlock, 2) << "on the turn";
    // Moves the pose back as physics might, to just short of a point already counted as reached.
    // The turn must still be followed from there and not be taken as finished.
    p -= Vec3(0.0f, 0.0f, c.heldBack);
    int steps = 0;
    while (player->currentBlock == 2 && steps < 100) {
      Moves(1);
      ++steps;
    }
    // 7.85 / 0.2 is about 39 steps. A turn that was skipped or cut across would end well before
    // 30.
    EXPECT_GT(steps, 30) << "the quarter circle (7.85 long) takes about 39 steps of 0.2";
    EXPECT_LT(glm::distance(p, level->graph[2]), s) << "the runner leaves the turn at its end point";
    EXPECT_LT(HeadingGap(YawOf(q), 90.0f), 1e-3f) << "heading along the next block";
  }
}

TEST_F(MoveTest, MovingOnPastThePointBesideItSkipsItUnlessBouncing) {
  const Vec3 beside = level->graph[0] + Vec3(1.5f, 0.0f, -0.1f);
  for (bool bouncing : {false, true}) {
    player->Init();
    // Drops lines captured in the earlier pass, so that the log check below sees only this pass.
    world().log().ClearCaptured();
    player->hittingObstacle = bouncing;
    player->currentSpeed = 10.0f;
    Vec3 out;
    Quat rot;
    player->Move(1.0f, beside, QuatIdentity(), out, rot);
    player->Move(1.0f, beside + Vec3(0.0f, 0.0f, 0.2f), QuatIdentity(), out, rot);  // on past it, as far off
    EXPECT_EQ(player->currentBlock, bouncing ? 0 : 1) << "bouncing " << bouncing;
    EXPECT_EQ(world().log().Contains("NextBlock False"), !bouncing) << "bouncing " << bouncing;
  }
}

// No nearer because it did not get on (held fast, or still thrown back after a bounce): the point
// is still ahead, and the runner has no speed to carry.
TEST_F(MoveTest, ARunnerHeldOrThrownBackKeepsItsPointAndLosesItsSpeed) {
  const struct {
    const char* name;
    float then;
  } cases[] = {{"held in place", 10.0f}, {"thrown back", 9.0f}};
  // The first call gives the second an earlier position to compare with: the same place for the
  // held runner, 1 further back for the thrown one.
  for (const auto& c : cases) {
    player->Init();
    world().log().ClearCaptured();
    player->currentSpeed = 10.0f;
    Vec3 out;
    Quat rot;
    player->Move(1.0f, Vec3(0.0f, 0.0f, 10.0f), QuatIdentity(), out, rot);
    player->Move(1.0f, Vec3(0.0f, 0.0f, c.then), QuatIdentity(), out, rot);
    EXPECT_EQ(player->currentBlock, 0) << c.name;
    EXPECT_FALSE(world().log().Contains("NextBlock")) << c.name;
    // Not compared with 0, since the speed may already be growing again: a step from standstill
    // adds 0.1.
    EXPECT_LT(player->currentSpeed, 1.0f) << c.name;
  }
}

// The flag works once: Move clears it, drops graph[0] without reaching it and aims at graph[1].
// None of the step is lost, so z goes from 10 to 10.2.
TEST_F(MoveTest, TrampolineGivesUpThePointAndHeadsForTheNextWithTheFullStep) {
  player->currentSpeed = 10.0f;
  player->tramplin = true;
  Vec3 from(0.0f, 0.5f, 10.0f);
  Vec3 out;
  Quat rot;
  player->Move(1.0f, from, QuatIdentity(), out, rot);
  EXPECT_FALSE(player->tramplin);
  EXPECT_EQ(player->currentBlock, 1);
  EXPECT_EQ(player->currentBlockEndPoint, level->graph[1]);
  EXPECT_FLOAT_EQ(out.z, from.z + STEP * 10.0f);
  EXPECT_FLOAT_EQ(out.y, from.y) << "height is the physics' business";
}

// ---- squeezing and the drag input -----------------------------------------------------------

TEST_F(MoveTest, DragsStartTheRunAndSqueezeOnlyWhenNeitherShopNorSettingsIsOpen) {
  struct Case {
    bool shop, settings;
    float dy;
    GameStage stage;
    float w, h;
  };
  // The shape starts at 1.15 wide and 0.85 high, and each pixel moves 0.005 from one to the other:
  // a drag of 100 gives 0.65 and 1.35. Both stay within 0.25 to 1.75 and always add up to 2, so
  // the limits of one match those of the other.
  const Case cases[] = {
      {false, false, 100.0f, GameStage::GAME, 0.65f, 1.35f},
      {false, false, -100.0f, GameStage::GAME, 1.65f, 0.35f},
      {false, false, 1000.0f, GameStage::GAME, 0.25f, 1.75f},   // the limits hold
      {false, false, -1000.0f, GameStage::GAME, 1.75f, 0.25f},
      {true, false, 100.0f, GameStage::START, 1.15f, 0.85f},
      {false, true, 100.0f, GameStage::START, 1.15f, 0.85f},
  };
  for (const Case& c : cases) {
    // Sets the level up afresh for each case, back in START and at the starting shape; otherwise
    // the drags would add up.
    g->NextLevel(true);
    g->shopOpen = c.shop;
    g->settingsOpen = c.settings;
    drag->Drag(c.dy);
    EXPECT_EQ(g->gameStage, c.stage) << c.shop << c.settings << " " << c.dy;
    EXPECT_FLOAT_EQ(width(), c.w) << c.dy;
    EXPECT_FLOAT_EQ(player->object()->localScale().y, c.h) << c.dy;
    EXPECT_FLOAT_EQ(width() + player->object()->localScale().y, 2.0f);
  }
  g->shopOpen = g->settingsOpen = false;
}

TEST_F(MoveTest, SqueezeNeedsARunningGameAndIgnoresSidewaysMovement) {
  drag->OnDrag(PointerEvent{{0, 0}, {300.0f, 0.0f}, {0, 0}, 0});
  EXPECT_EQ(g->gameStage, GameStage::GAME) << "any drag starts the run";
  EXPECT_FLOAT_EQ(width(), 1.15f) << "sideways movement does not squeeze";
  g->GameOver();
  drag->Drag(100.0f);
  EXPECT_FLOAT_EQ(width(), 1.15f) << "no squeezing once the run is over";
}

// Goes through the real touch path, from raycast to handler, where the other tests call the
// handler directly. The 100 pixel move must give the same height as Drag(100): 0.85 + 0.5 = 1.35.
TEST_F(MoveTest, AFingerDraggingUpOnTheScreenStartsTheRunAndStretchesTheCharacter) {
  UIInput input(world());
  input.SetScreenSize({1080.0f, 1920.0f});
  // Somewhere the drag surface shows through the screens above it.
  Vec2 at(-1.0f);
  // Tries a 100 pixel grid. The break leaves only the inner loop; at.x no longer being negative
  // ends the outer one. If nothing is hit, at.x stays -1 and the assert below reports it.
  for (float y = 300.0f; y < 1700.0f && at.x < 0; y += 100.0f)
    for (float x = 140.0f; x < 1000.0f; x += 100.0f)
      if (SceneObject* hit = input.Raycast({x, y}); hit && hit->GetComponent<MouseDragHandler>()) {
        at = {x, y};
        break;
      }
  ASSERT_GE(at.x, 0.0f) << "the drag surface can be touched";
  input.PointerDown(at);
  input.PointerMove(at + Vec2(0.0f, 100.0f));
  input.PointerUp(at + Vec2(0.0f, 100.0f));
  EXPECT_EQ(g->gameStage, GameStage::GAME);
  EXPECT_FLOAT_EQ(player->object()->localScale().y, 1.35f);
}

// ---- whole stretches of track ---------------------------------------------------------------

TEST_F(RunnerTest, TurnsEndOnTheQuarterAndOnTheNextCentreLineWithTheirSounds) {
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"), BlockJson("TURN_RIGHT"),
                                               BlockJson("STRAIGHT_LINE"), BlockJson("TURN_LEFT"), BlockJson("STRAIGHT_LINE"),
                                               BlockJson("FINISH")})}));
  g->isSound = true;
  drag->Drag(1.0f);
  const float expectedYaw[] = {90.0f, 0.0f};
  for (int turn = 0; turn < 2; ++turn) {
    // The turns are blocks 2 and 4. Each is over once currentBlock is one higher, and the turn's
    // own index then gives its end point in the graph.
    const int turnBlock = 2 + 2 * turn;
    ASSERT_TRUE(StepUntil([&] { return player->currentBlock == turnBlock + 1; }, 10.0f));
    EXPECT_LT(HeadingGap(YawOf(player->object()->rotation()), expectedYaw[turn]), 1e-3f) << "turn " << turn;
    // On the centre line of the next straight: across its heading the runner is on the point.
    const Vec3 point = level->graph[size_t(turnBlock)];
    Vec3 across = player->object()->right();
    // Only the sideways part of the offset is measured, because the runner may already be some way
    // along the next straight.
    EXPECT_NEAR(glm::dot(position() - point, across), 0.0f, 0.02f) << "turn " << turn;
  }
  ASSERT_TRUE(StepUntil([&] { return g->gameStage == GameStage::FINISH; }, 10.0f));
  HeadlessAudio* audio = GetHeadlessAudio(world());
  // Two turns on the track, so each sound is expected twice in all.
  EXPECT_EQ(audio->PlayCount("turn1"), 2);
  EXPECT_EQ(audio->PlayCount("turn2"), 2);
}

TEST_F(RunnerTest, ReachingTheLastPointFinishesOnceAndTheRunnerStandsThere) {
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"), BlockJson("FINISH")})}));
  drag->Drag(1.0f);
  ASSERT_TRUE(StepUntil([&] { return g->gameStage == GameStage::FINISH; }, 10.0f));
  // One past the last index: after the finish, currentBlock no longer names a point in the graph.
  EXPECT_EQ(player->currentBlock, int(level->graph.size()));
  EXPECT_TRUE(player->finishParticleSystem->isPlaying());
  const Vec3 end = level->graph.back();
  EXPECT_NEAR(position().x, end.x, 1e-3f);
  EXPECT_NEAR(position().z, end.z, 1e-3f);
  // A second Finish would clear the turbo again.
  g->turboLevel = 3;
  Vec3 at = position();
  Seconds(1.0f);
  EXPECT_EQ(g->turboLevel, 3);
  EXPECT_EQ(g->gameStage, GameStage::FINISH);
  EXPECT_NEAR(glm::distance(position(), at), 0.0f, 1e-3f) << "it stays on the last point";
}

TEST_F(RunnerTest, FullTurboLastsTenSecondsOfRunningThenDropsAtOnce) {
  std::vector<std::string> blocks = {BlockJson("START")};
  // Ten seconds at 18.5 cover up to 185 units, so the track has to be long enough not to finish
  // before the turbo runs out.
  for (int i = 0; i < 14; ++i) blocks.push_back(BlockJson("STRAIGHT_LINE"));
  blocks.push_back(BlockJson("FINISH"));
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", blocks)}));
  drag->Drag(1.0f);
  g->turboLevel = 5;
  // Full turbo is set by hand here: the level, its time and then the call that brings the trail
  // particles in line with them.
  player->turboTime = PlayerController::TURBO_DURATION;
  player->UpdateParitcle();
  Seconds(4.0f);
  EXPECT_EQ(player->currentSpeed, 18.5f);
  EXPECT_EQ(player->turboTrailParticleSystem->emission.rateOverTime, 5.0f);
  // A pause does not count.
  g->gameStage = GameStage::PAUSE;
  float left = player->turboTime;
  Seconds(1.0f);
  EXPECT_EQ(player->turboTime, left);
  g->gameStage = GameStage::GAME;
  Seconds(5.9f);
  EXPECT_EQ(g->turboLevel, 5) << "9.9 s of running";
  // Read before the turbo ends, as the narrowing is measured from this value.
  const float fov = camera->mainCamera->fieldOfView;
  ASSERT_TRUE(StepUntil([&] { return g->turboLevel == 0; }, 0.2f));
  EXPECT_EQ(player->currentSpeed, 10.0f) << "the speed drops in the same step";
  EXPECT_EQ(player->turboTrailParticleSystem->emission.rateOverTime, 0.0f);
  // Halfway, about 2.5 of the 5 degrees should be gone, hence the bounds of 2 and 3. The 0.6 s
  // after that goes past the full second, so the end value can be checked exactly.
  Seconds(0.5f);
  EXPECT_LT(camera->mainCamera->fieldOfView, fov - 2.0f);
  EXPECT_GT(camera->mainCamera->fieldOfView, fov - 3.0f) << "halfway through the second";
  Seconds(0.6f);
  EXPECT_EQ(camera->mainCamera->fieldOfView, fov - 5.0f) << "narrowed by exactly 5 over a second";
}

TEST_F(RunnerTest, GuideShowsOnlyWhileStraightTrackLeadsToTheNextWall) {
  const int gate = WallId("BIG_GATE");
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"), WallsJson(gate, 1),
                                               BlockJson("TURN_RIGHT"), BlockJson("STRAIGHT_LINE"), WallsJson(gate, 1),
                                               BlockJson("FINISH")})}));
  // Per block: seen hidden, seen shown.
  bool hidden[7] = {}, shown[7] = {};
  float worstLength = 0.0f;
  drag->Drag(1.0f);
  while (g->gameStage == GameStage::GAME && world().time().time < 30.0) {
    // The bot squeezes the runner through both walls; without it the run could be held up before
    // the later blocks are seen.
    BotStep();
    int k = player->currentBlock;
    // currentBlock becomes 7 on finishing, one past the end of these arrays.
    if (k < 0 || k >= 7) continue;
    bool active = player->projection->activeSelf();
    (active ? shown : hidden)[k] = true;
    if (active) {
      // The guide's z scale is its length, so it should equal the distance from the runner to the
      // next wall. The largest error of the whole run is kept.
      float length = player->projection->localScale().z;
      worstLength = std::max(worstLength, std::abs(length - glm::distance(position(), level->nextObstaclePosition)));
    }
  }
  ASSERT_EQ(g->gameStage, GameStage::FINISH);
  // Start: a start block lies before the wall. Wall blocks: shown up to the wall, hidden after it
  // (a turn, then the end, lie before the next one). The turn hides it; the straight after shows it.
  const bool expectShown[7] = {false, true, true, false, true, true, false};
  const bool expectHidden[7] = {true, false, true, true, false, true, true};
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(shown[k], expectShown[k]) << "block " << k;
    EXPECT_EQ(hidden[k], expectHidden[k]) << "block " << k;
  }
  EXPECT_LT(worstLength, 0.5f) << "the guide reaches the wall";
}

}  // namespace
}  // namespace runners_test
