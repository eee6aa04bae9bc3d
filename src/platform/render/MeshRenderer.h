#pragma once
// Draws a mesh with a material on its scene object.
//
// The material is normally shared with other renderers (a theme colour written to it recolours
// every block at once). material() gives this renderer its own copy on first access and keeps
// drawing with that copy, so a fade of one wall touches that wall alone; the shared material is
// left untouched. sharedMaterial() is always the material this renderer draws with.
//
// Renderers that draw the same mesh with the same material object can be drawn instanced:
// Collect gathers what is visible, SortForDrawing puts equal keys next to each other and
// GroupBatches cuts the sorted list into runs of one key.
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

class World;
class MeshRenderer;

// What can be drawn together in one instanced call.
struct RenderBatchKey {
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;
  bool operator==(const RenderBatchKey& o) const { return mesh == o.mesh && material == o.material; }
  bool operator!=(const RenderBatchKey& o) const { return !(*this == o); }
};

// One visible renderer with its world matrix, as the draw list holds it.
struct RenderItem {
  const MeshRenderer* renderer = nullptr;
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;
  Mat4 localToWorld{1.0f};
  int renderQueue = Material::RENDER_QUEUE_OPAQUE;
  float fade = 1.0f;  // the renderer's own fading on top of the material (1: none)
  Vec2 wobble{0.0f};  // the renderer's jelly wobble, amplitude and phase (0: none)
  RenderBatchKey key() const { return {mesh, material}; }
};

// A run of sorted items with one key: items[first, first + count).
struct RenderBatch {
  size_t first = 0;
  size_t count = 0;
};

class MeshRenderer final : public Component {
 public:
  uint8_t FrameCallbacks() const override { return 0; }
  MeshRenderer() = default;
  MeshRenderer(MeshPtr mesh, MaterialPtr material) : mesh_(std::move(mesh)), material_(std::move(material)) {}

  const MeshPtr& mesh() const { return mesh_; }
  void SetMesh(MeshPtr mesh) { mesh_ = std::move(mesh); }

  // The material drawn with: the shared one, or this renderer's own copy once it has one.
  const MaterialPtr& sharedMaterial() const { return material_; }
  // Draws with this material from now on; a copy made earlier is dropped.
  void SetSharedMaterial(MaterialPtr material);
  // This renderer's own material: copied from the shared one on the first call, the same copy
  // afterwards. Empty when the renderer has no material.
  const MaterialPtr& material();
  bool hasOwnMaterial() const { return ownsMaterial_; }

  bool castShadows = true;
  bool receiveShadows = true;
  // Renderers that name the same object here fade out of the view's way as one, as far as their
  // most-in-the-way member: a wall built of separate cells goes whole, not only where the line
  // of sight crosses it. None: the renderer fades on its own.
  const SceneObject* fadeGroup = nullptr;

  RenderBatchKey batchKey() const { return {mesh_.get(), material_.get()}; }
  // A renderer with a mesh and a material that is enabled on an object active in the hierarchy.
  bool isVisible() const;

  // Appends every visible renderer of the world, walking the active hierarchy once; the world
  // matrices are built on the way down, so this costs one matrix product per object. They are
  // the drawn poses (SceneObject::DrawnLocalPose), between the last two physics steps.
  //
  // A visitor, when given, sees every other component on the way, so that one walk also finds
  // the cameras, lights and the like: those of objects that are live (they and all above them
  // active and not destroyed) or active in the hierarchy, as the two flags say; the walk goes
  // below undrawn objects for it, without collecting their renderers.
  using ComponentVisitor = std::function<void(Component& component, bool live, bool inHierarchy)>;
  static void Collect(const World& world, std::vector<RenderItem>& out, const ComponentVisitor* visit = nullptr);
  // Opaque queues first, grouped by queue, shader, material and mesh so that equal keys sit
  // together, near to far within a key; then the blended queues, lowest queue first and far to
  // near within a queue, where faded items (fade below 1) come first, grouped like opaque ones.
  static void SortForDrawing(std::vector<RenderItem>& items, const Vec3& cameraPosition);
  // Cuts a sorted list into runs of equal key and queue.
  static void GroupBatches(const std::vector<RenderItem>& items, std::vector<RenderBatch>& out);

 private:
  MeshPtr mesh_;
  MaterialPtr material_;
  bool ownsMaterial_ = false;
  MaterialPtr spare_;  // the last own copy dropped, refilled by the next material() call
};
