#pragma once
// What the character must get through along a level, in running order: every wall (a shape that
// fits its opening) and every rail section (wide enough to ride the bars). GateWatch follows one
// run and notes, per gate, when it came into the picture, when the character reached it and when
// it was through; the player model acts on those moments and validate measures from them how
// long a player has to react.
#include <limits>
#include <vector>

#include "platform/core/Math.h"

struct Obstacle;
class Camera;
class LevelController;

struct Gate {
  enum class Kind { WALL, RAILS };
  Kind kind = Kind::WALL;
  int block = -1;
  Vec3 position{0.0f};     // wall: its foot on the centre line; rails: where the bars begin
  Vec3 forward{0, 0, 1};   // running direction, level
  float length = 0.0f;     // rails: their run along the track
  const Obstacle* wall = nullptr;
  float bestWidth = 1.0f;  // the width scale aimed at: widest clearance, or the riding width

  // Whether a character of this width scale gets through (standing `bottom` above the floor).
  bool Fits(float width, float margin = 0.0f, float bottom = 0.0f) const;
  // The nearest width scale that gets through, from `width` (itself when it fits).
  float NearestFit(float width) const;
  // Where the character's centre is along the gate (0 at the wall or at the start of the bars).
  float Along(const Vec3& p) const { return glm::dot(p - position, forward); }
  // The point a player looks at: the middle of the wall, or the start of the bars.
  Vec3 Sight() const;
};

// Every gate of the level now built; walls as placed, rails from the path graph.
std::vector<Gate> GatesOf(const LevelController& level);

class GateWatch {
 public:
  static constexpr double NEVER = std::numeric_limits<double>::infinity();
  struct Times {
    double seen = NEVER;     // first inside the camera's picture, within sight
    double reached = NEVER;  // the character's front at the wall, or its centre over the bars
    double through = NEVER;  // the character clear of it
    int turboAtReach = 0;
  };

  GateWatch(std::vector<Gate> gates, float sightDistance, float aspect);

  // One look at the scene: the character's position and the camera; `turbo` is the turbo level.
  void Update(double now, const Vec3& character, const Camera* camera, int turbo);

  const std::vector<Gate>& gates() const { return gates_; }
  const std::vector<Times>& times() const { return times_; }
  // The first gate the character is not yet through; gates().size() when all are behind it.
  size_t focus() const { return focus_; }
  // When a player can first act on gate i: in the picture, and the gate before it behind.
  double ViewTime(size_t i) const;
  // When the run started (the first look).
  double start() const { return start_; }

  // Half the character's depth and a wall's: the front touches the wall this far before it.
  static constexpr float WALL_REACH = 0.6f;
  // Rails: the centre over the bars; through once the back has left them.
  static constexpr float RAILS_THROUGH = 0.5f;

 private:
  std::vector<Gate> gates_;
  std::vector<Times> times_;
  float sightDistance_;
  float aspect_;
  size_t focus_ = 0;
  double start_ = NEVER;
};
