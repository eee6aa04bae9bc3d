#include "platform/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float GRAVITY = 9.81f;
// A cycle shorter than this would make the emission loop spin; nobody authors one on purpose.
constexpr float MIN_DURATION = 0.01f;

// A particle's colour and size over its lifetime: from its start values at birth to them times
// the module's at death, linearly. What does not change from one particle to the next is worked
// out once, so a frame's loop over the live particles does only the rest.
struct Lifetime {
  Color white = Color::White();
  float dr, dg, db, da, growth;
  explicit Lifetime(const ParticleSystem::LifetimeModule& over)
      : dr(over.endColor.r - white.r),
        dg(over.endColor.g - white.g),
        db(over.endColor.b - white.b),
        da(over.endColor.a - white.a),
        growth(over.endSize - 1.0f) {}
  void Apply(Particle& p) const {
    const float t = p.normalizedAge();
    p.color = {p.startColor.r * (white.r + dr * t), p.startColor.g * (white.g + dg * t),
               p.startColor.b * (white.b + db * t), p.startColor.a * (white.a + da * t)};
    p.size = p.startSize * (1.0f + growth * t);
  }
};

template <class Fn>
void VisitEffectsBelow(SceneObject* object, Fn& fn) {
  for (SceneObject* child : object->children()) {
    if (!child->activeInHierarchy()) continue;
    for (const auto& c : child->components())
      if (auto* ps = dynamic_cast<ParticleSystem*>(c.get()); ps && !ps->destroyed()) fn(*ps);
    VisitEffectsBelow(child, fn);
  }
}

}  // namespace

template <class Fn>
void ParticleSystem::ForEachChildEffect(Fn&& fn) {
  if (object()) VisitEffectsBelow(object(), fn);
}

void ParticleSystem::SetRandomSeed(uint64_t seed) {
  rng_.Seed(seed);
  seeded_ = true;
}

void ParticleSystem::Reserve() {
  size_t want = size_t(std::max(main.maxParticles, 0));
  if (particles_.capacity() < want) particles_.reserve(want);
}

void ParticleSystem::Awake() {
  Reserve();
  if (!seeded_) {
    // Two statements: the order of the draws must not depend on the compiler.
    uint64_t high = random().NextU32();
    uint64_t low = random().NextU32();
    SetRandomSeed((high << 32) | low);
  }
}

void ParticleSystem::OnEnable() {
  if (main.playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
  // An effect put away (a pooled gem) must not come back with particles frozen in mid-air.
  Stop(true, false);
}

void ParticleSystem::Update() { Simulate(time().deltaTime); }

void ParticleSystem::Play(bool withChildren) {
  // Nothing shows particles: none are made, and the effect never joins the frame loop. Its seed
  // was still taken from the world's generator as it woke, so the game's draws stay the same.
  if (services().nothingDrawn) return;
  if (!emitting_) {
    Reserve();
    playing_ = true;
    emitting_ = true;
    playbackTime_ = 0.0f;
    rateAccumulator_ = 0.0f;
  }
  PauseWhenIdle();
  if (withChildren) ForEachChildEffect([](ParticleSystem& ps) { ps.Play(false); });
}

void ParticleSystem::Stop(bool clear, bool withChildren) {
  playing_ = false;
  emitting_ = false;
  if (clear) particles_.clear();
  PauseWhenIdle();
  if (withChildren) ForEachChildEffect([clear](ParticleSystem& ps) { ps.Stop(clear, false); });
}

void ParticleSystem::Clear(bool withChildren) {
  particles_.clear();
  PauseWhenIdle();
  if (withChildren) ForEachChildEffect([](ParticleSystem& ps) { ps.Clear(false); });
}

void ParticleSystem::PickShape(Vec3& pos, Vec3& dir) {
  if (!shape.enabled) {
    pos = shape.position;
    dir = Vec3(0.0f, 0.0f, 1.0f);
    return;
  }
  switch (shape.type) {
    case ParticleShape::BOX: {
      float x = rng_.Value() - 0.5f;
      float y = rng_.Value() - 0.5f;
      float z = rng_.Value() - 0.5f;
      pos = Vec3(x, y, z);
      dir = Vec3(0.0f, 0.0f, 1.0f);
      break;
    }
    case ParticleShape::SPHERE: {
      float z = 2.0f * rng_.Value() - 1.0f;
      float phi = 2.0f * PI * rng_.Value();
      float r = shape.radius * std::cbrt(rng_.Value());  // uniform over the ball's volume
      float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
      dir = Vec3(ring * std::cos(phi), ring * std::sin(phi), z);
      pos = dir * r;
      break;
    }
    case ParticleShape::CONE: {
      float f = std::sqrt(rng_.Value());  // uniform over the disc's area
      float phi = 2.0f * PI * rng_.Value();
      Vec2 around(std::cos(phi), std::sin(phi));
      float spread = std::tan(std::clamp(shape.angle, 0.0f, 89.0f) * (PI / 180.0f));
      pos = Vec3(around * (f * shape.radius), 0.0f);
      // The further out on the disc, the wider the particle leans, up to `angle` at the rim.
      dir = glm::normalize(Vec3(around * (f * spread), 1.0f));
      break;
    }
  }
  pos = shape.position + pos * shape.scale;
}

void ParticleSystem::SpawnOne(const Mat4& toWorld, const Quat& worldRotation) {
  if (int(particles_.size()) >= main.maxParticles) return;
  Particle p;
  p.lifetime = std::max(main.startLifetime.Pick(rng_), 0.0f);
  p.remainingLifetime = p.lifetime;
  float speed = main.startSpeed.Pick(rng_);
  p.startSize = main.startSize.Pick(rng_);
  p.startColor = main.startColor;
  if (main.startColorAlt) p.startColor = LerpUnclamped(main.startColor, *main.startColorAlt, rng_.Value());
  Vec3 pos, dir;
  PickShape(pos, dir);
  if (main.simulationSpace == ParticleSpace::WORLD) {
    pos = Vec3(toWorld * Vec4(pos, 1.0f));
    dir = worldRotation * dir;
  }
  p.position = pos;
  p.velocity = dir * speed;
  Lifetime(overLifetime).Apply(p);
  particles_.push_back(p);
}

void ParticleSystem::Emit(int count) {
  if (count <= 0 || services().nothingDrawn) return;
  if (!seeded_) SetRandomSeed(1);  // an effect that never woke still emits the same way each time
  Mat4 toWorld = object() ? object()->localToWorld() : Mat4(1.0f);
  Quat rotation = object() ? object()->rotation() : QuatIdentity();
  for (int i = 0; i < count; ++i) SpawnOne(toWorld, rotation);
  PauseWhenIdle();
}

void ParticleSystem::EmitBetween(float from, float to, EmitterPose& pose) {
  if (!emission.enabled) return;
  int count = 0;
  if (emission.rateOverTime > 0.0f) {
    rateAccumulator_ += emission.rateOverTime * (to - from);
    // The tolerance keeps 60 frames of 1/60 s at 10 per second from coming out as 9.
    int whole = int(std::floor(rateAccumulator_ + 1e-4f));
    rateAccumulator_ -= float(whole);
    count += whole;
  }
  for (const ParticleBurst& b : emission.bursts)
    for (int c = 0; c < std::max(b.cycles, 1); ++c) {
      float at = b.time + float(c) * b.interval;
      if (at >= from && at < to) count += std::max(b.count, 0);
    }
  if (count <= 0) return;
  // Most frames emit nothing: the pose is worked out only for a frame that does.
  if (!pose.known) {
    pose.toWorld = object() ? object()->localToWorld() : Mat4(1.0f);
    pose.rotation = object() ? object()->rotation() : QuatIdentity();
    pose.known = true;
  }
  for (int i = 0; i < count; ++i) SpawnOne(pose.toWorld, pose.rotation);
}

void ParticleSystem::Simulate(float dt) {
  if (!(dt > 0.0f)) return;
  // Idle: nothing to move and nothing to emit (the many gems' systems wait like this).
  if (!emitting_ && particles_.empty()) {
    playing_ = false;
    PauseWhenIdle();  // nothing left to do: out of the frame loop until played again
    return;
  }
  if (!seeded_) SetRandomSeed(1);

  Vec3 gravity(0.0f, -GRAVITY * main.gravityModifier, 0.0f);
  if (main.simulationSpace == ParticleSpace::LOCAL && object()) gravity = glm::inverse(object()->rotation()) * gravity;
  const Lifetime lifetime(overLifetime);
  const Vec3 fall = gravity * dt;
  Particle* live = particles_.data();
  size_t n = particles_.size();
  for (size_t i = 0; i < n;) {
    Particle& p = live[i];
    p.remainingLifetime -= dt;
    if (p.remainingLifetime <= 0.0f) {
      p = live[--n];  // order carries no meaning; removal stays O(1)
      continue;
    }
    p.velocity += fall;
    p.position += p.velocity * dt;
    lifetime.Apply(p);
    ++i;
  }
  particles_.resize(n);

  if (emitting_) {
    EmitterPose pose;
    float duration = std::max(main.duration, MIN_DURATION);
    float left = dt;
    while (left > 0.0f && emitting_) {
      float span = std::min(left, duration - playbackTime_);
      if (span > 0.0f) {
        EmitBetween(playbackTime_, playbackTime_ + span, pose);
        playbackTime_ += span;
        left -= span;
      }
      if (playbackTime_ >= duration) {
        if (main.looping) {
          playbackTime_ = 0.0f;
        } else {
          playbackTime_ = duration;
          emitting_ = false;
        }
      }
    }
  }
  if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
  PauseWhenIdle();
}
