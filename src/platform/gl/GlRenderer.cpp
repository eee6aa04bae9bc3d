/*
 * Draws a frame through two helpers, one for the 3D scene and one for canvases, with later passes
 * landing over earlier ones. Init has to succeed once before Render draws; until then Render only
 * resets the counts. The canvas lists are members refilled each frame, so their memory is reused.
 */
#include "platform/gl/GlRenderer.h"

#include <GLES3/gl3.h>

#include <cstring>

#include "platform/Camera.h"
#include "platform/Canvas.h"
#include "platform/World.h"
#include "platform/gl/GlSceneRenderer.h"
#include "platform/gl/GlUiRenderer.h"

GlRenderer::GlRenderer() = default;
GlRenderer::~GlRenderer() = default;

bool GlRenderer::Init(std::string& error) { return Init(GlUiRenderer::DEFAULT_FONT, error); }

bool GlRenderer::Init(const std::string& fontPath, std::string& error) {
  auto scene = std::make_unique<GlSceneRenderer>();
  if (!scene->Init(error)) return false;
  auto ui = std::make_unique<GlUiRenderer>();
  if (!ui->Init(fontPath, error)) return false;
  // Stored only once both have succeeded, so a failed Init leaves the renderer as it was.
  scene_ = std::move(scene);
  ui_ = std::move(ui);
  return true;
}

void GlRenderer::Render(World& world, const Vec2& size) {
  stats_ = GlRenderStats{};
  if (!scene_ || size.x < 1.0f || size.y < 1.0f) return;
  glViewport(0, 0, GLsizei(size.x), GLsizei(size.y));
  Color clear{0.0f, 0.0f, 0.0f, 1.0f};
  Camera* camera = Camera::FindMain(world);
  if (camera && camera->clearFlags == CameraClear::SOLID_COLOR) clear = camera->backgroundColor;
  // glClear obeys the depth mask; with writes left off by earlier drawing, the old depth values
  // would survive.
  glDepthMask(GL_TRUE);
  glClearColor(clear.r, clear.g, clear.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  Canvas::CollectActive(world, canvases_);
  behind_.clear();
  over_.clear();
  // Appending keeps the order of CollectActive within both lists.
  for (Canvas* c : canvases_) (c->behindScene ? behind_ : over_).push_back(c);
  ui_->Render(behind_, size, stats_);
  scene_->Render(world, size, stats_);
  ui_->Render(over_, size, stats_);
}

std::vector<uint8_t> GlRenderer::ReadPixels(int width, int height) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  if (pixels.empty()) return pixels;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL counts rows from the bottom.
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> flipped(row);
  // Swaps rows from the outside in; with height 5, rows 0 and 4 then 1 and 3 trade places, and row
  // 2 stays.
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = &pixels[size_t(y) * row];
    uint8_t* b = &pixels[size_t(height - 1 - y) * row];
    std::memcpy(flipped.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, flipped.data(), row);
  }
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;  // a screenshot is opaque
  return pixels;
}
