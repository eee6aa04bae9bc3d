#pragma once
// Builds level layouts from a LevelGeneratorPreset and a seed (squish-run levelgen). The coarse
// cell graph below tells whether a candidate block would run into the track laid so far.
#include <string>
#include <vector>

#include "level/Level.h"
#include "level/LevelGeneratorPreset.h"
#include "platform/core/Math.h"

class LevelDatabase;
class Random;

class LevelGenerator {
 public:
  // The generator draws walls, gem patterns and baits from this database's tables.
  explicit LevelGenerator(const LevelDatabase* levelDatabase) : levelDatabase(levelDatabase) {}

  const LevelDatabase* levelDatabase;

  // The coarse graph of a level, cells 1 unit long: the cell (0, 0, 0) for block 0, then the cells
  // of each later block k laid after the cell at index k - 1 (which is block k - 1's last cell only
  // while every earlier block took a single cell).
  static std::vector<Vec3> LevelToGraph(const Level& level);
  // The cells a block of `type` takes when laid after the cell `previous`, facing `rotation`:
  // START, RAILS and TRAMPLIN one cell ahead, every other type that cell and one more, a step to the
  // side for turns and a step up or down for ascending and descending rails.
  static std::vector<Vec3> GetPositionVector(BlockType type, const Quat& rotation, const Vec3& previous);
  static void AddVectorsToGraph(const std::vector<Vec3>& positionVectors, std::vector<Vec3>& graph);
  // True when no given cell shares a spot on the ground with a cell of the graph less than 3 units
  // apart in height.
  static bool PositionCheck(const std::vector<Vec3>& positionVectors, const std::vector<Vec3>& graph);

  // Height limit of generated tracks, in ascending or descending rail blocks from the start.
  static constexpr int MAX_HEIGHT_STEPS = 2;

  // The preset for a place in the level list (from 1), as an index into `presets`: one that takes
  // every few places and holds this one first (a gem rush after each group of chases), else the
  // first whose places hold it; -1 when none does.
  static int PresetFor(const std::vector<LevelGeneratorPreset>& presets, int place);

  // One level: START, STRAIGHT_LINE, blocks drawn with the preset's chances (only neighbours that
  // line up with the path, never running into the track laid so far), STRAIGHT_LINE, FINISH; walls
  // or gems on the straight blocks. Takes all its randomness from `random`. False, with a reason,
  // when the preset cannot be met (no layout found in many tries).
  bool Generate(const LevelGeneratorPreset& preset, Random& random, Level& out, std::string& error) const;
};
