#include "level/PathGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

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

// The samples laid so far, by the cell they lie in, so that a sample is compared with the few
// near it rather than with the whole track. Cells are 16 across (twice CLEARANCE) and 8 high (more
// than twice HEADROOM), powers of two so that a point's cell and its place in it are exact: all
// that lies within CLEARANCE across and HEADROOM in height of a sample is in its own cell or in
// the neighbour on the nearer side, at most 2 x 2 x 2 cells.
class SampleGrid {
 public:
  explicit SampleGrid(size_t blocks) { heads_.reserve(2 * blocks); }

  void Add(const std::vector<Sample>& samples, size_t i) {
    const Vec3& p = samples[i].p;
    Key key{Cell(p.x, kAcross), Cell(p.y, kHigh), Cell(p.z, kAcross)};
    auto [it, fresh] = heads_.try_emplace(key, uint32_t(i));
    if (next_.size() <= i) next_.resize(i + 1, kNone);
    next_[i] = fresh ? kNone : it->second;
    it->second = uint32_t(i);
  }

  // Whether sample a meets one added before: farther than kNeighbourhood back along the track,
  // closer than CLEARANCE across the ground and less than HEADROOM apart in height.
  bool Meets(const Sample& a, const std::vector<Sample>& samples) const {
    int x[2], y[2], z[2];
    int nx = Near(a.p.x, kAcross, PathGraph::CLEARANCE, x);
    int ny = Near(a.p.y, kHigh, PathGraph::HEADROOM, y);
    int nz = Near(a.p.z, kAcross, PathGraph::CLEARANCE, z);
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j)
        for (int l = 0; l < nz; ++l) {
          auto it = heads_.find(Key{x[i], y[j], z[l]});
          if (it == heads_.end()) continue;
          for (uint32_t at = it->second; at != kNone; at = next_[at]) {
            const Sample& o = samples[at];
            if (a.along - o.along <= kNeighbourhood) continue;
            float dx = a.p.x - o.p.x, dz = a.p.z - o.p.z;
            if (dx * dx + dz * dz < PathGraph::CLEARANCE * PathGraph::CLEARANCE &&
                std::abs(a.p.y - o.p.y) < PathGraph::HEADROOM)
              return true;
          }
        }
    return false;
  }

 private:
  static constexpr float kAcross = 2.0f * PathGraph::CLEARANCE;
  static constexpr float kHigh = 8.0f;  // at least twice HEADROOM
  static_assert(kHigh >= 2.0f * PathGraph::HEADROOM);
  static constexpr uint32_t kNone = UINT32_MAX;

  struct Key {
    int x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = uint64_t(uint32_t(k.x)) * 0x9E3779B97F4A7C15ull;
      h ^= uint64_t(uint32_t(k.z)) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
      h ^= uint64_t(uint32_t(k.y)) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
      return size_t(h ^ (h >> 31));
    }
  };

  // Far beyond any track's reach the cells merely stop at the ends of int.
  static int ToInt(float cell) { return int(std::clamp(cell, -2.0e9f, 2.0e9f)); }
  static int Cell(float v, float size) { return ToInt(std::floor(v / size)); }
  // The cells along one axis that hold every value less than reach from v: v's own, and the
  // neighbour on the side v lies nearer to when it lies within reach of that side.
  static int Near(float v, float size, float reach, int (&out)[2]) {
    float scaled = v / size;
    float cell = std::floor(scaled);
    float into = (scaled - cell) * size;  // exact: size is a power of two
    out[0] = ToInt(cell);
    if (into < reach) {
      out[1] = out[0] - 1;
      return 2;
    }
    if (size - into <= reach) {
      out[1] = out[0] + 1;
      return 2;
    }
    return 1;
  }

  std::unordered_map<Key, uint32_t, KeyHash> heads_;  // the newest sample of each cell
  std::vector<uint32_t> next_;                         // the one added before it in its cell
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
  SampleGrid grid(stretches.size());
  float along = 0;
  for (size_t k = 0; k < stretches.size(); ++k) {
    const Stretch& s = stretches[k];
    Vec3 d = s.to - s.from;
    float length = glm::length(d);
    int steps = std::max(1, int(std::ceil(length / kSampleStep)));
    size_t firstOfBlock = samples.size();
    for (int i = 0; i <= steps; ++i) {
      float t = float(i) / float(steps);
      samples.push_back({s.from + d * t, along + length * t, int(k)});
    }
    // The grid holds the earlier blocks only: a block never runs into itself.
    if (int(k) >= firstBlock)
      for (size_t i = firstOfBlock; i < samples.size(); ++i)
        if (grid.Meets(samples[i], samples)) return int(k);
    for (size_t i = firstOfBlock; i < samples.size(); ++i) grid.Add(samples, i);
    along += length;
  }
  return -1;
}
