#include "platform/ui/UIInput.h"

#include <algorithm>
#include <memory>

#include "platform/core/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace {

template <class Handler>
bool HasHandler(const SceneObject* o) {
  for (const auto& c : o->components())
    if (!c->destroyed() && c->isActiveAndEnabled() && dynamic_cast<Handler*>(c.get())) return true;
  return false;
}

// The object itself or its nearest parent that carries a live handler of that kind.
template <class Handler>
SceneObject* NearestWith(SceneObject* o) {
  for (; o; o = o->parent())
    if (HasHandler<Handler>(o)) return o;
  return nullptr;
}

// Runs fn on every live handler of that kind on the target. Handlers may change the scene: the
// target is read again after each one, so a target destroyed meanwhile (and forgotten) ends it.
template <class Handler, class Fn>
void ForEachHandler(SceneObject* const& target, Fn&& fn) {
  for (size_t i = 0; target && i < target->components().size(); ++i) {
    Component* c = target->components()[i].get();
    if (c->destroyed() || !c->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<Handler*>(c)) fn(*h);
  }
}

bool IsHitTarget(const SceneObject* o, const Vec2& point) {
  for (const auto& c : o->components()) {
    if (c->destroyed() || !c->enabled()) continue;
    auto* g = dynamic_cast<const Graphic*>(c.get());
    if (!g || !g->raycastTarget) continue;
    if (const RectTransform* r = g->rectTransform(); r && r->ContainsCanvasPoint(point)) return true;
  }
  return false;
}

bool LetsPointerThrough(const SceneObject* o) {
  for (const auto& c : o->components())
    if (!c->destroyed() && c->enabled())
      if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && !g->blocksRaycasts) return true;
  return false;
}

}  // namespace

UIInput::UIInput(World& world)
    : world_(world), self_(std::make_shared<UIInput*>(this)),
      screenSize_(Canvas::REFERENCE_WIDTH, Canvas::REFERENCE_HEIGHT) {
  // The observer outlives us in the world's list; it goes quiet when we are gone.
  std::weak_ptr<UIInput*> weak = self_;
  world_.AddDestroyObserver([weak](SceneObject* o) {
    if (auto p = weak.lock())
      if (*p) (*p)->Forget(o);
  });
}

UIInput::~UIInput() { *self_ = nullptr; }

void UIInput::SetScreenSize(const Vec2& pixels) {
  screenSize_ = Vec2(std::max(pixels.x, 1.0f), std::max(pixels.y, 1.0f));
}

SceneObject* UIInput::Raycast(const Vec2& position) {
  Canvas::CollectActive(world_, canvases_);
  for (size_t i = canvases_.size(); i-- > 0;) {
    Canvas* canvas = canvases_[i];
    canvas->SetScreenSize(screenSize_);
    if (!CanvasGroup::CombinedBlocksRaycasts(canvas->object())) continue;
    if (SceneObject* hit = HitIn(canvas->object(), canvas->ScreenToCanvas(position))) return hit;
  }
  return nullptr;
}

SceneObject* UIInput::HitIn(SceneObject* object, const Vec2& point) {
  const auto& children = object->children();
  for (size_t i = children.size(); i-- > 0;) {
    SceneObject* c = children[i];
    // A nested canvas is tested on its own, in its sort order.
    if (!c->activeInHierarchy() || LetsPointerThrough(c) || c->GetComponent<Canvas>()) continue;
    if (SceneObject* hit = HitIn(c, point)) return hit;
  }
  return IsHitTarget(object, point) ? object : nullptr;
}

void UIInput::PointerDown(const Vec2& position, int pointerId) {
  if (down_) return;
  Reset();
  down_ = true;
  pointerId_ = pointerId;
  pressPosition_ = lastPosition_ = position;
  pressed_ = Raycast(position);
  clickTarget_ = NearestWith<ClickHandler>(pressed_);
  dragTarget_ = NearestWith<DragHandler>(pressed_);
}

void UIInput::PointerMove(const Vec2& position, int pointerId) {
  if (!down_ || pointerId != pointerId_ || position == lastPosition_) return;
  PointerEvent e{position, position - lastPosition_, pressPosition_, pointerId};
  lastPosition_ = position;
  if (dragging_) {
    SendDrag(DragPhase::MOVE, e);
    return;
  }
  if (glm::length(position - pressPosition_) <= dragThreshold) return;
  clickTarget_ = nullptr;
  if (!dragTarget_) return;
  dragging_ = true;
  SendDrag(DragPhase::BEGIN, e);
  SendDrag(DragPhase::MOVE, e);
}

void UIInput::PointerUp(const Vec2& position, int pointerId) {
  if (!down_ || pointerId != pointerId_) return;
  PointerMove(position, pointerId);
  PointerEvent e{position, Vec2(0.0f), pressPosition_, pointerId};
  bool wasDragging = dragging_;
  SceneObject* click = clickTarget_;
  SceneObject* drag = dragTarget_;
  Reset();  // before the handlers run: they may press again or tear the scene down
  if (wasDragging) {
    dragTarget_ = drag;  // kept only while its handlers run, so a destroy during them clears it
    SendDrag(DragPhase::END, e);
    dragTarget_ = nullptr;
    return;
  }
  if (!click) return;
  SceneObject* over = Raycast(position);
  if (over && over->IsChildOf(click)) {
    clickTarget_ = click;
    SendClick(e);
    clickTarget_ = nullptr;
  }
}

void UIInput::CancelPointer() {
  if (!down_) return;
  PointerEvent e{lastPosition_, Vec2(0.0f), pressPosition_, pointerId_};
  bool wasDragging = dragging_;
  SceneObject* drag = dragTarget_;
  Reset();
  if (wasDragging) {
    dragTarget_ = drag;
    SendDrag(DragPhase::END, e);
    dragTarget_ = nullptr;
  }
}

void UIInput::SendDrag(DragPhase phase, const PointerEvent& event) {
  if (!dragTarget_) return;
  ForEachHandler<DragHandler>(dragTarget_, [&](DragHandler& h) {
    switch (phase) {
      case DragPhase::BEGIN: h.OnBeginDrag(event); break;
      case DragPhase::MOVE: h.OnDrag(event); break;
      case DragPhase::END: h.OnEndDrag(event); break;
    }
  });
}

void UIInput::SendClick(const PointerEvent& event) {
  if (!clickTarget_) return;
  ForEachHandler<ClickHandler>(clickTarget_, [&](ClickHandler& h) { h.OnPointerClick(event); });
}

void UIInput::Forget(SceneObject* object) {
  if (pressed_ == object) pressed_ = nullptr;
  if (clickTarget_ == object) clickTarget_ = nullptr;
  if (dragTarget_ == object) dragTarget_ = nullptr;
}

void UIInput::Reset() {
  down_ = dragging_ = false;
  pressed_ = clickTarget_ = dragTarget_ = nullptr;
}
