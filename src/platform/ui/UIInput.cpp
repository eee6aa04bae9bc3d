#include "platform/ui/UIInput.h"

#include <algorithm>
#include <deque>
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

UIInput::Pointer* UIInput::Find(int pointerId) {
  for (Pointer& p : pointers_)
    if (p.id == pointerId) return &p;
  return nullptr;
}

const UIInput::Pointer* UIInput::Primary() const {
  for (const Pointer& p : pointers_)
    if (p.primary) return &p;
  return nullptr;
}

bool UIInput::dragging() const {
  const Pointer* p = Primary();
  return p && p->dragging;
}

SceneObject* UIInput::pressedObject() const {
  const Pointer* p = Primary();
  return p ? p->pressed : nullptr;
}

void UIInput::PointerDown(const Vec2& position, int pointerId) {
  // A second press of a pointer that is down means its release was lost: it counts as lifted.
  if (Find(pointerId)) Lift(pointerId, position, false);
  bool first = true;
  for (Pointer& other : pointers_) {
    if (!other.primary) continue;
    first = false;
    // Two fingers down before a drag has begun are a pinch or a grip, not a swipe: the first
    // finger drags nothing for the rest of its press (a tap of it still clicks).
    if (!other.dragging) other.dragTarget = nullptr;
  }
  Pointer p;
  p.id = pointerId;
  p.primary = first;
  p.pressPosition = p.lastPosition = position;
  if (p.primary) {
    p.pressed = Raycast(position);
    p.clickTarget = NearestWith<ClickHandler>(p.pressed);
    p.dragTarget = NearestWith<DragHandler>(p.pressed);
  }
  pointers_.push_back(p);
  if (p.clickTarget) SendPress(p.clickTarget, true);
}

void UIInput::PointerMove(const Vec2& position, int pointerId) {
  Pointer* p = Find(pointerId);
  if (!p || position == p->lastPosition) return;
  PointerEvent e{position, position - p->lastPosition, p->pressPosition, pointerId, travelScale_};
  p->lastPosition = position;
  if (!p->primary) return;
  if (p->dragging) {
    SendDrag(DragPhase::MOVE, p->dragTarget, e);
    return;
  }
  if (glm::length(position - p->pressPosition) * travelScale_ <= dragThreshold) return;
  if (SceneObject* pressed = p->clickTarget) {
    p->clickTarget = nullptr;
    SendPress(pressed, false);
    if (!(p = Find(pointerId))) return;
  }
  if (!p->dragTarget) return;
  p->dragging = true;
  SceneObject* target = p->dragTarget;
  SendDrag(DragPhase::BEGIN, target, e);
  // The begin's handlers may have torn the target down or pressed again: look it up afresh.
  if ((p = Find(pointerId)) && p->dragging) SendDrag(DragPhase::MOVE, p->dragTarget, e);
}

void UIInput::PointerUp(const Vec2& position, int pointerId) {
  if (!Find(pointerId)) return;
  PointerMove(position, pointerId);
  Lift(pointerId, position, true);
}

void UIInput::CancelPointer(int pointerId) {
  if (Pointer* p = Find(pointerId)) Lift(pointerId, p->lastPosition, false);
}

void UIInput::CancelPointers() {
  // The primary first, so no inert finger is left to outlive it.
  while (!pointers_.empty()) {
    const Pointer* p = Primary();
    int id = p ? p->id : pointers_.front().id;
    CancelPointer(id);
  }
}

void UIInput::Lift(int pointerId, const Vec2& position, bool click) {
  auto it = std::find_if(pointers_.begin(), pointers_.end(), [pointerId](const Pointer& p) { return p.id == pointerId; });
  if (it == pointers_.end()) return;
  Pointer p = *it;
  pointers_.erase(it);  // before the handlers run: they may press again or tear the scene down
  if (!p.primary) return;
  PointerEvent e{position, Vec2(0.0f), p.pressPosition, pointerId, travelScale_};
  if (p.dragging) {
    SendDrag(DragPhase::END, p.dragTarget, e);
    return;
  }
  if (p.clickTarget) SendPress(p.clickTarget, false);
  if (!click || !p.clickTarget) return;
  SceneObject* over = Raycast(position);
  if (over && over->IsChildOf(p.clickTarget)) SendClick(p.clickTarget, e);
}

void UIInput::SendDrag(DragPhase phase, SceneObject* target, const PointerEvent& event) {
  if (!target) return;
  running_.push_back(target);
  ForEachHandler<DragHandler>(running_.back(), [&](DragHandler& h) {
    switch (phase) {
      case DragPhase::BEGIN: h.OnBeginDrag(event); break;
      case DragPhase::MOVE: h.OnDrag(event); break;
      case DragPhase::END: h.OnEndDrag(event); break;
    }
  });
  running_.pop_back();
}

void UIInput::SendPress(SceneObject* target, bool down) {
  running_.push_back(target);
  ForEachHandler<ClickHandler>(running_.back(), [&](ClickHandler& h) { h.OnPointerPress(down); });
  running_.pop_back();
}

void UIInput::SendClick(SceneObject* target, const PointerEvent& event) {
  running_.push_back(target);
  ForEachHandler<ClickHandler>(running_.back(), [&](ClickHandler& h) { h.OnPointerClick(event); });
  running_.pop_back();
}

void UIInput::Forget(SceneObject* object) {
  for (SceneObject*& r : running_)
    if (r == object) r = nullptr;
  for (Pointer& p : pointers_) {
    if (p.pressed == object) p.pressed = nullptr;
    if (p.clickTarget == object) p.clickTarget = nullptr;
    if (p.dragTarget == object) p.dragTarget = nullptr;
  }
}
