#pragma once
// What one frame cost the GPU, counted by the renderers as they issue draws.
#include <cstdint>

struct GlRenderStats {
  int drawCalls = 0;
  int64_t triangles = 0;
  int shadowDrawCalls = 0;  // of drawCalls: the sun's depth pass
  int uiDrawCalls = 0;      // of drawCalls: the canvases
  int meshInstances = 0;  // mesh renderers drawn in the camera pass
  int culled = 0;         // mesh renderers left out as outside the view
  int particles = 0;
  int uiQuads = 0;
  int cameraViews = 0;  // cameras drawn into textures for raw images
  int litPassSplits = 0;  // times the main lit pass was handed over before its end (software GL)
  float resolutionScale = 1.0f;  // share of the framebuffer the backdrop and the scene were drawn at

  void Draw(int64_t trianglesDrawn) {
    ++drawCalls;
    triangles += trianglesDrawn;
  }
};
