// The ghost of the best run: its path kept compactly and read back faithfully, damaged bytes
// refused with the reason, only a better run taking the best's place, and the ghost running the
// best run from the same start without touching the run.
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "RunnerTestKit.h"
#include "platform/core/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/storage/BestRunStore.h"
#include "runners/GhostPath.h"
#include "runners/GhostRunner.h"

namespace runners_test {
namespace {

// ---- the path ------------------------------------------------------------------------------

// The pose between two steps of a list, as a path's sample blends them.
GhostPose StepPose(const std::vector<GhostPose>& steps, float t) {
  // The time becomes a fractional index: 0.05 s at 0.02 s a step is 2.5, so the result lies
  // halfway between steps 2 and 3. Both indices stop at the last step, so a time at or past the
  // end gives the last pose whatever the fraction is. The list must not be empty, since its size
  // less one is used unsigned.
  const float at = t / STEP;
  const size_t i = std::min(size_t(at), steps.size() - 1), j = std::min(i + 1, steps.size() - 1);
  const float f = at - float(i);
  GhostPose p;
  p.position = steps[i].position + (steps[j].position - steps[i].position) * f;
  p.scale = steps[i].scale + (steps[j].scale - steps[i].scale) * f;
  p.yaw = steps[i].yaw + (steps[j].yaw - steps[i].yaw) * f;  // the test's turns never wrap
  return p;
}

// A run of `seconds` at 50 steps a second: straight on, a quarter turn to the right on a circle
// of radius 5, squeezed back and forth, and (when asked) put back 200 units at 6 s as a revive
// puts the character back on the track.
std::vector<GhostPose> SomeSteps(float seconds, bool revive = false) {
  std::vector<GhostPose> steps;
  // One more than the number of intervals, so that both ends are in the list: 14 s gives steps 0
  // to 700. Rounding, rather than cutting off, keeps a quotient that falls a hair under a whole
  // number from losing a step.
  const int n = int(std::lround(seconds / STEP)) + 1;
  Vec3 at(0.0f, 0.0f, 2.0f);
  float yaw = 0.0f;
  for (int k = 0; k < n; ++k) {
    const float t = float(k) * STEP;
    GhostPose p;
    // At 10 units a second, 0.785 s covers 7.85 units, a quarter of the way round a circle of
    // radius 5. The last step inside the window is at 2.78 s, so the heading settles at about 89.4
    // degrees and is carried unchanged through the rest of the run.
    if (t > 2.0f && t <= 2.785f) yaw = std::min(90.0f, (t - 2.0f) / 0.785f * 90.0f);
    const float rad = yaw * kDegToRad;
    at += Vec3(std::sin(rad), 0.0f, std::cos(rad)) * (10.0f * STEP);
    at.y = 0.3f * std::sin(t);
    // The shift goes into the running position, not only into this pose, so every later step goes
    // on from the new place. It falls on step 300.
    if (revive && k == int(6.0f / STEP)) at += Vec3(0.0f, 0.0f, -200.0f);
    p.position = at;
    const float w = 1.0f + 0.7f * std::sin(3.0f * t);
    // Width swings between 0.3 and 1.7, and the height takes what is left of 2, so the two change
    // in opposite directions and an exchange of them would show.
    p.scale = Vec2(w, 2.0f - w);
    p.yaw = yaw;
    steps.push_back(p);
  }
  return steps;
}

TEST(GhostPath, KeepsTheRunToWithinItsUnitsWithADozenBytesASample) {
  const std::vector<GhostPose> steps = SomeSteps(14.0f, true);
  GhostPath path;
  ASSERT_TRUE(GhostPath::FromSteps(steps, STEP, BestRunStore::MAX_PATH_BYTES, path));
  EXPECT_EQ(path.rate, 20);
  const int timeMs = 14000;
  const std::string bytes = path.Encode();
  // Samples are counted with both ends, as steps are: 14 s at 20 a second is 281 samples, and at
  // 10 bytes each behind a header of 20 that makes 2830 bytes.
  EXPECT_EQ(bytes.size(), GhostPath::HEADER_BYTES + GhostPath::SampleCount(timeMs, 20) * GhostPath::SAMPLE_BYTES);
  GhostPath back;
  std::string why;
  ASSERT_TRUE(GhostPath::Decode(bytes, timeMs, back, why)) << why;
  ASSERT_EQ(back.samples.size(), 281u);
  EXPECT_FLOAT_EQ(back.duration(), 14.0f);
  // Sample 120 lies at 6 s, exactly on the step that was put back, so it and sample 121 are the
  // two left out of the position check.
  const size_t jump = size_t(6.0f * 20.0f);
  for (size_t k = 0; k < back.samples.size(); ++k) {
    SCOPED_TRACE("sample " + std::to_string(k));
    const GhostPose want = StepPose(steps, float(k) / 20.0f), got = back.samples[k];
    // 200 units is more than one sample's move: it is caught up over the next.
    if (k < jump || k > jump + 1) {
      // Each axis may be off by three quarters of a unit, and the square root of 3 turns that into
      // the longest diagonal. The bound is the same for the last sample as for the first, so
      // rounding errors must not add up along the path, nor may the jump leave a lasting offset.
      EXPECT_LE(glm::length(got.position - want.position), 0.75f * GhostPath::POSITION_UNIT * std::sqrt(3.0f));
    }
    EXPECT_NEAR(got.scale.x, want.scale.x, 0.75f * 1.5f / 255.0f);
    EXPECT_NEAR(got.scale.y, want.scale.y, 0.75f * 1.5f / 255.0f);
    EXPECT_NEAR(got.yaw, want.yaw, 360.0f / 65536.0f);
  }
  // The end is held to one unit of length, tighter than the roughly 1.3 units allowed along the
  // way.
  EXPECT_LE(glm::length(back.samples.back().position - steps.back().position), GhostPath::POSITION_UNIT);
}

TEST(GhostPath, ALongRunIsSampledDownToFitTheBoundAndEndsWhereTheRunEnded) {
  struct Case {
    float seconds;
    int rate;  // 0: none fits
  };
  // The durations sit on both sides of each change of rate. 81 s at 20 a second is 1621 samples or
  // 16230 bytes and fits, while 82 s would need 16430 and drops to 10 a second. At the lowest rate
  // 1630 s takes 16330 bytes and still fits, but 1640 s again needs 16430 and is refused. A change
  // to the bound or to the size of a sample moves these edges.
  const Case cases[] = {{14.0f, 20}, {81.0f, 20}, {82.0f, 10}, {163.0f, 10}, {164.0f, 5}, {1630.0f, 1}, {1640.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s");
    std::vector<GhostPose> steps(size_t(std::lround(c.seconds / STEP)) + 1);
    // Steady motion in a straight line blends back exactly at any sample rate, so the checks at
    // the end and at half time can use the same small tolerance for 20 samples a second as for 1.
    for (size_t k = 0; k < steps.size(); ++k) steps[k].position = Vec3(0.0f, 0.0f, float(k) * 0.2f);
    GhostPath path;
    const bool fits = GhostPath::FromSteps(steps, STEP, BestRunStore::MAX_PATH_BYTES, path);
    EXPECT_EQ(fits, c.rate != 0);
    if (!fits) continue;
    EXPECT_EQ(path.rate, c.rate);
    const std::string bytes = path.Encode();
    EXPECT_LE(bytes.size(), BestRunStore::MAX_PATH_BYTES);
    GhostPath back;
    std::string why;
    ASSERT_TRUE(GhostPath::Decode(bytes, int(std::lround(c.seconds * 1000.0f)), back, why)) << why;
    EXPECT_NEAR(back.duration(), c.seconds, 1e-3f);
    EXPECT_NEAR(back.At(c.seconds).position.z, steps.back().position.z, 0.01f);
    EXPECT_NEAR(back.At(c.seconds / 2.0f).position.z, steps.back().position.z / 2.0f, 0.01f);
  }
}

TEST(GhostPath, DamagedBytesAreRefusedWithTheReasonAndLeaveThePathAlone) {
  GhostPath good;
  ASSERT_TRUE(GhostPath::FromSteps(SomeSteps(2.0f), STEP, BestRunStore::MAX_PATH_BYTES, good));
  const std::string bytes = good.Encode();
  ASSERT_EQ(bytes.size(), 20u + 41u * 10u);
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    int timeMs;
    const char* said;
  };
  // Copies the good bytes with one of them changed. The cases rely on the header's layout: the
  // version is at byte 2, the rate at 3, the low byte of the sample count at 4, and the start
  // position begins at 8. A change to the layout has to be followed here.
  auto with = [&](size_t at, char c) {
    std::string b = bytes;
    b[at] = c;
    return b;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The count is checked against both the length and the run's time. Saying 40 samples calls for
  // 420 bytes where 430 are given, while the untouched 41 samples fail against 2500 ms, which
  // needs 51. Each expected text is only a part of the reason, enough to tell which check refused
  // the bytes.
  const std::vector<Case> cases = {
      {"empty", [] { return std::string(); }, 2000, "0 bytes is shorter than its header of 20"},
      {"half a header", [&] { return bytes.substr(0, 10); }, 2000, "10 bytes is shorter"},
      {"cut short", [&] { return bytes.substr(0, bytes.size() - 3); }, 2000, "does not hold the 41 samples it says"},
      {"a byte too many", [&] { return bytes + "x"; }, 2000, "does not hold the 41 samples it says"},
      {"no samples", [&] { return with(4, 0).substr(0, 20); }, 2000, "does not hold the 0 samples"},
      {"another count", [&] { return with(4, 40); }, 2000, "does not hold the 40 samples it says (420 bytes)"},
      {"another time", [&] { return bytes; }, 2500, "holds 41 samples where a run of 2500 ms at 20 a second has 51"},
      {"not a path", [&] { return with(0, 'X'); }, 2000, "does not start as a ghost path does"},
      {"a later version", [&] { return with(2, 2); }, 2000, "version 2"},
      {"an odd rate", [&] { return with(3, 7); }, 2000, "rate of 7 samples a second"},
      {"a start nowhere",
       [&] {
         // Puts a NaN over the first four bytes of the start, low byte first. Length, count and
         // rate stay right, so only a check of the value itself can refuse it.
         std::string b = bytes;
         const uint32_t bits = std::bit_cast<uint32_t>(nan);
         for (int i = 0; i < 4; ++i) b[8 + size_t(i)] = char((bits >> (8 * i)) & 0xff);
         return b;
       },
       2000, "start is not a place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GhostPath out;
    // The path is filled beforehand with a rate and a sample count that the good bytes do not
    // have, so a decoder that wrote anything before it refused would be caught.
    out.rate = 5;
    out.samples.resize(3);
    std::string why;
    EXPECT_FALSE(GhostPath::Decode(c.bytes(), c.timeMs, out, why));
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
    EXPECT_EQ(out.rate, 5);
    EXPECT_EQ(out.samples.size(), 3u);
  }
}

TEST(GhostPath, BlendsBetweenSamplesAndTurnsTheShortWayRound) {
  GhostPath path;
  path.rate = 20;
  GhostPose a, b;
  a.position = Vec3(0.0f, 0.0f, 1.0f);
  a.yaw = 350.0f;
  b.position = Vec3(0.0f, 0.0f, 2.0f);
  b.yaw = 10.0f;
  b.scale = Vec2(0.5f, 1.5f);
  path.samples = {a, b};
  // Two samples at 20 a second are 0.05 s apart, so the reading at 0.025 s is an even blend: the
  // default width of 1 and the 0.5 of the second pose give 0.75.
  path.seconds = 0.05f;
  const GhostPose mid = path.At(0.025f);
  EXPECT_NEAR(mid.position.z, 1.5f, 1e-5f);
  EXPECT_NEAR(mid.scale.x, 0.75f, 1e-5f);
  // Halfway from 350 to 10 degrees may come back as 0 or as 360, and both give 180 here. Adding
  // 180 first also keeps a value a hair below 360 from looking far from one a hair above 0. The
  // long way round would give 180 degrees, which comes out as 0.
  EXPECT_NEAR(std::fmod(mid.yaw + 180.0f, 360.0f), 180.0f, 1e-3f) << "through 0, not back through 180";
  // Times outside the path hold its first or last pose instead of running on past it.
  EXPECT_EQ(path.At(-1.0f).position.z, 1.0f);
  EXPECT_EQ(path.At(99.0f).position.z, 2.0f);
}

// ---- the ghost in play ---------------------------------------------------------------------

struct GhostTest : RunnerTest {
  GhostRunner* Ghost() {
    SceneObject* o = world().Find(GhostRunner::NAME);
    return o ? o->GetComponent<GhostRunner>() : nullptr;
  }
  BestRunStore& Runs() { return *world().services().bestRuns; }
  // The drawn place of the character, as the ghost of this run will be drawn.
  Vec3 Drawn() { return Vec3(player->object()->DrawnLocalToWorld()[3]); }

  // A run of that level of the given gems and time, straight along the track from the start at
  // speed units a second, from offset units ahead of the start.
  BestRun StraightRun(int levelIndex, int gems, int timeMs, float speed, float offset = 0.0f) {
    // A step is 20 ms, so the time should be a multiple of 20: 14000 ms gives 701 steps. Any
    // remainder would be cut off and leave the path shorter than the time stored beside it.
    std::vector<GhostPose> steps(size_t(timeMs / 20) + 1);
    for (size_t k = 0; k < steps.size(); ++k) {
      steps[k].position = PlayerController::START_POSITION + Vec3(0.0f, 0.0f, offset + speed * float(k) * STEP);
      steps[k].scale = Vec2(1.0f);
    }
    GhostPath path;
    EXPECT_TRUE(GhostPath::FromSteps(steps, STEP, BestRunStore::MAX_PATH_BYTES, path));
    BestRun run;
    run.level = levelIndex;
    // Gems and time are taken as given and need not be possible in play. What has to agree for the
    // run to be accepted is the time with the path's length, and the hash with the level as it is
    // now.
    run.gems = gems;
    run.timeMs = timeMs;
    run.skin = "CLASSIC Mint";
    run.levelHash = GhostPath::LevelHash(db().levels[size_t(levelIndex)]);
    run.path = path.Encode();
    return run;
  }
};

TEST_F(GhostTest, AFinishedRunIsKeptAndItsGhostRunsItAgainFromTheSameStartToTheFinish) {
  Launch(1);
  GhostRunner* ghost = Ghost();
  ASSERT_NE(ghost, nullptr);
  EXPECT_FALSE(ghost->loaded()) << "a fresh save has no best run";
  // The first run, as it was drawn, a frame a step from its start.
  drag->Drag(1.0f);
  std::vector<Vec3> first;
  for (int i = 0; i < int(60.0f / STEP) && g->gameStage == GameStage::GAME; ++i) {
    BotStep();
    first.push_back(Drawn());
  }
  ASSERT_EQ(g->gameStage, GameStage::FINISH);
  BestRun kept;
  ASSERT_TRUE(Runs().Get(1, kept));
  EXPECT_EQ(kept.level, 1);
  EXPECT_EQ(kept.gems, player->catchedGems);
  EXPECT_GT(kept.gems, 0);
  // The first entry is the pose at the start, at time zero, so the time is one step less than the
  // number of entries: 701 entries would be 14000 ms.
  EXPECT_EQ(kept.timeMs, int(first.size() - 1) * 20);
  EXPECT_EQ(kept.skin, "CLASSIC Mint");
  EXPECT_EQ(kept.levelHash, GhostPath::LevelHash(db().levels[1]));
  EXPECT_EQ(kept.recording, "");
  EXPECT_EQ(ghost->keptLevel(), 1);

  g->NextLevel(true);
  ASSERT_TRUE(ghost->loaded());
  ASSERT_NE(ghost->body(), nullptr);
  EXPECT_FALSE(ghost->body()->activeInHierarchy()) << "it waits for the start";
  // Its model is the skin's: the body and the eyes and mouth, drawn blended on materials of its
  // own, a few of them.
  std::vector<MeshRenderer*> renderers;
  ghost->body()->GetComponentsInChildren(renderers, true);
  std::vector<MeshRenderer*> own;
  game->refs().playerAnim->GetComponentsInChildren(own, true);
  std::vector<const Material*> materials;
  int eyes = 0, bodies = 0;
  for (MeshRenderer* r : renderers) {
    EXPECT_FALSE(r->castShadows);
    if (!r->enabled()) continue;
    const Material* m = r->sharedMaterial().get();
    EXPECT_TRUE(m->isTransparent()) << r->object()->name;
    // A material shared with the character would carry the ghost's blending over to it, so none of
    // the ghost's may be one of the character's own.
    for (MeshRenderer* p : own) EXPECT_NE(m, p->sharedMaterial().get()) << r->object()->name;
    if (std::find(materials.begin(), materials.end(), m) == materials.end()) materials.push_back(m);
    eyes += r->object()->name == "Eye";
    bodies += m->shading() == Shading::CHARACTER;
  }
  EXPECT_EQ(bodies, 1);
  EXPECT_EQ(eyes, 2);
  EXPECT_LE(materials.size(), 3u) << "a draw call a material";
  for (MeshRenderer* p : own) EXPECT_FALSE(p->sharedMaterial()->isTransparent()) << "the character stays solid";

  drag->Drag(1.0f);
  int shown = 0;
  // The new run and the ghost need not end on the same step, so the loop goes on while either is
  // under way, with 20 steps to spare so that a ghost outstaying the best run is noticed. The bot
  // steers only while the game is in play.
  for (size_t k = 0; k < first.size() + 20 && (g->gameStage == GameStage::GAME || ghost->running()); ++k) {
    if (g->gameStage == GameStage::GAME) BotStep(); else Step();
    SCOPED_TRACE("step " + std::to_string(k));
    if (!ghost->body()->activeInHierarchy()) continue;
    ++shown;
    ASSERT_LT(k, first.size() - 1) << "gone at the finish";
    EXPECT_LE(glm::distance(ghost->body()->position(), first[k]), 0.05f) << "where the best run was drawn, then";
    EXPECT_LE(ghost->opacity(), GhostRunner::OPACITY);
  }
  // Steps with the ghost hidden are skipped above, so without this count a ghost that was never
  // shown would pass.
  EXPECT_GT(shown, int(first.size()) * 9 / 10);
  EXPECT_FALSE(ghost->running());
  EXPECT_FALSE(ghost->body()->activeInHierarchy());
}

TEST_F(GhostTest, TheGhostTouchesNothingOfTheRunAndAnEqualRunsGhostKeepsToTheCharacter) {
  // Level 2 played three times from a fresh start, at 60 frames a second as the game runs: a
  // first play for the best run, then with its ghost and with the switch off. The last two are
  // the same frame for frame, and the same as the first, whose ghost keeps exactly to the drawn
  // character all the way.
  struct Play {
    std::vector<std::vector<float>> frames;
    int drawn = 0;          // frames the ghost was up
    float farthest = 0.0f;  // from the character, while up
    uint32_t after = 0;     // the game's generator after the run
    BestRun kept;
  };
  auto play = [&](const BestRun* best, bool ghostOn) {
    Play out;
    // A new game replaces the old one for each play, so every pointer the fixture holds into it is
    // fetched again below before use.
    game.reset();
    std::vector<std::string> errors;
    game = CreateHeadlessGame(HeadlessOptions{}, errors);
    EXPECT_TRUE(game);
    // The level and the switch are stored before the first frame, so that they are in place when
    // the game sets itself up. The switch is written only to turn the ghost off; the other plays
    // rely on its being on by default.
    world().services().store->SetInt("Level", 1);
    if (!ghostOn) world().services().store->SetInt(GhostRunner::IS_GHOST, 0);
    if (best) {
      // The path stays the same, so the ghost still runs an equal run, but with one gem fewer it
      // is beaten by the play. An equal run would not be replaced, and reading it back afterwards
      // would say nothing about whether this play was kept.
      BestRun worse = *best;
      worse.gems -= 1;  // so that the run is kept again, either way
      Runs().Put(worse);
    }
    world().StepFrames(1);
    g = game->refs().game;
    player = game->refs().player;
    level = game->refs().level;
    camera = game->refs().camera;
    drag = nullptr;
    for (SceneObject* root : world().roots()) {
      // The drag surface may be a root itself or lie somewhere below one. The search ends at the
      // first that has a drag handler.
      SceneObject* s = root->name == RunnerTemplates::DRAG_SURFACE ? root : root->FindDeep(RunnerTemplates::DRAG_SURFACE);
      if (s && (drag = s->GetComponent<MouseDragHandler>())) break;
    }
    EXPECT_NE(drag, nullptr);
    GhostRunner* ghost = Ghost();
    std::vector<BoxCollider*> colliders;
    std::vector<Rigidbody*> bodies;
    ghost->object()->GetComponentsInChildren(colliders, true);
    ghost->object()->GetComponentsInChildren(bodies, true);
    EXPECT_TRUE(colliders.empty() && bodies.empty()) << "nothing of the ghost takes part in physics";
    AutoPilot pilot(*player, *level);
    drag->Drag(1.0f);
    for (int i = 0; i < 60 * 60 && g->gameStage == GameStage::GAME; ++i) {
      if (float dy = pilot.Step(); dy != 0.0f) drag->Drag(dy);
      world().Tick(Time::HEADLESS_FRAME);
      const Vec3 p = position(), s = player->object()->localScale();
      const Vec3 c = camera->object()->position();
      out.frames.push_back({p.x, p.y, p.z, s.x, s.y, player->currentSpeed, c.x, c.y, c.z, float(g->gemsCount),
                            float(g->turboLevel), float(player->currentBlock)});
      if (ghost->body()->activeInHierarchy()) {
        ++out.drawn;
        out.farthest = std::max(out.farthest, glm::distance(ghost->body()->position(), Drawn()));
      }
    }
    EXPECT_EQ(g->gameStage, GameStage::FINISH);
    // One number drawn after the run stands for the generator's state: had the ghost drawn from it
    // along the way, this number would come from a later place in the sequence.
    out.after = uint32_t(world().random().Range(0, 1 << 30));
    Runs().Get(1, out.kept);
    return out;
  };
  const Play first = play(nullptr, true);
  // The other two plays are fed this run, and with an empty path they would have no ghost to
  // compare.
  ASSERT_FALSE(first.kept.path.empty());
  const Play on = play(&first.kept, true);
  const Play off = play(&first.kept, false);
  EXPECT_GT(on.drawn, int(on.frames.size()) * 9 / 10) << "the ghost ran";
  EXPECT_LE(on.farthest, 0.05f) << "an equal run: the ghost keeps to the character, frame for frame";
  EXPECT_EQ(off.drawn, 0) << "the switch turns it off";
  ASSERT_EQ(on.frames.size(), off.frames.size());
  // Values are compared exactly, not within a tolerance. Stopping at the first frame that differs
  // names the moment the runs part, and the equal sizes checked before keep the index in range.
  for (size_t k = 0; k < on.frames.size(); ++k) ASSERT_EQ(on.frames[k], off.frames[k]) << "frame " << k;
  EXPECT_EQ(on.frames, first.frames);
  EXPECT_EQ(on.after, off.after) << "the game's generator is where it was";
  EXPECT_EQ(on.kept, off.kept) << "runs are kept with the ghost off too";
  EXPECT_EQ(on.kept, first.kept);
}

TEST_F(GhostTest, OnlyABetterRunTakesThePlaceOfTheBest) {
  // The bot's run of level 2 to measure against.
  Launch(1);
  ASSERT_TRUE(RunWithBot(60.0f));
  BestRun bot;
  ASSERT_TRUE(Runs().Get(1, bot));
  struct Case {
    const char* what;
    std::function<BestRun()> kept;
    bool replaced;
  };
  // More gems win whatever the time, a shorter time decides between equal gems, and a full tie
  // leaves the kept run in place. The last two cases have five gems more than the bot and a far
  // shorter time, so they give way only because they cannot be used. The runs are functions
  // because building one reads the level data of the game then running, which is replaced for
  // every case.
  const std::vector<Case> cases = {
      {"more gems, slower", [&] { return StraightRun(1, bot.gems + 1, bot.timeMs + 5000, 5.0f); }, false},
      {"as many gems, faster", [&] { return StraightRun(1, bot.gems, bot.timeMs - 20, 12.0f); }, false},
      {"as many gems, as fast", [&] { return StraightRun(1, bot.gems, bot.timeMs, 12.0f); }, false},
      {"as many gems, slower", [&] { return StraightRun(1, bot.gems, bot.timeMs + 20, 12.0f); }, true},
      {"fewer gems, faster", [&] { return StraightRun(1, bot.gems - 1, 1000, 12.0f); }, true},
      {"a damaged path", [&] {
         BestRun r = StraightRun(1, bot.gems + 5, 1000, 12.0f);
         r.path.resize(r.path.size() - 10);
         return r;
       }, true},
      {"another version of the level", [&] {
         BestRun r = StraightRun(1, bot.gems + 5, 1000, 12.0f);
         r.levelHash += 1;
         return r;
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game.reset();
    // The pilot steers one particular player and level, so it is dropped together with the game
    // they belong to.
    pilot.reset();
    // Starting one level earlier lets the run be stored before level index 1 is set up, which is
    // when the ghost is loaded. Moving on with false then goes to that level.
    Launch(0);
    const BestRun kept = c.kept();
    ASSERT_TRUE(Runs().Put(kept));
    g->NextLevel(false);
    ASSERT_EQ(g->currentLevel, 1);
    // A replay recorder's text of the run, asked for when the run is kept.
    int asked = 0;
    Ghost()->recordingOfRun = [&asked] {
      ++asked;
      return std::string("{\"bot\": true}\n");
    };
    ASSERT_TRUE(RunWithBot(60.0f));
    BestRun now;
    ASSERT_TRUE(Runs().Get(1, now));
    if (c.replaced) {
      EXPECT_EQ(now.gems, bot.gems);
      EXPECT_EQ(now.timeMs, bot.timeMs);
      EXPECT_EQ(Ghost()->keptLevel(), 1);
      EXPECT_EQ(asked, 1);
      EXPECT_EQ(now.recording, "{\"bot\": true}\n");
    } else {
      // The whole record is compared, so a losing run may not change even the recording or the
      // skin of the one it failed to beat.
      EXPECT_EQ(now, kept);
      EXPECT_EQ(Ghost()->keptLevel(), -1);
      EXPECT_EQ(asked, 0);
    }
    // A recording handed over after the finish goes with the run only when it was kept.
    EXPECT_EQ(Ghost()->KeepRecording("{\"frames\": 1}\n"), c.replaced);
    ASSERT_TRUE(Runs().Get(1, now));
    EXPECT_EQ(now.recording, c.replaced ? "{\"frames\": 1}\n" : kept.recording);
  }
}

TEST_F(GhostTest, ADamagedBestRunShowsNoGhostIsSaidOnceAndCostsNothingElse) {
  struct Case {
    const char* what;
    std::function<void(BestRun&)> spoil;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"cut short", [](BestRun& r) { r.path.resize(r.path.size() / 2); }, "does not hold the"},
      {"another time", [](BestRun& r) { r.timeMs += 1000; }, "samples where a run of"},
      {"not a path", [](BestRun& r) { r.path = std::string(r.path.size(), 'x'); }, "does not start as a ghost path does"},
      {"another version of the level", [](BestRun& r) { r.levelHash ^= 1; }, "another version of the level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game.reset();
    pilot.reset();
    Launch(0);
    // A made-up count that must still be there after the damaged run has been refused.
    world().services().store->SetInt("gemsCount", 321);
    BestRun run = StraightRun(1, 50, 14000, 10.0f);
    c.spoil(run);
    ASSERT_TRUE(Runs().Put(run));
    // Earlier lines are cleared so that the count below covers just the two set-ups that follow.
    world().log().ClearCaptured();
    g->NextLevel(false);
    g->NextLevel(true);  // the level set up again: said once, not at every set-up
    EXPECT_FALSE(Ghost()->loaded());
    std::vector<std::string> lines;
    for (const std::string& line : world().log().captured())
      if (line.find("best run") != std::string::npos) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    // The message counts levels from 1, so the run stored under index 1 is named as level 2.
    EXPECT_NE(lines[0].find("best run of level 2"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
    EXPECT_EQ(world().services().store->GetInt("gemsCount"), 321) << "the rest of the progress is untouched";
    EXPECT_EQ(world().services().store->GetInt("Level"), 1);
    ASSERT_TRUE(RunWithBot(60.0f));
    EXPECT_EQ(g->gameStage, GameStage::FINISH);
    BestRun now;
    ASSERT_TRUE(Runs().Get(1, now));
    EXPECT_EQ(now.gems, player->catchedGems) << "the next finished run takes the damaged one's place";
  }
}

TEST_F(GhostTest, TheGhostGoesWhenItFallsBehindOrNearsTheCameraAndIsWholeAhead) {
  struct Case {
    const char* what;
    float speed;  // units a second; the character runs about 10 on the first straight
  };
  // Against a character at about 10 units a second, 2.5 s put the first ghost some 15 units ahead
  // and the second some 17 behind, far enough to pass through the fading range and out of it.
  const Case cases[] = {{"ahead", 16.0f}, {"falling behind", 3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game.reset();
    pilot.reset();
    Launch(0);
    ASSERT_TRUE(Runs().Put(StraightRun(1, 1, 14000, c.speed)));
    g->NextLevel(false);
    GhostRunner* ghost = Ghost();
    ASSERT_TRUE(ghost->loaded());
    drag->Drag(1.0f);
    int whole = 0, gone = 0;
    for (int i = 0; i < int(2.5f / STEP); ++i) {
      BotStep();
      const float t = float(i) * STEP;
      // While the ghost is still fading in, its opacity depends on the time as well, so the
      // distance rules are checked only after that.
      if (t < GhostRunner::FADE_IN) continue;
      const Mat4 lens = camera->object()->DrawnLocalToWorld();
      const Vec3 middle = ghost->body()->position() + Vec3(0.0f, 0.5f, 0.0f);
      // The third column of the camera's drawn matrix is its viewing direction and the fourth its
      // place. The result is how far the ghost is ahead of the character along that view, negative
      // when it is behind; both points are raised by the same half unit, so the height cancels
      // out.
      const float along = glm::dot(middle - (Drawn() + Vec3(0.0f, 0.5f, 0.0f)), glm::normalize(Vec3(lens[2])));
      const float fromLens = glm::distance(middle, Vec3(lens[3]));
      SCOPED_TRACE("at " + std::to_string(t) + " s, " + std::to_string(along) + " ahead, " +
                   std::to_string(fromLens) + " from the lens");
      if (along <= -GhostRunner::BEHIND_GONE || fromLens <= GhostRunner::CAMERA_GONE) {
        EXPECT_FALSE(ghost->body()->activeInHierarchy());
        ++gone;
      } else if (along >= 0.0f && fromLens >= GhostRunner::CAMERA_CLEAR) {
        EXPECT_TRUE(ghost->body()->activeInHierarchy());
        EXPECT_FLOAT_EQ(ghost->opacity(), GhostRunner::OPACITY);
        ++whole;
      } else if (ghost->body()->activeInHierarchy()) {
        // Between the limits the ghost is partly faded. It may also be hidden already, so the
        // opacity is checked only while it is up.
        EXPECT_LT(ghost->opacity(), GhostRunner::OPACITY);
      }
    }
    // Of the 125 steps, more than 50 must reach the state the case is about, or a run that stayed
    // between the limits throughout would prove nothing.
    if (c.speed > 10.0f) {
      EXPECT_GT(whole, 50);
      EXPECT_EQ(gone, 0);
    } else {
      EXPECT_GT(gone, 50);
    }
  }
}

}  // namespace
}  // namespace runners_test
