#pragma once
// The rectangle of a UI element, in canvas units (the portrait canvas is 1080 x 1920 units).
//
// The element's pivot sits at its local position (the scene object's local position x, y),
// measured from its anchor: a point of the parent's rectangle given in shares of the parent's
// size, (0.5, 0.5) its centre. The rectangle spans size around the pivot. An element that
// stretches along an axis takes the parent's extent on that axis plus size (size 0 fills it).
// A parent without a rectangle counts as a rectangle of size 0 at its origin; the canvas root
// counts as the whole canvas. Scale and rotation of the objects apply as usual, about the pivot.
#include "platform/core/Component.h"
#include "platform/core/Math.h"

class Canvas;

class RectTransform final : public Component {
 public:
  uint8_t FrameCallbacks() const override { return 0; }
  Vec2 size{100.0f, 100.0f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchor{0.5f, 0.5f};
  bool stretchWidth = false;
  bool stretchHeight = false;

  RectTransform() = default;
  explicit RectTransform(const Vec2& size_) : size(size_) {}
  ~RectTransform() override;

  // The object's local position, the offset of the pivot from the anchor.
  Vec3 localPosition() const;
  void SetLocalPosition(const Vec3& p);
  Vec2 anchoredPosition() const;
  void SetAnchoredPosition(const Vec2& p);

  // The size the rectangle really has, stretching included.
  Vec2 rectSize() const;
  // Its corners in its own space, around the pivot at (0, 0).
  Vec2 rectMin() const;
  Vec2 rectMax() const;

  // The nearest canvas at or above this element; nullptr outside any canvas.
  Canvas* canvas() const;
  // From this element's space to its canvas's units (origin at the canvas centre, y up).
  Mat4 LocalToCanvas() const;
  // Whether a point in canvas units lies inside the rectangle.
  bool ContainsCanvasPoint(const Vec2& point) const;

  // The rectangle a parent offers its children, in the parent's space.
  static void ParentRect(const SceneObject* parent, Vec2& min, Vec2& max);
  // From an object's space (rectangle or not) to its canvas's units.
  static Mat4 ObjectToCanvas(const SceneObject* object);
};
