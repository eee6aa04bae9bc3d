#pragma once
// The gem economy. The defaults are those of a new asset; the shipped values are in settings.json.
struct GameSettings {
  int basicGemsAmount = 50;     // balance on the first launch
  int adsReward = 0;            // gems for a rewarded video in the shop
  int adsRewardMultiplier = 0;  // factor a rewarded video applies to a level's reward
  int baitReward = 0;           // gems for catching a level's bait
  int megaBaitReward = 0;       // gems for a catch that completes a group of three baits
  int missedBaitAdReward = 0;   // gems offered for a rewarded video after a missed bait
};
