#pragma once
// The skin shop's screen as an editor would author it: its canvas with the three page containers
// (six slots, group title and shop buttons each), the dots, heading and close button, and the
// preview camera slots far below the track where the skins' models are shown.
#include "level/ContentLoader.h"
#include "platform/audio/AudioSettings.h"

class World;
class SceneObject;
class ShopController;
class UIController;

struct ShopRefs {
  ShopController* shop = nullptr;
  SceneObject* canvas = nullptr;    // the shop screen, inactive until the shop opens
  SceneObject* previews = nullptr;  // holds the two camera containers
};

class ShopScene {
 public:
  static constexpr const char* CANVAS_NAME = "Shop Canvas";
  // Drawn over the other screens and the background layer behind them.
  static constexpr int SORT_ORDER = 10;
  // Where the preview cameras stand, out of sight of the track.
  static constexpr float PREVIEW_DEPTH = -5000.0f;

  // Builds the shop into the world (inside the caller's load scope) and hands it to the UI
  // controller, whose shop references it sets.
  static ShopRefs Build(World& world, GameContent& content, const AudioSettings& audio, UIController* ui);

  // The shop of a built scene, open or not; nullptr when there is none.
  static ShopController* Find(const World& world);
};
