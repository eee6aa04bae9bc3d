/*
 * Looks up a track's blocks by index and converts the block and level enums to and from their
 * content names, both directions sharing one table per enum.
 */
#include "level/Level.h"

namespace {

// Indexed by enum value, so the order must match Level::BlockType: "RAILS" is at 5, as
// BlockType::RAILS is.
constexpr const char* kBlockTypeNames[Level::BLOCK_TYPE_COUNT] = {
    "START", "FINISH", "STRAIGHT_LINE", "TURN_LEFT", "TURN_RIGHT",
    "RAILS", "TRAMPLIN", "DESCENDING_RAILS", "ASCENDING_RAILS"};
constexpr const char* kLevelTypeNames[Level::LEVEL_TYPE_COUNT] = {"JELLY_RUSH", "GEM_RUSH"};

}  // namespace

const Level::Block* Level::GetLevelBlock(int id) const {
  if (id < 0 || id >= int(blocks.size())) return nullptr;
  return &blocks[size_t(id)];
}

const char* Level::BlockTypeName(BlockType type) {
  int i = int(type);
  return i >= 0 && i < BLOCK_TYPE_COUNT ? kBlockTypeNames[i] : "?";
}

const char* Level::LevelTypeName(LevelType type) {
  int i = int(type);
  return i >= 0 && i < LEVEL_TYPE_COUNT ? kLevelTypeNames[i] : "?";
}

// The match is exact, case included; "rails" gives nothing.
std::optional<Level::BlockType> Level::ParseBlockType(std::string_view name) {
  for (int i = 0; i < BLOCK_TYPE_COUNT; ++i)
    if (name == kBlockTypeNames[i]) return BlockType(i);
  return std::nullopt;
}

std::optional<Level::LevelType> Level::ParseLevelType(std::string_view name) {
  for (int i = 0; i < LEVEL_TYPE_COUNT; ++i)
    if (name == kLevelTypeNames[i]) return LevelType(i);
  return std::nullopt;
}
