#pragma once
// A named layout of gems on a block. Each gem is (x, y, z): column across the block, row in height
// and step along it; the level builder turns them into local positions.
#include <string>
#include <vector>

#include "platform/core/Math.h"

struct GemPattern {
  std::string name;
  std::vector<glm::ivec3> gems;

  // Where a gem of the pattern sits in its block's own space: columns 0.375 apart, each row 0.5
  // higher and half a column further across, steps 1 unit apart running back from z = 4.
  static Vec3 LocalPosition(const glm::ivec3& gem) {
    return {0.375f * float(gem.x) - 0.75f + 0.375f * float(gem.y), 0.5f * float(gem.y) + 0.25f, 4.0f - float(gem.z)};
  }
};
