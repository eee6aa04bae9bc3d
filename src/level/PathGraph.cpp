/*
 * Walks a level's blocks in order, carrying a position and a heading, to get one exit point per
 * block, then samples that centre line to find where the track meets itself. LevelToGraph does the
 * walk, and Stretches replays the same heading changes to turn its points into segments, so a new
 * kind of turn has to be handled in both. FindSelfOverlap works on those segments.
 */
#include "level/PathGraph.h"

#include <algorithm>
#include <cmath>

namespace {

// Points nearer than this along the track are neighbours, never a collision; through a turn two
// points within CLEARANCE of each other are always less than about 14 apart along the track.
constexpr float kNeighbourhood = 24.0f;
constexpr float kFinishReach = 10.0f;
constexpr float kSampleStep = 1.0f;

// The remainder keeps the sign of yaw in C++, so -90 stays -90 and needs the added 360 to become
// 270.
int NormalizeYaw(int yaw) {
  yaw %= 360;
  return yaw < 0 ? yaw + 360 : yaw;
}

struct Stretch {
  Vec3 from;
  Vec3 to;
};

// The stretch of track each block covers: from the previous point to its own.
std::vector<Stretch> Stretches(const Level& level) {
  std::vector<Stretch> out;
  std::vector<Vec3> graph = PathGraph::LevelToGraph(level);
  int yaw = 0;
  for (size_t k = 0; k < graph.size(); ++k) {
    BlockType type = level.blocks[k].type;
    Vec3 from = k == 0 || type == BlockType::START ? Vec3(0, 0, 0) : graph[k - 1];
    Vec3 to = graph[k];
    // The heading is still the one the block was entered with, as turns change it only after their
    // own stretch is stored.
    if (type == BlockType::FINISH) to += PathGraph::Rotate(yaw, {0, 0, kFinishReach});
    out.push_back({from, to});
    if (type == BlockType::TURN_RIGHT) yaw += 90;
    if (type == BlockType::TURN_LEFT) yaw -= 90;
  }
  return out;
}

struct Sample {
  Vec3 p;
  float along;  // distance from the start of the track
  int block;
};

}  // namespace

Vec3 PathGraph::Rotate(int yaw, const Vec3& v) {
  float c, s;
  switch (NormalizeYaw(yaw)) {
    // Quarter turns use exact constants, so rounding from cos and sin does not build up in the
    // summed points.
    case 0: c = 1; s = 0; break;
    case 90: c = 0; s = 1; break;
    case 180: c = -1; s = 0; break;
    case 270: c = 0; s = -1; break;
    default:
      c = std::cos(float(yaw) * kDegToRad);
      s = std::sin(float(yaw) * kDegToRad);
  }
  return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

std::vector<Vec3> PathGraph::LevelToGraph(const Level& level) {
  std::vector<Vec3> graph;
  graph.reserve(level.blocks.size());
  int yaw = 0;
  for (const Level::Block& block : level.blocks) {
    Vec3 p = graph.empty() ? Vec3(0, 0, 0) : graph.back();
    switch (block.type) {
      case BlockType::START: graph.push_back({0, 0, 20}); break;
      case BlockType::FINISH: graph.push_back(p + Rotate(yaw, {0, 0, 15})); break;
      case BlockType::STRAIGHT_LINE: graph.push_back(p + Rotate(yaw, {0, 0, 20})); break;
      case BlockType::TURN_LEFT:
        // The offset uses the heading before the turn. START, STRAIGHT_LINE, TURN_RIGHT,
        // STRAIGHT_LINE gives (0,0,20), (0,0,40), (5,0,45) and, now heading +x, (25,0,45).
        graph.push_back(p + Rotate(yaw, {-5, 0, 5}));
        yaw = NormalizeYaw(yaw - 90);
        break;
      case BlockType::TURN_RIGHT:
        graph.push_back(p + Rotate(yaw, {5, 0, 5}));
        yaw = NormalizeYaw(yaw + 90);
        break;
      case BlockType::RAILS:
      case BlockType::TRAMPLIN: graph.push_back(p + Rotate(yaw, {0, 0, 5})); break;
      case BlockType::DESCENDING_RAILS: graph.push_back(p + Rotate(yaw, {0, -1, 10})); break;
      case BlockType::ASCENDING_RAILS: graph.push_back(p + Rotate(yaw, {0, 1, 10})); break;
      default: graph.push_back(p); break;  // not a block type: stand still rather than guess
    }
  }
  return graph;
}

bool PathGraph::LinesUp(BlockType previous, BlockType next) {
  switch (previous) {
    case BlockType::START: return next == BlockType::STRAIGHT_LINE;
    case BlockType::STRAIGHT_LINE: return next != BlockType::START;
    case BlockType::FINISH: return false;
    default: return next == BlockType::STRAIGHT_LINE;
  }
}

int PathGraph::FindSelfOverlap(const Level& level, int firstBlock) {
  std::vector<Stretch> stretches = Stretches(level);
  std::vector<Sample> samples;
  float along = 0;
  for (size_t k = 0; k < stretches.size(); ++k) {
    const Stretch& s = stretches[k];
    Vec3 d = s.to - s.from;
    float length = glm::length(d);
    // At least one step, so a stretch of no length does not divide by zero below. A turn's chord
    // of about 7.07 gets 8 steps.
    int steps = std::max(1, int(std::ceil(length / kSampleStep)));
    // Samples before this index belong to earlier blocks, so a block is not compared with itself.
    size_t firstOfBlock = samples.size();
    for (int i = 0; i <= steps; ++i) {
      float t = float(i) / float(steps);
      Sample sample{s.from + d * t, along + length * t, int(k)};
      // Blocks before firstBlock are not tested but are still sampled, as later ones may run into
      // them.
      if (int(k) >= firstBlock) {
        for (size_t j = 0; j < firstOfBlock; ++j) {
          const Sample& o = samples[j];
          if (sample.along - o.along <= kNeighbourhood) continue;
          float dx = sample.p.x - o.p.x, dz = sample.p.z - o.p.z;
          // Both limits are strict: tracks exactly HEADROOM apart in height may cross.
          if (dx * dx + dz * dz < CLEARANCE * CLEARANCE && std::abs(sample.p.y - o.p.y) < HEADROOM) return int(k);
        }
      }
      samples.push_back(sample);
    }
    along += length;
  }
  return -1;
}
