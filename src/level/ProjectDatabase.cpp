/*
 * Maps each block type to the member that holds its template name.
 */
#include "level/ProjectDatabase.h"

const std::string& ProjectDatabase::BlockTemplate(Level::BlockType type) const {
  // Static, because the function returns a reference that must outlive the call for a value no
  // case matches.
  static const std::string none;
  switch (type) {
    case BlockType::START: return start;
    case BlockType::FINISH: return finish;
    case BlockType::STRAIGHT_LINE: return straitLine;
    case BlockType::TURN_LEFT: return turnLeft;
    case BlockType::TURN_RIGHT: return turnRight;
    case BlockType::RAILS: return rails;
    case BlockType::TRAMPLIN: return tramplin;
    case BlockType::DESCENDING_RAILS: return descendingRails;
    case BlockType::ASCENDING_RAILS: return ascendingRails;
  }
  return none;
}
