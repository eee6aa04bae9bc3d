#pragma once
// The tween service: moves values towards targets over time along easing curves.
//
//   auto& tweens = *world.services().tweens;
//   tweens.MoveLocal(panel, {0, -200, 0}, 0.25f).OnComplete([&] {
//     tweens.MoveLocal(panel, {0, 0, 0}, 0.12f).SetEase(Ease::BACK_OUT);
//   });
//
// Rules:
// - Start() must be called before any tween; until then every call logs one error (the first
//   time) and does nothing, returning an invalid handle.
// - Scaled time by default (a time scale of 0 holds the tween), real time on request; the curve is
//   linear unless set.
// - A tween takes its start value when it begins (after its delay), and ends exactly on its target,
//   where its completion callback runs once. Time counts from the frame after the one the tween
//   was made in, as for a routine's wait, so a 0.5 s tween made in a frame finishes 0.5 s later.
// - Tweens advance in the order they were made; of two tweens on one value the later one wins.
// - Several tweens on different axes or channels of one value combine (ScaleX and ScaleY).
// - A tween whose object is destroyed, or whose component is, is dropped without its callback.
// - Completion callbacks may start and cancel tweens freely; tweens made in a callback begin
//   counting in the next frame.
// - Once warm, an update allocates nothing: tweens live in reused vectors, and callbacks are kept
//   inside the tween when small (TweenFunction), else allocated once when the tween is made.
#include <memory>
#include <vector>

#include "platform/core/Math.h"
#include "platform/services/Easing.h"
#include "platform/services/Tween.h"
#include "platform/services/TweenFunction.h"
#include "platform/services/TweenHandle.h"

class CanvasGroup;
class Component;
class Graphic;
class Image;
class RectTransform;
class SceneObject;
class World;

class TweenService {
 public:
  explicit TweenService(World& world);
  ~TweenService();
  TweenService(const TweenService&) = delete;
  TweenService& operator=(const TweenService&) = delete;

  void Start();
  bool started() const { return started_; }

  // Called by the world once per frame, after routines.
  void Update(float scaledDt, float unscaledDt);

  // Local scale of a scene object: all three axes, or one.
  TweenHandle Scale(SceneObject* object, const Vec3& scale, float duration);
  TweenHandle ScaleX(SceneObject* object, float x, float duration);
  TweenHandle ScaleY(SceneObject* object, float y, float duration);
  TweenHandle ScaleZ(SceneObject* object, float z, float duration);
  // Local position of a scene object, or of a UI element's rectangle.
  TweenHandle MoveLocal(SceneObject* object, const Vec3& position, float duration);
  TweenHandle MoveLocal(RectTransform* rect, const Vec3& position, float duration);
  TweenHandle MoveLocalX(SceneObject* object, float x, float duration);
  TweenHandle MoveLocalY(SceneObject* object, float y, float duration);
  TweenHandle MoveLocalZ(SceneObject* object, float z, float duration);
  // Width and height of a UI rectangle.
  TweenHandle Size(RectTransform* rect, const Vec2& size, float duration);
  // Colour of an image, raw image or text label; Alpha changes only the alpha.
  TweenHandle Tint(Graphic* graphic, const Color& color, float duration);
  TweenHandle Alpha(Graphic* graphic, float alpha, float duration);
  // Opacity of an opacity group.
  TweenHandle Fade(CanvasGroup* group, float alpha, float duration);
  // Fill amount of an image.
  TweenHandle Fill(Image* image, float amount, float duration);

  // Any value through a setter, from a given start. With an owner the tween ends (silently)
  // when the owner is destroyed and CancelAll(owner) cancels it.
  TweenHandle Value(float from, float to, float duration, TweenFunction<void(float)> setter,
                    SceneObject* owner = nullptr);
  TweenHandle Value(const Vec3& from, const Vec3& to, float duration, TweenFunction<void(const Vec3&)> setter,
                    SceneObject* owner = nullptr);
  TweenHandle Value(const Color& from, const Color& to, float duration, TweenFunction<void(const Color&)> setter,
                    SceneObject* owner = nullptr);

  // Runs fn once, seconds from now (scaled time unless set otherwise on the handle).
  TweenHandle DelayedCall(float seconds, TweenFunction<void()> fn, SceneObject* owner = nullptr);

  // Stops a tween where it is, without its callback. Stale or invalid ids do nothing.
  void Cancel(TweenId id);
  // Every tween of the object, its components' tweens included.
  void CancelAll(SceneObject* object);
  // Every tween of one component (its destructor calls this).
  void CancelTarget(const Component* target);
  void CancelAll();

  bool IsRunning(TweenId id) const;
  bool IsTweening(const SceneObject* object) const;
  int runningCount() const;

 private:
  friend class TweenHandle;

  Tween* Find(TweenId id);
  const Tween* Find(TweenId id) const;
  // Refuses (with one error line in the service's life) until Start().
  bool Ready(const char* call);
  bool CheckObject(const SceneObject* object, const char* call);
  bool CheckComponent(const Component* c, const char* call);
  // A new tween in the list, or nullptr when its object or component is already destroyed.
  Tween* Add(TweenKind kind, SceneObject* object, Component* target, float duration);
  TweenHandle Handle(const Tween* t) { return t ? TweenHandle(this, t->id) : TweenHandle(); }
  TweenHandle Axes(TweenKind kind, SceneObject* object, const Vec3& value, uint8_t channels, float duration,
                   const char* call);
  TweenHandle Channels(TweenKind kind, Component* target, const Vec4& value, uint8_t channels, float duration,
                       const char* call);
  TweenHandle Setter(const Vec4& from, const Vec4& to, float duration, TweenFunction<void(const Vec4&), 64> setter,
                     SceneObject* owner, const char* call);
  void Advance(Tween& t, double dt);
  void Begin(Tween& t);
  void Apply(Tween& t, const Vec4& value);
  void OnDestroyed(SceneObject* object);
  template <class Pred>
  void Kill(Pred&& pred);

  World& world_;
  std::shared_ptr<TweenService*> self_;  // the world's observers reach us through it
  bool started_ = false;
  bool refusalLogged_ = false;
  bool updating_ = false;
  uint64_t nextId_ = 1;
  uint64_t lastUpdateFrame_ = UINT64_MAX;
  std::vector<Tween> tweens_;   // in the order they were made
  std::vector<Tween> pending_;  // made during an update; joined at its end
};
