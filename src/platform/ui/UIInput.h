#pragma once
// Turns pointer presses, moves and releases into UI clicks and drags.
//
// Positions are screen pixels with the origin at the window's bottom-left corner and y up (a
// front end whose window counts y downwards passes height − y), so a drag upwards has a positive
// delta y. One pointer at a time: presses of other pointers while one is down are ignored.
//
// A press finds the topmost raycast target under the pointer: canvases from the highest sort order
// down, within a canvas later siblings before earlier ones and children before their parent;
// inactive objects, disabled graphics, graphics without a RectTransform and everything under an
// opacity group that lets the pointer through are passed over. Transparency does not matter.
// The click target is that element or the nearest parent with a ClickHandler (Button, Toggle);
// the drag target the element or the nearest parent with a DragHandler.
//
// Moving further than dragThreshold pixels from the press point cancels the click and, if there is
// a drag target, begins the drag: that move sends OnBeginDrag and then OnDrag, later moves OnDrag,
// the release OnEndDrag; each event carries the movement since the previous event of the press.
// A release without a drag clicks the click target if the pointer is still over it.
#include <memory>
#include <vector>

#include "platform/core/Math.h"
#include "platform/ui/UIEvents.h"

class Canvas;
class SceneObject;
class World;

class UIInput {
 public:
  static constexpr float DEFAULT_DRAG_THRESHOLD = 10.0f;

  float dragThreshold = DEFAULT_DRAG_THRESHOLD;  // pixels

  explicit UIInput(World& world);
  ~UIInput();
  UIInput(const UIInput&) = delete;
  UIInput& operator=(const UIInput&) = delete;

  // The window in pixels; every canvas is told it before the pointer is tested against it.
  void SetScreenSize(const Vec2& pixels);
  const Vec2& screenSize() const { return screenSize_; }

  void PointerDown(const Vec2& position, int pointerId = 0);
  void PointerMove(const Vec2& position, int pointerId = 0);
  // A release somewhere else than the last move moves there first.
  void PointerUp(const Vec2& position, int pointerId = 0);
  // Forgets the press without a click (the window lost focus); a drag in progress ends.
  void CancelPointer();

  // The topmost raycast target under a screen point, or nullptr.
  SceneObject* Raycast(const Vec2& position);

  bool pointerDown() const { return down_; }
  bool dragging() const { return dragging_; }
  SceneObject* pressedObject() const { return pressed_; }

 private:
  enum class DragPhase { BEGIN, MOVE, END };
  SceneObject* HitIn(SceneObject* object, const Vec2& point);
  void SendDrag(DragPhase phase, const PointerEvent& event);
  void SendClick(const PointerEvent& event);
  void Forget(SceneObject* object);
  void Reset();

  World& world_;
  std::shared_ptr<UIInput*> self_;  // the world's destroy observer reaches us through it
  Vec2 screenSize_;
  std::vector<Canvas*> canvases_;

  bool down_ = false;
  bool dragging_ = false;
  int pointerId_ = 0;
  Vec2 pressPosition_{0.0f};
  Vec2 lastPosition_{0.0f};
  SceneObject* pressed_ = nullptr;
  SceneObject* clickTarget_ = nullptr;
  SceneObject* dragTarget_ = nullptr;
};
