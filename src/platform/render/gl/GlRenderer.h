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
//
// The backdrop canvases and the 3D scene may be drawn at a share of the framebuffer's resolution
// (the resolution scale, 0.5 to 1) into an offscreen target, multisampled only at scales of
// RenderScale::MSAA_MIN_SCALE and up, then stretched over the screen; the canvases on top are
// always drawn at full resolution, so text stays sharp. The scale is fixed, or adaptive: then the
// renderer times the frames (from one Render call to the next) and a RenderScale picks it. At
// full resolution everything draws straight into the framebuffer, with its own multisampling
// if it has any.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/RenderScale.h"
#include "platform/render/gl/GlProgram.h"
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
  // The fonts are those of the language's texts (see GlUiRenderer::FontPaths).
  bool InitForContent(const std::string& contentDir, const std::string& language, std::string& error);
  bool Init(const std::vector<std::string>& fontPaths, std::string& error);
  // The fonts the UI's text is drawn in, and its renderer (after Init).
  const FontMetrics& font() const { return ui_->font(); }
  GlUiRenderer& ui() { return *ui_; }

  void Render(World& world, const Vec2& framebufferSize);
  // The counts of the last frame.
  const GlRenderStats& stats() const { return stats_; }

  // A fixed resolution scale (kept within RenderScale's limits); ends adaptive scaling.
  void SetFixedScale(float scale);
  // Adaptive scaling from the frame times, starting at full resolution; off: back to fixed 1.
  void SetAdaptiveScale(bool on);
  bool adaptiveScale() const { return adaptive_; }
  // How the scene's lit pass is handed over (GlSceneRenderer::SetPassPart); after Init.
  void SetPassPart(int64_t triangles);
  int64_t passPart() const;
  // The scale the next frame is drawn at, and whether its scene is multisampled offscreen.
  float scale() const { return adaptive_ ? budget_.scale() : fixedScale_; }
  const RenderScale& budget() const { return budget_; }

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
  void MeasureFrame();
  // The backdrop and the scene into the scaled target; false when it cannot be had.
  bool RenderScaled(World& world, const Vec2& size, float scale, unsigned framebuffer);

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

  RenderScale budget_;
  bool adaptive_ = false;
  float fixedScale_ = 1.0f;
  std::chrono::steady_clock::time_point lastFrame_{};
  std::unique_ptr<GlRenderTarget> sceneTarget_;  // the scaled scene, while the scale is below 1
  int sceneSamples_ = 0;
  GlProgram stretch_;  // draws the scaled scene over the screen
  unsigned stretchVao_ = 0;
};
