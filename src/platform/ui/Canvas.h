#pragma once
// The root of a UI tree: a portrait canvas of 1080 x 1920 units drawn over the whole window.
//
// Screen pixels map to canvas units by one uniform scale. FIT, the default, keeps the whole
// 1080 x 1920 design area visible on any window: the scale is the smaller of width / 1080 and
// height / 1920, and the canvas grows past 1080 or 1920 units on the window's longer side, so
// nothing laid out for the design area is ever cut off. MATCH_WIDTH and MATCH_HEIGHT fix one side.
// Canvas units have their origin at the window's centre, x right and y up; screen pixels have
// theirs at the bottom-left corner, y up.
//
// Canvases are drawn, and hit by the pointer, in ascending sortOrder; equal orders follow the
// scene order. A canvas nested in another canvas's tree is a canvas of its own with the same
// frame, not a part of the outer one.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

class World;

class Canvas : public Component {
 public:
  uint8_t FrameCallbacks() const override { return 0; }
  enum class ScaleMode { FIT, MATCH_WIDTH, MATCH_HEIGHT };

  static constexpr float REFERENCE_WIDTH = 1080.0f;
  static constexpr float REFERENCE_HEIGHT = 1920.0f;

  Vec2 referenceSize{REFERENCE_WIDTH, REFERENCE_HEIGHT};
  int sortOrder = 0;
  ScaleMode scaleMode = ScaleMode::FIT;
  // Drawn before the 3D scene instead of over it, as its backdrop (the in-game gradient). The
  // pointer still finds it by sortOrder like any other canvas.
  bool behindScene = false;

  // The window the canvas is shown in; until it is told, one that matches the design area pixel
  // for pixel. Sizes below one pixel are taken as one pixel.
  void SetScreenSize(const Vec2& pixels);
  const Vec2& screenSize() const { return screenSize_; }

  // Screen pixels per canvas unit.
  float scaleFactor() const;
  // The canvas's extent in units: the whole window.
  Vec2 size() const { return screenSize_ / scaleFactor(); }

  Vec2 ScreenToCanvas(const Vec2& pixels) const;
  Vec2 CanvasToScreen(const Vec2& units) const;
  // A movement in pixels as a movement in canvas units.
  Vec2 ScreenDeltaToCanvas(const Vec2& pixels) const { return pixels / scaleFactor(); }

  // Every enabled canvas on an active object, in drawing order (the last one is on top).
  static void CollectActive(World& world, std::vector<Canvas*>& out);
  // Keeps the enabled canvases of a list, in their sort order (what CollectActive gives).
  static void KeepActiveInOrder(std::vector<Canvas*>& canvases);

 private:
  Vec2 screenSize_{REFERENCE_WIDTH, REFERENCE_HEIGHT};
};
