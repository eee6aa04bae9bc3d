/*
 * Keeps the running tweens in one vector and moves them on a step per frame. A factory call such
 * as Scale or Tint goes through Ready and a null check, then Add appends a Tween and the caller
 * gets a handle with its id. Update hands each live tween to Advance, which waits out the delay,
 * reads the start value in Begin, writes through Apply and at the end runs the completion
 * callback. While updating_ is set, new tweens go to pending_ and cancelled ones are only marked
 * dead, so tweens_ keeps its size under the loop; both are settled afterwards.
 */
#include "platform/services/TweenService.h"

#include <cmath>
#include <string>

#include "platform/core/World.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace {

// Sums of frame times drift by rounding; a tween this close to its end is at its end.
constexpr double TIME_EPSILON = 1e-6;

// NaN, infinite and negative lengths become 0, and such a tween ends on its first step.
double CleanSeconds(float s) { return std::isfinite(s) && s > 0.0f ? double(s) : 0.0; }

Vec4 ColorToVec4(const Color& c) { return {c.r, c.g, c.b, c.a}; }
Color Vec4ToColor(const Vec4& v) { return {v.x, v.y, v.z, v.w}; }

// Writes the driven channels of value into current.
template <class V>
void Blend(V& current, const Vec4& value, uint8_t channels) {
  // Bit i drives component i, so mask 0x2 writes only current[1]; the others keep their present
  // values.
  for (int i = 0; i < V::length(); ++i)
    if (channels & (1u << i)) current[i] = value[i];
}

}  // namespace

TweenService::TweenService(World& world) : world_(world), self_(std::make_shared<TweenService*>(this)) {}

// The observer stays in the world's list (the world may already be gone); it goes quiet instead.
TweenService::~TweenService() { *self_ = nullptr; }

void TweenService::Start() {
  // Registering the observers twice would advance every tween twice per frame.
  if (started_) return;
  started_ = true;
  // The observers hold a weak pointer to the shared cell, not this, so a call arriving after the
  // service is gone finds the cell expired or null.
  std::weak_ptr<TweenService*> weak = self_;
  world_.AddDestroyObserver([weak](SceneObject* o) {
    if (auto p = weak.lock())
      if (*p) (*p)->OnDestroyed(o);
  });
  world_.AddFrameObserver([weak](float scaledDt, float unscaledDt) {
    if (auto p = weak.lock())
      if (*p) (*p)->Update(scaledDt, unscaledDt);
  });
  world_.AddComponentObserver([weak](const Component* c) {
    if (auto p = weak.lock())
      if (*p) (*p)->CancelTarget(c);
  });
  tweens_.reserve(64);
  pending_.reserve(16);
}

// ---- making tweens -------------------------------------------------------------------------

bool TweenService::Ready(const char* call) {
  if (started_) return true;
  if (!refusalLogged_) {
    world_.log().Error(std::string("TweenService.") + call +
                       ": the tween service is not started; call Start() first (the tween is ignored)");
    refusalLogged_ = true;
  }
  return false;
}

bool TweenService::CheckObject(const SceneObject* object, const char* call) {
  if (object) return true;
  world_.log().Error(std::string("TweenService.") + call + ": no object to tween");
  return false;
}

bool TweenService::CheckComponent(const Component* c, const char* call) {
  if (c && c->object()) return true;
  world_.log().Error(std::string("TweenService.") + call + ": no component to tween");
  return false;
}

// The returned pointer is good only until the list grows or is swept, so callers fill the tween in
// at once and hand out its id. A destroyed object or component gives nullptr without a log line.
Tween* TweenService::Add(TweenKind kind, SceneObject* object, Component* target, float duration) {
  // A destroyed object's tweens would be dropped at once; a destroyed component's pointer is
  // not ours to read, so components are checked by their object.
  if (object && object->destroyed()) return nullptr;
  if (target && target->destroyed()) return nullptr;
  std::vector<Tween>& list = updating_ ? pending_ : tweens_;
  Tween& t = list.emplace_back();
  // Ids only count up, so the id of a finished tween does not come to mean a later one.
  t.id = TweenId{nextId_++};
  t.kind = kind;
  t.object = object;
  t.target = target;
  t.duration = CleanSeconds(duration);
  t.createdFrame = world_.time().frameCount;
  return &t;
}

TweenHandle TweenService::Axes(TweenKind kind, SceneObject* object, const Vec3& value, uint8_t channels,
                               float duration, const char* call) {
  if (!Ready(call) || !CheckObject(object, call)) return {};
  Tween* t = Add(kind, object, nullptr, duration);
  if (!t) return {};
  t->to = Vec4(value, 0.0f);
  t->channels = channels;
  return Handle(t);
}

TweenHandle TweenService::Scale(SceneObject* o, const Vec3& s, float d) {
  return Axes(TweenKind::SCALE, o, s, 0x7, d, "Scale");
}
TweenHandle TweenService::ScaleX(SceneObject* o, float x, float d) {
  return Axes(TweenKind::SCALE, o, {x, 0, 0}, 0x1, d, "ScaleX");
}
TweenHandle TweenService::ScaleY(SceneObject* o, float y, float d) {
  return Axes(TweenKind::SCALE, o, {0, y, 0}, 0x2, d, "ScaleY");
}
TweenHandle TweenService::ScaleZ(SceneObject* o, float z, float d) {
  return Axes(TweenKind::SCALE, o, {0, 0, z}, 0x4, d, "ScaleZ");
}
TweenHandle TweenService::MoveLocal(SceneObject* o, const Vec3& p, float d) {
  return Axes(TweenKind::LOCAL_POSITION, o, p, 0x7, d, "MoveLocal");
}
TweenHandle TweenService::MoveLocal(RectTransform* r, const Vec3& p, float d) {
  if (!Ready("MoveLocal") || !CheckComponent(r, "MoveLocal")) return {};
  return Axes(TweenKind::LOCAL_POSITION, r->object(), p, 0x7, d, "MoveLocal");
}
TweenHandle TweenService::MoveLocalX(SceneObject* o, float x, float d) {
  return Axes(TweenKind::LOCAL_POSITION, o, {x, 0, 0}, 0x1, d, "MoveLocalX");
}
TweenHandle TweenService::MoveLocalY(SceneObject* o, float y, float d) {
  return Axes(TweenKind::LOCAL_POSITION, o, {0, y, 0}, 0x2, d, "MoveLocalY");
}
TweenHandle TweenService::MoveLocalZ(SceneObject* o, float z, float d) {
  return Axes(TweenKind::LOCAL_POSITION, o, {0, 0, z}, 0x4, d, "MoveLocalZ");
}

// Shared path for tweens on a component. The object is recorded beside the target, so the tween
// can be cancelled through either. The kind must match the target's real type, because Begin and
// Apply static_cast by it.
TweenHandle TweenService::Channels(TweenKind kind, Component* target, const Vec4& value, uint8_t channels,
                                   float duration, const char* call) {
  if (!Ready(call) || !CheckComponent(target, call)) return {};
  Tween* t = Add(kind, target->object(), target, duration);
  if (!t) return {};
  t->to = value;
  t->channels = channels;
  return Handle(t);
}

TweenHandle TweenService::Size(RectTransform* r, const Vec2& size, float d) {
  return Channels(TweenKind::RECT_SIZE, r, Vec4(size, 0.0f, 0.0f), 0x3, d, "Size");
}
TweenHandle TweenService::Tint(Graphic* g, const Color& c, float d) {
  return Channels(TweenKind::GRAPHIC_COLOR, g, ColorToVec4(c), 0xF, d, "Tint");
}
TweenHandle TweenService::Alpha(Graphic* g, float a, float d) {
  return Channels(TweenKind::GRAPHIC_COLOR, g, Vec4(0, 0, 0, a), 0x8, d, "Alpha");
}
TweenHandle TweenService::Fade(CanvasGroup* g, float a, float d) {
  return Channels(TweenKind::GROUP_ALPHA, g, Vec4(a, 0, 0, 0), 0x1, d, "Fade");
}
TweenHandle TweenService::Fill(Image* i, float amount, float d) {
  return Channels(TweenKind::IMAGE_FILL, i, Vec4(amount, 0, 0, 0), 0x1, d, "Fill");
}

// Unlike the other value tweens, this one brings its own start, so Begin leaves from alone. With a
// null owner, no object's destruction ends it.
TweenHandle TweenService::Setter(const Vec4& from, const Vec4& to, float duration,
                                 TweenFunction<void(const Vec4&), 64> setter, SceneObject* owner, const char* call) {
  if (!Ready(call)) return {};
  if (!setter) {
    world_.log().Error(std::string("TweenService.") + call + ": no setter");
    return {};
  }
  Tween* t = Add(TweenKind::SETTER, owner, nullptr, duration);
  if (!t) return {};
  t->from = from;
  t->to = to;
  t->setter = std::move(setter);
  return Handle(t);
}

TweenHandle TweenService::Value(float from, float to, float d, TweenFunction<void(float)> setter, SceneObject* owner) {
  // An empty function is passed on as nullptr, because the lambda below would count as a callable
  // and hide it from the check in Setter.
  if (!setter) return Setter({}, {}, d, nullptr, owner, "Value");
  // The lambda holds a whole TweenFunction: with 8-byte pointers and 16-byte maximum alignment
  // that is 48 + 8, rounded up to 64 bytes, which just fits Setter's capacity of 64, so the
  // wrapper needs no heap.
  return Setter(Vec4(from, 0, 0, 0), Vec4(to, 0, 0, 0), d, [f = std::move(setter)](const Vec4& v) mutable { f(v.x); },
                owner, "Value");
}

TweenHandle TweenService::Value(const Vec3& from, const Vec3& to, float d, TweenFunction<void(const Vec3&)> setter,
                                SceneObject* owner) {
  if (!setter) return Setter({}, {}, d, nullptr, owner, "Value");
  return Setter(Vec4(from, 0), Vec4(to, 0), d, [f = std::move(setter)](const Vec4& v) mutable { f(Vec3(v)); }, owner,
                "Value");
}

TweenHandle TweenService::Value(const Color& from, const Color& to, float d, TweenFunction<void(const Color&)> setter,
                                SceneObject* owner) {
  if (!setter) return Setter({}, {}, d, nullptr, owner, "Value");
  return Setter(ColorToVec4(from), ColorToVec4(to), d, [f = std::move(setter)](const Vec4& v) mutable { f(Vec4ToColor(v)); },
                owner, "Value");
}

// The wait is the tween's duration and fn its completion callback, so OnComplete on the handle
// replaces fn, while SetDelay adds to the wait.
TweenHandle TweenService::DelayedCall(float seconds, TweenFunction<void()> fn, SceneObject* owner) {
  if (!Ready("DelayedCall")) return {};
  Tween* t = Add(TweenKind::CALL, owner, nullptr, seconds);
  if (!t) return {};
  t->onComplete = std::move(fn);
  return Handle(t);
}

// ---- running them --------------------------------------------------------------------------

void TweenService::Update(float scaledDt, float unscaledDt) {
  if (tweens_.empty()) return;
  // In the loop a tween skips the frame it was made in (that frame's time passed before it
  // existed). Driven directly, without the loop's frame count moving, every call counts.
  uint64_t frame = world_.time().frameCount;
  bool direct = frame == lastUpdateFrame_;
  lastUpdateFrame_ = frame;
  // An unusable frame time counts as 0, but tweens still get their step, so one of zero length can
  // finish while time is held.
  double scaled = std::isfinite(scaledDt) && scaledDt > 0.0f ? scaledDt : 0.0;
  double unscaled = std::isfinite(unscaledDt) && unscaledDt > 0.0f ? unscaledDt : 0.0;

  updating_ = true;
  // Callbacks add to pending_, never to tweens_, so the references below stay valid.
  for (size_t i = 0; i < tweens_.size(); ++i) {
    Tween& t = tweens_[i];
    if (t.dead || (!direct && t.createdFrame == frame)) continue;
    Advance(t, t.unscaled ? unscaled : scaled);
  }
  updating_ = false;

  // Joining at the back keeps the order of making; doing it before the sweep also removes tweens
  // made and cancelled within this update.
  for (Tween& t : pending_) tweens_.push_back(std::move(t));
  pending_.clear();
  std::erase_if(tweens_, [](const Tween& t) { return t.dead; });
}

void TweenService::Advance(Tween& t, double dt) {
  if (!t.begun) {
    if (t.delay > 0.0) {
      // With 0.1 s of delay left and a 0.25 s frame, delay becomes -0.15 and the tween itself
      // advances by 0.15 s, so delays are not rounded up to whole frames.
      t.delay -= dt;
      if (t.delay > TIME_EPSILON) return;
      dt = t.delay < 0.0 ? -t.delay : 0.0;  // the part of the frame after the delay
      t.delay = 0.0;
    }
    Begin(t);
  }
  t.elapsed += dt;
  // A duration of 0 fails this test, so the division below never sees it. At 0.125 s of 0.5 s the
  // curve is evaluated at 0.25.
  if (t.elapsed < t.duration - TIME_EPSILON) {
    float k = Easing::Evaluate(t.ease, float(t.elapsed / t.duration));
    Apply(t, t.from + (t.to - t.from) * k);
    return;
  }
  Apply(t, t.to);  // exactly the target, whatever the curve gives near 1
  t.dead = true;   // before the callback, which may ask about it or cancel it
  if (t.onComplete) {
    // Moved into a local so the callback's captures are released when it returns, not at the
    // sweep.
    TweenFunction<void()> fn = std::move(t.onComplete);
    fn();
  }
}

// Reads the live value at this moment, so a delayed tween starts from whatever earlier ones have
// left there.
void TweenService::Begin(Tween& t) {
  t.begun = true;
  switch (t.kind) {
    case TweenKind::SCALE: t.from = Vec4(t.object->localScale(), 0.0f); break;
    case TweenKind::LOCAL_POSITION: t.from = Vec4(t.object->localPosition(), 0.0f); break;
    case TweenKind::RECT_SIZE: t.from = Vec4(static_cast<RectTransform*>(t.target)->size, 0.0f, 0.0f); break;
    case TweenKind::GRAPHIC_COLOR: t.from = ColorToVec4(static_cast<Graphic*>(t.target)->color); break;
    case TweenKind::GROUP_ALPHA: t.from = Vec4(static_cast<CanvasGroup*>(t.target)->alpha(), 0, 0, 0); break;
    case TweenKind::IMAGE_FILL: t.from = Vec4(static_cast<Image*>(t.target)->fillAmount(), 0, 0, 0); break;
    case TweenKind::SETTER:
    case TweenKind::CALL: break;
  }
}

// Kinds with several channels read the current value again on each step and change only the driven
// ones; writing a whole stored value would undo another tween's work on the other axes.
// Single-number kinds take v.x and need no mask.
void TweenService::Apply(Tween& t, const Vec4& v) {
  switch (t.kind) {
    case TweenKind::SCALE: {
      Vec3 s = t.object->localScale();
      Blend(s, v, t.channels);
      t.object->SetLocalScale(s);
      break;
    }
    case TweenKind::LOCAL_POSITION: {
      Vec3 p = t.object->localPosition();
      Blend(p, v, t.channels);
      t.object->SetLocalPosition(p);
      break;
    }
    case TweenKind::RECT_SIZE: Blend(static_cast<RectTransform*>(t.target)->size, v, t.channels); break;
    case TweenKind::GRAPHIC_COLOR: {
      Color& c = static_cast<Graphic*>(t.target)->color;
      Vec4 cv = ColorToVec4(c);
      Blend(cv, v, t.channels);
      c = Vec4ToColor(cv);
      break;
    }
    case TweenKind::GROUP_ALPHA: static_cast<CanvasGroup*>(t.target)->SetAlpha(v.x); break;
    case TweenKind::IMAGE_FILL: static_cast<Image*>(t.target)->SetFillAmount(v.x); break;
    case TweenKind::SETTER:
      if (t.setter) t.setter(v);
      break;
    case TweenKind::CALL: break;
  }
}

// ---- cancelling ----------------------------------------------------------------------------

template <class Pred>
void TweenService::Kill(Pred&& pred) {
  // Both lists are marked, as a callback may cancel a tween made earlier in the same update. The
  // sweep below can leave pending_ out, since it is empty outside an update.
  for (auto* list : {&tweens_, &pending_})
    for (Tween& t : *list)
      if (!t.dead && pred(t)) t.dead = true;
  // Outside an update nothing holds the lists; dead tweens (and their captures) go at once.
  if (!updating_) std::erase_if(tweens_, [](const Tween& t) { return t.dead; });
}

void TweenService::Cancel(TweenId id) {
  if (id.valid()) Kill([id](const Tween& t) { return t.id == id; });
}

void TweenService::CancelAll(SceneObject* object) {
  // A null object would match every tween without an owner, such as a plain DelayedCall.
  if (object) Kill([object](const Tween& t) { return t.object == object; });
}

void TweenService::CancelTarget(const Component* target) {
  // Object, setter and call tweens have a null target, so without this test a null argument would
  // cancel them all.
  if (target) Kill([target](const Tween& t) { return t.target == target; });
}

void TweenService::CancelAll() {
  Kill([](const Tween&) { return true; });
}

void TweenService::OnDestroyed(SceneObject* object) { CancelAll(object); }

// ---- queries -------------------------------------------------------------------------------

Tween* TweenService::Find(TweenId id) {
  // Ids are unique, so the first match settles the search, and a dead one counts as not found. Use
  // the result at once: the next Add or sweep may move the tween.
  if (!id.valid()) return nullptr;
  // The tween being set up is almost always the newest one.
  for (auto* list : {&pending_, &tweens_})
    for (size_t i = list->size(); i-- > 0;)
      if ((*list)[i].id == id) return (*list)[i].dead ? nullptr : &(*list)[i];
  return nullptr;
}

const Tween* TweenService::Find(TweenId id) const { return const_cast<TweenService*>(this)->Find(id); }

bool TweenService::IsRunning(TweenId id) const { return Find(id) != nullptr; }

bool TweenService::IsTweening(const SceneObject* object) const {
  // Tweens still waiting out a delay count too, as do those on the object's components, since
  // Channels records the object as well.
  for (const auto* list : {&tweens_, &pending_})
    for (const Tween& t : *list)
      if (!t.dead && t.object == object) return true;
  return false;
}

int TweenService::runningCount() const {
  int n = 0;
  for (const auto* list : {&tweens_, &pending_})
    for (const Tween& t : *list) n += t.dead ? 0 : 1;
  return n;
}
