#pragma once
// The path graph of a level: one point per block, where a runner leaves that block, in the same
// world coordinates as the level's objects (the track starts at the origin, heading +z).
// LevelController::LevelToGraph returns PathGraph::LevelToGraph; the checks below are for content.
#include <vector>

#include "level/Level.h"
#include "platform/core/Math.h"

class PathGraph {
 public:
  // Two stretches of track closer than this (centre line to centre line, across the ground) run
  // into each other unless they are HEADROOM or more apart in height.
  static constexpr float CLEARANCE = 8.0f;
  static constexpr float HEADROOM = 3.0f;

  // The path graph. A START block puts its point at (0, 0, 20) wherever it stands; a first block of
  // another kind extends the origin (such a level is invalid content, but is not a crash).
  static std::vector<Vec3> LevelToGraph(const Level& level);

  // R(yaw) applied to a block-local offset (x right, y up, z forward); yaw in degrees, positive
  // turning +z towards +x. Exact for multiples of 90.
  static Vec3 Rotate(int yaw, const Vec3& offset);

  // Whether a block of type `next` placed right after one of type `previous` lines up with the
  // path: START then STRAIGHT_LINE; STRAIGHT_LINE then anything but START; a turn, rails or
  // trampoline block then STRAIGHT_LINE. Nothing follows FINISH.
  static bool LinesUp(BlockType previous, BlockType next);

  // The first block, from `firstBlock` on, whose stretch of track runs into an earlier stretch that
  // is more than a short way back along the track; -1 when the track never meets itself. The
  // finish platform is taken to reach 10 units past its point.
  static int FindSelfOverlap(const Level& level, int firstBlock = 0);
};
