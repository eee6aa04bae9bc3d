#pragma once
// One kind of obstacle wall: a 15 x 15 grid of cells, solid or open, with a hole for the bait.
#include <array>
#include <string>

#include "platform/core/Math.h"

struct Obstacle {
  static constexpr int SIZE = 15;  // cells per side; a cell is 0.2 units square

  // One column of the grid; line[j] is row j counted from the top, true where the cell is solid.
  struct Line {
    std::array<bool, SIZE> line{};
  };

  std::string name;                  // pools "<name>_OBSTACLE" and "<name>_OBSTACLE_DETAILED"
  std::array<Line, SIZE> lines{};    // lines[i] is column i counted from the left
  glm::ivec2 baitPoint{0, 0};        // (column, row) of the cell the bait passes through
  std::string prefab;                // template of the plain wall
  std::string detailedPrefab;        // template of the wall built of one cube per solid cell
  float minX = 0, minY = 0, maxX = 0, maxY = 0;  // kept with the wall, read by nothing

  bool IsSolid(int column, int row) const {
    return column >= 0 && row >= 0 && column < SIZE && row < SIZE && lines[size_t(column)].line[size_t(row)];
  }
};
