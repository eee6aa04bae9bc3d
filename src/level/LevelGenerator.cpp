/*
 * Builds random levels block by block on a coarse grid of cells. Generate draws candidates from
 * the preset's chances, turns each into cells with GetPositionVector, and keeps the first that
 * passes both PositionCheck and the PathGraph overlap test. Once the track is laid, it spreads
 * walls and gem patterns over the straight blocks. A dead end discards the whole attempt and
 * starts afresh. The finished level holds only table indices; its pointers stay null until
 * LevelDatabase::Init resolves them.
 */
#include "level/LevelGenerator.h"

#include <algorithm>
#include <cmath>

#include "level/LevelDatabase.h"
#include "level/PathGraph.h"
#include "platform/core/Random.h"

namespace {

constexpr int kAttempts = 200;

Quat YawRotation(int yaw) { return EulerToQuat({0.0f, float(yaw), 0.0f}); }

bool IsTurn(BlockType t) { return t == BlockType::TURN_LEFT || t == BlockType::TURN_RIGHT; }

// A block to follow a straight one, drawn with the preset's chances taken one after another over
// [0, 1); what is left is another straight block. Rails that would climb or sink past the height
// limit stay level.
BlockType DrawBlock(const LevelGeneratorPreset& p, Random& random, int height) {
  // One draw is compared with a running sum. With turnChance 0.2 and railsChance 0.1, a draw of
  // 0.25 gives rails. If the chances add up to more than 1, the later ones are cut short.
  float r = random.Value();
  float edge = p.turnChance;
  if (r < edge) return random.Range(0, 2) == 0 ? BlockType::TURN_LEFT : BlockType::TURN_RIGHT;
  if (r < (edge += p.railsChance)) return BlockType::RAILS;
  if (r < (edge += p.ascendingRailsChance))
    return height < LevelGenerator::MAX_HEIGHT_STEPS ? BlockType::ASCENDING_RAILS : BlockType::RAILS;
  if (r < (edge += p.descendingRailsChance))
    return height > -LevelGenerator::MAX_HEIGHT_STEPS ? BlockType::DESCENDING_RAILS : BlockType::RAILS;
  if (r < (edge += p.tramplinChance)) return BlockType::TRAMPLIN;
  return BlockType::STRAIGHT_LINE;
}

}  // namespace

// Lists the cells a block adds after the cell `previous`, with `rotation` being the direction in
// which it is entered. From the origin, unrotated, a right turn gives (0, 0, 1) and (1, 0, 2), and
// ascending rails give (0, 0, 1) and (0, 1, 2).
std::vector<Vec3> LevelGenerator::GetPositionVector(BlockType type, const Quat& rotation, const Vec3& previous) {
  Vec3 first = previous + rotation * Vec3(0, 0, 1);
  if (type == BlockType::START || type == BlockType::RAILS || type == BlockType::TRAMPLIN) return {first};
  float side = type == BlockType::TURN_LEFT ? -1.0f : type == BlockType::TURN_RIGHT ? 1.0f : 0.0f;
  float up = type == BlockType::DESCENDING_RAILS ? -1.0f : type == BlockType::ASCENDING_RAILS ? 1.0f : 0.0f;
  return {first, first + rotation * Vec3(side, up, 1)};
}

void LevelGenerator::AddVectorsToGraph(const std::vector<Vec3>& positionVectors, std::vector<Vec3>& graph) {
  graph.insert(graph.end(), positionVectors.begin(), positionVectors.end());
}

bool LevelGenerator::PositionCheck(const std::vector<Vec3>& positionVectors, const std::vector<Vec3>& graph) {
  // Cells clash when they share a grid place and are less than 3 apart in height: (0, 2, 5)
  // clashes with (0, 0, 5), while (0, 3, 5) passes over it. The half-cell tolerance absorbs
  // rounding from the rotations.
  for (const Vec3& v : positionVectors)
    for (const Vec3& g : graph)
      if (std::abs(v.x - g.x) < 0.5f && std::abs(v.z - g.z) < 0.5f && std::abs(v.y - g.y) < 3.0f) return false;
  return true;
}

std::vector<Vec3> LevelGenerator::LevelToGraph(const Level& level) {
  std::vector<Vec3> graph{Vec3(0, 0, 0)};
  int yaw = 0;
  for (size_t k = 1; k < level.blocks.size(); ++k) {
    BlockType type = level.blocks[k].type;
    AddVectorsToGraph(GetPositionVector(type, YawRotation(yaw), graph[k - 1]), graph);
    if (type == BlockType::TURN_RIGHT) yaw += 90;
    if (type == BlockType::TURN_LEFT) yaw -= 90;
  }
  return graph;
}

int LevelGenerator::PresetFor(const std::vector<LevelGeneratorPreset>& presets, int place) {
  // Presets with forEvery above 1 go first, as a general preset earlier in the list would
  // otherwise hide them. Within each group the first match wins; -1 means that none fits.
  for (bool spaced : {true, false})
    for (size_t i = 0; i < presets.size(); ++i)
      if ((presets[i].forEvery > 1) == spaced && presets[i].IsFor(place)) return int(i);
  return -1;
}

bool LevelGenerator::Generate(const LevelGeneratorPreset& preset, Random& random, Level& out,
                              std::string& error) const {
  // Three is the shortest track the rules below allow: start, one straight block, finish.
  const int total = std::max(3, preset.amountOfBlocks);
  const int obstacleCount = levelDatabase ? int(levelDatabase->obstacles.size()) : 0;
  const int gemPatternCount = levelDatabase ? int(levelDatabase->gemPatterns.size()) : 0;
  const int baitCount = levelDatabase ? int(levelDatabase->baits.size()) : 0;

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Level level;
    level.type = preset.levelType;
    level.baitID = baitCount > 0 ? random.Range(0, baitCount) : 0;
    level.blocks.push_back({BlockType::START});
    // Each block is laid after the last cell of the track so far, so that multi-cell blocks
    // are followed from their far end.
    std::vector<Vec3> cells{Vec3(0, 0, 0)};
    int yaw = 0, height = 0;
    bool laid = true;
    for (int k = 1; k < total && laid; ++k) {
      BlockType previous = level.blocks.back().type;
      std::vector<BlockType> candidates;
      if (k == total - 1) {
        candidates = {BlockType::FINISH};
      } else if (previous != BlockType::STRAIGHT_LINE || k == total - 2) {
        // Every special block needs a straight one after it, and so does the finish.
        candidates = {BlockType::STRAIGHT_LINE};
      } else {
        BlockType drawn = DrawBlock(preset, random, height);
        // Candidates are tried in order, so the drawn block comes first and the rest are fallbacks
        // for when it does not fit.
        candidates.push_back(drawn);
        BlockType firstTurn = random.Range(0, 2) == 0 ? BlockType::TURN_LEFT : BlockType::TURN_RIGHT;
        BlockType otherTurn = firstTurn == BlockType::TURN_LEFT ? BlockType::TURN_RIGHT : BlockType::TURN_LEFT;
        if (IsTurn(drawn)) {
          candidates.push_back(drawn == BlockType::TURN_LEFT ? BlockType::TURN_RIGHT : BlockType::TURN_LEFT);
          candidates.push_back(BlockType::STRAIGHT_LINE);
        } else if (drawn != BlockType::STRAIGHT_LINE) {
          candidates.push_back(BlockType::STRAIGHT_LINE);
        } else if (preset.turnChance > 0) {
          // A straight block that would run into the track can often turn away instead.
          candidates.push_back(firstTurn);
          candidates.push_back(otherTurn);
        }
      }
      laid = false;
      for (BlockType candidate : candidates) {
        std::vector<Vec3> blockCells = GetPositionVector(candidate, YawRotation(yaw), cells.back());
        // The cell test comes first and needs only the cells; the overlap test after it works on
        // the level itself.
        if (!PositionCheck(blockCells, cells)) continue;
        // The block has to be in the level, at index k, for FindSelfOverlap to see it; a refused
        // one is taken off again so that the next candidate starts from the same track.
        level.blocks.push_back({candidate});
        if (PathGraph::FindSelfOverlap(level, k) >= 0) {
          level.blocks.pop_back();
          continue;
        }
        // Cells, direction and height change only for an accepted block. The turn applies after
        // the block's own cells, which use the direction of entry.
        AddVectorsToGraph(blockCells, cells);
        if (candidate == BlockType::TURN_RIGHT) yaw += 90;
        if (candidate == BlockType::TURN_LEFT) yaw -= 90;
        if (candidate == BlockType::ASCENDING_RAILS) ++height;
        if (candidate == BlockType::DESCENDING_RAILS) --height;
        laid = true;
        break;
      }
    }
    if (!laid) continue;

    // Walls or gems on the straight blocks; the first one stays free of walls so that the run
    // can get up to speed.
    for (size_t k = 1; k < level.blocks.size(); ++k) {
      Level::Block& block = level.blocks[k];
      if (block.type != BlockType::STRAIGHT_LINE) continue;
      // A block gets walls or gems, not both, and gems are drawn only where walls were not. With
      // chances of 0.5 and 0.4, half the blocks past the first straight one get walls and a fifth
      // get gems.
      if (k > 1 && obstacleCount > 0 && random.Value() < preset.obstacleChance) {
        block.obstacleID = random.Range(0, obstacleCount);
        block.ammountOfObstacles = random.Value() < preset.multipleObstacleChance ? random.Range(2, 4) : 1;
      } else if (gemPatternCount > 0 && random.Value() < preset.gemPatternChance) {
        block.gemPatternID = random.Range(0, gemPatternCount);
      }
    }
    // `out` is written on success alone; after a failure it is unchanged and only `error` is set.
    out = std::move(level);
    return true;
  }
  error = "no layout of " + std::to_string(total) + " blocks that keeps clear of itself was found in " +
          std::to_string(kAttempts) + " tries";
  return false;
}
