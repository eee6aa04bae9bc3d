/*
 * Converts between window pixels and canvas units, and puts canvases in drawing order. Both
 * conversions share scaleFactor and shift by half the window, since pixels count from a corner and
 * units from the centre.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>

#include "platform/core/World.h"

void Canvas::SetScreenSize(const Vec2& pixels) {
  screenSize_ = Vec2(std::max(pixels.x, 1.0f), std::max(pixels.y, 1.0f));
  // std::max hands back a NaN first argument, as comparing it is false; only NaN differs from
  // itself.
  if (!(screenSize_.x == screenSize_.x)) screenSize_.x = 1.0f;  // NaN
  if (!(screenSize_.y == screenSize_.y)) screenSize_.y = 1.0f;
}

float Canvas::scaleFactor() const {
  float w = referenceSize.x > 0.0f ? screenSize_.x / referenceSize.x : 1.0f;
  float h = referenceSize.y > 0.0f ? screenSize_.y / referenceSize.y : 1.0f;
  switch (scaleMode) {
    case ScaleMode::MATCH_WIDTH: return w;
    case ScaleMode::MATCH_HEIGHT: return h;
    case ScaleMode::FIT: break;
  }
  // A 1080 x 2400 window gives w = 1 and h = 1.25, so FIT uses 1.
  return std::min(w, h);
}

Vec2 Canvas::ScreenToCanvas(const Vec2& pixels) const { return (pixels - screenSize_ * 0.5f) / scaleFactor(); }

Vec2 Canvas::CanvasToScreen(const Vec2& units) const { return units * scaleFactor() + screenSize_ * 0.5f; }

void Canvas::CollectActive(World& world, std::vector<Canvas*>& out) {
  out.clear();
  for (SceneObject* root : world.roots()) root->GetComponentsInChildren(out, false);
  KeepActiveInOrder(out);
}

void Canvas::KeepActiveInOrder(std::vector<Canvas*>& canvases) {
  std::erase_if(canvases, [](Canvas* c) { return !c->isActiveAndEnabled(); });
  std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
}
