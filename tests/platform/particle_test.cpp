/*
 * Checks the particle system through a World stepped at 60 frames per second: how many particles
 * an effect emits, where they start, how they move, and when they and the effect end. Most tests
 * take an effect from the fixture that is silent and long-lived, switch on the one setting they
 * are about, then either play it and step the world or call Emit and Simulate by hand. Counts and
 * positions are compared with values worked out from rate, speed and time. Randomness comes from
 * the world's seed or an explicit one, so a run can be repeated exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/core/World.h"
#include "platform/render/ParticleSystem.h"

namespace {

// One effect on its own object; nothing plays until a test says so, particles live long and
// stand still unless a test changes that.
struct ParticleFixture : ::testing::Test {
  // The fixed seed makes random shapes and blends come out the same in every run. The world owns
  // the object and its component; the two pointers below are plain views and end with it.
  World w{7};
  SceneObject* emitter = nullptr;
  ParticleSystem* ps = nullptr;

  void SetUp() override { ps = Make(w, emitter); }

  // Static, so that the tests without a fixture can build the same quiet effect in a world of
  // their own seed. The new object is handed back through the reference parameter.
  static ParticleSystem* Make(World& world, SceneObject*& object) {
    object = world.CreateObject("effect");
    auto* p = object->AddComponent<ParticleSystem>();
    p->main.playOnAwake = false;
    p->main.startLifetime = 100.0f;
    p->main.startSpeed = 0.0f;
    p->emission.rateOverTime = 0.0f;
    p->Stop(true);  // it woke and played when it was added
    return p;
  }
};

// At 60 frames a second, 60 frames at rate 10 give 10 particles and 30 more give 5. At half the
// time scale 60 frames count as 0.5 s, again 5, for 20 in all. None die, as the fixture's lifetime
// is 100 s.
TEST_F(ParticleFixture, RateOverTimeEmitsItsCountInScaledTime) {
  ps->emission.rateOverTime = 10.0f;
  ps->Play();
  w.StepFrames(60);
  EXPECT_EQ(ps->particleCount(), 10);
  w.StepFrames(30);
  EXPECT_EQ(ps->particleCount(), 15);

  w.time().timeScale = 0.5f;
  w.StepFrames(60);
  EXPECT_EQ(ps->particleCount(), 20) << "half the time scale, half the particles";

  ps->emission.rateOverTime = 0.0f;  // the turbo trail at turbo level 0
  w.StepFrames(60);
  EXPECT_EQ(ps->particleCount(), 20);
  EXPECT_TRUE(ps->isPlaying());
}

TEST_F(ParticleFixture, BurstsFireOncePerCycleAndRepeat) {
  ps->main.duration = 1.0f;
  // Each burst is time, count, cycles and interval. By 0.75 s the count is 5 + 2 * 3 = 11; at 1.25
  // s the loop has begun again and its burst at 0 has added 5, making 16.
  ps->emission.bursts = {{0.0f, 5, 1, 0.0f}, {0.5f, 3, 2, 0.1f}};
  ps->Play();
  w.StepSeconds(0.25f);
  EXPECT_EQ(ps->particleCount(), 5) << "the burst at 0 fires on the first frame";
  w.StepSeconds(0.5f);
  EXPECT_EQ(ps->particleCount(), 11) << "two cycles of 3 at 0.5 and 0.6";
  w.StepSeconds(0.5f);
  EXPECT_EQ(ps->particleCount(), 16) << "a looping effect starts its next cycle with the first burst";

  // Non-looping: one cycle only.
  ps->Stop(true);
  // Stop(true) has just removed the 16 particles, so the new count starts from zero. Three seconds
  // are three times the duration, yet one cycle of 5 + 6 = 11 is all that may appear.
  ps->main.looping = false;
  ps->Play();
  w.StepSeconds(3.0f);
  EXPECT_EQ(ps->particleCount(), 11);
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_TRUE(ps->isPlaying()) << "still playing while its particles live";
}

TEST_F(ParticleFixture, ParticlesDieAtTheEndOfTheirLifetimeAndTheEffectStops) {
  ps->main.looping = false;
  ps->main.duration = 0.1f;
  ps->main.startLifetime = 0.5f;
  ps->emission.bursts = {{0.0f, 10, 1, 0.0f}};
  ps->Play();
  w.StepSeconds(0.4f);
  EXPECT_EQ(ps->particleCount(), 10);
  for (const Particle& p : ps->particles()) {
    // 0.4 s are 24 frames, and the particles, born during the first, have aged for 23 of them: 0.5
    // - 23/60 leaves about 0.117 s. That is an age of about 0.77 of the lifetime.
    EXPECT_NEAR(p.remainingLifetime, 0.5f - 0.4f + 1.0f / 60.0f, 1e-3f) << "born on the first frame";
    EXPECT_GT(p.normalizedAge(), 0.5f);
  }
  w.StepSeconds(0.2f);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying()) << "a one-shot effect stops once its last particle died";

  // Played again, it starts a new cycle.
  ps->Play();
  w.StepFrames(1);
  EXPECT_EQ(ps->particleCount(), 10);
}

TEST_F(ParticleFixture, ColourAndSizeFollowTheLifetimeMultipliers) {
  ps->main.startLifetime = 1.0f;
  ps->main.startSize = 2.0f;
  ps->main.startColor = Color(1.0f, 0.5f, 0.0f, 1.0f);
  ps->overLifetime.endColor = Color(1.0f, 1.0f, 1.0f, 0.0f);
  ps->overLifetime.endSize = 0.0f;
  ps->Emit(1);
  // Half of the one second of life has passed, so the multipliers stand halfway: alpha 1 * 0.5,
  // green 0.5 * 1, size 2 * 0.5 = 1.
  ps->Simulate(0.5f);
  ASSERT_EQ(ps->particleCount(), 1);
  const Particle& p = ps->particles()[0];
  EXPECT_NEAR(p.color.a, 0.5f, 1e-4f);
  EXPECT_NEAR(p.color.g, 0.5f, 1e-4f);
  EXPECT_NEAR(p.size, 1.0f, 1e-4f);

  // With a second start colour, each particle picks its own blend of the two.
  ps->Clear();
  ps->main.startColor = Color(0, 0, 1, 1);
  ps->main.startColorAlt = Color(1, 0, 1, 1);
  ps->Emit(100);
  // The two start colours differ in red alone, so red shows the blend each particle picked while
  // blue has to stay at 1. A hundred picks should come near both ends; one blend shared by all
  // could not pass both limits.
  float lowest = 1.0f, highest = 0.0f;
  for (const Particle& q : ps->particles()) {
    EXPECT_NEAR(q.color.b, 1.0f, 1e-5f);
    lowest = std::min(lowest, q.color.r);
    highest = std::max(highest, q.color.r);
  }
  EXPECT_LT(lowest, 0.1f);
  EXPECT_GT(highest, 0.9f);
}

// Shape, speed and size are all given a random part, so the comparison covers each of them. The
// floats are compared exactly, and a different seed must give a different list, which shows that
// the seed is really used.
TEST(ParticleRuns, TheSameSeedGivesTheSameParticles) {
  auto run = [](uint64_t seed) {
    World w(seed);
    SceneObject* o;
    ParticleSystem* ps = ParticleFixture::Make(w, o);
    ps->shape.type = ParticleShape::SPHERE;
    ps->main.startSpeed = {1.0f, 3.0f};
    ps->main.startSize = {0.1f, 0.3f};
    ps->emission.rateOverTime = 30.0f;
    ps->Play();
    w.StepFrames(40);
    std::vector<float> out;
    for (const Particle& p : ps->particles()) {
      out.push_back(p.position.x);
      out.push_back(p.position.y);
      out.push_back(p.size);
    }
    return out;
  };
  std::vector<float> a = run(3), b = run(3), c = run(4);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(ParticleRuns, AnExplicitSeedIgnoresTheWorld) {
  auto firstX = [](uint64_t worldSeed) {
    World w(worldSeed);
    ParticleSystem* ps;
    {
      World::LoadScope scope(w);  // seeded before it wakes; waking must keep that seed
      ps = w.CreateObject("effect")->AddComponent<ParticleSystem>();
      // Inside the load scope the component has not woken yet, so this setting comes in time and
      // no Stop is needed, unlike in Make.
      ps->main.playOnAwake = false;
      ps->shape.type = ParticleShape::BOX;
      ps->SetRandomSeed(99);
    }
    // The scope has closed by now and the effect has woken. The box gives a random start position,
    // so an equal x under world seeds 1 and 2 shows that the draw came from seed 99.
    ps->Emit(1);
    return ps->particles()[0].position.x;
  };
  EXPECT_EQ(firstX(1), firstX(2));
}

TEST_F(ParticleFixture, ShapesStayInsideTheirScaledVolume) {
  struct Case {
    const char* what;
    ParticleShape type;
    float radius;
    Vec3 scale;
    Vec3 reach;  // the largest |x|, |y|, |z| a start position may have
  };
  // A box reaches half its scale to each side: 2.0 gives 1.0. A sphere reaches radius times scale:
  // 2 * 0.5 = 1 along z. A cone starts its particles on a flat disc, so its reach along z is 0.
  const Case cases[] = {
      {"box", ParticleShape::BOX, 1.0f, {2.0f, 0.5f, 0.0f}, {1.0f, 0.25f, 0.0f}},
      {"squeezed trail", ParticleShape::BOX, 1.0f, {1.75f, 0.25f, 0.4f}, {0.875f, 0.125f, 0.2f}},
      {"sphere", ParticleShape::SPHERE, 2.0f, {1.0f, 1.0f, 0.5f}, {2.0f, 2.0f, 1.0f}},
      {"cone", ParticleShape::CONE, 1.0f, {3.0f, 1.0f, 1.0f}, {3.0f, 1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    ps->Clear();
    ps->shape.type = c.type;
    ps->shape.radius = c.radius;
    ps->shape.scale = c.scale;
    ps->Emit(400);
    ASSERT_EQ(ps->particleCount(), 400) << c.what;
    Vec3 most(0.0f);
    // Keeps the largest distance from the centre on each axis. The emitter stands at the origin
    // unturned, so positions can be read as offsets within the shape.
    for (const Particle& p : ps->particles()) most = glm::max(most, glm::abs(p.position));
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_LE(most[axis], c.reach[axis] + 1e-4f) << c.what << " axis " << axis;
      // 400 samples fill the volume: the furthest comes close to the edge.
      EXPECT_GE(most[axis], c.reach[axis] * 0.8f) << c.what << " axis " << axis;
    }
  }
}

TEST_F(ParticleFixture, DirectionsFollowTheShape) {
  ps->main.startSpeed = 2.0f;
  ps->shape.type = ParticleShape::CONE;
  ps->shape.angle = 0.0f;
  ps->Emit(20);
  for (const Particle& p : ps->particles()) {
    EXPECT_NEAR(p.velocity.z, 2.0f, 1e-4f) << "a cone of angle 0 flies straight along +z";
    EXPECT_NEAR(p.velocity.x, 0.0f, 1e-4f);
  }
  ps->Clear();
  ps->shape.type = ParticleShape::CONE;
  ps->shape.angle = 30.0f;
  ps->Emit(200);
  float widest = 0.0f;
  for (const Particle& p : ps->particles()) {
    // The angle between the flight direction and +z: sideways speed against forward speed, turned
    // into degrees. The limit of 30 must hold for each particle, and the widest must pass 25, so a
    // cone that sends everything down the middle fails.
    float lean = std::atan2(glm::length(Vec2(p.velocity.x, p.velocity.y)), p.velocity.z) / kDegToRad;
    EXPECT_LE(lean, 30.0f + 1e-3f);
    widest = std::max(widest, lean);
  }
  EXPECT_GT(widest, 25.0f);
  ps->Clear();
  ps->shape.type = ParticleShape::SPHERE;
  ps->Emit(50);
  for (const Particle& p : ps->particles()) EXPECT_NEAR(glm::length(p.velocity), 2.0f, 1e-3f);
}

TEST_F(ParticleFixture, WorldSpaceParticlesStayBehindAMovingEmitter) {
  emitter->SetPosition({0, 0, 10});
  emitter->SetEulerAngles({0, 90, 0});
  // Without a shape the particle starts exactly at the emitter and flies along its +z, which makes
  // the numbers below exact.
  ps->shape.enabled = false;
  ps->main.startSpeed = 1.0f;

  ps->main.simulationSpace = ParticleSpace::WORLD;
  ps->Emit(1);
  Particle born = ps->particles()[0];
  EXPECT_NEAR(born.position.z, 10.0f, 1e-4f);
  EXPECT_NEAR(born.velocity.x, 1.0f, 1e-4f) << "the emitter's +z is world +x after yaw 90";
  // The emitter jumps from z 10 to 20 after the birth. The particle keeps z 10 and has flown 1 *
  // 0.5 s along x.
  emitter->SetPosition({0, 0, 20});
  ps->Simulate(0.5f);
  EXPECT_NEAR(ps->particles()[0].position.z, 10.0f, 1e-4f);
  EXPECT_NEAR(ps->particles()[0].position.x, 0.5f, 1e-4f);

  ps->Clear();
  ps->main.simulationSpace = ParticleSpace::LOCAL;
  ps->Emit(1);
  EXPECT_NEAR(ps->particles()[0].position.z, 0.0f, 1e-4f) << "local particles are kept in the effect's space";
  EXPECT_NEAR(ps->particles()[0].velocity.z, 1.0f, 1e-4f);
}

TEST_F(ParticleFixture, GravityModifierPullsDownInTheWorld) {
  ps->shape.enabled = false;
  ps->main.gravityModifier = 0.5f;
  ps->main.simulationSpace = ParticleSpace::WORLD;
  ps->Emit(1);
  // Ten steps of 0.1 s make one second, so the speed is the modifier times gravity: 0.5 * 9.81,
  // about 4.9 downwards.
  for (int i = 0; i < 10; ++i) ps->Simulate(0.1f);
  EXPECT_NEAR(ps->particles()[0].velocity.y, -9.81f * 0.5f, 1e-3f);
  EXPECT_LT(ps->particles()[0].position.y, 0.0f);

  // In local space of an effect turned upside down, world down is local up.
  ps->Clear();
  // Turned by 180 degrees about z, the effect's own y points down in the world. The same pull
  // therefore shows as a positive y in its local velocities.
  emitter->SetEulerAngles({0, 0, 180});
  ps->main.simulationSpace = ParticleSpace::LOCAL;
  ps->Emit(1);
  ps->Simulate(1.0f);
  EXPECT_NEAR(ps->particles()[0].velocity.y, 9.81f * 0.5f, 1e-3f);
}

TEST_F(ParticleFixture, TheStoreIsCappedAndNeverGrowsOnceWarm) {
  ps->main.maxParticles = 50;
  ps->main.startLifetime = 0.3f;
  // 500 a second living 0.3 s would come to 150 particles, so the limit of 50 is really reached.
  ps->emission.rateOverTime = 500.0f;
  ps->Play();
  w.StepFrames(2);
  // After two frames there are about 16 particles, far from the limit, yet the buffer must already
  // have its final size: any later growth would move it and change this address.
  const Particle* store = ps->particles().data();
  size_t capacity = ps->particles().capacity();
  int most = 0;
  for (int i = 0; i < 300; ++i) {
    w.StepFrames(1);
    most = std::max(most, ps->particleCount());
    ASSERT_EQ(ps->particles().data(), store) << "frame " << i;
  }
  EXPECT_EQ(most, 50);
  EXPECT_EQ(ps->particles().capacity(), capacity);
}

TEST_F(ParticleFixture, StopClearAndChildren) {
  // The second effect hangs below the first one's object; that is what lets Play and Stop reach
  // it.
  SceneObject* childObject = w.CreateObject("sparks", emitter);
  ParticleSystem* child = childObject->AddComponent<ParticleSystem>();
  child->main.playOnAwake = false;
  child->emission.rateOverTime = 60.0f;
  child->Stop(true);
  ps->emission.rateOverTime = 60.0f;

  ps->Play();
  EXPECT_TRUE(child->isPlaying()) << "Play reaches the effects below";
  w.StepSeconds(0.5f);
  int alive = ps->particleCount();
  EXPECT_GT(alive, 0);
  EXPECT_GT(child->particleCount(), 0);

  ps->Stop();
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_FALSE(child->isPlaying());
  w.StepSeconds(0.5f);
  EXPECT_EQ(ps->particleCount(), alive) << "stopping ends emission; the particles live on";

  ps->Clear(false);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_GT(child->particleCount(), 0) << "without children only this effect is cleared";

  // Deactivation (a pooled object put away) stops and empties the effect.
  child->Play(false);
  emitter->SetActive(false);
  EXPECT_FALSE(child->isPlaying());
  EXPECT_EQ(child->particleCount(), 0);
}

TEST(ParticleLifecycle, PlayOnAwakePlaysWheneverTheEffectBecomesActive) {
  World w;
  SceneObject* o = w.CreateObject("trail");
  // Built without the fixture's Make, which would turn playOnAwake off; the default is what is
  // being tested.
  auto* ps = o->AddComponent<ParticleSystem>();
  EXPECT_TRUE(ps->isPlaying());
  o->SetActive(false);
  EXPECT_FALSE(ps->isPlaying());
  o->SetActive(true);
  EXPECT_TRUE(ps->isPlaying());
}

}  // namespace

namespace {

// An effect with nothing to do leaves the frame loop, and whatever gives it work again (a play,
// an emit) brings it back: its particles must move and die as before.
TEST_F(ParticleFixture, AnEffectThatFellIdleComesBackWhenGivenWorkAgain) {
  ps->main.startLifetime = 0.5f;
  ps->main.startSpeed = 2.0f;
  ps->main.looping = false;
  ps->main.duration = 0.1f;
  ps->emission.bursts = {{0.0f, 4, 1, 0.0f}};
  // The first round starts from a fresh effect, the second from one that has played out and fallen
  // idle. The same numbers must come out both times.
  for (int round = 0; round < 2; ++round) {
    ps->Play();
    w.StepFrames(2);
    ASSERT_EQ(ps->particleCount(), 4) << round;
    // A copy, since the store behind particles() changes as frames pass. Six frames at speed 2
    // cover about 0.2, twice the limit asked for below.
    const Vec3 before = ps->particles()[0].position;
    w.StepFrames(6);
    EXPECT_GT(glm::length(ps->particles()[0].position - before), 0.1f) << "particles move, round " << round;
    w.StepSeconds(1.0f);
    EXPECT_EQ(ps->particleCount(), 0) << round;
    EXPECT_FALSE(ps->isPlaying()) << "played out, round " << round;
  }
  // Emit alone, without Play: the effect is not playing here, yet it has to be stepped again until
  // these three have died.
  ps->Emit(3);
  const Vec3 before = ps->particles()[0].position;
  w.StepFrames(6);
  EXPECT_GT(glm::length(ps->particles()[0].position - before), 0.1f) << "emitted while idle, they move";
  w.StepSeconds(1.0f);
  EXPECT_EQ(ps->particleCount(), 0) << "and die";
}

}  // namespace
