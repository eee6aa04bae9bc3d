#pragma once
// Turns pointer presses, moves and releases into UI clicks and drags.
//
// Positions are screen pixels with the origin at the window's bottom-left corner and y up (a
// front end whose window counts y downwards passes height − y), so a drag upwards has a positive
// delta y.
//
// Every pointer (a mouse, each finger) keeps its own state, by id. A press while no other
// pointer that counts is down makes the primary pointer: only it clicks and drags. A finger that
// lands while the primary is down is followed but does nothing for its whole press, so it neither
// breaks the primary's drag nor presses a button; lifting the primary ends its drag whatever other
// fingers are still down.
//
// A press finds the topmost raycast target under the pointer: canvases from the highest sort order
// down, within a canvas later siblings before earlier ones and children before their parent;
// inactive objects, disabled graphics, graphics without a RectTransform and everything under an
// opacity group that lets the pointer through are passed over. Transparency does not matter.
// The click target is that element or the nearest parent with a ClickHandler (Button, Toggle);
// the drag target the element or the nearest parent with a DragHandler.
//
// Moving further than dragThreshold travel units from the press point cancels the click and, if
// there is a drag target, begins the drag: that move sends OnBeginDrag and then OnDrag, later moves OnDrag,
// the release OnEndDrag; each event carries the movement since the previous event of the press.
// A release without a drag clicks the click target if the pointer is still over it.
//
// A second finger that lands before the primary's drag has begun makes the press a gesture of two
// fingers (a pinch, a grip): the primary then drags nothing for the rest of its press.
#include <deque>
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
  // On a touch screen a CSS pixel (about the same length on every phone) is worth this many travel
  // units: a pixel of the 1080 x 1920 reference screen shown 844 CSS pixels tall, as on a common
  // phone. A window counts a pixel at its normal density as one unit.
  static constexpr float TRAVEL_PER_CSS_PIXEL = 1920.0f / 844.0f;

  float dragThreshold = DEFAULT_DRAG_THRESHOLD;  // travel units

  explicit UIInput(World& world);
  ~UIInput();
  UIInput(const UIInput&) = delete;
  UIInput& operator=(const UIInput&) = delete;

  // The window in pixels; every canvas is told it before the pointer is tested against it.
  void SetScreenSize(const Vec2& pixels);
  const Vec2& screenSize() const { return screenSize_; }
  // Travel units per screen pixel, set by the front end from the screen's density so that the
  // same movement of the hand counts the same on every screen; 1 (a pixel is a unit) by default.
  void SetTravelScale(float unitsPerPixel) { travelScale_ = unitsPerPixel > 0.0f ? unitsPerPixel : 1.0f; }
  float travelScale() const { return travelScale_; }

  void PointerDown(const Vec2& position, int pointerId = 0);
  void PointerMove(const Vec2& position, int pointerId = 0);
  // A release somewhere else than the last move moves there first.
  void PointerUp(const Vec2& position, int pointerId = 0);
  // Forgets a press without a click (the browser took the touch over); its drag ends.
  void CancelPointer(int pointerId);
  // Every pointer counts as lifted, without a click (the window lost focus, the page was hidden).
  void CancelPointers();

  // The topmost raycast target under a screen point, or nullptr.
  SceneObject* Raycast(const Vec2& position);

  // The primary pointer.
  bool pointerDown() const { return Primary() != nullptr; }
  bool dragging() const;
  SceneObject* pressedObject() const;
  // Pointers down, the primary and the ones it makes inert.
  int pointerCount() const { return int(pointers_.size()); }

 private:
  enum class DragPhase { BEGIN, MOVE, END };
  struct Pointer {
    int id = 0;
    bool primary = false;
    bool dragging = false;
    Vec2 pressPosition{0.0f};
    Vec2 lastPosition{0.0f};
    SceneObject* pressed = nullptr;
    SceneObject* clickTarget = nullptr;
    SceneObject* dragTarget = nullptr;
  };
  Pointer* Find(int pointerId);
  const Pointer* Primary() const;
  SceneObject* HitIn(SceneObject* object, const Vec2& point);
  // Takes the pointer out and ends its drag; a click only when asked and still over its target.
  void Lift(int pointerId, const Vec2& position, bool click);
  void SendDrag(DragPhase phase, SceneObject* target, const PointerEvent& event);
  void SendClick(SceneObject* target, const PointerEvent& event);
  void SendPress(SceneObject* target, bool down);
  void Forget(SceneObject* object);

  World& world_;
  std::shared_ptr<UIInput*> self_;  // the world's destroy observer reaches us through it
  Vec2 screenSize_;
  float travelScale_ = 1.0f;
  std::vector<Canvas*> canvases_;
  std::vector<Pointer> pointers_;
  // The objects whose handlers run now, innermost last (a handler may press again); a destroy
  // during them clears the entry, which ends that run. A deque keeps the entries in place.
  std::deque<SceneObject*> running_;
};
