#pragma once
// A character skin sold in the shop.
#include <string>

#include "platform/core/Math.h"

struct Skin {
  std::string name;   // second part of the unlock key "<group> <name>_SKIN"
  std::string prefab; // template of the character model placed under "PlayerAnim"
  Color color;        // projection guide and start colour of the grow effects
  std::string group;  // shop group, first part of the unlock key
};
