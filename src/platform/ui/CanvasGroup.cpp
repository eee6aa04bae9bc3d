/*
 * Combines the settings of nested groups by walking from an object up through its parents.
 */
#include "platform/ui/CanvasGroup.h"

#include <algorithm>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"

CanvasGroup::~CanvasGroup() {
  if (object()) world().ComponentGone(this);
}

// The comparison is false for NaN, which therefore becomes 0.
void CanvasGroup::SetAlpha(float alpha) { alpha_ = alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f; }

namespace {

// Calls fn from the nearest group upwards until it returns false. Destroyed components can still
// be in the list, so they are skipped.
template <class Fn>
void ForEachGroup(const SceneObject* object, Fn&& fn) {
  for (const SceneObject* o = object; o; o = o->parent())
    for (const auto& c : o->components())
      if (!c->destroyed() && c->enabled())
        if (const auto* g = dynamic_cast<const CanvasGroup*>(c.get()))
          if (!fn(*g)) return;
}

}  // namespace

float CanvasGroup::CombinedAlpha(const SceneObject* object) {
  float a = 1.0f;
  ForEachGroup(object, [&](const CanvasGroup& g) {
    a *= g.alpha();
    return true;
  });
  return a;
}

bool CanvasGroup::CombinedInteractable(const SceneObject* object) {
  bool yes = true;
  // The assignment's value is also the answer to the walk: the first false is kept and ends it.
  ForEachGroup(object, [&](const CanvasGroup& g) { return yes = g.interactable; });
  return yes;
}

bool CanvasGroup::CombinedBlocksRaycasts(const SceneObject* object) {
  bool yes = true;
  ForEachGroup(object, [&](const CanvasGroup& g) { return yes = g.blocksRaycasts; });
  return yes;
}
