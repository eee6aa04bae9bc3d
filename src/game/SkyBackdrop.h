#pragma once
// The world's sky behind the scene: its sun or moon, stars and clouds as a few flat shapes on a
// canvas drawn before the scene, over the level theme's gradient. Drawn only: it reads no game
// random (the shapes are placed from the world's own seed), so play is the same in every world.
#include <vector>

#include "level/LevelWorld.h"
#include "platform/core/Component.h"

class Image;

class SkyBackdrop : public Component {
 public:
  uint8_t FrameCallbacks() const override { return 0; }

  // Shows the sky of the world at `worldIndex` (its seed); the default world shows nothing.
  void Show(const WorldSky& sky, int worldIndex);
  // Shapes shown now (body, stars and clouds).
  int shown() const { return shown_; }
  const std::vector<Image*>& shapes() const { return shapes_; }

 private:
  Image* Shape(size_t index);

  std::vector<Image*> shapes_;  // reused from world to world; those past shown_ are hidden
  int shown_ = 0;
};
