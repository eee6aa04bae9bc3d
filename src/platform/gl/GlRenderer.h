#pragma once
// Draws one frame of a world: cleared to the main camera's background colour, then the canvases
// marked behindScene (the gradient backdrop), the 3D scene, and the other canvases on top in
// their sort order. Draws into whatever framebuffer is bound: the window's or a GlRenderTarget.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/gl/GlRenderStats.h"

class World;
class Canvas;
class GlSceneRenderer;
class GlUiRenderer;

class GlRenderer {
 public:
  GlRenderer();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Builds the shaders and the font atlas; a context must be current. False with the reason.
  bool Init(std::string& error);
  bool Init(const std::string& fontPath, std::string& error);

  void Render(World& world, const Vec2& framebufferSize);
  // The counts of the last frame.
  const GlRenderStats& stats() const { return stats_; }

  // The bound framebuffer's pixels as RGBA bytes, top row first (the order image files use).
  static std::vector<uint8_t> ReadPixels(int width, int height);

 private:
  std::unique_ptr<GlSceneRenderer> scene_;
  std::unique_ptr<GlUiRenderer> ui_;
  std::vector<Canvas*> canvases_, behind_, over_;
  GlRenderStats stats_;
};
