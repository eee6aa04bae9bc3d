#include "platform/render/MeshRenderer.h"

#include <algorithm>
#include <functional>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"

void MeshRenderer::SetSharedMaterial(MaterialPtr material) {
  // A copy nobody else holds is kept, so that the next fade of this renderer reuses it.
  if (ownsMaterial_ && material_ && material_.use_count() == 1) spare_ = std::move(material_);
  material_ = std::move(material);
  ownsMaterial_ = false;
}

const MaterialPtr& MeshRenderer::material() {
  if (!ownsMaterial_ && material_) {
    if (spare_ && spare_.use_count() == 1) {
      material_->CloneInto(*spare_);
      material_ = std::move(spare_);
    } else {
      material_ = material_->Clone();
    }
    ownsMaterial_ = true;
  }
  return material_;
}

bool MeshRenderer::isVisible() const {
  return enabled() && !destroyed() && mesh_ && material_ && object() && object()->activeInHierarchy();
}

namespace {

struct Frame {
  uint64_t lastStep;
  float alpha;
};

// live: this object and all above it are active and not destroyed; drawn: live and drawn.
void CollectUnder(const SceneObject* object, const Mat4& parentToWorld, bool parentLive, bool parentDrawn,
                  bool parentInHierarchy, const Frame& frame, std::vector<RenderItem>& out,
                  const MeshRenderer::ComponentVisitor* visit) {
  const bool live = parentLive && object->activeSelf() && !object->destroyed();
  const bool drawn = parentDrawn && live && object->drawn();
  const bool inHierarchy = parentInHierarchy && object->activeInHierarchy();
  if (!drawn && (!visit || (!live && !inHierarchy))) return;
  // The same product as SceneObject::DrawnLocalToWorld, without walking up for every object.
  Mat4 toWorld = drawn ? parentToWorld * object->DrawnLocalMatrix(frame.lastStep, frame.alpha) : Mat4(1.0f);
  for (const auto& c : object->components()) {
    const MeshRenderer* r = SceneObject::As<MeshRenderer>(c.get());
    if (!r) {
      if (visit) (*visit)(*c, live, inHierarchy);
      continue;
    }
    if (!drawn) continue;
    if (!r->enabled() || r->destroyed() || !r->mesh() || !r->sharedMaterial()) continue;
    RenderItem item;
    item.renderer = r;
    item.mesh = r->mesh().get();
    item.material = r->sharedMaterial().get();
    item.localToWorld = toWorld;
    item.renderQueue = item.material->renderQueue();
    out.push_back(item);
  }
  for (const SceneObject* child : object->children())
    CollectUnder(child, toWorld, live, drawn, inHierarchy, frame, out, visit);
}

bool IsBlended(int queue) { return queue > Material::RENDER_QUEUE_GEOMETRY_LAST; }

}  // namespace

void MeshRenderer::Collect(const World& world, std::vector<RenderItem>& out, const ComponentVisitor* visit) {
  // Poses the physics writes only when read are written now, in one pass.
  if (PhysicsWorld* physics = world.physics()) physics->SettlePoses();
  const Frame frame{world.time().fixedStepCount, world.renderAlpha()};
  for (const SceneObject* root : world.roots()) CollectUnder(root, Mat4(1.0f), true, true, true, frame, out, visit);
}

void MeshRenderer::SortForDrawing(std::vector<RenderItem>& items, const Vec3& cameraPosition) {
  auto depth = [&](const RenderItem& i) {
    Vec3 d = Vec3(i.localToWorld[3]) - cameraPosition;
    return glm::dot(d, d);
  };
  std::less<const void*> before;
  // A total order (the renderer breaks the last ties), so an unstable sort, which needs no
  // buffer, still gives the same list every frame and blended ties never flicker.
  std::sort(items.begin(), items.end(), [&](const RenderItem& a, const RenderItem& b) {
    bool blendedA = IsBlended(a.renderQueue), blendedB = IsBlended(b.renderQueue);
    if (blendedA != blendedB) return !blendedA;
    if (a.renderQueue != b.renderQueue) return a.renderQueue < b.renderQueue;
    // Meshes the renderer fades out of the way stay grouped by what they draw, so that they keep
    // batching; they are faint, so their order shows little.
    const bool fadedA = a.fade < 1.0f, fadedB = b.fade < 1.0f;
    if (fadedA != fadedB) return fadedA;
    if (blendedA && !fadedA) {
      float da = depth(a), db = depth(b);
      if (da != db) return da > db;
    } else if (a.material != b.material) {
      const std::string& sa = a.material->shader();
      const std::string& sb = b.material->shader();
      if (sa != sb) return sa < sb;
      return before(a.material, b.material);
    }
    if (a.mesh != b.mesh) return before(a.mesh, b.mesh);
    if (a.material != b.material) return before(a.material, b.material);
    // Within a batch of opaque ones, near to far: the depth test then spares the shading of
    // what the nearer instances hide.
    if (!blendedA) {
      float da = depth(a), db = depth(b);
      if (da != db) return da < db;
    }
    return before(a.renderer, b.renderer);
  });
}

void MeshRenderer::GroupBatches(const std::vector<RenderItem>& items, std::vector<RenderBatch>& out) {
  for (size_t i = 0; i < items.size();) {
    size_t j = i + 1;
    while (j < items.size() && items[j].key() == items[i].key() && items[j].renderQueue == items[i].renderQueue) ++j;
    out.push_back({i, j - i});
    i = j;
  }
}
