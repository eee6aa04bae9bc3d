#pragma once
// A particle effect simulated on the CPU every frame in scaled time. The renderer reads the live
// particles; in LOCAL space their positions are in the effect's own space (draw them with the
// object's localToWorld), in WORLD space they are world positions and stay where they were
// emitted when the effect moves (a trail).
//
// Random numbers come from the effect's own generator, seeded from the world's generator when the
// effect wakes, so a run is reproducible from the world's seed while the number of particles a
// frame emits (which follows the frame length) never shifts the numbers the game itself draws.
//
// When nothing is drawn (Services::nothingDrawn) an effect makes no particles at all.
//
// Once the effect has woken, simulating allocates nothing: the particle store is reserved for
// main.maxParticles and a full store emits nothing more.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Random.h"

class SceneObject;

enum class ParticleShape { BOX, SPHERE, CONE };
enum class ParticleSpace { LOCAL, WORLD };

// A value picked uniformly between min and max for every new particle.
struct ParticleRange {
  float min = 0.0f;
  float max = 0.0f;
  constexpr ParticleRange() = default;
  constexpr ParticleRange(float value) : min(value), max(value) {}  // NOLINT: a constant reads naturally
  constexpr ParticleRange(float lo, float hi) : min(lo), max(hi) {}
  float Pick(Random& random) const { return min == max ? min : random.Range(min, max); }
};

// `count` particles at `time` seconds into each cycle of the effect, repeated `cycles` times
// `interval` seconds apart.
struct ParticleBurst {
  float time = 0.0f;
  int count = 10;
  int cycles = 1;
  float interval = 0.01f;
};

struct Particle {
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  Color color;       // current colour: the start colour times the colour over lifetime
  Color startColor;
  float size = 1.0f;  // current size
  float startSize = 1.0f;
  float lifetime = 1.0f;
  float remainingLifetime = 1.0f;
  // 0 when born, 1 when it dies.
  float normalizedAge() const { return lifetime > 0.0f ? 1.0f - remainingLifetime / lifetime : 1.0f; }
};

class ParticleSystem final : public Component {
 public:
  struct MainModule {
    float duration = 5.0f;  // seconds of one cycle
    bool looping = true;
    bool playOnAwake = true;  // plays whenever the effect becomes active
    ParticleRange startLifetime{5.0f};
    ParticleRange startSpeed{5.0f};
    ParticleRange startSize{1.0f};
    Color startColor = Color::White();
    std::optional<Color> startColorAlt;  // when set, each particle picks a blend of the two
    float gravityModifier = 0.0f;          // times 9.81 units/s² downwards in world space
    ParticleSpace simulationSpace = ParticleSpace::LOCAL;
    int maxParticles = 1000;
  } main;

  struct EmissionModule {
    bool enabled = true;
    float rateOverTime = 10.0f;  // particles per second
    std::vector<ParticleBurst> bursts;
  } emission;

  // Where particles start and which way they fly, in the effect's local space: BOX fills a unit
  // box and flies along +z, SPHERE fills a ball of `radius` and flies outwards, CONE starts on a
  // disc of `radius` in the xy plane and flies along +z spread up to `angle` degrees at the rim.
  // The start positions are stretched by `scale` and moved by `position`.
  struct ShapeModule {
    bool enabled = true;
    ParticleShape type = ParticleShape::CONE;
    float radius = 1.0f;
    float angle = 25.0f;
    Vec3 position{0.0f};
    Vec3 scale{1.0f};
  } shape;

  // Colour and size multipliers that run linearly from 1 at birth to these at death.
  struct LifetimeModule {
    Color endColor = Color::White();
    float endSize = 1.0f;
  } overLifetime;

  // Starts emitting from the beginning of a cycle; an effect that is emitting already goes on.
  // withChildren also plays the effects on the active objects below this one.
  void Play(bool withChildren = true);
  // Stops emitting; the live particles run out their lives unless clear is set.
  void Stop(bool clear = false, bool withChildren = true);
  // Removes every live particle.
  void Clear(bool withChildren = true);
  // Emits count particles now, playing or not.
  void Emit(int count);

  // Between Play and Stop; a non-looping effect stops by itself once its cycle is over and its
  // last particle has died.
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  float playbackTime() const { return playbackTime_; }
  int particleCount() const { return int(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }

  // Uses a generator of its own seeded so (tests, effects that must match a recording).
  void SetRandomSeed(uint64_t seed);

  // Advances the effect by dt seconds; Update calls it with the frame's scaled time.
  void Simulate(float dt);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  uint8_t FrameCallbacks() const override { return UPDATE; }

 private:
  // An effect with nothing to move, emit or end needs no frame callbacks until it has again.
  bool Busy() const { return emitting_ || playing_ || !particles_.empty(); }
  void PauseWhenIdle() { PauseFrameCallbacks(!Busy()); }
  void Reserve();
  void SpawnOne(const Mat4& toWorld, const Quat& worldRotation);
  // The effect's pose for the particles a frame emits, looked up once they are due.
  struct EmitterPose {
    bool known = false;
    Mat4 toWorld{1.0f};
    Quat rotation = QuatIdentity();
  };
  void EmitBetween(float from, float to, EmitterPose& pose);
  void PickShape(Vec3& localPosition, Vec3& localDirection);
  template <class Fn>
  void ForEachChildEffect(Fn&& fn);

  std::vector<Particle> particles_;
  Random rng_;
  bool seeded_ = false;
  bool playing_ = false;
  bool emitting_ = false;
  float playbackTime_ = 0.0f;
  float rateAccumulator_ = 0.0f;
};
