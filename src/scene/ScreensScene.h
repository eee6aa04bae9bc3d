#pragma once
// The UI canvases as an editor would author them, laid out on the portrait 1080 x 1920 canvas:
// the gradient layer, the always-shown counters with the drag surface, the start screen, the HUD,
// the three result screens and the settings screen, with the UI controller that switches them.
// Each screen has its own builder (ScreensScene.cpp), which wires its controller in.
#include <nlohmann/json.hpp>

#include "level/ContentLoader.h"
#include "platform/audio/AudioSettings.h"

class World;
class UIController;

class ScreensScene {
 public:
  // Sort orders of the canvases (higher is drawn over lower). The shop's canvas sits above all
  // of these; the advert overlay above everything.
  static constexpr int BACKGROUND_LAYER_ORDER = 2;
  static constexpr int DEFAULT_ORDER = 4;
  static constexpr int START_ORDER = 6;
  static constexpr int HUD_ORDER = 6;
  static constexpr int RESULT_ORDER = 8;
  static constexpr int SETTINGS_ORDER = 8;

  // The full-screen image on the always-shown canvas that takes the player's drags (below every
  // button); the runners attach their drag handler to it.
  static constexpr const char* DRAG_SURFACE = "DragSurface";

  // Builds the canvases and the UI controller (on an object "UI") inside the caller's load
  // scope. The content and audio settings must outlive the world.
  static UIController* Build(World& world, GameContent& content, const AudioSettings& audio);

  // What the UI shows: {"screen": which screen is up, "canvases": the active canvases in drawing
  // order, "texts": every label that is shown, by object name (prefixed with its parents' names
  // where the name alone is not unique, as in "Level Container/Text")}.
  static nlohmann::json Snapshot(World& world);
};
