/*
 * Links a graphic to the tweens that target it and to the canvas groups that fade it.
 */
#include "platform/Graphic.h"

#include "platform/CanvasGroup.h"
#include "platform/RectTransform.h"
#include "platform/SceneObject.h"
#include "platform/TweenService.h"
#include "platform/World.h"

Graphic::~Graphic() {
  // Cancelling needs both an object and a live tween service.
  if (object())
    if (TweenService* tweens = world().services().tweens.get()) tweens->CancelTarget(this);
}

RectTransform* Graphic::rectTransform() const { return object() ? object()->GetComponent<RectTransform>() : nullptr; }

float Graphic::EffectiveAlpha() const { return color.a * CanvasGroup::CombinedAlpha(object()); }
