#pragma once
// One level of the list: its kind, its bait and its track of blocks in running order.
#include <optional>
#include <string_view>
#include <vector>

struct Bait;
struct GemPattern;
struct Obstacle;

struct Level {
  enum class LevelType : int {
    JELLY_RUSH = 0,  // a bait chase
    GEM_RUSH = 1,    // a gem run, no bait
  };

  // The enum names are part of the content: pools are named after them ("STRAIGHT_LINE_BLOCK").
  enum class BlockType : int {
    START = 0,
    FINISH = 1,
    STRAIGHT_LINE = 2,
    TURN_LEFT = 3,
    TURN_RIGHT = 4,
    RAILS = 5,
    TRAMPLIN = 6,
    DESCENDING_RAILS = 7,
    ASCENDING_RAILS = 8,
  };
  static constexpr int BLOCK_TYPE_COUNT = 9;
  static constexpr int LEVEL_TYPE_COUNT = 2;

  struct Block {
    BlockType type = BlockType::STRAIGHT_LINE;
    int obstacleID = -1;         // index into LevelDatabase::obstacles; negative: none
    int ammountOfObstacles = 0;  // walls of that kind spread along a straight block
    int ammountOfPillars = 0;    // kept with the block, read by nothing
    int gemPatternID = -1;       // index into LevelDatabase::gemPatterns; negative: no gems
    // Resolved by LevelDatabase::Init; they point into the database's tables.
    const GemPattern* gemPattern = nullptr;
    const Obstacle* obstacle = nullptr;
  };

  LevelType type = LevelType::JELLY_RUSH;
  int baitID = 0;               // index into LevelDatabase::baits, gem runs included
  const Bait* bait = nullptr;   // resolved by LevelDatabase::Init
  std::vector<Block> blocks;

  // blocks[id], or nullptr when id is outside the track.
  const Block* GetLevelBlock(int id) const;

  // Rails of any slope: the character must be wider than the gap between the bars.
  static constexpr bool IsRails(BlockType t) {
    return t == BlockType::RAILS || t == BlockType::ASCENDING_RAILS || t == BlockType::DESCENDING_RAILS;
  }
  // "STRAIGHT_LINE", "JELLY_RUSH", ...; "?" for a value outside the enum.
  static const char* BlockTypeName(BlockType type);
  static const char* LevelTypeName(LevelType type);
  // The enum value of a name as written in the content; nothing for an unknown name.
  static std::optional<BlockType> ParseBlockType(std::string_view name);
  static std::optional<LevelType> ParseLevelType(std::string_view name);
};

using BlockType = Level::BlockType;
using LevelType = Level::LevelType;
