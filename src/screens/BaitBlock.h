#pragma once
// One bait slot of the level-complete screen.
class Image;

struct BaitBlock {
  Image* baitIcon = nullptr;        // the bait in colour, over the locked picture
  Image* baitLockedIcon = nullptr;  // the bait's locked picture; never hidden
  Image* baitBackground = nullptr;  // the slot's backdrop, tinted
  Image* checkmark = nullptr;       // shown when that level's bait was caught
};
