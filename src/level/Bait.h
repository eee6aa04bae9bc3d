#pragma once
// A bait of the bait chases: its model and its two icons.
#include <string>

struct Bait {
  std::string name;           // display name
  std::string prefab;         // template of the model placed under "BaitAnim"
  std::string texture;        // picture of the icon
  std::string lockedTexture;  // picture of the icon while not yet caught
};
