#pragma once
// Draws one frame of a world: cleared to the main camera's background colour, then the canvases
// marked behindScene (the gradient backdrop), the 3D scene, and the other canvases on top in
// their sort order. Draws into whatever framebuffer is bound: the window's or a GlRenderTarget.
//
// Before that, every camera view (a CameraView beside a raw image that shows this frame, such as
// a shop slot's skin preview) has its camera drawn into a cell of one offscreen target, about as
// many texels a side as the raw image covers pixels, and the raw image shows that cell. All views
// share one render pass; at most MAX_CAMERA_VIEWS a frame. Only the main camera draws to the
// screen, so preview cameras never do.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/gl/GlRenderStats.h"
#include "platform/render/gl/GlUiRenderer.h"

class World;
class Camera;
class CameraView;
class Canvas;
class RawImage;
class GlRenderTarget;
class GlSceneRenderer;

class GlRenderer {
 public:
  static constexpr int CAMERA_VIEW_SIZE = 256;  // most texels a side of a camera view's cell
  static constexpr int MAX_CAMERA_VIEWS = 12;   // the shop's page and a side page mid-swipe

  GlRenderer();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Builds the shaders and the font atlas; a context must be current. False with the reason.
  // The font is the content folder's (see GlUiRenderer::FontPath).
  bool InitForContent(const std::string& contentDir, std::string& error);
  bool Init(const std::string& fontPath, std::string& error);

  void Render(World& world, const Vec2& framebufferSize);
  // The counts of the last frame.
  const GlRenderStats& stats() const { return stats_; }

  // The bound framebuffer's pixels as RGBA bytes, top row first (the order image files use).
  static std::vector<uint8_t> ReadPixels(int width, int height);

 private:
  struct WantedView {
    RawImage* image = nullptr;
    Camera* camera = nullptr;
    float aspect = 1.0f;
  };
  static constexpr int VIEW_COLUMNS = 4;
  void RenderCameraViews(World& world);

  std::unique_ptr<GlSceneRenderer> scene_;
  std::unique_ptr<GlUiRenderer> ui_;
  std::vector<Canvas*> canvases_, behind_, over_;
  std::vector<CameraView*> views_;
  std::vector<WantedView> wanted_;
  std::unique_ptr<GlRenderTarget> viewAtlas_;  // this frame's camera views, one cell each
  uint64_t viewAtlasUsed_ = 0;
  CameraViewTextures viewTextures_;  // where each raw image finds its view this frame
  uint64_t frame_ = 0;
  GlRenderStats stats_;
};
