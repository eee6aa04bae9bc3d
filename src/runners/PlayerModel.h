#pragma once
// A player with human limits: it acts on a wall or a rail section only a reaction time after it
// came into view (and after the one before it is behind), drags in strokes of at most so many
// pixels per stroke time, and each stroke misses its length by a random error. Between strokes it
// looks again and corrects. Otherwise it plays as the autopilot does: the widest-clearance shape
// for a wall, wide for rails, and a shape that fits is left alone. Seeded, so a run repeats.
#include <vector>

#include "platform/core/Random.h"
#include "runners/Gates.h"

class LevelController;
class PlayerController;

class PlayerModel {
 public:
  struct Limits {
    float reaction = 0.3f;        // seconds from coming into view to the first stroke
    float strokePixels = 200.0f;  // the longest stroke...
    float strokeTime = 0.1f;      // ...in this time
    float strokeError = 0.15f;    // each stroke's length is off by up to this fraction
    float sightDistance = 40.0f;  // a gate further away is not yet seen
    uint64_t seed = 1;
  };

  // The player and the watch must outlive the model.
  PlayerModel(const PlayerController& player, const GateWatch& watch, const Limits& limits);

  // The vertical drag in pixels to send this frame (0: the finger rests), given the time now and
  // the frame's length.
  float Frame(double now, float frameTime);

 private:
  float AimFor(const Gate& gate, float width, float bottom);

  const PlayerController& player_;
  const GateWatch& watch_;
  Limits limits_;
  Random random_;
  double nextStroke_ = -1.0;
  float strokeLeft_ = 0.0f;  // pixels of the current stroke still to send
  float strokeRate_ = 0.0f;  // pixels per second of the current stroke
  // The best width for a wall seen from above its foot, as last computed.
  const Gate* memoGate_ = nullptr;
  float memoBottom_ = -1.0f, memoWidth_ = 1.0f;
};
