/*
 * Finds the sun by walking the scene depth first from each root and stopping at the first usable
 * light, so scene order decides between several.
 */
#include "platform/render/Light.h"

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"

Vec3 Light::direction() const { return object()->forward(); }

namespace {

Light* FindUnder(const SceneObject* object) {
  // Inactive or destroyed objects cut off their children too, whereas a disabled light is merely
  // passed over.
  if (!object->activeSelf() || object->destroyed()) return nullptr;
  for (const auto& c : object->components())
    if (auto* light = dynamic_cast<Light*>(c.get()); light && light->enabled() && !light->destroyed()) return light;
  for (const SceneObject* child : object->children())
    if (Light* light = FindUnder(child)) return light;
  return nullptr;
}

}  // namespace

Light* Light::FindSun(const World& world) {
  for (const SceneObject* root : world.roots())
    if (Light* light = FindUnder(root)) return light;
  return nullptr;
}
