#pragma once
// One running tween of the tween service, and the id that names it.
#include <cstdint>

#include "platform/core/Math.h"
#include "platform/services/Easing.h"
#include "platform/services/TweenFunction.h"

class Component;
class SceneObject;

// Names a tween; ids are never reused, so a stale id cancels nothing.
struct TweenId {
  uint64_t value = 0;
  bool valid() const { return value != 0; }
  bool operator==(const TweenId& o) const { return value == o.value; }
  bool operator!=(const TweenId& o) const { return value != o.value; }
};

enum class TweenKind : uint8_t {
  CALL,            // a delayed call: no value, only the completion
  SCALE,           // SceneObject local scale
  LOCAL_POSITION,  // SceneObject local position
  RECT_SIZE,       // RectTransform size
  GRAPHIC_COLOR,   // Image / Text / RawImage colour
  GROUP_ALPHA,     // CanvasGroup alpha
  IMAGE_FILL,      // Image fill amount
  SETTER,          // any value through a function
};

struct Tween {
  TweenId id;
  TweenKind kind = TweenKind::CALL;
  Ease ease = Ease::LINEAR;
  uint8_t channels = 0xF;  // bit i set: channel i (x, y, z, w or r, g, b, a) is driven
  bool unscaled = false;   // runs on real time, untouched by the time scale
  bool begun = false;      // its delay is over and its start value taken
  bool dead = false;       // finished or cancelled; removed at the end of the next update
  uint64_t createdFrame = 0;
  SceneObject* object = nullptr;  // the tween is dropped when this object is destroyed
  Component* target = nullptr;    // the component driven, for component tweens
  Vec4 from{0.0f};
  Vec4 to{0.0f};
  double delay = 0.0;     // seconds left before it begins
  double elapsed = 0.0;   // seconds since it began
  double duration = 0.0;
  TweenFunction<void()> onComplete;
  TweenFunction<void(const Vec4&), 64> setter;  // SETTER tweens; holds a wrapped user setter
};
