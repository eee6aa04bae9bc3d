#pragma once
// The line a window shows while another copy of the game has its saved progress open: this copy
// plays from a read-only copy of it, so the player is told that nothing here is kept. A strip on a
// canvas of its own just above the advert banner, below the start screen's buttons, that never
// takes a press; shown for the whole session (the copy stays read-only once the other one closes).
#include <string>

class SceneObject;
class World;

class SaveInUseNotice {
 public:
  static constexpr const char* CANVAS_NAME = "Save In Use Canvas";
  static constexpr const char* TEXT_KEY = "saves.in_use";
  static constexpr const char* FALLBACK_TEXT = "Open in another window: progress here is not kept";
  // Over every screen and the shop, under the adverts' overlays (which take the whole screen).
  static constexpr int SORT_ORDER = 100;

  // Builds the notice in the world, after the scene (it reads the world's localisation); returns
  // its canvas.
  static SceneObject* Show(World& world);
};
