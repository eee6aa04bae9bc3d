/*
 * Looks up a graphic's rectangle and group opacity on every call, so changes to the object or its
 * parents show at once.
 */
#include "platform/ui/Graphic.h"

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

Graphic::~Graphic() {
  if (object()) world().ComponentGone(this);
}

RectTransform* Graphic::rectTransform() const { return object() ? object()->GetComponent<RectTransform>() : nullptr; }

float Graphic::EffectiveAlpha() const { return color.a * CanvasGroup::CombinedAlpha(object()); }
