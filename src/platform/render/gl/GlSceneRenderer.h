#pragma once
// The 3D part of a frame: every visible mesh renderer through the main camera, lit by the sun and
// the ambient light, with soft shadows from a shadow map, and the particle effects on top.
//
// Renderers with the same mesh and material are drawn as one instanced call, their world matrices
// in per-frame instance buffers (one for the lit pass, one for the shadow casters), so the draw
// calls follow the number of different meshes and materials, not the number of cubes. Materials
// of the "Character" shader get the soft look: a rim light and a wobble that starts whenever the
// object's scale changes and dies down; those with an "_outline_color" and a "_halo_color" also
// a contour and a halo in them.
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/gl/GlProgram.h"
#include "platform/render/gl/GlRenderStats.h"

class World;
class Camera;
class Canvas;
class Component;
class Light;
class Mesh;
class ParticleSystem;

class GlSceneRenderer {
 public:
  static constexpr int SHADOW_MAP_SIZE = 1024;

  GlSceneRenderer();
  ~GlSceneRenderer();
  GlSceneRenderer(const GlSceneRenderer&) = delete;
  GlSceneRenderer& operator=(const GlSceneRenderer&) = delete;

  // Needs a current context; false with the reason when a shader does not build.
  bool Init(std::string& error);
  // Gathers, in one walk of the world, what the coming frame's passes (views and main) need: the
  // mesh renderers, the main camera, the sun, the particle systems and the canvases.
  void BeginFrame(World& world);
  // This frame's, after BeginFrame: the camera tagged main, else the one of lowest depth (as
  // Camera::FindMain), and every canvas on an object active in the hierarchy, in the walk's order.
  Camera* mainCamera() const { return camera_; }
  const std::vector<Canvas*>& canvases() const { return canvases_; }
  // The main pass's work before its first draw, for a framebuffer of that size in pixels: what
  // is seen and what casts, the instances, and the shadow map (drawn into its own framebuffer,
  // which it leaves bound). Called before the frame's backdrop, so that the software renderer
  // fills the map while the backdrop is sent; Render does it itself when it was not called.
  void PrepareFrame(World& world, const Vec2& size, GlRenderStats& stats);
  // Draws into the framebuffer bound now, whose size is given in pixels. Nothing without a camera.
  void Render(World& world, const Vec2& size, GlRenderStats& stats);
  // Another camera's view into a part of the bound framebuffer (x, y, width, height in pixels,
  // cleared by the caller), seen with that aspect (width / height): the lit meshes, without
  // shadows, wobble or particles. Draws before the frame's Render.
  void RenderView(World& world, const Camera& camera, const Vec4& viewport, float aspect, GlRenderStats& stats);
  // A software renderer (Mesa's llvmpipe) bins a whole pass and only fills its tiles once the
  // pass is handed over, so the lit pass goes over in parts of about this many triangles: its
  // threads fill one part while the next is set up. 0 hands it over whole, as a GPU wants it
  // (a tiled phone GPU would store and reload its tiles at every hand-over). Init picks it.
  void SetPassPart(int64_t triangles) { passPart_ = triangles; }
  int64_t passPart() const { return passPart_; }
  static constexpr int64_t SOFTWARE_PASS_PART = 4000;

 private:
  struct GpuMesh;
  struct Wobble {
    Vec3 lastScale{1.0f};
    float amplitude = 0.0f;
    float phase = 0.0f;
    uint64_t seenFrame = 0;
  };
  struct Fade {
    float opacity = 1.0f;
    uint64_t seenFrame = 0;
  };

  // One pass through a camera; only the main one has shadows, wobble and particles. Prepare
  // culls, sorts, uploads and draws the shadow map; Draw then draws into the bound framebuffer.
  struct Pass {
    Mat4 viewProj{1.0f}, lightViewProj{1.0f};
    Vec3 sunDirection{0.0f}, sunLight{0.0f}, ambient{0.0f}, cameraPosition{0.0f};
    float shadowStrength = 0.0f;
    bool shadowsOn = false;
    const Camera* camera = nullptr;
    bool main = false;
    float dt = 0.0f;
  };
  void Prepare(const Camera& camera, float aspect, GlRenderStats& stats, bool main, float dt);
  void Draw(World& world, const Vec4& viewport, GlRenderStats& stats);
  Pass pass_;
  int64_t passPart_ = 0;
  bool prepared_ = false;  // PrepareFrame ran for the coming Render
  float dt_ = 0.0f;
  GpuMesh* Upload(const RenderItem& item);
  void BindInstances(unsigned buffer, size_t byteOffset);
  static void AppendInstance(std::vector<float>& data, const Mat4& model, const Vec4& params);
  static void UploadInstances(unsigned buffer, size_t& capacity, const std::vector<float>& data);
  // Characters wobble (their material has the character shading).
  static bool Wobbles(const RenderItem& item);
  Vec4 WobbleParams(const RenderItem& item, float dt);
  // Fades the meshes between the camera and the character it follows, or near the lens: they
  // move to the blended pass with their opacity.
  void FadeWhatIsInTheWay(const Camera& camera, const Vec3& cameraPosition, float dt);
  void RenderShadowMap(const Mat4& lightViewProj, GlRenderStats& stats);
  // Materials with an "_outline_color" get a contour of that colour, this wide (world units),
  // and with a "_halo_color" a ring as wide again around it.
  static constexpr float OUTLINE_WIDTH = 0.03f;
  void DrawFadingGroups(GlRenderStats& stats);
  void DrawOutlines(GlRenderStats& stats);
  // Makes the lit program of that style current (if it is not) and sets its colour.
  void UseLit(int style, const Color& color);
  // One run of equal instances of the visible list, drawn with its lit program.
  void DrawLitBatch(const RenderBatch& batch, GlRenderStats& stats);
  void RenderParticles(World& world, const Camera& camera, const Mat4& viewProj, GlRenderStats& stats);

  // The lit program per style of shading (standard, character, gem, flat), with the locations
  // set per draw.
  static constexpr int LIT_STYLES = 4;
  struct LitProgram {
    GlProgram program;
    int color = -1, inflate = -1, glow = -1;
  };
  LitProgram lit_[LIT_STYLES];
  int litStyle_ = -1;  // the one in use, -1 when another program may be
  GlProgram depth_[2];  // the shadow casters' program, rigid and wobbling
  GlProgram particles_;
  std::unordered_map<const Mesh*, std::unique_ptr<GpuMesh>> meshes_;
  std::unordered_map<const MeshRenderer*, Wobble> wobbles_;
  std::unordered_map<const MeshRenderer*, Fade> fades_;
  // This frame's fade targets, one per visible item, and the least of each fade group in the way.
  std::vector<float> fadeTargets_;
  std::vector<std::pair<const SceneObject*, float>> groupFades_;
  enum Kind : uint8_t { KIND_CAMERA = 1, KIND_LIGHT = 2, KIND_PARTICLES = 4, KIND_CANVAS = 8 };
  // What a component is of the kinds the frame looks for, found once per class: a dynamic cast
  // for every component of every object each frame costs more than the rest of the walk.
  uint8_t KindOf(const Component& component);
  std::vector<std::pair<const std::type_info*, uint8_t>> kinds_;
  std::vector<RenderItem> items_;
  std::vector<ParticleSystem*> particleSystems_;
  std::vector<Canvas*> canvases_;
  Camera* camera_ = nullptr;
  Light* sun_ = nullptr;
  std::vector<RenderItem> visible_;
  std::vector<RenderBatch> batches_;
  // Batches of fade groups going out of the view's way, drawn last (below).
  std::vector<RenderBatch> fadingGroups_;
  std::vector<RenderItem> shadowOnly_;      // casters out of view
  std::vector<const RenderItem*> casters_;  // while the shadow map is drawn
  std::vector<float> instanceData_;        // the lit pass's instances
  std::vector<float> shadowInstanceData_;  // the shadow casters'
  std::vector<float> particleData_;
  unsigned instanceBuffer_ = 0;
  size_t instanceCapacity_ = 0;
  unsigned shadowInstanceBuffer_ = 0;
  size_t shadowInstanceCapacity_ = 0;
  unsigned particleVao_ = 0, particleQuad_ = 0, particleBuffer_ = 0;
  size_t particleCapacity_ = 0;
  unsigned shadowFramebuffer_ = 0, shadowTexture_ = 0;
  uint64_t frame_ = 0;
  bool collected_ = false;  // items_ hold this frame's renderers
  double lastTime_ = -1.0;
};
